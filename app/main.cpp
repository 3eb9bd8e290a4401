// velvet-run: the game and its mission editor in one executable.
#include "app/ProgramMain.h"

int main(int argc, char** argv)
{
    return VelvetRunMain(argc, argv);
}
