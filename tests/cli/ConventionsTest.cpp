// Both programs as a shell user and a script meet them: exit statuses, the reason on
// standard error, options in the getopt_long form, --quiet, --json, and the progress
// line on a real terminal. The files are sparse at the real part size; a split or a
// join in place of S + 5 bytes moves 5 of them.
#include "engine/SplitConstants.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/Terminal.h"

#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <variant>

namespace quorvel {
namespace {

using namespace test;

// Runs the split and join programs as child processes and checks their exit status, both output
// streams and the files they leave. Each test builds its inputs in a temporary folder of its own.
// Command lines go through run(), which can start the child in that folder so that operands stay
// short, or through shell() where a stream has to be closed or redirected. JSON output passes from
// eventsOf() through one JsonReader per line into maps, which the last test queries with textOf().
// S is the size of a full part, so S + 5 bytes is a full "00" and a "01" of 5 bytes.
constexpr uint64_t S = kSplitSize;

ChildResult run(const char* program, std::vector<std::string> args, const std::string& cwd = "")
{
    // The list is taken by value, so putting the program in front as argv[0] leaves the caller's
    // arguments as they were.
    args.insert(args.begin(), program);
    return runProgram(args, cwd);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Runs a table of command lines in one shared folder. Later cases rely on the same four entries,
// so no case may add or remove one; the listing after the loop checks that.
TEST(Conventions, EveryExitStatusWithItsReasonOnStandardError)
{
    TempDir dir;
    writeFile(dir / "Small.nsp", "small");
    writeFile(dir / "notes.txt", "text");
    // A folder with the right extension must be refused for its kind, not its name. "Other" is
    // empty, so as a folder it is an acceptable operand but holds no parts to join.
    ASSERT_EQ(::mkdir((dir / "Folder.nsp").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "Other").c_str(), 0755), 0);
    const char* split = QUORVEL_SPLIT_PATH;
    const char* join = QUORVEL_JOIN_PATH;
    struct Case {
        // Compared by pointer with the local split further down, so a case has to use the split
        // and join variables, not a path spelled out again.
        const char* program;
        std::vector<std::string> args;
        int status;
        std::string reason;  // the first line on standard error
    };
    // "--vers" and "--ver" show where an abbreviation stops being unique: "--ver" begins both
    // --verify and --version, while "--vers" begins only the second.
    const Case cases[] = {
        {split, {"--help"}, 0, ""},
        {split, {"--vers"}, 0, ""},
        {join, {"--version"}, 0, ""},
        {split, {"Missing.nsp"}, 1, "quorvel-split: cannot open 'Missing.nsp': No such file"},
        {split,
         {"Small.nsp"},
         1,
         "quorvel-split: This NSP is under 4GiB and does not need to be split."},
        {split, {"--resume", "Missing_split.nsp"}, 1, "quorvel-split: cannot open"},
        {join, {"Missing_split.nsp"}, 1, "quorvel-join: cannot open 'Missing_split.nsp'"},
        {join, {"Other"}, 1, "quorvel-join: This is not a split folder"},
        {split, {}, 2, "quorvel-split: no file given"},
        {split, {"--fast", "Small.nsp"}, 2, "quorvel-split: unrecognized option '--fast'"},
        {split, {"--ver"}, 2, "quorvel-split: option '--ver' is ambiguous"},
        {split, {"Small.nsp", "--to"}, 2, "quorvel-split: option '--to' requires an argument"},
        {split, {"-c", "-i", "Small.nsp"}, 2, "quorvel-split: --copy and --in-place"},
        {split, {"--quiet", "--json", "Small.nsp"}, 2, "quorvel-split: --quiet and --json"},
        {split,
         {"--resume", "Other", "Other"},
         2,
         "quorvel-split: --resume takes exactly one folder"},
        {split, {"notes.txt"}, 2, "quorvel-split: 'notes.txt' is not an .nsp file"},
        {split, {"Folder.nsp"}, 2, "quorvel-split: 'Folder.nsp' is not a regular file"},
        {split, {"--resume", "Small.nsp"}, 2, "quorvel-split: 'Small.nsp' is not a folder"},
        {join, {"Small.nsp"}, 2, "quorvel-join: 'Small.nsp' is not a folder"},
        {join,
         {"-i", "--to", "Other", "Other"},
         2,
         "quorvel-join: --to is for --copy, not --in-place"},
        {join,
         {"--to=Other", "--compare", "Small.nsp", "Other"},
         2,
         "quorvel-join: --to is for --copy, not --compare"},
        {join, {"Other", "Other"}, 2, "quorvel-join: give exactly one folder"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.program) + " " + ::testing::PrintToString(c.args);
        const ChildResult result = run(c.program, c.args, dir.path());
        EXPECT_EQ(result.exitStatus, c.status) << what;
        const auto errors = splitLines(result.err);
        // --help and --version have no reason to compare, and errors is expected to be empty, so
        // the loop moves on before front() is reached.
        if (c.status == 0) {
            EXPECT_TRUE(errors.empty()) << what << result.err;
            EXPECT_FALSE(result.out.empty()) << what;
            continue;
        }
        // Stops the test here, because front() and back() below need at least one line.
        ASSERT_FALSE(errors.empty()) << what;
        // rfind with position 0 can match only at the start, so this is a prefix test. A case may
        // give just the beginning of a line, as "No such file" does for the system's longer text.
        EXPECT_EQ(errors.front().rfind(c.reason, 0), 0u) << what << ": " << result.err;
        // A failure with status 1 may come after part of the account is printed; a usage error has
        // to be found before anything reaches standard output.
        EXPECT_TRUE(c.status == 1 || result.out.empty()) << what;
        // Wrong options and operand counts point to --help; an operand of the wrong kind
        // is told in one line, as a failure is.
        if (c.status == 2 && !contains(c.reason, "' is not")) {
            // The wording of the reason decides which form is expected. "option '--ver' is
            // ambiguous" lacks "' is not" and must end with the hint; "'notes.txt' is not an .nsp
            // file" has it and must be a single line.
            EXPECT_EQ(errors.back(), std::string("Try '") +
                                         (c.program == split ? "quorvel-split" : "quorvel-join") +
                                         " --help' for more information.");
        } else {
            EXPECT_EQ(errors.size(), 1u) << what << ": " << result.err;
        }
    }
    EXPECT_EQ(listFolder(dir.path()),
              (std::vector<std::string>{"Folder.nsp", "Other", "Small.nsp", "notes.txt"}));

    // What a user sees with the account thrown away.
    const ChildResult quietened = runProgram(
        {"/bin/sh", "-c", std::string("exec '") + split + "' Small.nsp >/dev/null"}, dir.path());
    EXPECT_EQ(quietened.exitStatus, 1);
    // Equality, unlike the prefix test in the loop, also proves that nothing follows the sentence.
    EXPECT_EQ(quietened.err,
              "quorvel-split: This NSP is under 4GiB and does not need to be split.\n");
}

// A shell line as the test's child runs it, with its words quoted.
ChildResult shell(const std::vector<std::string>& words, const std::string& redirections)
{
    // exec replaces the shell with the program, so the status is the program's own. Words stand in
    // single quotes and must not contain one; the redirections stay unquoted for the shell to
    // interpret.
    std::string line = "exec";
    for (const std::string& word : words)
        line += " '" + word + "'";
    return runProgram({"/bin/sh", "-c", line + " " + redirections});
}

// Started with standard input, output and error closed, each program opens /dev/null in
// their place first: the first file it opens would otherwise take descriptor 1, and the
// account would be written into it. Every byte of every file stays as it was, or as the
// job makes it.
TEST(Conventions, ClosedStandardStreamsChangeNoByteOfAnyFile)
{
    TempDir dir;
    // Part "01" gets 65536 bytes. The markers at S - 1 and S lie on either side of the cut, and
    // the last one is the final byte of the file.
    const uint64_t size = S + 65536;
    const std::vector<uint64_t> markers = {0, 86, S - 1, S, size - 1};
    makeSparseFile(dir / "reference", size, markers);
    const std::string file = dir / "Game.nsp";
    const std::string folder = dir / "Game_split.nsp";
    // The account, or the JSON events, which are written on standard output as the job goes.
    for (const std::vector<std::string>& split :
         {std::vector<std::string>{QUORVEL_SPLIT_PATH, "--in-place", file},
          std::vector<std::string>{QUORVEL_SPLIT_PATH, "--json", "--in-place", file}}) {
        SCOPED_TRACE(split[1]);
        makeSparseFile(file, size, markers);
        // The redirections close descriptors 0, 1 and 2. No text can come back, so the exit status
        // and the bytes on disk are all there is to check.
        const ChildResult splitClosed = shell(split, "<&- >&- 2>&-");
        EXPECT_EQ(splitClosed.exitStatus, 0);
        EXPECT_TRUE(sameContent({folder + "/00", folder + "/01"}, dir / "reference"));
        const ChildResult join = shell({QUORVEL_JOIN_PATH, "--in-place", folder}, "<&- >&- 2>&-");
        EXPECT_EQ(join.exitStatus, 0);
        EXPECT_TRUE(sameContent({file}, dir / "reference"));
        // The join must take the folder away as well, since the next round splits a file of the
        // same name again.
        EXPECT_FALSE(exists(folder));
    }
}

// Standard output that cannot be written (a full disk) is told at the end with status 1,
// as coreutils tells it; it never stops a split, whose parts are whole.
TEST(Conventions, AStandardOutputThatCannotBeWrittenEndsWithStatusOne)
{
    for (const char* program : {QUORVEL_SPLIT_PATH, QUORVEL_JOIN_PATH}) {
        for (const char* option : {"--help", "--version"}) {
            // Every write to /dev/full fails with ENOSPC, which is where the expected "No space
            // left on device" comes from.
            const ChildResult result = shell({program, option}, ">/dev/full");
            // Keeps what follows the last slash. Without a slash, rfind gives npos, and npos + 1
            // wraps to 0, which keeps the whole string.
            const std::string name = std::string(program).substr(std::string(program).rfind('/') +
                                                                 1);
            EXPECT_EQ(result.exitStatus, 1) << name << " " << option;
            EXPECT_EQ(result.err, name + ": write error: No space left on device\n");
        }
    }
    TempDir dir;
    const std::vector<uint64_t> markers = {0, S - 1, S, S + 4};
    makeSparseFile(dir / "Game.nsp", S + 5, markers);
    makeSparseFile(dir / "reference", S + 5, markers);
    const ChildResult result = shell({QUORVEL_SPLIT_PATH, "--in-place", dir / "Game.nsp"},
                                     ">/dev/full");
    // The status tells of the lost account only; the comparison below shows that both parts were
    // still made in full.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "quorvel-split: write error: No space left on device\n");
    EXPECT_TRUE(
        sameContent({dir / "Game_split.nsp/00", dir / "Game_split.nsp/01"}, dir / "reference"));
}

TEST(Conventions, ShortOptionsAbbreviationsAndOptionsAfterTheFile)
{
    TempDir dir;
    const std::vector<uint64_t> markers = {0, S - 1, S, S + 4};
    makeSparseFile(dir / "reference", S + 5, markers);
    for (const std::string name : {"A", "B", "C", "-odd"})
        makeSparseFile(dir / (name + ".nsp"), S + 5, markers);
    // In order: the short option, an abbreviated long one, an option after its file, and "--",
    // without which "-odd.nsp" would be read as options.
    const std::vector<std::vector<std::string>> splits = {
        {"-i", "A.nsp"}, {"--in-pl", "B.nsp"}, {"C.nsp", "--in"}, {"-i", "--", "-odd.nsp"}};
    for (const auto& args : splits) {
        const ChildResult result = run(QUORVEL_SPLIT_PATH, args, dir.path());
        EXPECT_EQ(result.exitStatus, 0) << ::testing::PrintToString(args) << result.err;
    }
    for (const std::string name : {"A", "B", "C", "-odd"}) {
        const std::string folder = dir / (name + "_split.nsp");
        EXPECT_TRUE(sameContent({folder + "/00", folder + "/01"}, dir / "reference")) << name;
        EXPECT_FALSE(exists(dir / (name + ".nsp"))) << name << " was split in place";
    }
    // Joins only A and B, again with an option after the operand and an abbreviation; the other
    // two folders stay split.
    EXPECT_EQ(run(QUORVEL_JOIN_PATH, {"A_split.nsp", "-i"}, dir.path()).exitStatus, 0);
    EXPECT_EQ(run(QUORVEL_JOIN_PATH, {"--in-p", "B_split.nsp"}, dir.path()).exitStatus, 0);
    for (const std::string name : {"A", "B"}) {
        EXPECT_TRUE(sameContent({dir / (name + ".nsp")}, dir / "reference")) << name;
        EXPECT_FALSE(exists(dir / (name + "_split.nsp"))) << name;
    }

    // --to and --verify go with -c only, and --to takes its folder either way.
    writeFile(dir / "Small.nsp", "small");
    // Status 1 rather than 2 is the point: the options were accepted, and the run failed only
    // because Small.nsp is too small to split.
    EXPECT_EQ(run(QUORVEL_SPLIT_PATH, {"-c", "--verify", "--to", ".", "Small.nsp"}, dir.path())
                  .exitStatus,
              1);
    EXPECT_EQ(run(QUORVEL_SPLIT_PATH, {"-c", "--to=.", "Small.nsp"}, dir.path()).exitStatus, 1);
    EXPECT_EQ(run(QUORVEL_SPLIT_PATH, {"-i", "--verify", "Small.nsp"}, dir.path()).exitStatus, 2);
    // "-ic" is -i and -c in one word, and the two exclude each other.
    EXPECT_EQ(run(QUORVEL_SPLIT_PATH, {"-ic", "Small.nsp"}, dir.path()).exitStatus, 2);
}

TEST(Conventions, QuietPrintsOnlyFailures)
{
    TempDir dir;
    makeSparseFile(dir / "Game.nsp", S + 5, {0, S + 4});
    writeFile(dir / "Small.nsp", "small");
    // A list of pairs keeps the order, which matters: the join works on the folder that the split
    // before it made.
    for (const auto& [program, args] :
         std::vector<std::pair<const char*, std::vector<std::string>>>{
             {QUORVEL_SPLIT_PATH, {"--quiet", "-i", "Game.nsp"}},
             {QUORVEL_JOIN_PATH, {"--quiet", "-i", "Game_split.nsp"}}}) {
        const ChildResult result = run(program, args, dir.path());
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
    // Silence alone could mean that nothing was done, so the length shows that the file came back
    // whole.
    EXPECT_EQ(fileSize(dir / "Game.nsp"), S + 5);
    const ChildResult refused = run(QUORVEL_SPLIT_PATH, {"--quiet", "Small.nsp"}, dir.path());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "quorvel-split: This NSP is under 4GiB and does not need to be split.\n");
}

// A JSON object of strings, integers and arrays of strings: all the events hold. Each
// "\udcXX" becomes the byte XX again, as Python's "surrogateescape" would make it.
using JsonValue = std::variant<std::string, int64_t, std::vector<std::string>>;
using JsonObject = std::map<std::string, JsonValue>;

// Reads one object in a single forward pass, and each reader gives nullopt at the first character
// that does not fit. It is stricter than JSON: whitespace between tokens, nested objects, negative
// numbers, true, false and null are all refused. object() starts wherever at_ stands, so a reader
// serves for one call.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    // The first character of a value picks its reader: a quote, a bracket, or else digits. In
    // {"bytes":5} the key is read, ':' is taken, '5' goes to integer(), and '}' ends the loop. A
    // repeated key keeps its last value.
    std::optional<JsonObject> object()
    {
        JsonObject members;
        if (!take('{'))
            return std::nullopt;
        // The empty object is handled apart because the loop demands a key. For the same reason a
        // trailing comma, as in {"a":1,}, is refused.
        if (take('}'))
            return end(members);
        do {
            auto key = string();
            if (!key || !take(':'))
                return std::nullopt;
            if (peek() == '"') {
                auto text = string();
                if (!text)
                    return std::nullopt;
                members[*key] = *text;
            } else if (peek() == '[') {
                auto texts = strings();
                if (!texts)
                    return std::nullopt;
                members[*key] = *texts;
            } else {
                auto number = integer();
                if (!number)
                    return std::nullopt;
                members[*key] = *number;
            }
        } while (take(','));
        if (!take('}'))
            return std::nullopt;
        return end(members);
    }

private:
    // Gives '\0' past the end, which matches no token, so callers can look ahead without checking
    // the length.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++at_;
        return true;
    }
    // Accepts the object only if the whole text was used; {"a":1}x is refused.
    std::optional<JsonObject> end(const JsonObject& members) const
    {
        return at_ == text_.size() ? std::optional(members) : std::nullopt;
    }
    std::optional<int64_t> integer()
    {
        const size_t start = at_;
        while (std::isdigit(static_cast<unsigned char>(peek())))
            ++at_;
        if (at_ == start)
            return std::nullopt;
        // Only digits get here, so std::stoll can fail only by range: a number beyond int64_t
        // throws instead of giving nullopt.
        return std::stoll(text_.substr(start, at_ - start));
    }
    std::optional<std::vector<std::string>> strings()
    {
        std::vector<std::string> texts;
        // The result is ignored because object() has already seen the bracket.
        take('[');
        if (take(']'))
            return texts;
        do {
            auto text = string();
            if (!text)
                return std::nullopt;
            texts.push_back(*text);
        } while (take(','));
        if (!take(']'))
            return std::nullopt;
        return texts;
    }
    std::optional<std::string> string()
    {
        if (!take('"'))
            return std::nullopt;
        std::string text;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"')
                return text;
            // A control character must be written as an escape. The cast matters where char is
            // signed: the bytes of "é" would be negative there and would fall below 0x20.
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                text += c;
                continue;
            }
            // After a backslash at the very end, peek() gives '\0' and the default case refuses
            // it, so at_ is not used once it has gone past the end.
            const char escaped = peek();
            ++at_;
            switch (escaped) {
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            case '/': text += '/'; break;
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'u': {
                if (at_ + 4 > text_.size())
                    return std::nullopt;
                const unsigned code = std::stoul(text_.substr(at_, 4), nullptr, 16);
                at_ += 4;
                if (code >= 0xDC80 && code <= 0xDCFF)
                    text += static_cast<char>(code - 0xDC00);
                else if (code < 0x80)
                    text += static_cast<char>(code);
                else
                    return std::nullopt;  // never written: other text stays UTF-8
                break;
            }
            default: return std::nullopt;
            }
        }
        // The text ended before a closing quote.
        return std::nullopt;
    }

    // A reference, not a copy: the string must outlive the reader.
    const std::string& text_;
    size_t at_ = 0;
};

