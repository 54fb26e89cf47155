#pragma once

#include "JobFailure.h"
#include "PartWriter.h"
#include "ReadBackBeside.h"
#include "SavedSlices.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace quorvel {

// With verify, a split's parts read back beside its copy, in the order of the parts: one
// slice by slice while it is written, where its writes reach the medium, and its
// rest once it is whole, beside the copy of the next. It owns what the read-back reads and
// writes (the file once more, the parts open to read them back, the digests of what the
// copy wrote) and, while it lives, the copy records its digests into it and stops once a
// read-back failed. Its end stops the read-back and waits for it before any of that goes.
// Made, used and ended on the job's thread.
class PartsReadBack {
public:
    // `input` is the file once more, opened apart from the copy's descriptor; the parts
    // are read back from `folder`.
    PartsReadBack(JobContext& context, PartWriter& copy, File input, const FileInfo& inputAsRead,
                  const File& folder);
    PartsReadBack(const PartsReadBack&) = delete;
    PartsReadBack& operator=(const PartsReadBack&) = delete;
    ~PartsReadBack();

    // Readies the read-back of part `number` (counting from 1), just made as `part`, which
    // holds `length` bytes of the file from `start`.
    JobStatus beginPart(const File& part, int64_t number, uint64_t start, uint64_t length);
    // The part is whole: its rest goes to the read-back, started now if it was not yet.
    JobStatus handWholePart();

    struct Verified {
        int64_t number = 0;
        uint64_t length = 0;
        Status readBack;
    };
    // The part before, read back beside the copy of this one, once this one's read-back has
    // started: that one's has then returned. Nothing for the first part.
    std::optional<Verified> takePartBefore();
    // The next part is written beside the read-back of this one.
    void goOn();
    // The last part's read-back, which the job has nothing left to do but wait for, while
    // `ring` follows the bytes it compares.
    Verified lastPart(Progress& ring);
    // For a job that failed: the read-back is stopped and has returned. Answers the first
    // failure of a part read back, in the order of the parts; a cancel only where none
    // failed.
    Status end();

private:
    // The read-back of one part.
    struct Part {
        int64_t number = 0;  // counting from 1
        uint64_t start = 0;  // in the file
        uint64_t length = 0;
        // The part, open to read it back; the read-back closes it.
        File file;
        SavedSlices slices;
        bool started = false;
        // How it ended, once that was taken to start the next part's.
        std::optional<Status> ended;
    };

    JobStatus openPart();
    void start();
    void handSaved(uint64_t saved);

    JobContext& context_;
    FileSystem& fileSystem_;
    PartWriter& copy_;
    // A descriptor of its own, whose direct reads never change how the copy's reads.
    File input_;
    FileInfo inputAsRead_;
    const File& folder_;
    // What was written into the part being written: it alone is read back.
    WrittenDigests digests_;
    // Whether a part is read back while it is written, decided at the first part: only where
    // a wait for its write-back means it reached the medium. Through FUSE the writes go to
    // the daemon, which keeps them until the part's sync.
    std::optional<bool> readsSlices_;
    // The part being written, read back as it is, and the one before, whose rest may still
    // be read back beside the copy of this one.
    std::unique_ptr<Part> readingBack_;
    std::unique_ptr<Part> before_;
    // Last, so that the read-back has returned before anything it reads goes.
    ReadBackBeside beside_;
};

}  // namespace quorvel
