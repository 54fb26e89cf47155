#include "ApplicationMain.h"

int main(int argc, char** argv)
{
    return quorvel::applicationMain(argc, argv);
}
