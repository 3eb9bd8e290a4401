/*
 * Moves the player's settings and career between three places: the settings file, the global
 * option values the menus use, and the GameConfig object. Loading runs from SetUpPaths through
 * Load and ReadSettingsFile to Apply; saving runs from Save through Snapshot and
 * WriteSettingsFile. Both directions pass through a kxSettingsFile record, and reader and writer
 * must keep the same field order. A missing or refused file leads to ApplyDefaults instead. The
 * display switches at the end also mute one sound group, raise the other and reopen the video.
 */
#include "game/common/GameConfig.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/MLP.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/VolumeGroups.h"
#include "platform/core/CodePage.h"
#include "platform/core/Shell.h"

kxGameConfig GameConfig;

namespace
{

constexpr char kMagic[3] = {'K', 'X', '2'};
// A file of fewer bytes cannot hold the magic and the version, so it is no settings file.
constexpr std::int32_t kMinimumSize = 10;
// The least each record can take in the file: the counts are checked against it before anything is sized.
constexpr std::int64_t kControllerBytes = 4 + 4 + 1 + 4;
constexpr std::int64_t kPairBytes = 8;
// Name, condition and fuel. A string counts as 4 bytes here, so this is a lower bound and not the
// size of a real record.
constexpr std::int64_t kOwnedCarBytes = 4 + 4 + 4;
constexpr std::int64_t kStringBytes = 4;
constexpr std::int64_t kMissionResultBytes = 4 + 4;
constexpr std::int64_t kTableBytes = 4 + 4;
constexpr std::int64_t kEntryBytes = 4 + 4 + 4 + 4 + 4;
constexpr std::int32_t kFirstControllerCode = kFirstJoystickCode;

// Every controller's codes are stored as controller 0's; discovery moves them to the controller's place.
std::int32_t AsFirstController(std::int32_t code)
{
    // Code 410 lies 141 past the first controller code 269; 141 % 138 is 3, so it becomes 272.
    // Keys, mouse codes and the unbound -1 are smaller than 269 and pass through unchanged.
    return code >= kFirstControllerCode ? kFirstControllerCode + (code - kFirstControllerCode) % kJoystickCodes
                                        : code;
}

bool ReadControllers(kxStream& in, std::vector<kxControllerEntry>& controllers)
{
    const std::int32_t count = in.ReadInt32();
    if (!in.CountFits(count, kControllerBytes))
    {
        return false;
    }
    controllers.resize(static_cast<std::size_t>(count));
    for (kxControllerEntry& entry : controllers)
    {
        entry.productId = in.ReadInt32();
        const std::int32_t pairs = in.ReadInt32();
        if (!in.CountFits(pairs, kPairBytes))
        {
            return false;
        }
        entry.bindings.resize(static_cast<std::size_t>(pairs));
        for (kxBindingPair& pair : entry.bindings)
        {
            pair.primary = in.ReadInt32();
            pair.secondary = in.ReadInt32();
        }
        // An entry with fewer pairs leaves the remaining actions unbound.
        if (entry.bindings.size() < kActionCount)
        {
            entry.bindings.resize(kActionCount);
        }
        entry.option = in.ReadByte();
        entry.setting = in.ReadFloat();
    }
    // The single reads above are not checked one by one; a stream that ran out inside the loops is
    // caught here.
    return !in.Failed();
}

bool ReadHighScores(kxStream& in, std::vector<kxHighScoreTable>& tables)
{
    const std::int32_t count = in.ReadInt32();
    if (!in.CountFits(count, kTableBytes))
    {
        return false;
    }
    tables.resize(static_cast<std::size_t>(count));
    for (kxHighScoreTable& table : tables)
    {
        table.levelName = in.ReadWideString();
        const std::int32_t entries = in.ReadInt32();
        // More entries than a table may hold counts as damage. WriteSettingsFile trims to the same
        // limit, so the files it writes pass this test.
        if (!in.CountFits(entries, kEntryBytes) || entries > static_cast<std::int32_t>(kxHighScoreTable::kHighScoreCount))
        {
            return false;
        }
        table.entries.resize(static_cast<std::size_t>(entries));
        for (kxHighScoreEntry& entry : table.entries)
        {
            entry.racerName = in.ReadWideString();
            entry.carName = in.ReadWideString();
            entry.values[0] = in.ReadInt32();
            entry.values[1] = in.ReadInt32();
            entry.totalTime = in.ReadFloat();
        }
    }
    return !in.Failed();
}

// Goes through gEngine, so the engine object must exist before SetUpPaths is called, as that can
// end in ApplyDefaults, which fetches two texts here.
std::u16string Text(std::int32_t id)
{
    return *gEngine->language.GetText(id);
}

std::string Narrow(const std::u16string& text)
{
    return platform::Utf8FromUtf16(text);
}

// Run by the console word CAR. It ignores its argument, empties the list of owned cars and writes
// the settings file at once, so the loss is lasting.
class OwnedCarsConsoleCommand final : public kxConsoleCommand
{
public:
    OwnedCarsConsoleCommand() : kxConsoleCommand(u"CAR") {}

