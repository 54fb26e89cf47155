#pragma once

#include "Result.h"

namespace quorvel {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the
// program opens later takes the place of standard input, output or error: a line of the
// account would be written into it. Called first thing in main, before anything is opened.
Status openClosedStandardDescriptors();

}  // namespace quorvel
