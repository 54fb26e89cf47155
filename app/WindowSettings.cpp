/*
 * Reads and writes the window's few lasting choices, opening the same settings store anew for each
 * call, so no value is cached here.
 */
#include "WindowSettings.h"

#include "engine/OutputLayout.h"

#include <QSettings>

namespace quorvel::windowSettings {
namespace {

// Values are stored under these names; changing one loses sight of what earlier runs saved.
constexpr const char* kVerifyKey = "verifyAfterWriting";
constexpr const char* kLastFolderKey = "lastFolder";
constexpr const char* kStoppedFolderKey = "stoppedFolder";

QSettings settings()
{
    return QSettings("Quorvel", "Quorvel");
}

}  // namespace

bool verifiesAfterWriting()
{
    // Verifying is off until the user has set it.
    return settings().value(kVerifyKey, false).toBool();
}

void setVerifiesAfterWriting(bool verifies)
{
    settings().setValue(kVerifyKey, verifies);
}

QString lastFolder()
{
    return settings().value(kLastFolderKey).toString();
}

void rememberFolderOf(const std::string& path)
{
    // Stores the folder that holds `path`, not `path` itself.
    settings().setValue(kLastFolderKey, QString::fromStdString(parentFolder(path)));
}

QString stoppedFolder()
{
    return settings().value(kStoppedFolderKey).toString();
}

void rememberStoppedFolder(const QString& folder)
{
    settings().setValue(kStoppedFolderKey, folder);
}

void forgetStoppedFolder()
{
    // With the key removed, stoppedFolder returns an empty string again.
    settings().remove(kStoppedFolderKey);
}

}  // namespace quorvel::windowSettings