    void Execute(const std::u16string&) override
    {
        GameConfig.ownedCars.clear();
        GameConfig.Save();
    }
};

// Reopens the existing video in a new size with an empty list of back buffers. The timer is reset
// last, after the reopening, and also when there is no video.
void OpenVideo(kxWindow* window, std::int32_t width, std::int32_t height)
{
    if (gEngine->video != nullptr)
    {
        std::vector<kxTexture*> noBackBuffers;
        gEngine->video->Open(window, kxVideoMode{width, height}, noBackBuffers);
    }
    gEngine->timer.Reset();
}

} // namespace

// Fills the record in file order and returns true when it can be used. On false the record may be
// half filled and must be thrown away, as Load does with its local one.
bool ReadSettingsFile(kxStream& in, kxSettingsFile& file, std::string* problem)
{
    // Returns false in every case, so a check can store its reason and leave in one statement. The
    // reason is dropped when the caller passed null.
    const auto refuse = [problem](std::string what) {
        if (problem != nullptr)
        {
            *problem = std::move(what);
        }
        return false;
    };
    if (!in.Exists())
    {
        return refuse("it is missing");
    }
    if (in.Size() < kMinimumSize)
    {
        return refuse(Narrow(FormatWide("it holds %d bytes, fewer than %d", in.Size(), kMinimumSize)));
    }
    char magic[3] = {};
    in.ReadBytes(magic, 3);
    file.version = in.ReadInt32();
    // Compared by length and not as a string, since the three characters have no terminating zero.
    if (!std::equal(magic, magic + 3, kMagic))
    {
        return refuse("it does not begin with \"KX2\"");
    }
    if (file.version != kxSettingsFile::kVersion && file.version != kxSettingsFile::kOldVersion)
    {
        return refuse(Narrow(FormatWide("its version 0x%08X is not one this game reads",
                                        static_cast<unsigned>(file.version))));
    }
    // The fields have no tags or names in the file, so each is known by its position alone. A
    // field added, dropped or moved here needs the same change in WriteSettingsFile.
    file.videoMode = in.ReadString();
    file.textureDetail = in.ReadInt32();
    file.shaderDetail = in.ReadInt32();
    file.motionBlur = in.ReadInt32();
    file.worldShadows = in.ReadInt32();
    file.carLights = in.ReadInt32();
    file.brightness = in.ReadInt32();
    file.contrast = in.ReadInt32();
    file.soundVolume = in.ReadFloat();
    file.musicVolume = in.ReadFloat();
    // Once a count is refused, the place of the following fields is unknown. `whole` then stays
    // false and the later blocks are skipped, down to the common refusal below.
    bool whole = ReadControllers(in, file.controllers);
    if (whole)
    {
        file.selectedController = in.ReadInt32();
        file.careerStarted = in.ReadByte();
        file.playerName = in.ReadWideString();
        file.characterName = in.ReadWideString();
        file.money = in.ReadFloat();
        const std::int32_t cars = in.ReadInt32();
        whole = in.CountFits(cars, kOwnedCarBytes);
        if (whole)
        {
            file.ownedCars.resize(static_cast<std::size_t>(cars));
            for (kxOwnedCar& car : file.ownedCars)
            {
                car.name = in.ReadString();
                car.condition = in.ReadFloat();
                car.fuel = in.ReadFloat();
            }
            const std::int32_t names = in.ReadInt32();
            whole = in.CountFits(names, kStringBytes);
            if (whole)
            {
                file.nameList.resize(static_cast<std::size_t>(names));
                for (std::u16string& name : file.nameList)
                {
                    // Uses ReadString although the element is a wide string, while the player's
                    // name above uses ReadWideString. The writer makes the same distinction, and
                    // the two calls must stay paired.
                    name = in.ReadString();
                }
            }
        }
    }
    if (whole)
    {
        file.lastCar = in.ReadString();
        file.colour = in.ReadInt32();
        file.missionCounter = in.ReadInt32();
        file.optionFlag = in.ReadByte();
        const std::int32_t missions = in.ReadInt32();
        whole = in.CountFits(missions, kMissionResultBytes);
        if (whole)
        {
            file.missionResults.resize(static_cast<std::size_t>(missions));
            for (kxMissionResult& result : file.missionResults)
            {
                result.name = in.ReadString();
                result.won = in.ReadInt32();
            }
            file.gameName = in.ReadWideString();
            file.reserved = in.ReadInt32();
            file.connectionMode = in.ReadInt32();
        }
    }
    if (!whole || in.Failed())
    {
        return refuse(Narrow(FormatWide("it is cut short or damaged before byte %d of %d", in.Tell(), in.Size())));
    }
    file.highScores.clear();
    // The tables are an optional tail. A file that ends before them is accepted with none, and
    // damage inside them costs the best times but not the career already read.
    if (in.Remaining() > 0 && !ReadHighScores(in, file.highScores))
    {
        LogWarning(gLog, "kxGameConfig: the best times in %s are damaged; they are dropped", in.Path().c_str());
        file.highScores.clear();
    }
    return true;
}

