#include "e2e/FirstHourSettings.h"

#include <algorithm>
#include <fstream>

#include "engine/core/Stream.h"
#include "game/common/GameConfig.h"
#include "platform/core/CodePage.h"

namespace
{

bool ReadSettings(const std::string& path, kxSettingsFile& file)
{
    kxFileStream in(u"VelvetRun.GRS", path);
    return ReadSettingsFile(in, file);
}

// As the game saves it on the way out: the first run's options, the keyboard's entry chosen; the prologue
// (raced under the default name) paid 250 and Mission 1 500, the taxi shift is the next mission; a race's
// best times hold the player's own finish.
kxSettingsFile CareerAfterTheFirstRace(const std::string& name)
{
    const std::u16string racer = platform::Utf16FromUtf8(name);
    kxSettingsFile file = DefaultSettingsFile();
    file.selectedController = 0;
    file.careerStarted = 1;
    file.playerName = racer;
    file.money = 750.0f;
    file.lastCar = u"Coupe";
    file.missionCounter = 1;
    file.missionResults = {{u"Scripts\\Mission1.kxScript", 0}, {u"Scripts\\Mission1.kxScript", 1}};
    file.gameName = u"Velvet Run Game";
    kxHighScoreEntry prologue{u"Player", u"Coupe", {}, 101.5f};
    kxHighScoreEntry mission1{racer, u"Coupe", {}, 183.0f};
    file.highScores = {{u"Prologue", {prologue}}, {u"Mission1", {mission1}}};
    return file;
}

std::string Text(const std::u16string& text)
{
    return platform::Utf8FromUtf16(text);
}

// The file, a line a field, as the comparison sees it: a line that a file holds more than once counts once
// (a race lost again before it was won adds the same result and finish again). The money is compared apart.
std::vector<std::string> Describe(const kxSettingsFile& file)
{
    std::vector<std::string> lines;
    const auto add = [&lines](const std::string& field, const std::string& value) { lines.push_back(field + ": " + value); };
    add("version", std::to_string(file.version));
    add("video mode", Text(file.videoMode));
    add("details", std::to_string(file.textureDetail) + " " + std::to_string(file.shaderDetail) + " " +
                       std::to_string(file.motionBlur) + " " + std::to_string(file.worldShadows) + " " +
                       std::to_string(file.carLights));
    add("brightness and contrast", std::to_string(file.brightness) + " " + std::to_string(file.contrast));
    add("volumes", std::to_string(file.soundVolume) + " " + std::to_string(file.musicVolume));
    for (std::size_t i = 0; i < file.controllers.size(); ++i)
    {
        const kxControllerEntry& entry = file.controllers[i];
        std::string bindings;
        for (const kxBindingPair& pair : entry.bindings)
        {
            bindings += " " + std::to_string(pair.primary) + "/" + std::to_string(pair.secondary);
        }
        add("controller " + std::to_string(i), std::to_string(entry.productId) + " option " + std::to_string(entry.option) +
                                                   " setting " + std::to_string(entry.setting) + bindings);
    }
    add("controllers", std::to_string(file.controllers.size()) + ", selected " + std::to_string(file.selectedController));
    add("career started", std::to_string(file.careerStarted));
    add("player name", Text(file.playerName));
    add("character", Text(file.characterName));
    for (const kxOwnedCar& car : file.ownedCars)
    {
        add("owned car", Text(car.name) + " condition " + std::to_string(car.condition) + " fuel " + std::to_string(car.fuel));
    }
    for (const std::u16string& listed : file.nameList)
    {
        add("name list", Text(listed));
    }
    add("last car", Text(file.lastCar) + " colour " + std::to_string(file.colour));
    add("mission counter", std::to_string(file.missionCounter));
    add("option flag", std::to_string(file.optionFlag));
    for (const kxMissionResult& result : file.missionResults)
    {
        add("mission result", Text(result.name) + (result.won != 0 ? " won" : " lost"));
    }
    add("game name", Text(file.gameName));
    add("reserved and connection", std::to_string(file.reserved) + " " + std::to_string(file.connectionMode));
    for (const kxHighScoreTable& table : file.highScores)
    {
        // The racers and their cars, whatever their times and order.
        std::vector<std::string> racers;
        for (const kxHighScoreEntry& entry : table.entries)
        {
            racers.push_back(Text(entry.racerName) + " in " + Text(entry.carName));
        }
        std::sort(racers.begin(), racers.end());
        std::string joined;
        for (const std::string& racer : racers)
        {
            joined += (joined.empty() ? "" : ", ") + racer;
        }
        add("best times of " + Text(table.levelName), joined);
    }
    return lines;
}

} // namespace

SavedCareer ReadSavedCareer(const std::string& path)
{
    SavedCareer career;
    kxSettingsFile file;
    if (!ReadSettings(path, file))
    {
        return career;
    }
    career.read = true;
    career.started = file.careerStarted != 0;
    career.playerName = platform::Utf8FromUtf16(file.playerName);
    for (const kxHighScoreTable& table : file.highScores)
    {
        for (const kxHighScoreEntry& entry : table.entries)
        {
            career.bestTimeNames.push_back(platform::Utf8FromUtf16(entry.racerName));
        }
    }
    return career;
}

bool WriteCareerAfterTheFirstRace(const std::string& path, const std::string& name)
{
    kxMemoryOutputStream bytes;
    std::ofstream out(path, std::ios::binary);
    return WriteSettingsFile(bytes, CareerAfterTheFirstRace(name)) && out &&
           out.write(reinterpret_cast<const char*>(bytes.Bytes().data()), static_cast<std::streamsize>(bytes.Bytes().size()));
}

std::vector<std::string> DifferencesFromTheCareerAfterTheFirstRace(const std::string& path, const std::string& name)
{
    kxSettingsFile saved;
    if (!ReadSettings(path, saved))
    {
        return {"the settings file " + path + " is missing or not whole"};
    }
    const std::vector<std::string> was = Describe(saved);
    const std::vector<std::string> written = Describe(CareerAfterTheFirstRace(name));
    std::vector<std::string> differences;
    // The races pay what they pay; what the player's car bought on the way (fuel and repairs over a pickup
    // the drive happened to cross) is the drive's, a few units at most.
    constexpr float kBoughtOnTheWay = 50.0f;
    const float paid = CareerAfterTheFirstRace(name).money;
    if (!(saved.money <= paid && saved.money >= paid - kBoughtOnTheWay))
    {
        differences.push_back("saved money " + std::to_string(saved.money) + ", written " + std::to_string(paid) +
                              " less at most " + std::to_string(kBoughtOnTheWay) + " bought on the way");
    }
    for (const std::string& line : was)
    {
        if (std::find(written.begin(), written.end(), line) == written.end())
        {
            differences.push_back("saved " + line);
        }
    }
    for (const std::string& line : written)
    {
        if (std::find(was.begin(), was.end(), line) == was.end())
        {
            differences.push_back("written " + line);
        }
    }
    return differences;
}
