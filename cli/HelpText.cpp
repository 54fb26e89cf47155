/*
 * Assembles the help, version and usage-error texts and returns them as strings; nothing here
 * prints. Each usage text is a hand-written frame for one program, into which the jobs with an
 * option of their own are spliced twice: as usage forms at the top and as entries after the
 * program's own options. The shared options and the start of the exit status list follow, and the
 * frame closes that list. The spliced lines come from the JobOption entries, so such a job reaches
 * the help without an edit here.
 */
#include "HelpText.h"

#include "JobOptions.h"

#include <algorithm>

namespace quorvel::cli {
namespace {

// The options and notes both programs share, up to their own exit statuses.
std::string sharedOptionsAndExit(const std::string& job)
{
    // The exit status list is left open after 0, so the caller must append its lines for 1, 2 and
    // the signals directly to this text. The noun in `job` has to read well in both places, and
    // the first line it lands in is 79 columns wide with "split", so a longer word would overrun
    // an 80-column terminal.
    return "      --quiet      print nothing on standard output; failures still go to\n"
           "                   standard error\n"
           "      --json       print one JSON object per line on standard output for each\n"
           "                   event (start, part, finished, failed) instead of the account\n"
           "  -h, --help       show this text and exit\n"
           "      --version    show the version and exit\n"
           "\n"
           "A long option may be shortened to any prefix that names only it. Every refusal\n"
           "or failure is also told on standard error in one line. On a terminal, standard\n"
           "error shows a progress line, except with --quiet and when TERM is \"dumb\".\n"
           "Ctrl-C (SIGINT), SIGTERM and SIGHUP cancel the " +
           job +
           " at its next safe point; it\n"
           "then tells where the file is and the command that finishes or undoes the work.\n"
           "\n"
           "Exit status:\n"
           "  0    the " +
           job + " completed\n";
}

// "  or:" lines of the jobs `program` adds, each with its option.
std::string addedUsage(const std::string& program)
{
    // For quorvel-join the compare job gives "  or:  quorvel-join [OPTION]... --compare FILE.nsp
    // FOLDER". For quorvel-split no job matches, so the result is empty and the usage text gains
    // no blank line.
    std::string text;
    for (const JobOption* job : jobsWithOption(program))
        text += "  or:  " + program + " [OPTION]... --" + job->name + " " + job->argument +
                " FOLDER\n";
    return text;
}

// Their options, each help line under the option, indented as the other options' are.
std::string addedOptions(const std::string& program)
{
    // Nineteen spaces lead to the column where the hand-written descriptions start: six spaces,
    // "--quiet" and six more. The two must change together to stay aligned.
    const std::string indent(19, ' ');
    std::string text;
    for (const JobOption* job : jobsWithOption(program)) {
        text += std::string("      --") + job->name + "=" + job->argument + "\n";
        const std::string help = job->help;
        for (size_t at = 0; at < help.size();) {
            // Without a further newline, find answers npos and min brings it down to the length,
            // so the last line is taken whole. For "ab\ncd" the first pass ends at 2 and resumes
            // at 3; the second ends at 5 and sets `at` to 6, which stops the loop. A trailing
            // newline in the help adds no empty line.
            const size_t end = std::min(help.find('\n', at), help.size());
            text += indent + help.substr(at, end - at) + "\n";
            at = end + 1;
        }
    }
    return text;
}

}  // namespace

std::string usageText()
{
    // The part size is typed out and not computed: 4,294,901,760 is 4 GiB less 64 KiB, which stays
    // below FAT32's limit of 4 GiB less one byte. A change of the split size has to be repeated
    // here by hand.
    return "Usage: quorvel-split [OPTION]... [-c [--to DIR] [--verify] | -i] FILE.nsp...\n"
           "  or:  quorvel-split [OPTION]... --resume FILE_split.nsp\n" +
           addedUsage("quorvel-split") +
           "\n"
           "Cuts each FILE.nsp into parts \"00\", \"01\", ... of at most 4,294,901,760 bytes,\n"
           "each of which fits on a FAT32 volume, in a folder FILE_split.nsp beside it.\n"
           "\n"
           "Several files are split one after the other, each as it would be alone. For a\n"
           "copy, the room they all need is checked before the first byte; a split in place\n"
           "keeps no room, so each file's own check decides. A file that is refused or fails\n"
           "does not stop the others: standard error names it, and the account ends with a\n"
           "line such as \"3 split, 1 refused: 'D.nsp'\". A cancel stops the file it finds,\n"
           "once what was written of it is cleaned up, and starts no other.\n"
           "\n"
           "  -c, --copy       write every part as a new file; FILE.nsp stays as it was\n"
           "                   (default). Needs free space of twice the file's size.\n"
           "      --to DIR     with --copy: make the folder in DIR instead, e.g. a card's\n"
           "                   root. Needs free space there of the file's size, or twice\n"
           "                   that when DIR lies on the file's own volume.\n"
           "      --verify     with --copy: read each part back from the medium once it is\n"
           "                   saved and compare it with the file.\n"
           "  -i, --in-place   move FILE.nsp into the folder as part \"00\" and cut the other\n"
           "                   parts off its end. Needs free space of one part only.\n"
           "      --resume     finish a split in place that was cut short, from the folder\n"
           "                   it left\n" +
           addedOptions("quorvel-split") + sharedOptionsAndExit("split") +
           "  1    a file was refused or failed, also one that cannot be found or read\n"
           "  2    wrong usage: an unknown option, no file (or more than one folder to\n"
           "       resume), a name that does not end in .nsp, or something that is not a\n"
           "       regular file; nothing is done then\n"
           "  130, 143, 129   SIGINT, SIGTERM or SIGHUP cancelled it\n";
}

std::string joinUsageText()
{
    // The closing 130, 143 and 129 are 128 plus the numbers of SIGINT (2), SIGTERM (15) and SIGHUP
    // (1), the sum reportEnd forms for a cancelled job.
    return "Usage: quorvel-join [OPTION]... [-c [--to DIR] | -i] FOLDER\n" +
           addedUsage("quorvel-join") +
           "\n"
           "Puts the file that a split folder FILE_split.nsp holds back together as FILE.nsp\n"
           "beside the folder. The folder may be complete, or left by a split in place or a\n"
           "join in place that was stopped; an existing FILE.nsp is never replaced.\n"
           "\n"
           "  -c, --copy       write FILE.nsp as a new file; the folder stays as it was\n"
           "                   (default). Needs free space of the file's size.\n"
           "      --to DIR     with --copy: write FILE.nsp in DIR instead, e.g. from a\n"
           "                   card onto the computer. Needs free space there of the\n"
           "                   file's size; DIR's volume must hold a file that long.\n"
           "  -i, --in-place   append the parts onto \"00\", removing each once it is saved,\n"
           "                   then rename \"00\" to FILE.nsp. Needs free space of one part\n"
           "                   only; when stopped at any moment, the same command\n"
           "                   finishes it.\n"
           "      --verify     read every part's bytes back from the medium once they are\n"
           "                   saved, and compare them with the part, before the file takes\n"
           "                   its name or the part is removed\n" +
           addedOptions("quorvel-join") + sharedOptionsAndExit("join") +
           "  1    it was refused or failed, or the parts do not match the file; also for\n"
           "       a folder that cannot be found or read\n"
           "  2    wrong usage: an unknown option, no folder or more than one, or something\n"
           "       that is not a folder\n"
           "  130, 143, 129   SIGINT, SIGTERM or SIGHUP cancelled it\n";
}

std::string versionText(const std::string& program)
{
    // QUORVEL_VERSION must expand to a string literal: it has no operator beside it and is fused
    // with its neighbours before the + is applied.
    return program + " (Quorvel) " QUORVEL_VERSION "\n"
                     "Copyright (c) 2026 The Quorvel developers\n"
                     "License MIT: <https://opensource.org/licenses/MIT>.\n"
                     "This is free software: you are free to change and redistribute it.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string tryHelpLine(const std::string& program)
{
    return "Try '" + program + " --help' for more information.\n";
}

}  // namespace quorvel::cli