// Writes the record in the order ReadSettingsFile expects. A failed write does not stop it:
// failures are counted and turn the final result false.
bool WriteSettingsFile(kxOutputStream& out, const kxSettingsFile& file)
{
    std::size_t failures = 0;
    const auto check = [&failures](std::size_t written) { failures += written == 0 ? 1 : 0; };
    // Write reports a byte count, so a short write of 1 or 2 would look like success to `check`;
    // comparing with 3 turns it into a failure.
    check(out.Write(kMagic, 3) == 3 ? 1 : 0);
    check(out.WriteInt32(file.version));
    check(out.WriteString(file.videoMode));
    for (std::int32_t value : {file.textureDetail, file.shaderDetail, file.motionBlur, file.worldShadows,
                               file.carLights, file.brightness, file.contrast})
    {
        check(out.WriteInt32(value));
    }
    check(out.WriteFloat(file.soundVolume));
    check(out.WriteFloat(file.musicVolume));
    check(out.WriteInt32(static_cast<std::int32_t>(file.controllers.size())));
    for (const kxControllerEntry& entry : file.controllers)
    {
        check(out.WriteInt32(entry.productId));
        check(out.WriteInt32(static_cast<std::int32_t>(entry.bindings.size())));
        for (const kxBindingPair& pair : entry.bindings)
        {
            check(out.WriteInt32(pair.primary));
            check(out.WriteInt32(pair.secondary));
        }
        check(out.WriteByte(entry.option));
        check(out.WriteFloat(entry.setting));
    }
    check(out.WriteInt32(file.selectedController));
    check(out.WriteByte(file.careerStarted));
    check(out.WriteWideString(file.playerName));
    check(out.WriteWideString(file.characterName));
    check(out.WriteFloat(file.money));
    check(out.WriteInt32(static_cast<std::int32_t>(file.ownedCars.size())));
    for (const kxOwnedCar& car : file.ownedCars)
    {
        check(out.WriteString(car.name));
        check(out.WriteFloat(car.condition));
        check(out.WriteFloat(car.fuel));
    }
    check(out.WriteInt32(static_cast<std::int32_t>(file.nameList.size())));
    for (const std::u16string& name : file.nameList)
    {
        check(out.WriteString(name));
    }
    check(out.WriteString(file.lastCar));
    check(out.WriteInt32(file.colour));
    check(out.WriteInt32(file.missionCounter));
    check(out.WriteByte(file.optionFlag));
    check(out.WriteInt32(static_cast<std::int32_t>(file.missionResults.size())));
    for (const kxMissionResult& result : file.missionResults)
    {
        check(out.WriteString(result.name));
        check(out.WriteInt32(result.won));
    }
    check(out.WriteWideString(file.gameName));
    check(out.WriteInt32(file.reserved));
    check(out.WriteInt32(file.connectionMode));
    // Written even when it is 0, so a file from here has a tail for the reader to look at.
    check(out.WriteInt32(static_cast<std::int32_t>(file.highScores.size())));
    for (const kxHighScoreTable& table : file.highScores)
    {
        // The trimmed number is both stored and used for the loop. Storing the full size would
        // make the reader look for entries that were not written.
        const std::size_t entries = std::min(table.entries.size(), kxHighScoreTable::kHighScoreCount);
        check(out.WriteWideString(table.levelName));
        check(out.WriteInt32(static_cast<std::int32_t>(entries)));
        for (std::size_t i = 0; i < entries; ++i)
        {
            const kxHighScoreEntry& entry = table.entries[i];
            check(out.WriteWideString(entry.racerName));
            check(out.WriteWideString(entry.carName));
            check(out.WriteInt32(entry.values[0]));
            check(out.WriteInt32(entry.values[1]));
            check(out.WriteFloat(entry.totalTime));
        }
    }
    return failures == 0;
}

