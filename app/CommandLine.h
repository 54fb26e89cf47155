// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

enum class LaunchRequest { openWindow, help, version, usageError };

// What the words after the program's name ask of quorvel.
struct CommandLine {
    LaunchRequest request = LaunchRequest::openWindow;
    std::optional<std::string> file;  // to choose as soon as the window is open
    std::string problem;              // for a usage error
};

CommandLine parseCommandLine(const std::vector<std::string>& words);

std::string commandLineUsage();

}  // namespace quorvel
