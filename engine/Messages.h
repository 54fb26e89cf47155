/*
 * Holds fixed English texts for the user as inline constants, so several source files can include
 * them without clashing definitions. Some are complete messages, while the prefixes and suffixes
 * are fragments that carry their own spaces and quotes. All are plain C strings, so joining one to
 * a number or another constant needs a std::string in the expression.
 */
#pragma once

namespace quorvel::messages {

inline constexpr const char* kUnderSplitSize =
    "This NSP is under 4GiB and does not need to be split.";
inline constexpr const char* kNotEnoughFreeSpace =
    "Not enough free space to run. Will require twice the space as the NSP file";
inline constexpr const char* kNotEnoughTemporarySpace =
    "Not enough temporary space. Needs 4GiB of free space.";
inline constexpr const char* kOutputFileOpenFailed = "Output file open failed";
inline constexpr const char* kOutputFileFailurePrefix = "could not create output file at path: ";
inline constexpr const char* kWritingPartPrefix = "Writing part ";
inline constexpr const char* kSplitCompleted = "NSP split completed!";
// Carries its own line break, unlike kSplitCompleted, so printing it with another one leaves an
// empty line.
inline constexpr const char* kCalculating = "Calculating number of splits...\n";
inline constexpr const char* kUnableToMove = "Unable to move and rename NSP";
inline constexpr const char* kFileOpenFailed = "File open failed";
inline constexpr const char* kFreeSpaceFailed = "failed";
inline constexpr const char* kNothingToResume =
    "The split is complete; there is nothing to resume.";
inline constexpr const char* kCopyCancelled = "Split cancelled. The file was left as it was.";
inline constexpr const char* kJoinCompleted = "Join completed!";
inline constexpr const char* kJoinCancelled = "Join cancelled.";

// The command line's own texts, around the jobs' account.
inline constexpr const char* kSavingToDisk = "saving to disk\u2026";
// Opens a quote that kTryHelpSuffix closes, so the two only read correctly as a pair with the text
// between them.
inline constexpr const char* kTryHelpPrefix = "Try '";
inline constexpr const char* kTryHelpSuffix = " --help' for more information.";
inline constexpr const char* kLicense =
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
inline constexpr const char* kCopyright = "Copyright (c) 2026 The Quorvel developers";

}  // namespace quorvel::messages
