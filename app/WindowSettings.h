#pragma once

#include <QString>
#include <string>

// What the window keeps between runs, in the user's settings.
namespace quorvel::windowSettings {

// "Verify after writing", as the user last left it.
bool verifiesAfterWriting();
void setVerifiesAfterWriting(bool verifies);
// The folder of the last item chosen, where the file dialog opens; empty at first.
QString lastFolder();
void rememberFolderOf(const std::string& path);
// The folder a job in place left midway, offered again at the next start; empty when
// none was left.
QString stoppedFolder();
void rememberStoppedFolder(const QString& folder);
void forgetStoppedFolder();

}  // namespace quorvel::windowSettings
