/*
 * Checks, from tables of inputs and expected results, how paths are turned into one another: a
 * file's path into its folder of parts, a folder and an index into a part's path, and a folder
 * back into the joined file. The tests compare strings and put nothing on disk, so the paths need
 * not exist. An empty result from joinedFilePath means the name is not that of a split's folder.
 */
#include "engine/OutputLayout.h"
#include "engine/InputName.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(OutputLayout, FolderReplacesTheLastFourCharacters)
{
    // The ending is written in lower case whatever the file had, so Title.NSP becomes
    // Title_split.nsp and a later join gives Title.nsp.
    const std::pair<const char*, const char*> cases[] = {
        {"/Volumes/Storage/Title.nsp", "/Volumes/Storage/Title_split.nsp"},
        {"/data/Title.NSP", "/data/Title_split.nsp"},
        {"/data/Pokémon Épée.nsp", "/data/Pokémon Épée_split.nsp"},
        {"/data/ゼルダの伝説.nsp", "/data/ゼルダの伝説_split.nsp"},
        // Four characters go even when they are not ASCII: "é" is two bytes, one character.
        {"/data/Tïtle.nsé", "/data/Tïtle_split.nsp"},
    };
    for (const auto& [file, folder] : cases)
        EXPECT_EQ(outputFolderPath(file), folder) << file;
}

TEST(OutputLayout, TheSameFolderNameInAChosenFolder)
{
    // Only the file's last component is used. A slash at the end of the chosen folder is not
    // doubled, and a relative folder stays relative.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/media/card", "/data/Title.NSP", "/media/card/Title_split.nsp"},
        {"/media/card/", "/data/Pokémon Épée.nsp", "/media/card/Pokémon Épée_split.nsp"},
        {"/", "/data/Title.nsp", "/Title_split.nsp"},
        {"card", "Title.nsp", "card/Title_split.nsp"},
    };
    for (const auto& [folder, file, inside] : cases)
        EXPECT_EQ(outputFolderPathIn(folder, file), inside) << folder << " " << file;
}

// The window and the command line admit the same names.
TEST(InputName, TheExtensionIsTheLastComponentsEndInAnyCase)
{
    // The dot is required, but a name before it is not. An ".nsp" on a parent folder does not
    // count.
    const std::pair<const char*, bool> cases[] = {
        {"/d/Title.nsp", true},
        {"/d/Title.NsP", true},
        {"/d/.nsp", true},
        {"Title.nsp", true},
        {"/d/a.tar.nsp", true},
        {"/d/nsp", false},
        {"/d/Titlensp", false},
        {"/d/Title.nsp.txt", false},
        {"/d.nsp/Title", false},
        {"/d/Title.ns", false},
        {"", false},
    };
    for (const auto& [path, admitted] : cases)
        EXPECT_EQ(hasExtension(path), admitted) << path;
}

// A join puts the file beside its folder; the folder's ".nsp" may be in any case, as the
// file's, and its "_split" as the split wrote it.
TEST(OutputLayout, TheJoinedFileIsNamedAfterItsFolder)
{
    // The folder's ending is kept in its own case, and "_split" must match exactly, underscore
    // included. With nothing before it, "_split.nsp" still gives ".nsp", a name hasExtension
    // admits.
    const std::pair<const char*, const char*> cases[] = {
        {"/d/Title_split.nsp", "/d/Title.nsp"},
        {"/d/Title_split.NSP", "/d/Title.NSP"},
        {"/d/Pokémon Épée_split.Nsp", "/d/Pokémon Épée.Nsp"},
        {"Title_split.nsp", "Title.nsp"},
        {"/d/_split.nsp", "/d/.nsp"},
        {"/d/Title_SPLIT.nsp", ""},
        {"/d/Title_split.nsp.bak", ""},
        {"/d/Title.nsp", ""},
        {"/d_split.nsp/Title", ""},
        {"/d/split.nsp", ""},
        {"", ""},
    };
    for (const auto& [folder, file] : cases)
        EXPECT_EQ(joinedFilePath(folder), file) << folder;
}

TEST(OutputLayout, PartNamesArePaddedToTwoDigitsAndNeverCut)
{
    // From 100 on the names grow wider, so sorting them as text would put "100" before "99"; parts
    // have to be taken by number.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00"}, {7, "07"}, {10, "10"}, {99, "99"}, {100, "100"}, {101, "101"}, {1234, "1234"},
    };
    for (const auto& [index, name] : cases)
        EXPECT_EQ(partName(index), name);
    EXPECT_EQ(partPath("/Volumes/Storage/Title_split.nsp", 1),
              "/Volumes/Storage/Title_split.nsp/01");
}

TEST(OutputLayout, ParentFolder)
{
    // A file directly under the root has "/" as its parent, not an empty string.
    EXPECT_EQ(parentFolder("/a/b/c.nsp"), "/a/b");
    EXPECT_EQ(parentFolder("/c.nsp"), "/");
}

}  // namespace
}  // namespace quorvel
