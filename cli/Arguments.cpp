/*
 * Turns the words of a command line into an Arguments value and checks the paths it names.
 * parseArguments lets getopt_long collect the options, then judges what getopt cannot, such as
 * clashing modes and the number of operands; the request becomes Request::run once all of that has
 * passed. The path checks are separate calls that look at the file system, and answer status 2 for
 * wrong usage and 1 for a path that cannot be resolved. Parsing relies on getopt's global
 * variables, so two threads must not parse at once.
 */
#include "Arguments.h"

#include "engine/InputName.h"
#include "platform/Error.h"
#include "platform/QuotedName.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <iterator>
#include <strings.h>
#include <sys/stat.h>

namespace quorvel::cli {

namespace {

// An option with a short form has its letter as code, so "-c" and "--copy" reach the same case.
// The long-only ones start at 256, above any character getopt can return. kAddedJob must stay
// last, since the codes from it upwards number the added jobs.
enum OptionCode : int {
    kCopy = 'c',
    kInPlace = 'i',
    kHelp = 'h',
    kResume = 256,
    kTo,
    kVerify,
    kQuiet,
    kJson,
    kVersion,
    // The options of the jobs JobOptions.h adds, in their order.
    kAddedJob,
};

// The options of quorvel-join, then those of quorvel-split.
constexpr option kJoinOptions[] = {
    {"copy", no_argument, nullptr, kCopy},   {"in-place", no_argument, nullptr, kInPlace},
    {"quiet", no_argument, nullptr, kQuiet}, {"json", no_argument, nullptr, kJson},
    {"help", no_argument, nullptr, kHelp},   {"version", no_argument, nullptr, kVersion},
    {"to", required_argument, nullptr, kTo}, {"verify", no_argument, nullptr, kVerify},
};
constexpr option kSplitOptions[] = {
    {"copy", no_argument, nullptr, kCopy},     {"in-place", no_argument, nullptr, kInPlace},
    {"quiet", no_argument, nullptr, kQuiet},   {"json", no_argument, nullptr, kJson},
    {"help", no_argument, nullptr, kHelp},     {"version", no_argument, nullptr, kVersion},
    {"resume", no_argument, nullptr, kResume}, {"to", required_argument, nullptr, kTo},
    {"verify", no_argument, nullptr, kVerify},
};

// The program's own options, then one for each job it adds, then getopt's end.
std::vector<option> optionsOf(const Program& program,
                              const std::vector<const JobOption*>& addedJobs)
{
    std::vector<option> options;
    if (program.splits)
        options.assign(std::begin(kSplitOptions), std::end(kSplitOptions));
    else
        options.assign(std::begin(kJoinOptions), std::end(kJoinOptions));
    // The position in addedJobs is carried in the code: kAddedJob is 262, so the second added job
    // gets 263, and parseArguments subtracts 262 to find index 1 again.
    for (size_t i = 0; i < addedJobs.size(); ++i)
        options.push_back(
            {addedJobs[i]->name, required_argument, nullptr, kAddedJob + static_cast<int>(i)});
    // getopt_long is given no length for this table and stops at the all-zero entry.
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}

// The combinations getopt cannot judge; empty when there is none.
std::string combinationProblem(const Arguments& arguments, bool splits, int modes, bool resume,
                               bool inPlace, int destinations, bool quiet, bool json)
{
    const JobOption* added = arguments.addedJob;
    const std::string addedOption = added ? std::string("--") + added->name : "";
    // --copy, --in-place and --resume count once however often they are repeated, but each use of
    // an added option counts, so giving one twice is refused here too.
    if (modes > 1)
        return resume  ? "--resume takes no other mode"
               : added ? addedOption + " takes no other mode"
                       : "--copy and --in-place cannot be given together";
    if (added && added->withoutVerify && arguments.verify)
        return addedOption + " " + added->withoutVerify + "; it takes no --verify";
    if (quiet && json)
        return "--quiet and --json cannot be given together";
    if (destinations > 1)
        return "give --to once";
    // getopt accepts an empty argument, as in "--to=", so it has to be caught here.
    if (destinations == 1 && arguments.destination.empty())
        return "--to needs a folder";
    // A join in place makes its file in its folder; a comparison writes nothing.
    if (!splits && destinations > 0 && (inPlace || added))
        return "--to is for --copy, not " + (inPlace ? std::string("--in-place") : addedOption);
    // A join verifies either way; a split in place has no copy to read back.
    if (splits && (inPlace || resume) && (destinations > 0 || arguments.verify))
        return std::string(destinations > 0 ? "--to" : "--verify") + " is for --copy, not " +
               (inPlace ? "--in-place" : "--resume");
    return {};
}

}  // namespace

// The words must not include the program's name, which is put in front of them here. On a problem
// the function returns before request, mode, output and paths are set for a run.
Arguments parseArguments(const std::vector<std::string>& words, const Program& program)
{
    Arguments arguments;
    // getopt permutes the pointers and names itself by the first, in its own messages.
    std::vector<std::string> storage(words);
    // These pointers lead into name and storage, so neither may be changed or go away while getopt
    // or optarg is in use.
    std::vector<char*> argv;
    std::string name = program.name;
    argv.push_back(name.data());
    for (std::string& word : storage)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;

    bool copy = false;
    bool inPlace = false;
    bool resume = false;
    int addedModes = 0;
    const std::vector<const JobOption*> addedJobs = jobsWithOption(program.name);
    const std::vector<option> options = optionsOf(program, addedJobs);
    bool quiet = false;
    bool json = false;
    int destinations = 0;
    // Zero rather than one makes getopt start afresh, dropping any position it kept inside a word
    // from an earlier parse.
    optind = 0;
    // getopt prints its own message for an unknown option or a missing argument; the default case
    // below then returns without setting a problem.
    opterr = 1;
    for (;;) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): parsed before any other thread starts
        const int code = ::getopt_long(argc, argv.data(), "cih", options.data(), nullptr);
        if (code == -1)
            break;
        // The number of added jobs is known only at run time, so their codes are matched as a
        // range before the switch.
        if (code >= kAddedJob && code < kAddedJob + static_cast<int>(addedJobs.size())) {
            ++addedModes;
            arguments.addedJob = addedJobs[static_cast<size_t>(code - kAddedJob)];
            arguments.jobArgument = optarg;
            continue;
        }
        switch (code) {
        case kCopy: copy = true; break;
        case kInPlace: inPlace = true; break;
        case kResume: resume = true; break;
        case kTo:
            ++destinations;
            arguments.destination = optarg;
            break;
        case kVerify: arguments.verify = true; break;
        case kQuiet: quiet = true; break;
        case kJson: json = true; break;
        // Help and version return at once, so later words and clashes with earlier options are not
        // judged.
        case kHelp: arguments.request = Request::help; return arguments;
        case kVersion: arguments.request = Request::version; return arguments;
        default: return arguments;  // getopt has told why
        }
    }
    arguments.problem = combinationProblem(arguments, program.splits,
                                           int(copy) + int(inPlace) + int(resume) + addedModes,
                                           resume, inPlace, destinations, quiet, json);
    if (!arguments.problem.empty())
        return arguments;
    // getopt has moved the operands behind the options: "a.nsp --copy b.nsp" gives argc 4 and
    // optind 2, hence two operands.
    const int operands = argc - optind;
    if (operands == 0) {
        arguments.problem = std::string("no ") + program.operand + " given";
        return arguments;
    }
    // A split takes its files one after the other; a folder is resumed or joined alone.
    if (operands > 1 && (!program.splits || resume || arguments.addedJob)) {
        arguments.problem = resume ? "--resume takes exactly one folder"
                                   : "give exactly one folder";
        return arguments;
    }
    arguments.request = Request::run;
    // At most one mode is left after combinationProblem, and with none given the job is a copy.
    arguments.mode = resume               ? JobMode::resume
                     : arguments.addedJob ? JobMode::added
                     : inPlace            ? JobMode::inPlace
                                          : JobMode::copy;
    arguments.output = quiet ? OutputMode::quiet : json ? OutputMode::json : OutputMode::account;
    arguments.paths.assign(argv.begin() + optind, argv.begin() + argc);
    return arguments;
}

