#pragma once

namespace quorvel {

// Gives up on a result on purpose. The reason is written at the call, so that every
// error dropped can be found, and read as the decision it is.
template <class Result>
void ignoreBecause(const char* /*reason*/, Result&& /*result*/)
{
}

}  // namespace quorvel
