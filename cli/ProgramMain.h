#pragma once

#include "Arguments.h"

namespace quorvel::cli {

// What quorvel-split and quorvel-join do around their jobs: standard descriptors that are
// closed are opened first, so that no file takes their place; a file-size limit comes
// back as EFBIG to be reported, not as a signal that kills; a reader of the account that
// went away costs the account, never the parts. Then the words are parsed, --help,
// --version and wrong usage answered, and `run` is given the rest. Answers the exit
// status, once standard output is finished.
int programMain(int argc, char** argv, const Program& program,
                int (*run)(const Arguments& arguments));

}  // namespace quorvel::cli
