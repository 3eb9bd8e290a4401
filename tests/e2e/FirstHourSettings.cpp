#include "e2e/FirstHourSettings.h"

#include "engine/core/Stream.h"
#include "game/common/GameConfig.h"
#include "platform/core/CodePage.h"

SavedCareer ReadSavedCareer(const std::string& path)
{
    SavedCareer career;
    kxFileStream in(u"VelvetRun.GRS", path);
    kxSettingsFile file;
    if (!ReadSettingsFile(in, file))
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
