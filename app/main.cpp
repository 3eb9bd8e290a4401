// velvet-run: the game and its mission editor in one executable.
#include <cstdio>

int main(int, char**)
{
    std::printf("Velvet Run: engine not started yet\n");
    return 0;
}
