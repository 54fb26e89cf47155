#include "FileServices.h"

#include "OutputLayout.h"
#include "UserMessages.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvel {
namespace {

// The variables that name the user's folders, read once per process. The documents folder
// is asked for on a worker thread, where getenv races any setenv of the main thread (Qt and
// the libraries it loads set variables); the thread-safe initialisation of a local static
// makes that a single read, at the first use, however many jobs and workers ask.
struct UserEnvironment {
    std::string home;
    std::string documentsDir;
    std::string configHome;
};

const UserEnvironment& userEnvironment()
{
    static const UserEnvironment environment = [] {
        auto read = [](const char* name) {
            const char* value = std::getenv(name);
            return std::string(value ? value : "");
        };
        return UserEnvironment{read("HOME"), read("XDG_DOCUMENTS_DIR"), read("XDG_CONFIG_HOME")};
    }();
    return environment;
}

// The home folder of the password database; getpwuid_r, as getpwuid hands every thread
// one static record.
std::string passwordDatabaseHome()
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int code = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (code == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (code != 0 || !found || !found->pw_dir)
            return {};
        return found->pw_dir;
    }
}

std::string homeDirectory()
{
    if (const std::string& home = userEnvironment().home; !home.empty())
        return home;
    if (std::string home = passwordDatabaseHome(); !home.empty())
        return home;
    return "/";
}

// XDG_DOCUMENTS_DIR as the user's session or ~/.config/user-dirs.dirs names it.
std::string xdgDocumentsDirectory(const std::string& home)
{
    const UserEnvironment& environment = userEnvironment();
    if (!environment.documentsDir.empty())
        return environment.documentsDir;
    const std::string config = !environment.configHome.empty() ? environment.configHome
                                                               : home + "/.config";
    std::ifstream dirs(config + "/user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    for (std::string line; std::getline(dirs, line);) {
        if (line.rfind(key, 0) != 0 || line.back() != '"')
            continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        return value;
    }
    return {};
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string documentsDirectory()
{
    const std::string home = homeDirectory();
    const std::string documents = xdgDocumentsDirectory(home);
    return !documents.empty() && isFolder(documents) ? documents : home;
}

uint64_t sizeOfFile(JobContext& host, const std::string& path)
{
    auto attributes = host.fileSystem().infoAt(path);
    if (!attributes) {
        host.printLine("Error: " + attributes.error().description());
        return 0;
    }
    return attributes->size;
}

Result<uint64_t> freeDiskSpace(JobContext& host, const std::string& filePath)
{
    return freeDiskSpaceIn(host, filePath.empty() ? documentsDirectory() : parentFolder(filePath));
}

Result<uint64_t> freeDiskSpaceIn(JobContext& host, const std::string& folder)
{
    auto freeBytes = host.fileSystem().freeBytes(folder);
    if (!freeBytes)
        return messages::freeSpaceNotMeasured(freeBytes.error());
    return freeBytes;
}

bool isFreeSpaceUntold(const Error& error)
{
    return error.code() == ENODATA;
}

JobStatus checkCutsFilesSafely(JobContext& host, const std::string& folder, const std::string& job)
{
    // A volume whose kind cannot be told is cut as any other: the mount table is there on
    // every Linux system, so this is no card's driver being hidden.
    auto kind = host.fileSystem().volumeKind(folder);
    if (!kind || kind->cutsFilesSafely)
        return {};
    return JobFailure::status(messages::cannotCutOn(folder, *kind, job));
}

std::string freeSpaceLine(const Result<uint64_t>& freeSpace)
{
    return freeSpace ? "free space: " + std::to_string(*freeSpace) : messages::kFreeSpaceUntold;
}

}  // namespace quorvel
