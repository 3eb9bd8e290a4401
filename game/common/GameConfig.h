#pragma once
// The player's settings and career in one object and one file. The options themselves live in their
// holders (OptionValues.h) and the bindings in their records (ControlSettings.h); this object holds the
// controller entries, the career, the multiplayer names and the tables of best times, reads and writes them
// all in the settings file, owns the countdown after which a changed option is saved, and switches the
// display between the menus' 800 by 600 and the chosen game mode.
//
// The file: "KX2", the version, the options, the controller entries, the career and the names (fields
// 1 to 29), then the tables of best times. Names of cars and scripts are byte strings (the low byte of
// each character), player and game names wide strings.
#include <cstdint>
#include <string>
#include <vector>

#include "game/common/ControlSettings.h"

class kxConsoleCommand;
class kxStream;
class kxOutputStream;

// One finished race in a track's table of best times.
struct kxHighScoreEntry
{
    std::u16string racerName;
    std::u16string carName;
    std::int32_t values[2] = {};
    // Seconds.
    float totalTime = 0.0f;

    bool operator==(const kxHighScoreEntry&) const = default;
};

// A track's best times, fastest first; at most kHighScoreCount entries.
struct kxHighScoreTable
{
    static constexpr std::size_t kHighScoreCount = 10;

    std::u16string levelName;
    std::vector<kxHighScoreEntry> entries;

    bool operator==(const kxHighScoreTable&) const = default;
};

// A car of the career: its condition (health as a share of the maximum, 1 undamaged) and fuel.
struct kxOwnedCar
{
    std::u16string name;
    float condition = 1.0f;
    float fuel = 60.0f;

    bool operator==(const kxOwnedCar&) const = default;
};

// One career mission played: the script it was started with, 1 when it was won.
struct kxMissionResult
{
    std::u16string name;
    std::int32_t won = 0;

    bool operator==(const kxMissionResult&) const = default;
};

// A script the running game has played, with the names recorded under it; kept for the run only.
struct kxPlayedScript
{
    std::u16string name;
    std::vector<std::u16string> entries;
};

// The controller entries, the career, the names and the tables of best times: what the settings object
// keeps and the file holds after the options (its fields 13 to 29, then the tables).
struct kxStoredSettings
{
    // Entry 0 is the keyboard's.
    std::vector<kxControllerEntry> controllers;
    std::int32_t selectedController = -1;
    // Set once the prologue has been played through.
    std::uint8_t careerStarted = 0;
    std::u16string playerName;
    // The figure at the wheel of the player's car ("Player\Drivers\<name>.KXM") and the select menu's mission
    // picture ("Menu_<name>.KXT"): empty until the taxi mode names one; a new career keeps it.
    std::u16string characterName;
    float money = 0.0f;
    std::vector<kxOwnedCar> ownedCars;
    // Stored and read back; nothing else uses it.
    std::vector<std::u16string> nameList;
    // The car type chosen last and its colour index.
    std::u16string lastCar;
    std::int32_t colour = 0;
    // The career's current mission: one more for each career mission won.
    std::int32_t missionCounter = 0;
    // The setup screens' option button.
    std::uint8_t optionFlag = 1;
    std::vector<kxMissionResult> missionResults;
    // The name under which the player hosts a multiplayer game.
    std::u16string gameName;
    std::int32_t reserved = 4;
    // 1 the local network, 0 the Internet.
    std::int32_t connectionMode = 1;
    // One table per track, found by exact name.
    std::vector<kxHighScoreTable> highScores;
};

// Everything the settings file holds: what was read, or what is about to be written.
struct kxSettingsFile : kxStoredSettings
{
    static constexpr std::int32_t kVersion = 0x10000002;
    // Read with the same layout.
    static constexpr std::int32_t kOldVersion = 0x10000001;

