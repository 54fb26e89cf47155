#pragma once

#include <string>

namespace quorvel::cli {

// What --help prints, in the GNU form: usage, options, exit statuses.
std::string usageText();
std::string joinUsageText();
// What --version prints: "PROGRAM (Quorvel) X.Y.Z", the copyright and the licence.
std::string versionText(const std::string& program);
// The last line of a usage error: "Try 'PROGRAM --help' for more information.".
std::string tryHelpLine(const std::string& program);

}  // namespace quorvel::cli
