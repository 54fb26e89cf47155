/*
 * Fixed wording for the progress and outcome of split and join jobs, kept as inline constants so
 * that the files including it share one definition of each.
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
// Ends in a colon and a space so that a path can follow directly; being a plain pointer, it needs
// a std::string on one side of the + to be joined.
inline constexpr const char* kOutputFileFailurePrefix = "could not create output file at path: ";
inline constexpr const char* kWritingPartPrefix = "Writing part ";
inline constexpr const char* kSplitCompleted = "NSP split completed!";
// Carries its own line break, unlike the other texts here, so a printer that also ends the line
// leaves a blank one.
inline constexpr const char* kCalculating = "Calculating number of splits...\n";
inline constexpr const char* kUnableToMove = "Unable to move and rename NSP";
inline constexpr const char* kFileOpenFailed = "File open failed";
inline constexpr const char* kFreeSpaceFailed = "failed";
inline constexpr const char* kNothingToResume =
    "The split is complete; there is nothing to resume.";
inline constexpr const char* kCopyCancelled = "Split cancelled. The file was left as it was.";
inline constexpr const char* kJoinCompleted = "Join completed!";
inline constexpr const char* kJoinCancelled = "Join cancelled.";

}  // namespace quorvel::messages
