/*
 * Routes what a job reports to the output mode fixed at construction: account lines go through
 * printLine and JSON events through printEvent, and each drops its text when the mode is another.
 * Callers can therefore report without testing the mode. Problems bypass both and reach standard
 * error in every mode.
 */
#include "ConsoleHost.h"

#include "JsonLine.h"
#include "platform/Console.h"
#include "platform/QuotedName.h"

namespace quorvel::cli {

ConsoleHost::ConsoleHost(RunLoopQueue& queue, std::string program, OutputMode output)
    : queue_(queue), program_(std::move(program)), output_(output)
{
}

void ConsoleHost::printLine(const std::string& line)
{
    if (output_ == OutputMode::account)
        ReportingHost::printLine(line);
}

void ConsoleHost::partFinished(const std::string& name, uint64_t length)
{
    JsonLine event;
    event.add("event", "part");
    // Being set, the subject only decides whether the event names a file; the value is file_ from
    // describeJob, not the operand as typed.
    if (!subject_.empty())
        event.add("file", file_);
    event.add("name", name).add("bytes", static_cast<int64_t>(length));
    if (verified_)
        event.addFlag("verified", true);
    printEvent(event.text());
}

void ConsoleHost::archiveAttributeTold(const std::string& folder, bool set, const std::string& line)
{
    ReportingHost::archiveAttributeTold(folder, set, line);
    JsonLine event;
    event.add("event", "archive-attribute").add("folder", folder).addFlag("set", set);
    if (!line.empty())
        event.add("message", line);
    printEvent(event.text());
}

void ConsoleHost::printProblem(const std::string& problem) const
{
    console::printErrorLine(program_ + ": " +
                            (subject_.empty() ? "" : quotedName(subject_) + ": ") + problem);
}

void ConsoleHost::printEvent(const std::string& json) const
{
    if (output_ == OutputMode::json)
        console::printLine(json);
}

}  // namespace quorvel::cli
