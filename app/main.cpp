#include "ApplicationMain.h"
#include "platform/Console.h"
#include "platform/StandardDescriptors.h"

int main(int argc, char** argv)
{
    // Before anything is opened: a file must never take the place of standard output.
    if (!quorvel::openClosedStandardDescriptors())
        return 1;
    return quorvel::console::finishStandardOutput(quorvel::applicationMain(argc, argv), "quorvel");
}