// Picks the path and then leaves the settings filled in, whatever is found there. The path must be
// set first, because Load, KeepDamagedFile and Save all use it.
void kxGameConfig::SetUpPaths(const std::u16string& name)
{
    std::string folder;
    if (platform::ApplicationDataFolder(folder))
    {
        settingsPath = platform::Utf16FromUtf8(folder) + u"/" + name + u".GRS";
    }
    else
    {
        settingsPath = u"Misc\\Config.GRS";
    }
    // No file is the normal state of a first run, so the defaults are taken without a report.
    if (!kxFileSystem::Exists(settingsPath))
    {
        ApplyDefaults();
        return;
    }
    std::string problem;
    if (!Load(&problem))
    {
        KeepDamagedFile(problem);
        ApplyDefaults();
    }
}

bool kxGameConfig::Load(std::string* problem)
{
    std::unique_ptr<kxStream> in = kxFileSystem::OpenRead(settingsPath);
    // Read into a local record, so a refused file leaves the current settings and options as they
    // were.
    kxSettingsFile file;
    if (!ReadSettingsFile(*in, file, problem))
    {
        return false;
    }
    Apply(file);
    return true;
}

void kxGameConfig::KeepDamagedFile(const std::string& problem) const
{
    // The next save writes the defaults over the file: a career lost that way leaves its bytes beside it.
    const std::u16string kept = settingsPath + u".damaged";
    std::unique_ptr<kxStream> in = kxFileSystem::OpenRead(settingsPath);
    std::vector<std::uint8_t> bytes;
    // If the file cannot be read, nothing is written; either failure picks the second wording of
    // the report.
    const bool copied = in->ReadRest(bytes) && ReplaceFileContents(kept, bytes);
    const std::u16string line =
        copied ? FormatWide("kxGameConfig: %s is damaged (%hs); it is kept as %s and the defaults are used",
                            settingsPath.c_str(), problem.c_str(), kept.c_str())
               : FormatWide("kxGameConfig: %s is damaged (%hs); it cannot be kept as %s and the defaults are used",
                            settingsPath.c_str(), problem.c_str(), kept.c_str());
    // A report, not a warning: the log names the file at its default level too.
    LogMessage(gLog, "%s", line.c_str());
    std::fprintf(stderr, "velvet-run: %s\n", Narrow(line).c_str());
}

