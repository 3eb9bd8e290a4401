#pragma once
// What the settings file keeps of a career, read with the game's own reader. Apart from the engine's headers:
// the first-hour test also includes Xlib, whose macros clash with names in them.
#include <string>
#include <vector>

struct SavedCareer
{
    bool read = false;
    bool started = false;
    std::string playerName;
    // The racers of every table of best times.
    std::vector<std::string> bestTimeNames;

    bool bestTimeBy(const std::string& name) const
    {
        for (const std::string& racer : bestTimeNames)
        {
            if (racer == name)
            {
                return true;
            }
        }
        return false;
    }
};

// The settings file at the operating-system path; `read` false when it is missing or not whole.
SavedCareer ReadSavedCareer(const std::string& path);

// The settings file the first race's player leaves when the game is quit: the prologue won, Mission 1 lost
// once and then won by `name`, with the options and bindings of a first run. The taxi shift's half of the
// first hour starts from it; the first half checks that its player saves the same.
bool WriteCareerAfterTheFirstRace(const std::string& path, const std::string& name);

// Where the settings file at `path` differs from WriteCareerAfterTheFirstRace's, a line each ("field: saved
// ... written ..."); empty when it holds the same. The race times and the racers' order in the tables of best
// times, which each drive sets anew, are not compared, nor the Mission 1 tries lost before the win; the money
// may be less by what the drive bought on the way.
std::vector<std::string> DifferencesFromTheCareerAfterTheFirstRace(const std::string& path, const std::string& name);
