#include "FileServices.h"

#include "OutputLayout.h"
#include "UserMessages.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

std::string homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

// XDG_DOCUMENTS_DIR as the user's session or ~/.config/user-dirs.dirs names it.
std::string xdgDocumentsDirectory(const std::string& home)
{
    if (const char* dir = std::getenv("XDG_DOCUMENTS_DIR"); dir && *dir)
        return dir;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const std::string config = configHome && *configHome ? configHome : home + "/.config";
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

uint64_t sizeOfFile(JobHost& host, const std::string& path)
{
    auto attributes = host.fileSystem().attributesOfItem(path);
    if (!attributes) {
        host.printLine("Error: " + attributes.error().description());
        return 0;
    }
    return attributes->size;
}

Result<uint64_t> freeDiskSpace(JobHost& host, const std::string& filePath)
{
    return freeDiskSpaceIn(host, filePath.empty() ? documentsDirectory() : parentFolder(filePath));
}

Result<uint64_t> freeDiskSpaceIn(JobHost& host, const std::string& folder)
{
    auto freeBytes = host.fileSystem().freeBytes(folder);
    if (!freeBytes)
        return messages::freeSpaceNotMeasured(freeBytes.error());
    return freeBytes;
}

}  // namespace quorvel
