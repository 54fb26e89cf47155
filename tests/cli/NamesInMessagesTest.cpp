// Names in the lines a user reads, quoted one way as coreutils quotes them: a name that
// needs it never splits the one line on standard error, and no byte of it acts on the
// terminal. Each name is given relative to the working folder, so the line holds it alone.
#include "engine/SplitConstants.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/TmpfsVolume.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

struct AwkwardName {
    const char* what;
    std::string name;
    // How messages show it.
    std::string quoted;
    // Whether a line that holds the path alone shows it as it is.
    bool shownAsIs;
};

const AwkwardName kNames[] = {
    {"a line feed", "new\nline.nsp", "'new'$'\\n''line.nsp'", false},
    {"an escape sequence", "red\x1b[31m.nsp", "'red'$'\\033''[31m.nsp'", false},
    {"a quote", "it's.nsp", "'it'\\''s.nsp'", true},
    {"a space", "a b.nsp", "'a b.nsp'", true},
    {"a byte that is not UTF-8", "caf\xff.nsp", "'caf'$'\\377''.nsp'", false},
    {"a C1 control", "csi\xc2\x9b.nsp", "'csi'$'\\302\\233''.nsp'", false},
};

// Neither output carries a byte that a terminal would act on, but the line feeds that end
// lines.
bool onlyPrintable(const std::string& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\n') || byte == 0x7F;
    });
}

ChildResult split(const std::string& cwd, std::vector<std::string> args)
{
    args.insert(args.begin(), QUORVEL_SPLIT_PATH);
    return runProgram(args, cwd);
}

TEST(NamesInMessages, AwkwardNamesAreQuotedOnOneLine)
{
    for (const AwkwardName& c : kNames) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir / "Small.nsp", "small");

        // Told by the command line itself.
        const ChildResult missing = split(dir.path(), {"--copy", c.name});
        EXPECT_EQ(missing.exitStatus, 1);
        EXPECT_EQ(missing.err,
                  "quorvel-split: cannot open " + c.quoted + ": No such file or directory\n");

        // Told by the engine, as the window would show it, and in the account.
        const ChildResult noFolder = split(dir.path(), {"--copy", "--to", c.name, "Small.nsp"});
        EXPECT_EQ(noFolder.exitStatus, 1);
        EXPECT_EQ(noFolder.err, "quorvel-split: The parts cannot be written into " + c.quoted +
                                    ": No such file or directory. Nothing was written.\n");
        EXPECT_TRUE(onlyPrintable(noFolder.out)) << noFolder.out;
        const auto lines = splitLines(noFolder.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "lstat " + c.quoted + ": No such file or directory (ENOENT, errno 2)"),
                  lines.end())
            << noFolder.out;

        // The account's first line, the path alone.
        writeFile(dir / c.name, "small");
        const ChildResult refused = split(dir.path(), {c.name});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_TRUE(onlyPrintable(refused.out)) << refused.out;
        EXPECT_EQ(splitLines(refused.out).front(),
                  c.shownAsIs ? dir / c.name : "'" + dir.path() + "/" + c.quoted.substr(1));
    }
}

// The part that could not be created is named by its path as it is, on both outputs,
// quoted only where a byte of it would break the line.
TEST(NamesInMessages, APartNotCreatedIsNamedByItsPathAsItIs)
{
    for (const AwkwardName& c :
         {AwkwardName{"a plain name", "Game.nsp", "'Game.nsp'", true}, kNames[0]}) {
        SCOPED_TRACE(c.what);
        // Three inodes: its root, the file and the folder of parts, so that the first part
        // cut off the file cannot be created.
        TmpfsVolume volume("nr_inodes=3,size=8g");
        if (!volume.mounted())
            GTEST_SKIP() << "needs to mount a tmpfs";
        const std::string file = volume / c.name;
        writeFile(file, "");
        ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(kSplitSize + 1)), 0);
        const std::string part = file.substr(0, file.size() - 4) + "_split.nsp/01";
        // The quoted name less its quote at the start and ".nsp'" at the end.
        const std::string quotedStem = c.quoted.substr(1, c.quoted.size() - 6);
        const std::string line =
            "could not create output file at path: " +
            (c.shownAsIs ? part : "'" + volume.path() + "/" + quotedStem + "_split.nsp/01'");
        const ChildResult result = split("", {"-i", file});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "quorvel-split: " + line + "\n");
        const auto lines = splitLines(result.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << result.out;
    }
}

}  // namespace
}  // namespace quorvel
