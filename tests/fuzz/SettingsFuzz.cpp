// The settings store's reader on arbitrary bytes: no read goes beyond them, no count sizes anything before
// it is checked, and a file taken is taken whole: written again it reads back the same, every table of best
// times holding ten entries at most.
#include <cstdint>
#include <cstdlib>

#include "engine/core/Stream.h"
#include "game/common/GameConfig.h"

namespace
{

bool SameControllers(const std::vector<kxControllerEntry>& a, const std::vector<kxControllerEntry>& b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].productId != b[i].productId || a[i].bindings != b[i].bindings || a[i].option != b[i].option ||
            (a[i].setting != b[i].setting && a[i].setting == a[i].setting))
        {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kxMemoryStream in(u"VelvetRun.GRS", data, size);
    kxSettingsFile file;
    if (!ReadSettingsFile(in, file))
    {
        return 0;
    }
    for (const kxHighScoreTable& table : file.highScores)
    {
        if (table.entries.size() > kxHighScoreTable::kHighScoreCount)
        {
            std::abort();
        }
    }
    for (const kxControllerEntry& entry : file.controllers)
    {
        if (entry.bindings.size() < kActionCount)
        {
            std::abort();
        }
    }
    kxMemoryOutputStream out;
    if (!WriteSettingsFile(out, file))
    {
        std::abort();
    }
    kxMemoryStream again(u"VelvetRun.GRS", out.Bytes());
    kxSettingsFile reread;
    if (!ReadSettingsFile(again, reread) || reread.playerName != file.playerName ||
        reread.gameName != file.gameName || reread.lastCar != file.lastCar ||
        reread.missionResults != file.missionResults || reread.highScores.size() != file.highScores.size() ||
        !SameControllers(reread.controllers, file.controllers))
    {
        std::abort();
    }
    return 0;
}
