// game-service: the game-service stand-in on a port (80 by default) of every interface, serving until
// killed; every request is printed. Point the game at it with VR_GAME_SERVICE=host:port.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "tools/game-service/GameServiceStandIn.h"

namespace
{

void Usage(std::FILE* to)
{
    std::fprintf(to, "usage: game-service [PORT]\n"
                     "Serves the game-service pages (the host list and the taxi scores) on PORT of every interface,\n"
                     "80 by default (0: a free port, which it prints), until it is stopped; every request is printed.\n"
                     "Start the game with VR_GAME_SERVICE=host:PORT to use it.\n");
}

// The port of a word of digits from 0 to 65535; -1 for anything else.
int Port(const char* word)
{
    if (*word == '\0' || std::strlen(word) > 5 || std::strspn(word, "0123456789") != std::strlen(word))
    {
        return -1;
    }
    const int port = std::atoi(word);
    return port <= 65535 ? port : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        Usage(stdout);
        return 0;
    }
    const int port = argc >= 2 ? Port(argv[1]) : 80;
    if (argc > 2 || port < 0)
    {
        Usage(stderr);
        return 2;
    }
    GameServiceStandIn service(&std::cout);
    if (!service.Listen("0.0.0.0", port))
    {
        std::fprintf(stderr, "game-service: cannot listen on port %d\n", port);
        return 1;
    }
    std::cout << "game-service listening on port " << service.Port() << std::endl;
    const std::atomic<bool> never{false};
    service.Serve(never);
    return 0;
}
