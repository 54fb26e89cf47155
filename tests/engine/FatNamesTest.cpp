#include "engine/FatNames.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// What the FAT and exFAT drivers refuse or change in a name; a copy job reaches this rule
// only through a chosen folder on such a volume (CopyDestination tests).
TEST(FatNames, TheCharactersAndEndingsFatRefusesAreNamed)
{
    const std::pair<std::string, std::string> refused[] = {
        {"A\"B_split.nsp", "the character '\"'"},
        {"A*B_split.nsp", "the character '*'"},
        {"A/B_split.nsp", "the character '/'"},
        {"A:B_split.nsp", "the character ':'"},
        {"A<B_split.nsp", "the character '<'"},
        {"A>B_split.nsp", "the character '>'"},
        {"A?B_split.nsp", "the character '?'"},
        {"A\\B_split.nsp", "the character '\\'"},
        {"A|B_split.nsp", "the character '|'"},
        {"A\tB_split.nsp", "a control character (0x09)"},
        {"A\x1f"
         "B",
         "a control character (0x1F)"},
        {std::string("A\0B", 3), "a control character (0x00)"},
        // Names are kept as UTF-16, which bytes that are no UTF-8 cannot become.
        {"G\xff\xfeme_split.nsp", "a byte that is not UTF-8 text (0xFF)"},
        {"A\x80_split.nsp", "a byte that is not UTF-8 text (0x80)"},
        {"\xe6\xbc_split.nsp", "a byte that is not UTF-8 text (0xE6)"},
        {"Title.", "a dot at its end"},
        {"Title ", "a space at its end"},
        // The first problem is the one told.
        {"a:b?c", "the character ':'"},
    };
    for (const auto& [name, problem] : refused) {
        EXPECT_EQ(fatNameProblem(name), problem) << name;
    }
    for (const std::string name :
         {"Title_split.nsp", "Zelda - Tears (v1.2) [EU]_split.nsp", "Pokémon Écarlate_split.nsp",
          "ゼルダ_split.nsp", "\xf0\x9f\x98\x80_split.nsp", "a.b c_split.nsp",
          "DEL\x7f"
          "kept_split.nsp",
          ".hidden_split.nsp"}) {
        EXPECT_EQ(fatNameProblem(name), std::nullopt) << name;
    }
}

// Two names a card takes for one, in any script its capitals hold, and names it keeps apart.
TEST(FatNames, NamesThatDifferOnlyInCaseAreOneName)
{
    const std::pair<const char*, const char*> same[] = {
        {"Game_split.nsp", "game_split.nsp"},
        {"Épée_split.nsp", "ÉPÉE_split.nsp"},
        {"ωmega", "Ωmega"},
        {"ａ", "Ａ"},
        {"G\xffme", "g\xffME"},
    };
    for (const auto& [one, other] : same)
        EXPECT_TRUE(sameFatName(one, other)) << one << " " << other;
    const std::pair<const char*, const char*> apart[] = {
        {"Game_split.nsp", "Gamf_split.nsp"},
        {"Game", "Game "},
        {"Épée", "Epee"},
        {"G\xffme", "G\xfeme"},
    };
    for (const auto& [one, other] : apart)
        EXPECT_FALSE(sameFatName(one, other)) << one << " " << other;
}

}  // namespace
}  // namespace quorvel