// The options live in global values that menu items share, not in this object, so they are set one
// by one. The video mode is text in the file but an index into VideoModeTexts here.
void kxGameConfig::StoreOptions(const kxSettingsFile& file)
{
    VideoModeOption.Store(FindVideoMode(file.videoMode));
    TextureDetailOption.Store(file.textureDetail);
    ShaderDetailOption.Store(file.shaderDetail);
    MotionBlurOption.Store(file.motionBlur);
    WorldShadowsOption.Store(file.worldShadows);
    CarLightsOption.Store(file.carLights);
    BrightnessOption.Store(file.brightness);
    ContrastOption.Store(file.contrast);
    SoundVolumeOption.Store(file.soundVolume);
    MusicVolumeOption.Store(file.musicVolume);
}

// Puts a read record into effect; Snapshot is its counterpart for saving.
void kxGameConfig::Apply(const kxSettingsFile& file)
{
    StoreOptions(file);
    // Copies just the base part that both types share. The options are not in it, which is why
    // StoreOptions runs as well.
    static_cast<kxStoredSettings&>(*this) = file;
    for (kxControllerEntry& entry : controllers)
    {
        // The file holds neither of these, so each entry starts as a device that is not present,
        // whatever it was during the last run.
        entry.gameController = 1;
        entry.device = -1;
    }
    // The hook may be unset, in which case the career item is left alone.
    if (setCareerItemEnabled != nullptr)
    {
        setCareerItemEnabled(careerStarted != 0);
    }
}

kxSettingsFile kxGameConfig::Snapshot() const
{
    kxSettingsFile file;
    const std::int32_t mode = VideoModeOption.value;
    // An index outside the list leaves the record's own initial text in place.
    if (mode >= 0 && mode < static_cast<std::int32_t>(VideoModeTexts.size()))
    {
        file.videoMode = VideoModeTexts[static_cast<std::size_t>(mode)];
    }
    file.textureDetail = TextureDetailOption.value;
    file.shaderDetail = ShaderDetailOption.value;
    file.motionBlur = MotionBlurOption.value;
    file.worldShadows = WorldShadowsOption.value;
    file.carLights = CarLightsOption.value;
    file.brightness = BrightnessOption.value;
    file.contrast = ContrastOption.value;
    file.soundVolume = SoundVolumeOption.value;
    file.musicVolume = MusicVolumeOption.value;
    static_cast<kxStoredSettings&>(file) = *this;
    // Starts at 1 because entry 0 is the keyboard's, which ApplyDefaults puts first. Only the copy
    // is changed, so bindings in use keep the codes of the place their controller has now: 407
    // stays 407 in play and is saved as 269.
    for (std::size_t i = 1; i < file.controllers.size(); ++i)
    {
        for (kxBindingPair& pair : file.controllers[i].bindings)
        {
            pair.primary = AsFirstController(pair.primary);
            pair.secondary = AsFirstController(pair.secondary);
        }
    }
    return file;
}

// Returns false before SetUpPaths has chosen a path, and when building or replacing the file
// fails.
bool kxGameConfig::Save()
{
    if (settingsPath.empty())
    {
        return false;
    }
    // The whole file is built in memory first, so a failure while building it never touches the
    // file on disk.
    kxMemoryOutputStream bytes(settingsPath);
    if (!WriteSettingsFile(bytes, Snapshot()) || !ReplaceFileContents(settingsPath, bytes.Bytes()))
    {
        LogWarning(gLog, "kxGameConfig: cannot write %s; the settings are not saved", settingsPath.c_str());
        return false;
    }
    return true;
}

kxSettingsFile DefaultSettingsFile()
{
    kxSettingsFile file;
    file.videoMode = u"800*600@32";
    file.textureDetail = 2;
    file.shaderDetail = 2;
    file.motionBlur = 1;
    file.worldShadows = 1;
    file.carLights = 3;
    file.brightness = 10;
    file.contrast = 25;
    file.soundVolume = 0.6f;
    file.musicVolume = 0.6f;
    // A new entry already has the product identifier -1 that marks the keyboard, so just its
    // bindings need filling in.
    kxControllerEntry keyboard;
    keyboard.bindings.assign(kKeyboardBindings.begin(), kKeyboardBindings.end());
    file.controllers.push_back(keyboard);
    return file;
}

