#pragma once

#include <string>

namespace quorvel {

// The system's text for errno `code`, e.g. "No space left on device"; safe on any thread.
std::string systemReason(int code);

// Which file of a copy between two files a failure is about, where the call that failed
// knows: the one read, or the one written.
enum class CopySide { unknown, source, target };

// A failure as a value: what was attempted, on which path and the system's reason. The
// platform says only that much; the engine, which knows what the call meant for the job,
// adds the one sentence the user reads.
class Error {
public:
    // From a failed system call; `code` is the errno it left.
    static Error fromErrno(std::string operation, std::string path, int code);
    // From a check of our own (a file that changed length, an early end of file).
    static Error fromCheck(std::string operation, std::string path, std::string reason);
    // The work on `path` stopped because it was asked to (ECANCELED).
    static Error cancelled(std::string path);

    // "operation 'path': reason (ENAME, errno N)", the path quoted as quotedName does: what
    // goes to standard output.
    std::string description() const;
    // The sentence shown on the status line; the description where none was given.
    std::string localizedDescription() const;

    const std::string& operation() const { return operation_; }
    const std::string& path() const { return path_; }
    int code() const { return code_; }
    // The system's reason alone, e.g. "No space left on device".
    const std::string& reason() const { return reason_; }
    bool hasUserMessage() const { return !userMessage_.empty(); }
    // Made by cancelled(), not by a system call that happened to answer ECANCELED.
    bool isCancellation() const { return cancelled_; }
    CopySide side() const { return side_; }
    // The same failure, known to be about that file of a copy.
    Error on(CopySide side) const;

    // The same failure told to the user in the words of the caller, who knows what it meant.
    Error withUserMessage(std::string userMessage) const;

private:
    std::string operation_;
    std::string path_;
    int code_ = 0;
    std::string reason_;
    std::string userMessage_;
    bool cancelled_ = false;
    CopySide side_ = CopySide::unknown;
};

}  // namespace quorvel
