#pragma once
// The player's settings and career, stored in one file. The session reads the values and the front end's
// screens change them, so they sit below both. This is a stand-in that keeps the values the start-up and
// the session read and saves nothing; the real store replaces this header and its source.
#include <cstdint>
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
    // The motion-blur option: 0 off.
    std::int32_t motionBlur = 1;
    // Gain of the game's sound effects, 0 to 1.
    float effectsGain = 1.0f;
};

extern kxGameConfig GameConfig;
