#pragma once

#include "Result.h"

#include <string>

namespace quorvel {

// Renames `from` to `to` where the file system has no no-replace rename (FUSE daemons,
// some network mounts) and perhaps no hard links either. `to` is reserved first with an
// exclusive create (mkdir for a folder, O_CREAT | O_EXCL for a file): a name someone else
// has makes it fail with EEXIST, touching nothing. The rename then replaces only that
// placeholder, checked just before to be still the one made and still empty. A failed
// rename takes the placeholder back.
Status renameOntoReservedName(const std::string& from, const std::string& to);

// Moves a folder of files where the driver would lose its contents in a rename (fusefat):
// `to` is made (EEXIST when the name is taken), each file is renamed into it as above, the
// last name first, so that a folder of parts shows its "00" only once all the others are
// there, and the empty `from` goes. A folder within it is refused before anything moves.
Status moveFolderByItsFiles(const std::string& from, const std::string& to);

}  // namespace quorvel
