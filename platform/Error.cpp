#include "Error.h"

#include <cstring>

namespace quorvel {
namespace {

// strerror may share one buffer between threads, and errors are made on the worker.
std::string reasonOf(int code)
{
    if (const char* text = ::strerrordesc_np(code))
        return text;
    return "Unknown error " + std::to_string(code);
}

}  // namespace

Error Error::fromErrno(std::string operation, std::string path, int code)
{
    Error error;
    error.operation_ = std::move(operation);
    error.path_ = std::move(path);
    error.code_ = code;
    error.reason_ = reasonOf(code);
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

std::string Error::description() const
{
    std::string text = operation_ + (path_.empty() ? "" : " '" + path_ + "'") + ": " + reason_;
    if (code_ != 0) {
        const char* name = ::strerrorname_np(code_);
        text += " (" + std::string(name ? name : "E?") + ", errno " + std::to_string(code_) + ")";
    }
    return text;
}

std::string Error::localizedDescription() const
{
    return userMessage_.empty() ? description() : userMessage_;
}

Error Error::withUserMessage(std::string userMessage) const
{
    Error error = *this;
    error.userMessage_ = std::move(userMessage);
    return error;
}

}  // namespace quorvel
