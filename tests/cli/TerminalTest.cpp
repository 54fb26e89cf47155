// The progress line on a real terminal: drawn while a split runs, erased before every
// other line and at the end, never drawn after the last line, and absent on a terminal
// that cannot erase it. The split in place of 2 S + 5 bytes is held inside part 01 (S
// bytes) for as long as each test needs to see it drawn and to interrupt it.
#include "support/Terminal.h"
#include "engine/SplitConstants.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/FuseVolume.h"
#include "support/GatedFileVolume.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace quorvel {
namespace {

using namespace test;

constexpr uint64_t S = kSplitSize;
constexpr std::string_view kErase = "\r\033[K";

// Why the screen shows a progress line where it must not, or empty: a line feed while
// a drawn line stands (a line printed beside it), or a drawn line left at the end. Each
// drawing erases the line first, and so does every line printed over it.
std::string progressLineProblem(const std::string& screen)
{
    bool shown = false;
    for (size_t i = 0; i < screen.size();) {
        if (screen.compare(i, kErase.size(), kErase) == 0) {
            i += kErase.size();
            shown = screen.compare(i, 6, "whole ") == 0;
            i = std::min(screen.find_first_of("\r\n", i), screen.size());
            continue;
        }
        if (screen[i] == '\n' && shown)
            return "a line was printed over the progress line at byte " + std::to_string(i);
        ++i;
    }
    return shown ? "the progress line was left at the end" : "";
}

// Every progress line drawn, with the offset of the screen where it starts. (A line
// printed over it starts with the same erasure.)
std::vector<std::pair<size_t, std::string>> progressFrames(const std::string& screen)
{
    std::vector<std::pair<size_t, std::string>> frames;
    for (size_t at = screen.find(kErase); at != std::string::npos; at = screen.find(kErase, at)) {
        at += kErase.size();
        const size_t end = std::min(screen.find_first_of("\r\n", at), screen.size());
        if (screen.compare(at, 6, "whole ") == 0)
            frames.emplace_back(at, screen.substr(at, end - at));
        at = end;
    }
    return frames;
}

// The columns a line of UTF-8 takes.
size_t columnsOf(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

uint64_t sizeOrZero(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// How many progress lines the screen shows from `from` on.
size_t framesFrom(const std::string& screen, size_t from)
{
    const auto frames = progressFrames(screen);
    return static_cast<size_t>(std::count_if(frames.begin(), frames.end(), [&](const auto& frame) {
        return frame.first >= from;
    }));
}

// The file lies on a folder served through bindfs, whose daemon the test stops once part
// 01 is begun: every call of the job on the volume then waits, while the program's main
// loop goes on drawing the line, so the split stays inside part 01 until the test lets
// the daemon go on.
struct InPlaceSplit {
    InPlaceSplit()
    {
        if (volume.problem().empty())
            makeSparseFile(file, 2 * S + 5, {0, S - 1, S, 2 * S - 1, 2 * S, 2 * S + 4});
    }

    TerminalResult run(const std::string& term, bool interrupt)
    {
        const bool drawn = term == "xterm";
        return runInTerminal({QUORVEL_SPLIT_PATH, "-i", file}, term, "",
                             [&](TerminalSession& terminal) {
                                 const struct Resume {
                                     FuseVolume& volume;
                                     ~Resume() { volume.resumeDaemon(); }
                                 } resume{volume};
                                 const std::string part01 = volume.image() + "/Game_split.nsp/01";
                                 if (!terminal.waitUntil([&](const std::string&) {
                                         return sizeOrZero(part01) > 0;
                                     })) {
                                     missed = "part 01 was never begun";
                                     return;
                                 }
                                 volume.pauseDaemon();
                                 const size_t heldAt = terminal.screen().size();
                                 if (drawn && !terminal.waitUntil([&](const std::string& screen) {
                                         return framesFrom(screen, heldAt) > 0;
                                     })) {
                                     missed = "no progress line drawn while part 01 was held";
                                     return;
                                 }
                                 if (!interrupt)
                                     return;
                                 terminal.interrupt();
                                 if (!terminal.waitFor("^C")) {
                                     missed = "the terminal did not echo ^C";
                                     return;
                                 }
                                 // The loop that draws the line hands the cancel to the job before
                                 // it draws the second line after the echo. Where no line is drawn,
                                 // the job stays held until the loop has gone round twice (a third
                                 // sleep for a lock it may wait on).
                                 const size_t echoedAt = terminal.screen().find("^C");
                                 if (drawn && !terminal.waitUntil([&](const std::string& screen) {
                                         return framesFrom(screen, echoedAt) >= 2;
                                     }))
                                     missed = "no two progress lines drawn after ^C";
                                 if (!drawn && !waitUntilMainThreadSlept(terminal.pid(), 3))
                                     missed = "the program's loop did not go round after ^C";
                             });
    }

    FuseVolume volume{FuseKind::bindfs, 0};
    std::string file = volume.path() + "/Game.nsp";
    std::string folder = volume.path() + "/Game_split.nsp";
    std::string missed;
};

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(Terminal, TheProgressLineIsErasedBeforeEveryLineAndNeverDrawnAfterTheLast)
{
    InPlaceSplit split;
    SKIP_UNLESS_FUSE_MOUNTED(split.volume);
    const TerminalResult result = split.run("xterm", false);
    EXPECT_EQ(split.missed, "") << result.screen;
    EXPECT_EQ(result.exitStatus, 0) << result.screen;
    EXPECT_NE(result.screen.find(std::string(kErase) + "whole "), std::string::npos)
        << "drawn while part 01 was copied: " << result.screen;
    EXPECT_EQ(progressLineProblem(result.screen), "") << result.screen;
    EXPECT_TRUE(endsWith(result.screen, "NSP split completed!\n")) << result.screen;
}

// Ctrl-C typed on the terminal: the line is erased before the cancel is told, on both
// outputs, and the program ends with 130.
TEST(Terminal, CtrlCLeavesNoProgressLine)
{
    InPlaceSplit split;
    SKIP_UNLESS_FUSE_MOUNTED(split.volume);
    const TerminalResult result = split.run("xterm", true);
    EXPECT_EQ(split.missed, "") << result.screen;
    EXPECT_EQ(result.exitStatus, 130) << result.screen;
    EXPECT_NE(result.screen.find("whole "), std::string::npos) << result.screen;
    EXPECT_EQ(progressLineProblem(result.screen), "") << result.screen;
    EXPECT_NE(result.screen.find("\nquorvel-split: Split cancelled. "), std::string::npos)
        << result.screen;
    EXPECT_TRUE(endsWith(result.screen,
                         "To undo it:          quorvel-join --in-place '" + split.folder + "'\n"))
        << result.screen;
}

// A terminal that cannot erase a line (TERM=dumb, or none set) gets no progress line and
// no escape sequence at all.
TEST(Terminal, ADumbTerminalGetsNoEscapeSequences)
{
    for (const std::string term : {"dumb", ""}) {
        InPlaceSplit split;
        SKIP_UNLESS_FUSE_MOUNTED(split.volume);
        const TerminalResult result = split.run(term, true);
        EXPECT_EQ(split.missed, "") << term << result.screen;
        EXPECT_EQ(result.exitStatus, 130) << term << result.screen;
        EXPECT_EQ(result.screen.find('\033'), std::string::npos) << term << result.screen;
        EXPECT_EQ(result.screen.find("whole "), std::string::npos) << term << result.screen;
        EXPECT_NE(result.screen.find("quorvel-split: Split cancelled. "), std::string::npos)
            << term << result.screen;
    }
}

// A split a copy shows the part's percent too, wider than 40 columns in full: the line
// leaves out what does not fit, and after a resize fits the new width. The file is read
// from a volume of the test's own that holds the split inside part 00 until the lines the
// test looks for are on the screen.
TEST(Terminal, TheProgressLineFitsTheTerminalAndFollowsAResizeAtTheRealPartSize)
{
    GatedFileVolume input("Game.nsp", S + 1, {0, S});
    SKIP_UNLESS_GATED_VOLUME_MOUNTED(input);
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "card").c_str(), 0755), 0);
    input.openTo(64 << 20);
    size_t resizedAt = 0;
    std::string missed;
    const TerminalResult result = runInTerminal(
        {QUORVEL_SPLIT_PATH, "-c", "--to", dir / "card", input.file()}, "xterm", "",
        [&](TerminalSession& terminal) {
            // However far the test got, the split is let go at the end, so that it ends.
            const GatedFileVolume::LetGo letGo(input);
            if (!input.waitUntilHeld()) {
                missed = "no read of the file reached the gate";
                return;
            }
            if (!terminal.waitFor("%  part ")) {
                missed = "no progress line with the part's percent";
                return;
            }
            const size_t beforeResize = terminal.screen().size();
            terminal.resize(30);
            const bool narrowed = terminal.waitUntil([&](const std::string& screen) {
                for (const auto& [at, frame] : progressFrames(screen)) {
                    if (at >= beforeResize && columnsOf(frame) <= 29) {
                        resizedAt = at;
                        return true;
                    }
                }
                return false;
            });
            if (!narrowed) {
                missed = "no progress line drawn at the new width";
                return;
            }
            terminal.type("\x03");
            // The job hears of the cancel at its next safe point, past the gate. Each step
            // lets one more transfer through only once the line has been drawn again, a
            // turn of the loop that hands the cancel to the job: the split could complete
            // only if hundreds of turns missed it.
            constexpr uint64_t kStep = 8 << 20;
            size_t seenUpTo = terminal.screen().size();
            while (terminal.waitUntil([&](const std::string& screen) {
                return screen.find(kErase, seenUpTo) != std::string::npos;
            })) {
                seenUpTo = terminal.screen().size();
                input.openTo(input.gate() + kStep);
            }
        },
        40);
    EXPECT_EQ(missed, "") << result.screen;
    EXPECT_EQ(result.exitStatus, 130) << result.screen;
    EXPECT_EQ(progressLineProblem(result.screen), "") << result.screen;
    size_t drawnAfterResize = 0;
    for (const auto& [at, frame] : progressFrames(result.screen)) {
        EXPECT_LE(columnsOf(frame), at < resizedAt ? 39u : 29u) << frame;
        drawnAfterResize += at >= resizedAt ? 1 : 0;
    }
    EXPECT_GT(drawnAfterResize, 0u) << result.screen;
    EXPECT_TRUE(listFolder(dir / "card").empty()) << "the cancel removed the unfinished parts";
}

}  // namespace
}  // namespace quorvel
