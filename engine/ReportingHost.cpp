#include "ReportingHost.h"

#include "Messages.h"
#include "platform/Console.h"

namespace quorvel {

void ReportingHost::showStatus(const std::string& message)
{
    console::printLine(message);
    displayStatus(message);
}

void ReportingHost::showError(const Error& error)
{
    console::printLine(error.description());
    displayStatus(error.localizedDescription());
}

void ReportingHost::showOutputFileFailure(const std::string& folderPath, const std::string& fileName)
{
    const std::string text = messages::kOutputFileFailurePrefix + folderPath + "/" + fileName;
    console::printLine(text);
    displayStatus(text);
}

void ReportingHost::showWritingPart(int64_t partNumber, int64_t numberOfParts)
{
    const std::string text = messages::kWritingPartPrefix + std::to_string(partNumber) + "/" +
                             std::to_string(numberOfParts);
    console::printLine(text);
    displayStatus(text);
}

void ReportingHost::showSplitCompleted()
{
    console::printLine(messages::kSplitCompleted);
    displayStatus(messages::kSplitCompleted);
    didCompleteSplit();
}

}  // namespace quorvel
