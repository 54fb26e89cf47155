/*
 * Turns each event of a job into text, sends it to standard output through printLine and then, on
 * the caller's thread, to the derived host's displayStatus. The two completions end in a hook for
 * what that host does next.
 */
#include "ReportingHost.h"

#include "Messages.h"
#include "UserMessages.h"
#include "platform/Console.h"
#include "platform/QuotedName.h"

namespace quorvel {

ReportingHost::ReportingHost() : mainThread_(std::this_thread::get_id())
{
}

void ReportingHost::printLine(const std::string& line)
{
    // Off the main thread the line waits its turn behind earlier posts; the lambda holds a copy
    // because the caller's string may be gone when it runs.
    if (std::this_thread::get_id() == mainThread_)
        console::printLine(line);
    else
        mainQueue().post([line] { console::printLine(line); });
}

void ReportingHost::showStatus(const std::string& message)
{
    printLine(message);
    displayStatus(message);
}

void ReportingHost::showError(const Error& error)
{
    // The output gets description(), the display localizedDescription().
    printLine(error.description());
    displayStatus(error.localizedDescription());
}

void ReportingHost::showOutputFileFailure(const std::string& folderPath,
                                          const std::string& fileName)
{
    const std::string text = messages::outputFileFailure(folderPath, fileName);
    printLine(text);
    displayStatus(text);
}

void ReportingHost::showWritingPart(int64_t partNumber, int64_t numberOfParts)
{
    // Part 2 of 5 puts "2/5" after the prefix.
    const std::string text = messages::kWritingPartPrefix + std::to_string(partNumber) + "/" +
                             std::to_string(numberOfParts);
    printLine(text);
    displayStatus(text);
}

void ReportingHost::showSplitCompleted()
{
    printLine(messages::kSplitCompleted);
    displayStatus(messages::kSplitCompleted);
    didCompleteSplit();
}

void ReportingHost::showJoinCompleted(const std::string& filePath)
{
    printLine(messages::kJoinCompleted);
    displayStatus(messages::kJoinCompleted);
    didCompleteJoin(filePath);
}

void ReportingHost::didCompleteJoin(const std::string&)
{
}

}  // namespace quorvel
