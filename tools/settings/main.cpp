// grs-write <file> [--career] [--player NAME] [--game NAME] [--internet] [--low-detail]: a settings file as
// the game writes it, with the options and keyboard bindings of a first run, for a player who has
// (--career) or has not played the prologue. The end-to-end tests start the game with one in its settings folder.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/core/Stream.h"
#include "game/common/GameConfig.h"
#include "platform/core/CodePage.h"

int main(int argc, char** argv)
{
    // A first word that starts with '-' is an option, never the file to write ("--help" made a file of that name).
    if (argc < 2 || argv[1][0] == '-')
    {
        std::fprintf(stderr, "usage: %s <file> [--career] [--player NAME] [--game NAME] [--internet] [--low-detail]\n",
                     argv[0]);
        return 2;
    }
    kxSettingsFile file = DefaultSettingsFile();
    file.playerName = u"Player";
    file.gameName = u"Game";
    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool named = option == "--player" || option == "--game";
        if (named && i + 1 < argc)
        {
            (option == "--player" ? file.playerName : file.gameName) = platform::Utf16FromUtf8(argv[++i]);
        }
        else if (option == "--career")
        {
            file.careerStarted = 1;
        }
        else if (option == "--internet")
        {
            file.connectionMode = 0;
        }
        else if (option == "--low-detail")
        {
            // The least drawing: a software renderer keeps up.
            file.textureDetail = 0;
            file.shaderDetail = 0;
            file.motionBlur = 0;
            file.worldShadows = 0;
            file.carLights = 0;
        }
        else
        {
            std::fprintf(stderr, "grs-write: unknown or incomplete option %s\n", option.c_str());
            return 2;
        }
    }
    kxMemoryOutputStream bytes;
    std::ofstream out(argv[1], std::ios::binary);
    if (!WriteSettingsFile(bytes, file) || !out ||
        !out.write(reinterpret_cast<const char*>(bytes.Bytes().data()), static_cast<std::streamsize>(bytes.Bytes().size())))
    {
        std::fprintf(stderr, "grs-write: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
