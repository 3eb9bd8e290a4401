#pragma once
// The player's settings and career, stored in one file. This is a stand-in that keeps the values the
// start-up reads and saves nothing; the real store replaces this header and its source.
#include <string>

class kxGameConfig
{
public:
    // Writes the settings and career file.
    void Save();

    std::u16string playerName;
    std::u16string characterName;
    std::u16string lastCar;
    // Seconds until the settings are saved; every option change sets it to 0.1.
    float saveCountdown = 0.0f;
};

extern kxGameConfig GameConfig;
