#pragma once
// The engine object: owns the devices (video, overlay, input, audio, window, console, font), the frame
// timer, the language table and the stack of engine states, and runs the program one frame at a time:
// measure and smooth the frame time, hand input to the console or the current state, update the states
// and the devices, render the states, present, then execute the command lines queued during the frame.
//
// One object exists for the whole run (gEngine); other code reads its devices and frameTime directly,
// clears `running` to end the program and sets smoothFrames.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/VolumeGroup.h"
#include "engine/core/MLP.h"
#include "engine/core/Timer.h"
#include "engine/core/TypeName.h"
#include "engine/files/Language.h"
#include "engine/runtime/menu/MenuTargetPool.h"

class kxAudio;
class kxFont;
class kxGUIConsole;
class kxRTFConsole;
class kxInputSystem;
class kxOutputStream;
class kxSpriteRenderer;
class kxVideo;
class kxWindow;
class kxWindowHandler;

// engineFlags bits.
constexpr std::uint32_t kEngineRunning = 1u << 0;
constexpr std::uint32_t kEngineManageStack = 1u << 1;
constexpr std::uint32_t kEngineShowFps = 1u << 2;
constexpr std::uint32_t kEngineShowPolygons = 1u << 3;
constexpr std::uint32_t kEngineShowVertices = 1u << 4;
constexpr std::uint32_t kEngineShowRenderCalls = 1u << 5;
constexpr std::uint32_t kEngineShowShaderVars = 1u << 6;
constexpr std::uint32_t kEngineShowShaderVarsIgnored = 1u << 7;
constexpr std::uint32_t kEngineShowTextureSwitches = 1u << 8;
constexpr std::uint32_t kEngineStatistics = 0x1FCu;

constexpr int kFrameTimeSlots = 10;

// Where the main thread's time went in a frame, in seconds of the steady clock (never the replaceable game
// clock): the states' update, the visibility passes of the world's views, the rest of rendering (drawing,
// with the driver's vertex work), and the present, which waits for the rasteriser. For benchmarks and
// profiling; nothing in the game reads it.
struct kxFrameCosts
{
    double update = 0.0;
    double cull = 0.0;
    double render = 0.0;
    double present = 0.0;

    static double Now();
};

class kxEngine : public MLP
{
public:
    kxEngine();
    ~kxEngine() override;

    // First stage of start-up, before the window exists: the DORivodu bridge, the log level (0 to 3), the
    // language list and language 0, the frame state, the resource folders and sound decoders, the
    // window-message handlers.
    void Setup(int logLevel);
    // The log at the level (0 to 3) and its file "Console.RTF" in the current folder, opened once per run;
    // Setup does this first, the mission editor's own start (without an engine) alone.
    void OpenLog(int logLevel);
    // Takes the devices; creates the console and the engine commands.
    void Init(std::unique_ptr<kxVideo> videoDevice, std::unique_ptr<kxAudio> audioDevice, kxInputSystem* inputSystem,
              const std::u16string& languageName);
    void SelectLanguage(int index);
    // Matches the upper-cased name against each language file's path, or its bare name ("English").
    void SelectLanguage(const std::u16string& languageName);
    // Creates the overlay on the video device if missing and restarts the frame timer.
    void CreateSpriteRenderer();

    void SetMLP(MLP* state, bool activate);
    void PushMLP(MLP* state, bool activate);
    void PushMLPFade(MLP* state, bool fade);

    void RunFrame();
    using MLP::HandleInput;
    // The engine's own input step; frameTime holds `stepTime` for the duration of the call.
    void HandleInput(float stepTime);
    // Removes the console's log sink, then deletes the console, font, overlay, audio, video and window.
    // The current state is deactivated, then every state on the stack and the current one released once,
    // top first; the engine holds none afterwards. At the end of a run, before the devices close.
    void ReleaseAllStates();
    void Shutdown();
    void RestoreCurrentDirectory();

    bool Running() const { return (engineFlags & kEngineRunning) != 0; }
    void StopRunning() { engineFlags &= ~kEngineRunning; }
    // Prints straight to the console (on screen only, not through the log).
    void PrintToConsole(const std::u16string& text);

    float frameTimes[kFrameTimeSlots] = {};
    int frameTimeIndex = 0;
    // How many of the newest frame times the smoothing uses, 1 to 10.
    int smoothFrames = 1;
    // Seconds to sleep every frame; negative: no sleep.
    float sleepTime = -1.0f;
    // A test's hook into the frame loop: runs in each pass that has a state to run, before the pass's input.
    std::function<void()> frameHook;
    std::uint32_t engineFlags = 0;
    float fpsTime = 0.0f;
    int fpsFrames = 0;
    float fps = 0.0f;
    // Covered states, bottom first; may hold null entries. The engine owns no state.
    std::vector<MLP*> stack;
    MLP* previous = nullptr;
    MLP* current = nullptr;
    // The state the trace line last named, and its time then: the line is written once per state change.
    const MLP* tracedState = nullptr;
    float tracedTime = 0.0f;
    // The devices, the overlay, the console and the console's font belong to the engine and go with
    // Shutdown. The input system is kept for the whole run and is not the engine's to delete.
    std::unique_ptr<kxVideo> video;
    std::unique_ptr<kxSpriteRenderer> overlay;
    kxInputSystem* input = nullptr;
    std::unique_ptr<kxAudio> audio;
    std::unique_ptr<kxWindow> window;
    std::unique_ptr<kxGUIConsole> console;
    std::unique_ptr<kxFont> font;
    // The menus' render targets; emptied before the video that made them goes.
    kxMenuTargetPool menuTargets;
    float rawFrameTime = 0.0f;
    // The smoothed, scaled frame time every state and entity reads.
    float frameTime = 0.0f;
    int frameNumber = 0;
    // The frame being made (the visibility passes add to `cull`) and the last one finished.
    kxFrameCosts frameCosts;
    kxFrameCosts lastFrameCosts;
    kxTimer timer;
    float timeScale = 1.0f;
    kxVolumeGroup volume;
    std::u16string rootFolder;
    // "Misc\<file>" for each language table found at set-up.
    std::vector<std::u16string> languageFiles;
    kxIdNameMap languageTexts;
    kxLanguage language{&languageTexts};

private:
    void RenderStates(MLP* state);
    void DrawStatistics();
    void ExecuteCommandLines();
    void TakeScreenshot();

    void ReleaseDFEngine();

    std::vector<std::unique_ptr<kxWindowHandler>> handlers;
    std::unique_ptr<kxRTFConsole> logFile;
};

// The program's engine.
extern kxEngine* const gEngine;

// "Shot0001.TGA" ... "Shot9999.TGA", "Shot10000.TGA": the number padded to four digits.
std::u16string ScreenshotName(int number);
// The first name whose file no file source has, counting from 1.
std::u16string NextScreenshotName();
// An uncompressed 32-bit Targa image of pixels given row-major from the top row.
bool WriteTarga(kxOutputStream& out, const std::vector<std::uint32_t>& pixels, int width, int height);
