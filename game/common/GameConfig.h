#pragma once
// The player's settings and career, stored in one file. The session reads the values and the front end's
// screens change them, so they sit below both. This is a stand-in that keeps the values the start-up and
// the session read and saves nothing; the real store replaces this header and its source.
#include <cstdint>
#include <string>
#include <vector>

// One finished race in a track's table of best times.
struct kxHighScoreEntry
{
    std::u16string racerName;
    std::u16string carName;
    std::int32_t values[2] = {};
    // Seconds.
    float totalTime = 0.0f;
};

// A track's best times, fastest first; at most kHighScoreCount entries.
struct kxHighScoreTable
{
    static constexpr std::size_t kHighScoreCount = 10;

    std::u16string levelName;
    std::vector<kxHighScoreEntry> entries;
};

// A car of the career; the two values are its condition and fuel when won.
struct kxOwnedCar
{
    std::u16string name;
    float condition = 1.0f;
    float fuel = 60.0f;
};

// One rush race of the career that counted: the name the session was started with, 1 when it was won.
struct kxCareerResult
{
    std::u16string name;
    std::int32_t won = 0;
};

// A script the career has played, with the names recorded under it.
struct kxPlayedScript
{
    std::u16string name;
    std::vector<std::u16string> entries;
};

class kxGameConfig
{
public:
    // Writes the settings and career file.
    void Save();
    // A new career: the flag, money, owned cars, current car and results cleared.
    void ResetCareer();

    std::u16string playerName;
    // The figure at the wheel of the player's rush car ("Player\\Drivers\\<name>.KXM").
    std::u16string characterName = u"Driver";
    std::u16string lastCar;
    // Seconds until the settings are saved; every option change sets it to 0.1.
    float saveCountdown = 0.0f;
    // The motion-blur option: 0 off.
    std::int32_t motionBlur = 1;
    // Gain of the game's sound effects, 0 to 1.
    float effectsGain = 1.0f;
    // Graphics detail, 0 to 2; 0 leaves out the objects cars drive through.
    std::int32_t detail = 2;
    // Shader detail, 0 to 2; 0 leaves out the pedestrians.
    std::int32_t shaderDetail = 2;
    // The water-reflection switch: not 0 is on.
    std::int32_t reflection = 1;

    // The career, as far as the stand-in keeps it.
    std::uint8_t career = 0;
    float money = 0.0f;
    std::vector<kxOwnedCar> ownedCars;
    std::u16string currentCar;
    std::int32_t currentColour = 0;
    // The career's count of won rush races.
    std::int32_t rushWins = 0;
    std::vector<kxCareerResult> results;
    std::vector<kxPlayedScript> playedScripts;
    // The setup screens' option (automatic gears), stored when a race starts.
    std::uint8_t optionFlag = 1;
    // The career's tables of best times, one per track; kept for the run, not yet in the file.
    std::vector<kxHighScoreTable> highScores;
    // Car headlight beams: 0 off, 1 the local player's car without shadows, 2 with shadows, 3 every car with
    // shadows.
    std::int32_t carLight = 3;
    // The career's money; repairs charge it.
    float careerMoney = 5000.0f;
};

extern kxGameConfig GameConfig;

// The options menu's item of the reflection switch as the world sees it: its control flags, whose bit value
// 2 is set while the item is enabled (the options screen disables it when the device or the detail cannot
// show reflections).
struct kxOptionItem
{
    static constexpr std::int32_t kEnabled = 2;
    std::int32_t controlFlags = kEnabled;
};
extern kxOptionItem* ReflectionOptionItem;

// The switch is on and its item enabled.
bool WaterReflectionsAvailable();
