#pragma once
// The program's entry: reads the command line, hands the whole run to the mission editor ("-ME") or sets
// the engine up for the game, shows the intro movies and the main menu (or, with "-TEST", loads a test
// session at once), and runs the main loop until the engine stops.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/common/GameEntities.h"

class MLP;
class kxAudioChannel;
class kxEntityManager;
class kxConsoleCommand;
class kxRushCreatePlayerParameter;
struct kxConnectMessagePayload;

// The four arguments of the entry, saved first thing and handed unchanged to the editor.
struct kxStartupArguments
{
    void* instance = nullptr;
    void* previousInstance = nullptr;
    const char16_t* commandLine = nullptr;
    int showCommand = 0;
};

using kxEditorMain = int (*)(void* instance, void* previousInstance, const char16_t* commandLine, int showCommand);

// What the mission editor, built on top of the game, gives it. The executable installs these before the
// entry runs; a run without them has no editor.
struct kxEditorHooks
{
    // The application framework's entry, whose application object is the editor.
    kxEditorMain afxWinMain = nullptr;
    // "MISSIONEDITOR", which the game state offers in test mode.
    kxConsoleCommand* missionEditorCommand = nullptr;
    // The editor's node registry of the active document (null while there is none) and the handles of
    // the nodes selected in it: the game draws their markers and places them (ShowNodeMarkers).
    kxEntityManager* const* nodeRegistry = nullptr;
    const std::vector<std::int32_t>* selectedNodes = nullptr;
};

// The editor's node registry through the hook; null without an editor or a document.
kxEntityManager* EditorRegistry();

// What the front end, built on top of the session, gives it: the entry builds the front end and starts the
// menus or a test game through these, and the game state opens the menu and switches the display. The
// executable installs them before the entry runs; a run without them cannot start a game.
struct kxFrontEndHooks
{
    // Builds every screen and creates the game state.
    void (*buildFrontEnd)() = nullptr;
    // Deletes them again at the end of the run, before the devices close.
    void (*releaseFrontEnd)() = nullptr;
    MLP* (*getMainMenu)() = nullptr;
    // The main menu's first item, "resume game".
    void (*setResumeItemEnabled)(bool enabled) = nullptr;
    // World sounds silent, 800 by 600 on the engine window, frame timer restarted.
    void (*switchToMenuDisplay)() = nullptr;
    // Settings saved, the configured video mode on the engine window, frame timer restarted.
    void (*switchToGameDisplay)() = nullptr;
    // The loading screen that starts a game of the script in the world.
    MLP* (*createLoadScreen)(const std::u16string& scriptPath, const std::u16string& worldPath) = nullptr;
    // The end of the game: the credits fade in over it with their end-of-game flag set.
    void (*showEndCredits)() = nullptr;
    // Where a rush race leaves to: the lobby's setup screen after a network game, the multiplayer screen,
    // the single-player select menu.
    void (*openSetupScreen)(bool host) = nullptr;
    void (*showMPScreen)() = nullptr;
    // What the next multiplayer screen says about why the player is back there.
    void (*setConnectNotice)(const std::u16string& text) = nullptr;
    // A machine that connects to the host during a match is told it started and let go.
    void (*turnAwayLatecomer)(kxConnectMessagePayload& notice) = nullptr;
    void (*showSelectMenu)() = nullptr;
    // The main menu's career item.
    void (*setCareerItemEnabled)(bool enabled) = nullptr;
    // The front end started a quick single-player game.
    bool (*quickGame)() = nullptr;
};

extern kxEditorHooks EditorHooks;
extern kxFrontEndHooks FrontEndHooks;
extern kxStartupArguments StartupArguments;
extern std::u16string VersionText;
extern std::u16string WindowTitle;
// The title music; null in a test session.
extern kxAudioChannel* MusicChannel;

// The switches of a command line.
struct kxStartupSwitches
{
    bool fullScreen = true;
    bool movies = true;
    int messageLevel = 0;
    bool editor = false;
    bool testSession = false;
    bool testMode = false;
    // Words that are no switch, as typed; the entry names them on standard error.
    std::vector<std::u16string> unknown;
};

// Words are split at every blank (two blanks make an empty word) and upper-cased; "-F", "-M", "-ME" and
// "-TEST" toggle, "-W0" to "-W3" set the level (the last wins), other words are ignored (empty ones
// silently).
kxStartupSwitches ParseCommandLine(std::u16string_view commandLine);

// The window's client rectangle: full screen at the origin, else 800 by 600 centred on the desktop.
void StartupWindowRect(bool fullScreen, int desktopRight, int desktopBottom, int& left, int& top, int& right, int& bottom);

// The local player of a new game, "Player 1" with the career's names and car, added to the game state's
// entities and to the player parameters of the next script.
kxRushCreatePlayerParameter* AddLocalPlayerParameter();

// Plays "Intro1.AVI", "Intro2.AVI", ... for as long as the next file exists; a movie that cannot be
// opened is skipped.
void PlayIntroMovies();

// At the end of a game run, before the engine closes its devices: what the game holds of them goes back.
void ReleaseDeviceResources();

// Returns the editor's result when it runs, else 0.
int WinMain(void* instance, void* previousInstance, const char16_t* commandLine, int showCommand);
