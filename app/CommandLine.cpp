// SPDX-License-Identifier: MIT
#include "CommandLine.h"

namespace quorvel {

// Reads the words from left to right, and the first option met decides the request and ends the
// parse. So "--help --bad" asks for help, while "--bad --help" is a usage error. No words at all
// leave the defaults: open the window with no file.
CommandLine parseCommandLine(const std::vector<std::string>& words)
{
    CommandLine commandLine;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (const std::string& word : words) {
        // The first "--" is dropped and makes file names of the words after it, even "--help" or a
        // second "--".
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (word == "--help" || word == "-h")) {
            commandLine.request = LaunchRequest::help;
            return commandLine;
        } else if (!optionsEnded && word == "--version") {
            commandLine.request = LaunchRequest::version;
            return commandLine;
        } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
            // A lone "-" is too short to come here and counts as a file name.
            commandLine.request = LaunchRequest::usageError;
            commandLine.problem = "unknown option '" + word + "'";
            return commandLine;
        } else {
            files.push_back(word);
        }
    }
    // Counted after the loop, so "a b --help" still gets help.
    if (files.size() > 1) {
        commandLine.request = LaunchRequest::usageError;
        commandLine.problem = "give one file at most";
        return commandLine;
    }
    if (!files.empty())
        commandLine.file = files.front();
    return commandLine;
}

std::string commandLineUsage()
{
    // The text ends its own last line, because applicationMain() prints it with fputs, which adds
    // no newline.
    return "Usage: quorvel [FILE.nsp | FILE_split.nsp]\n"
           "\n"
           "Opens the window that cuts a large .nsp file into parts \"00\", \"01\", ... of at\n"
           "most 4,294,901,760 bytes, each of which fits on a FAT32 volume. With FILE.nsp,\n"
           "the window opens with that file chosen, as if it had been dropped onto it; with\n"
           "a folder of parts FILE_split.nsp, with that folder chosen, to join it or to\n"
           "finish or undo a split that stopped.\n"
           "\n"
           "  --help       show this text\n"
           "  --version    show the version\n"
           "\n"
           "Without a display, split from the terminal with quorvel-split.\n";
}

}  // namespace quorvel
