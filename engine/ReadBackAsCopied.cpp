#include "ReadBackAsCopied.h"

#include "Cancellation.h"
#include "UserMessages.h"
#include "platform/Ignore.h"

#include <span>
#include <utility>

namespace quorvel {

ReadBackAsCopied::ReadBackAsCopied(JobContext& host, PartWriter& writer)
    : host_(host), writer_(writer), beside_(writer.transferBuffer())
{
    writer_.recordDigestsIn(&digests_);
    writer_.alsoStopOn(beside_.failed());
    writer_.tellSettled([this](uint64_t saved) {
        if (slices_)
            slices_->addSaved(digests_.runs(), saved);
    });
}

ReadBackAsCopied::~ReadBackAsCopied()
{
    // A read-back still going ends as a cancel would, instead of waiting for slices that
    // no longer come.
    beside_.stop();
    if (slices_)
        slices_->stop();
    writer_.alsoStopOn(nullptr);
    writer_.recordDigestsIn(nullptr);
    writer_.tellSettled({});
}

Status ReadBackAsCopied::begin(const ReadBackRange& range, const std::string& partName)
{
    FileSystem& fileSystem = host_.fileSystem();
    auto source = fileSystem.reopenToRead(range.source);
    if (!source)
        return messages::partNotVerified(source.error(), partName, WrittenBy::join);
    auto written = fileSystem.reopenToRead(range.written);
    if (!written)
        return messages::partNotVerified(written.error(), partName, WrittenBy::join);
    source_ = std::move(*source);
    written_ = std::move(*written);
    range_.emplace(ReadBackRange{source_, range.sourceOffset, written_, range.writtenOffset,
                                 range.length, range.sourceAsRead, nullptr, beside_.stopped()});
    partName_ = partName;
    slices_ = std::make_unique<SavedSlices>();
    digests_.clear();
    started_ = false;
    // A read-back that waits for the copy must never run on the copy's thread: without a
    // thread beside, the part is read back once it is whole.
    if (beside_.idleBeside())
        start();
    return {};
}

void ReadBackAsCopied::start()
{
    started_ = true;
    ignoreBecause("the read-back before was told by finish or end",
                  beside_.start([this](std::span<char> buffer, Progress& compared) {
                      Status verified = verifyReadBackInSlices(host_, *range_, *slices_, partName_,
                                                               buffer, compared, WrittenBy::join);
                      // Closed whatever the outcome: a FUSE daemon keeps a file removed
                      // while open.
                      for (File* file : {&written_, &source_}) {
                          if (auto closed = host_.fileSystem().close(*file); !closed && verified)
                              verified = messages::partNotVerified(closed.error(), partName_,
                                                                   WrittenBy::join);
                      }
                      return verified;
                  }));
}

Status ReadBackAsCopied::finish(Progress& ring)
{
    slices_->addRestAndMarkWhole(digests_.runs());
    if (!started_)
        start();
    return beside_.outcomeShownIn(ring);
}

Status ReadBackAsCopied::end()
{
    beside_.stop();
    if (slices_)
        slices_->stop();
    Status ended = beside_.outcome();
    if (!ended && !isCancellation(ended.error()))
        return ended;
    return {};
}

}  // namespace quorvel
