#pragma once

#include "Job.h"
#include "JobFailure.h"
#include "JobHost.h"

#include <memory>

// The jobs behind runJob. Each runs on the calling thread, reports its account and
// progress to the host as it goes, and answers how it ended; runJob posts that.
namespace quorvel {

// Writes every part of the file as a new file in the output folder, beside the file or in
// the request's destination, and leaves the file as it was.
JobStatus splitACopyJob(const JobRequest& request, const std::shared_ptr<JobHost>& host);

// Moves the file into its output folder as part "00", then copies the parts out of it
// from its end, the last one first, cutting the file behind each part once that part is
// on stable storage. At every moment, also after a power cut, "00" followed by the
// finished parts is the whole file.
JobStatus splitInPlaceJob(const JobRequest& request, const std::shared_ptr<JobHost>& host);

// Finishes a split in place that was cut short, from the folder it left: the parts it had
// not finished are written again from "00" and the cuts go on down to part 01. A split
// that is complete already is left as it is.
JobStatus resumeSplitJob(const JobRequest& request, const std::shared_ptr<JobHost>& host);

// Writes the file that the folder holds to "NAME.nsp" beside it and leaves the folder as
// it was. The file is written under a temporary name and appears under its own only once
// it is on stable storage; an existing "NAME.nsp" is never replaced. With verify, every
// part's bytes in it are read back from the medium first.
JobStatus joinACopyJob(const JobRequest& request, const std::shared_ptr<JobHost>& host);

// Joins the folder into "NAME.nsp" beside it with no free space beyond one part: the parts
// are appended onto "00" in order, each removed once "00" holds it on stable storage; then
// "00" is renamed and the empty folder removed. At every moment the folder holds the same
// file by the model of SplitFolder.h, so that running the job again finishes it. With
// verify, each part's bytes appended are read back from the medium before it is removed.
JobStatus joinInPlaceJob(const JobRequest& request, const std::shared_ptr<JobHost>& host);

// Reads the folder's parts and the compared file side by side, past the page cache, and
// writes nothing. Completes when every byte is the same; fails naming the first part and
// offset that differ, or the part that is missing or of the wrong length.
JobStatus compareJob(const JobRequest& request, const std::shared_ptr<JobHost>& host);

}  // namespace quorvel
