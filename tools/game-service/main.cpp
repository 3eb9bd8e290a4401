// game-service: the game-service stand-in on a port (80 by default) of every interface, serving until
// killed; every request is printed. Point the game at it with VR_GAME_SERVICE=host:port.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "tools/game-service/GameServiceStandIn.h"

int main(int argc, char** argv)
{
    const int port = argc >= 2 ? std::atoi(argv[1]) : 80;
    if (port < 0 || port > 65535)
    {
        std::fprintf(stderr, "usage: game-service [PORT]\n");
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
