#include "PartsReadBack.h"

#include "Cancellation.h"
#include "OutputLayout.h"
#include "ReadBack.h"
#include "UserMessages.h"

#include <span>
#include <utility>

namespace quorvel {

PartsReadBack::PartsReadBack(JobContext& context, PartWriter& copy, File input,
                             const FileInfo& inputAsRead, const File& folder)
    : context_(context), fileSystem_(context.fileSystem()), copy_(copy), input_(std::move(input)),
      inputAsRead_(inputAsRead), folder_(folder), beside_(copy.transferBuffer())
{
    copy_.recordDigestsIn(&digests_);
    copy_.alsoStopOn(beside_.failed());
    copy_.tellSettled([this](uint64_t saved) { handSaved(saved); });
}

PartsReadBack::~PartsReadBack()
{
    // A read-back still going ends as a cancel would, instead of waiting for slices that
    // no longer come.
    beside_.stop();
    if (readingBack_)
        readingBack_->slices.stop();
    copy_.alsoStopOn(nullptr);
    copy_.recordDigestsIn(nullptr);
    copy_.tellSettled({});
}

// Opens the part being written to read it back.
JobStatus PartsReadBack::openPart()
{
    const std::string name = partName(readingBack_->number - 1);
    auto opened = fileSystem_.openIn(folder_, name, OpenMode::read);
    if (!opened)
        return messages::partNotVerified(opened.error(), name);
    readingBack_->file = std::move(*opened);
    return {};
}

// Opened at once where the part is read back as it is written.
JobStatus PartsReadBack::beginPart(const File& part, int64_t number, uint64_t start,
                                   uint64_t length)
{
    if (!readsSlices_)
        readsSlices_ = !fileSystem_.writesThroughADaemon(part);
    readingBack_ = std::make_unique<Part>();
    readingBack_->number = number;
    readingBack_->start = start;
    readingBack_->length = length;
    digests_.clear();
    if (*readsSlices_)
        return openPart();
    return {};
}

// Starts the read-back of the part being written on the thread beside, once the one
// before has returned, and keeps how that one ended.
void PartsReadBack::start()
{
    Part& part = *readingBack_;
    part.started = true;
    Status before = beside_.start(
        [this, &part](std::span<char> buffer, Progress& compared) -> Status {
            // Closed whatever the outcome: a FUSE daemon keeps a file removed while open.
            File file = std::move(part.file);
            const std::string name = partName(part.number - 1);
            QUORVEL_TRY(verifyReadBackInSlices(context_,
                                               {input_, part.start, file, 0, part.length,
                                                inputAsRead_, nullptr, beside_.stopped()},
                                               part.slices, name, buffer, compared));
            if (auto closed = fileSystem_.close(file); !closed)
                return messages::partNotVerified(closed.error(), name);
            return {};
        });
    if (before_ && !before_->ended)
        before_->ended = std::move(before);
}

// The writer has saved the part's bytes before offset `saved`: the runs wholly within them
// go to the read-back, which starts where the thread beside is free (the part before read
// back).
void PartsReadBack::handSaved(uint64_t saved)
{
    if (!readingBack_ || !readsSlices_.value_or(false))
        return;
    Part& part = *readingBack_;
    part.slices.addSaved(digests_.runs(), saved);
    if (!part.started && beside_.idleBeside())
        start();
}

JobStatus PartsReadBack::handWholePart()
{
    Part& part = *readingBack_;
    if (!part.started && !part.file.isOpen())
        QUORVEL_TRY(openPart());
    part.slices.addRestAndMarkWhole(digests_.runs());
    if (!part.started)
        start();
    return {};
}

std::optional<PartsReadBack::Verified> PartsReadBack::takePartBefore()
{
    if (!before_)
        return std::nullopt;
    const std::unique_ptr<Part> part = std::move(before_);
    return Verified{part->number, part->length, std::move(*part->ended)};
}

void PartsReadBack::goOn()
{
    before_ = std::move(readingBack_);
}

PartsReadBack::Verified PartsReadBack::lastPart(Progress& ring)
{
    Verified last{readingBack_->number, readingBack_->length, beside_.outcomeShownIn(ring)};
    readingBack_.reset();
    return last;
}

Status PartsReadBack::end()
{
    beside_.stop();
    if (readingBack_)
        readingBack_->slices.stop();
    // What the thread returned last is the outcome of the part started last.
    Part* startedLast = readingBack_ && readingBack_->started ? readingBack_.get() : before_.get();
    Status last = beside_.outcome();
    if (startedLast && startedLast->started && !startedLast->ended)
        startedLast->ended = std::move(last);
    Status failed;
    Status cancelled;
    for (Part* part : {before_.get(), readingBack_.get()}) {
        if (!part || !part->ended)
            continue;
        Status& ended = *part->ended;
        if (ended)
            continue;
        Status& first = isCancellation(ended.error()) ? cancelled : failed;
        if (first)
            first = std::move(ended);
    }
    readingBack_.reset();
    before_.reset();
    return failed ? std::move(cancelled) : std::move(failed);
}

}  // namespace quorvel
