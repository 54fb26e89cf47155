#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

enum class SplitFolderState {
    // "00" is exactly one part and at least one part follows it, without a gap: a split
    // that finished, or a join in place that has not begun.
    complete,
    // "00" is longer than a part, or one part with none after it: a split in place or a
    // join in place stopped midway. Or the move of a split in place was not finished
    // (moveUnfinished).
    interrupted,
    // Anything else. No job touches such a folder.
    notASplitFolder,
};

struct SplitPart {
    int64_t index = 0;
    uint64_t length = 0;
    bool operator==(const SplitPart&) const = default;
};

// One stretch of the file a folder holds: `length` bytes of part `index` from `offset`.
struct SplitPiece {
    int64_t index = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
    bool operator==(const SplitPiece&) const = default;
};

// What a folder of parts holds, by the one rule that reads a finished split, a split in
// place at any moment and a join in place at any moment, also after a kill or a power
// cut. With S the part size, L the length of "00" and k = floor(L / S), the file is
//
//     the first k × S bytes of "00", then the longer of (the rest of "00", part k),
//     then parts k + 1, k + 2, … up to the last part present.
//
// Part k may be missing only when no part above it exists (a split in place before it
// creates its last part, a join in place after it removed it); parts below k are
// leftovers whose bytes "00" already holds (a part copied out but not yet cut off "00",
// a part appended onto "00" but not yet removed).
// How far a split in place that stopped had come, as a user counts it: `done` of `total`.
struct PartsCut {
    int64_t done = 0;
    int64_t total = 0;
};

struct SplitFolder {
    std::string path;
    SplitFolderState state = SplitFolderState::notASplitFolder;
    // Why it is not a split folder, as a clause: "part 03 is missing, but part 04 follows it".
    std::string problem;
    // A real folder with nothing in it: what a join in place leaves when it stops after
    // moving the file out and before removing the folder.
    bool empty = false;
    uint64_t splitSize = 0;
    // Every part present, "00" first, in index order; leftovers included.
    std::vector<SplitPart> parts;
    // k: the part that continues where the whole parts at the start of "00" end.
    int64_t continuingPart = 0;
    // L - k × S: the bytes of "00" past its whole parts.
    uint64_t restOf00 = 0;
    uint64_t fileLength = 0;
    // The file, in order; consecutive bytes of "00" are one piece, empty parts are none.
    std::vector<SplitPiece> pieces;
    // Parts below k, in index order.
    std::vector<int64_t> leftovers;
    // Part k, when the rest of "00" holds its bytes and the part is missing or a shorter
    // copy: a split in place stopped before it had written it. To finish the split, it is
    // written again from "00". Only in an interrupted folder.
    std::optional<int64_t> unfinishedPart;
    // Part k, when it is longer than the rest of "00", which is then a copy of its first
    // bytes: a join in place stopped within it. "00" may be cut back to k × S, or part k
    // appended from there. Only in an interrupted folder.
    std::optional<int64_t> unfinishedAppend;
    // "The move was not finished": "00" is also named here beside the folder, as FILE.nsp
    // with ".nsp" in any case, one file under exactly these two names, which a power cut
    // can leave of the rename of a split in place (btrfs replays it so). Nothing was cut
    // off it yet. The job that goes on drops this old name, as the rename would have. Empty
    // otherwise; only in an interrupted folder.
    std::string unmovedName;
    // How many names "00" has (hard links), and the one of them beside the folder as FILE.nsp,
    // if any: more than the two names of an unfinished move keep every job from cutting or
    // renaming it, until the others are removed.
    uint64_t namesOf00 = 1;
    std::string nameBeside;

    // The file beside the folder, FILE.nsp with ".nsp" in any case, of one part at least,
    // when a split in place of it stopped before its move, where the volume has no
    // no-replace rename: the folder holds nothing but the empty "00" reserved for the move,
    // or it is the empty folder reserved for the job's own ("Title_split.nsp.new" beside it,
    // empty too). The file is as it was. Such a folder is no split folder; empty otherwise.
    std::string reservedFor;

    bool isSplitFolder() const { return state != SplitFolderState::notASplitFolder; }
    bool moveUnfinished() const { return !unmovedName.empty(); }
    int64_t partCount() const { return static_cast<int64_t>(parts.size()); }
    // Counted as the split counts them: parts 00 to length / S, the last one holding what
    // is left over. Done are the parts present from the one that continues "00" on, less
    // the one the split had not finished writing.
    PartsCut partsCut() const;
    // The length of part `index`, or nothing when it is not there.
    std::optional<uint64_t> lengthOfPart(int64_t index) const;
    // "Title.nsp" beside the folder: where a join puts the file.
    std::string filePath() const;
    // One line for a status display, the same in the window and on the command line:
    // "3 parts, complete", "a split in place stopped after 2 of 5 parts", "not a split
    // folder: part 03 is missing, but part 04 follows it". A join in place that stopped
    // leaves what a split would have at that point, and is told the same way.
    std::string description() const;
};

// Reads the folder at `folderPath` through the seam. Fails only when the folder cannot
// be read; a folder that is not a split folder is a state with its reason.
Result<SplitFolder> readSplitFolder(FileSystem& fileSystem, const std::string& folderPath,
                                    uint64_t splitSize);

}  // namespace quorvel