// Sets the options and stored fields without going through Apply. Nothing is written to disk until
// the next Save.
void kxGameConfig::ApplyDefaults()
{
    const kxSettingsFile defaults = DefaultSettingsFile();
    StoreOptions(defaults);
    // Appends and does not replace, so the list has to be empty for the keyboard to become entry
    // 0. After a failed Load it is as it was before, since Load works on its own record.
    controllers.push_back(defaults.controllers.front());
    playerName = Text(50310);
    ResetCareer();
    gameName = Text(50311);
    connectionMode = 1;
    reserved = 4;
}

// Clears career progress and leaves options, bindings, the player's name and the best times alone.
// It does not save, so the file keeps the old career until Save runs.
void kxGameConfig::ResetCareer()
{
    careerStarted = 0;
    money = 0.0f;
    lastCar.clear();
    colour = 0;
    missionCounter = 0;
    optionFlag = 1;
    missionResults.clear();
    ownedCars.clear();
    nameList.clear();
    if (setCareerItemEnabled != nullptr)
    {
        setCareerItemEnabled(false);
    }
}

void kxGameConfig::TickSaveCountdown(float frameTime)
{
    const float before = saveCountdown;
    saveCountdown -= frameTime;
    if (before > 0.0f && saveCountdown <= 0.0f)
    {
        Save();
    }
}

// Splits the selected mode's text. In "800*600@32" the star is at 3 and the at sign at 7, so the
// numbers are read from 0, 4 and 8. On false the three outputs are untouched, so callers can
// preset them.
bool kxGameConfig::ParseVideoMode(std::int32_t& width, std::int32_t& height, std::int32_t& depth) const
{
    const std::int32_t mode = VideoModeOption.value;
    if (mode < 0 || mode >= static_cast<std::int32_t>(VideoModeTexts.size()))
    {
        return false;
    }
    const std::u16string& text = VideoModeTexts[static_cast<std::size_t>(mode)];
    const std::size_t star = text.find(u'*');
    const std::size_t at = text.find(u'@');
    if (star == std::u16string::npos || at == std::u16string::npos || at < star)
    {
        return false;
    }
    width = ToInt(text, 0);
    height = ToInt(text, static_cast<std::int32_t>(star) + 1);
    depth = ToInt(text, static_cast<std::int32_t>(at) + 1);
    return true;
}

// Needs an exact match. An unknown text gives 0, the same as the first mode, so the result cannot
// tell the two apart.
std::int32_t kxGameConfig::FindVideoMode(const std::u16string& text)
{
    const auto found = std::find(VideoModeTexts.begin(), VideoModeTexts.end(), text);
    return found != VideoModeTexts.end() ? static_cast<std::int32_t>(found - VideoModeTexts.begin()) : 0;
}

// Null when the selection lies outside the list. The pointer leads into the vector and must not be
// kept across a change to the list's size.
kxControllerEntry* kxGameConfig::SelectedController()
{
    return selectedController >= 0 && selectedController < static_cast<std::int32_t>(controllers.size())
               ? &controllers[static_cast<std::size_t>(selectedController)]
               : nullptr;
}

// Switches from menu to game. Saving comes first, so choices made in the menu are on disk before
// the video is reopened.
void kxGameConfig::EnterGameDisplay()
{
    Save();
    MenuGroup.SetGain(0.0f);
    // The game is heard however it became current (a new game, a test session), not only when the menu
    // resumes it.
    WorldSoundGroup.SetGain(SoundVolumeOption.value);
    std::int32_t width = 800;
    std::int32_t height = 600;
    std::int32_t depth = 32;
    // The result can be ignored: a mode that cannot be parsed leaves the 800 by 600 preset. The
    // depth is parsed but not passed on.
    ParseVideoMode(width, height, depth);
    OpenVideo(nullptr, width, height);
}

// The reverse of EnterGameDisplay, without a save. The menu gets the engine's window and a fixed
// 800 by 600, whatever mode is selected for the game.
void SwitchToMenuDisplay()
{
    WorldSoundGroup.SetGain(0.0f);
    MenuGroup.SetGain(SoundVolumeOption.value);
    OpenVideo(gEngine->window.get(), 800, 600);
}

kxConsoleCommand* OwnedCarsCommand()
{
    // One object, made on the first call and kept until the program exits; callers must not delete
    // it.
    static OwnedCarsConsoleCommand command;
    return &command;
}
