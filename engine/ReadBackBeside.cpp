#include "ReadBackBeside.h"

#include <utility>

namespace quorvel {

void ReadBackBeside::start(std::function<Status(std::span<char>)> readBack)
{
    thread_.wait();
    thread_.submit([this, readBack = std::move(readBack)] {
        ended_ = readBack(lent_.bytes());
        if (!ended_)
            failed_ = true;
    });
}

Status ReadBackBeside::outcome()
{
    thread_.wait();
    return std::exchange(ended_, Status());
}

}  // namespace quorvel
