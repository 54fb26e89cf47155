#pragma once

#include "platform/FileSystem.h"

#include <string>

namespace quorvel {

// Renames `from` to `to` within one volume and never replaces anything: a name someone
// else has makes it fail with EEXIST, and both stay as they were. Where the file system
// has no no-replace rename (FUSE daemons, some network mounts), and perhaps no hard links
// either, `to` is first reserved with an exclusive create (a folder for a folder, an empty
// file for a file), and the rename replaces only that placeholder, checked just before to
// be still the one made and still empty; a failed rename takes it back. A folder on a
// driver that would lose its contents in a rename (fusefat) is moved by its files: `to` is
// made, each file is moved into it as above, the last name first, so that a folder of
// parts shows its "00" only once all the others are there, and the empty `from` goes. A
// folder within it is refused before anything moves.
Status moveItemNoReplace(FileSystem& fileSystem, const std::string& from, const std::string& to);

}  // namespace quorvel
