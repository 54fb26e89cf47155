/*
 * Builds failures as values and turns them into text. The factories fill in operation, path and
 * reason; a failure from a check keeps code 0, so its description has no errno part. on() and
 * withUserMessage() change a copy and leave the original alone.
 */
#include "Error.h"

#include "QuotedName.h"

#include <cerrno>
#include <cstring>

namespace quorvel {

std::string systemReason(int code)
{
    // strerror may write every thread's text into one static buffer; the GNU strerror_r
    // answers either a constant string or the one it wrote into ours.
    char buffer[256];
    // The answered pointer is what counts, as buffer may stay unwritten; the std::string returned
    // copies the text before buffer goes.
    return ::strerror_r(code, buffer, sizeof buffer);
}

Error Error::fromErrno(std::string operation, std::string path, int code)
{
    Error error;
    error.operation_ = std::move(operation);
    error.path_ = std::move(path);
    error.code_ = code;
    error.reason_ = systemReason(code);
    return error;
}

Error Error::fromCheck(std::string operation, std::string path, std::string reason)
{
    Error error;
    error.operation_ = std::move(operation);
    error.path_ = std::move(path);
    error.reason_ = std::move(reason);
    return error;
}

Error Error::cancelled(std::string path)
{
    Error error = fromErrno("cancel", std::move(path), ECANCELED);
    error.cancelled_ = true;
    return error;
}

std::string Error::description() const
{
    std::string text = operation_ + (path_.empty() ? "" : " " + quotedName(path_)) + ": " + reason_;
    if (code_ != 0) {
        // strerrorname_np answers null for a number it does not know, and a std::string must not
        // be built from null.
        const char* name = ::strerrorname_np(code_);
        text += " (" + std::string(name ? name : "E?") + ", errno " + std::to_string(code_) + ")";
    }
    return text;
}

std::string Error::localizedDescription() const
{
    return userMessage_.empty() ? description() : userMessage_;
}

Error Error::on(CopySide side) const
{
    Error error = *this;
    error.side_ = side;
    return error;
}

Error Error::withUserMessage(std::string userMessage) const
{
    Error error = *this;
    error.userMessage_ = std::move(userMessage);
    return error;
}

}  // namespace quorvel