namespace {

// The operand with its links resolved, and what it is; a path that cannot be found or
// read is refused, not wrong usage.
CheckedPath resolveOperand(const std::string& given, struct stat& st)
{
    char resolved[PATH_MAX];
    // realpath also fails for a path that does not exist, so success means something was found
    // there.
    if (!::realpath(given.c_str(), resolved))
        return {{}, "cannot open " + quotedName(given) + ": " + systemReason(errno), 1};
    if (::stat(resolved, &st) != 0)
        return {{}, "cannot open " + quotedName(given) + ": " + systemReason(errno), 1};
    return {resolved, {}, 0};
}

}  // namespace

// The extension is checked on the name given and again on the resolved one, so a link "a.nsp" that
// leads to "b.bin" is refused with status 2.
CheckedPath checkInputPath(const std::string& given)
{
    if (!hasExtension(given))
        return {{}, quotedName(given) + " is not an .nsp file", 2};
    struct stat st {};
    // st is filled only when a path comes back, so the empty path must be handled before st is
    // read.
    CheckedPath found = resolveOperand(given, st);
    if (found.path.empty())
        return found;
    const std::string& resolved = found.path;
    if (!S_ISREG(st.st_mode))
        return {{}, quotedName(given) + " is not a regular file", 2};
    if (!hasExtension(resolved))
        return {{},
                quotedName(given) + " leads to " + quotedName(resolved) +
                    ", which is not an .nsp file",
                2};
    return {resolved, {}, 0};
}

CheckedPath checkFolderPath(const std::string& given)
{
    struct stat st {};
    CheckedPath found = resolveOperand(given, st);
    if (!found.path.empty() && !S_ISDIR(st.st_mode))
        return {{}, quotedName(given) + " is not a folder", 2};
    return found;
}

// A folder that cannot be resolved, for instance because it does not exist, comes back as it was
// given, with no problem reported here.
std::string resolvedDestination(const std::string& given)
{
    char resolved[PATH_MAX];
    return ::realpath(given.c_str(), resolved) ? std::string(resolved) : given;
}

}  // namespace quorvel::cli
