#include "ApplicationMain.h"

int main(int argc, char** argv)
{
    quorvel::applicationMain(argc, argv);
    return 0;
}
