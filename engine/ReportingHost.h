#pragma once

#include "JobHost.h"

#include <thread>

namespace quorvel {

// The status operations as every host performs them: the text goes to standard
// output as one line, then to the host's status display. Hosts differ only in how they
// display a status and what returning to the waiting state means for them. The job's
// account goes to standard output too, through printLine, so a host may intercept both.
//
// The lines of one job come out in the order the job tells them: a status line is printed
// where the main queue runs its post, so a line of the account told on any other thread
// is posted there too, behind the statuses posted before it. A host is made on the thread
// that runs its main queue.
class ReportingHost : public JobHost {
public:
    ReportingHost();

    void printLine(const std::string& line) override;
    void showStatus(const std::string& message) override;
    void showError(const Error& error) override;
    void showOutputFileFailure(const std::string& folderPath, const std::string& fileName) override;
    void showWritingPart(int64_t partNumber, int64_t numberOfParts) override;
    void showSplitCompleted() override;
    void showJoinCompleted(const std::string& filePath) override;

protected:
    virtual void displayStatus(const std::string& text) = 0;
    // After "NSP split completed!" has been printed and displayed.
    virtual void didCompleteSplit() = 0;
    // After "Join completed!" has been printed and displayed; the file is at `filePath`.
    virtual void didCompleteJoin(const std::string& filePath);

private:
    std::thread::id mainThread_;
};

}  // namespace quorvel