// Expects one object on each line, so a raw line feed inside a path would break its event in two
// and both halves would be refused. A bad line is reported and left out, and the callers' check of
// the count then fails too.
std::vector<JsonObject> eventsOf(const std::string& out)
{
    std::vector<JsonObject> events;
    for (const std::string& line : splitLines(out)) {
        auto event = JsonReader(line).object();
        EXPECT_TRUE(event) << "not a JSON object: " << line;
        if (event)
            events.push_back(*event);
    }
    return events;
}

// A missing key, or one that holds no string, gives a text such as "(no folder)" instead of
// throwing, so the comparison fails with a readable message.
std::string textOf(const JsonObject& event, const std::string& key)
{
    auto found = event.find(key);
    if (found == event.end() || !std::holds_alternative<std::string>(found->second))
        return "(no " + key + ")";
    return std::get<std::string>(found->second);
}

TEST(Conventions, JsonEventsCarryEveryByteOfThePaths)
{
    TempDir top;
    // Quotes, a backslash, a tab, a line feed, UTF-8 and a byte that is not UTF-8.
    const std::string dir = top / "a \"b\" \\ \t\n caf\xc3\xa9 \xff";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string file = dir + "/Game.nsp";
    const std::string folder = dir + "/Game_split.nsp";
    makeSparseFile(file, S + 5, {0, S + 4});

    // Passes the full path, since the events must give back exactly these bytes, awkward folder
    // name included.
    const ChildResult split = run(QUORVEL_SPLIT_PATH, {"--json", "-i", file});
    EXPECT_EQ(split.exitStatus, 0) << split.err;
    EXPECT_EQ(split.err, "");
    auto events = eventsOf(split.out);
    // Start, one part, finished. Only "01" has a part event, as the checks below show. The
    // assertion also guards the indexing that follows.
    ASSERT_EQ(events.size(), 3u) << split.out;
    EXPECT_EQ(textOf(events[0], "event"), "start");
    EXPECT_EQ(textOf(events[0], "job"), "split-in-place");
    EXPECT_EQ(textOf(events[0], "file"), file);
    EXPECT_EQ(textOf(events[0], "folder"), folder);
    EXPECT_EQ(textOf(events[1], "event"), "part");
    EXPECT_EQ(textOf(events[1], "name"), "01");
    // Part "01" holds S + 5 - S = 5 bytes. A missing key would be inserted as an empty string, on
    // which std::get throws.
    EXPECT_EQ(std::get<int64_t>(events[1]["bytes"]), 5);
    EXPECT_EQ(textOf(events[2], "event"), "finished");
    EXPECT_EQ(textOf(events[2], "message"), "NSP split completed!");
    EXPECT_EQ(textOf(events[2], "folder"), folder);

    // Works on the folder the split has just left, and must bring the file back under its first
    // path.
    const ChildResult join = run(QUORVEL_JOIN_PATH, {"--json", "-i", folder});
    EXPECT_EQ(join.exitStatus, 0) << join.err;
    events = eventsOf(join.out);
    ASSERT_EQ(events.size(), 3u) << join.out;
    EXPECT_EQ(textOf(events[0], "job"), "join-in-place");
    EXPECT_EQ(textOf(events[1], "name"), "01");
    EXPECT_EQ(textOf(events[2], "event"), "finished");
    EXPECT_EQ(textOf(events[2], "message"), "Join completed!");
    EXPECT_EQ(textOf(events[2], "file"), file);
    EXPECT_EQ(fileSize(file), S + 5);

    // A refusal: the failed event, and the same sentence on standard error.
    writeFile(dir + "/Small.nsp", "small");
    const ChildResult refused = run(QUORVEL_SPLIT_PATH, {"--json", dir + "/Small.nsp"});
    EXPECT_EQ(refused.exitStatus, 1);
    events = eventsOf(refused.out);
    // The failed event is the second and last, so no finished event follows it.
    ASSERT_EQ(events.size(), 2u) << refused.out;
    EXPECT_EQ(textOf(events[1], "event"), "failed");
    EXPECT_EQ(std::get<int64_t>(events[1]["status"]), 1);
    EXPECT_EQ(textOf(events[1], "file"), dir + "/Small.nsp");
    // Builds the expected line from the event's own message, so the two outputs cannot drift apart
    // in wording.
    EXPECT_EQ(refused.err, "quorvel-split: " + textOf(events[1], "message") + "\n");
}

}  // namespace
}  // namespace quorvel
