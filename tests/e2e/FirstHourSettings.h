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