    std::int32_t version = kVersion;
    // "%d*%d@%d".
    std::u16string videoMode;
    std::int32_t textureDetail = 0;
    std::int32_t shaderDetail = 0;
    std::int32_t motionBlur = 0;
    std::int32_t worldShadows = 0;
    std::int32_t carLights = 0;
    std::int32_t brightness = 0;
    std::int32_t contrast = 0;
    float soundVolume = 0.0f;
    float musicVolume = 0.0f;
};

// Reads a settings file. False when it is missing, not one or any of fields 1 to 29 is not whole: then
// `file` is not to be used, and `problem` (when given) says what was wrong. Tables of best times that are cut
// or lie about their counts are dropped alone (no tables, with a log line).
bool ReadSettingsFile(kxStream& in, kxSettingsFile& file, std::string* problem = nullptr);
// Writes every field and the tables; false when a write failed.
bool WriteSettingsFile(kxOutputStream& out, const kxSettingsFile& file);
// The options and the keyboard's entry of a first run; no names, no career, no tables.
kxSettingsFile DefaultSettingsFile();

class kxGameConfig : public kxStoredSettings
{
public:
    // Chooses the settings path ("<application data>/<name>.GRS", else "Misc\Config.GRS"), then loads the
    // file when there is one and it is whole, else applies the defaults. A file that is there but not whole
    // is copied beside itself ("<path>.damaged") and named, with what was wrong, in the log and on standard
    // error; the settings file itself is not written here.
    void SetUpPaths(const std::u16string& name);
    // Writes the whole file through a temporary file that replaces the old one; false (with a log line)
    // when there is no path or the write failed, and the old file is then as it was.
    bool Save();
    // Reads the file at the settings path and applies it; false, with nothing applied, when it is missing or
    // not whole (and then `problem`, when given, says why).
    bool Load(std::string* problem = nullptr);
    // Applies a file's values: the options through their holders (so each takes effect), then the
    // controller entries, the career and the names.
    void Apply(const kxSettingsFile& file);
    // What Save writes.
    kxSettingsFile Snapshot() const;
    // Every option through its holder, the keyboard entry, the default names and a new career.
    void ApplyDefaults();
    // A new career: the started byte, money, last car and colour, mission counter, option flag, the mission
    // results, owned cars and name list. Does not save.
    void ResetCareer();
    // Saves, silences the menus and opens the chosen video mode; the game becomes audible.
    void EnterGameDisplay();
    // The main loop's part of the save countdown: the frame's time comes off it, and the settings are saved in
    // the frame in which it runs out.
    void TickSaveCountdown(float frameTime);
    // The chosen mode's width, height and colour depth; false when no mode is chosen.
    bool ParseVideoMode(std::int32_t& width, std::int32_t& height, std::int32_t& depth) const;
    // The index of the mode text in VideoModeTexts; 0 when it is not there.
    static std::int32_t FindVideoMode(const std::u16string& text);
    // The selected controller entry; null while none is.
    kxControllerEntry* SelectedController();

    // The scripts the running game has played, with the names recorded under each; not stored.
    std::vector<kxPlayedScript> playedScripts;
    // Seconds until the settings are saved; every option change sets it to 0.1 and the main loop counts it
    // down.
    float saveCountdown = 0.0f;
    std::u16string settingsPath;

    // The main menu's career item: selectable exactly while the career has started. Installed by the front
    // end; called when the career is loaded or reset.
    void (*setCareerItemEnabled)(bool enabled) = nullptr;

private:
    // The file's options through their holders, so that each takes effect.
    void StoreOptions(const kxSettingsFile& file);
    // Copies the damaged settings file beside itself and says so, with `problem`, in the log and on standard
    // error.
    void KeepDamagedFile(const std::string& problem) const;
};

extern kxGameConfig GameConfig;

// The menus' display: the game silent, the menus at the sound volume, 800 by 600 on the engine window.
void SwitchToMenuDisplay();

// "CAR": empties the owned cars and saves. The select-menu state offers it while it exists.
kxConsoleCommand* OwnedCarsCommand();
