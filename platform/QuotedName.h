#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// `name` as one word for a POSIX shell, the way coreutils quotes a file name in its
// messages: 'Game.nsp', with a quote as '\'' ('it'\''s.nsp'), and every byte a terminal
// would act on or could not show (control characters, DEL, C1 controls, bytes that are
// not UTF-8) in the $'…' form ('a'$'\n''b.nsp', 'x'$'\033''[31m'). The result is always
// one line of printable text, and pasted into bash it is the name again.
std::string quotedName(std::string_view name);

// `name` as it is when every byte of it can be shown on a line of its own, else quoted as
// above: for a line that holds a path and nothing else.
std::string shownName(std::string_view name);

}  // namespace quorvel
