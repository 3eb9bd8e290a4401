/*
 * Runs the game one frame at a time around a stack of states. Setup and then Init prepare the
 * folders, language, log, window handlers and devices. RunFrame then measures time, routes input,
 * updates the current state and those covered states that ask for it, renders, presents, and runs
 * the queued console lines. The stack holds plain pointers, and a state is taken off it before its
 * Release is called, so the order of the two steps matters wherever states change.
 * ReleaseAllStates comes before Shutdown, which deletes the devices in dependency order. The rest
 * serves screenshots: finding an unused file name and writing a Targa image.
 */
#include "engine/runtime/Engine.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>

#include "engine/audio/Audio.h"
#include "engine/audio/OggSound.h"
#include "engine/audio/WavSound.h"
#include "engine/core/ByteOrder.h"
#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/files/ResourceFactory.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/DORivodu.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Video.h"
#include "engine/runtime/EngineCommands.h"
#include "engine/runtime/GUIConsole.h"
#include "engine/window/Window.h"
#include "platform/core/CodePage.h"
#include "platform/core/Rand.h"
#include "platform/window/Window.h"

namespace
{

// The engine's four window-message handlers.
class kxEngineHandler : public kxWindowHandler
{
public:
    // Each handler listens for the single message number put in its list here, and reaches the
    // devices through the engine reference, so it must not outlive the engine.
    kxEngineHandler(kxEngine& owner, std::uint32_t message) : engine(owner) { messages.push_back(message); }

protected:
    kxEngine& engine;
};

class kxCharHandler final : public kxEngineHandler
{
public:
    explicit kxCharHandler(kxEngine& owner) : kxEngineHandler(owner, platform::kWmChar) {}
    std::int64_t Handle(kxWindow*, std::uint32_t, std::uint64_t wparam, std::int64_t) override
    {
        // Only the low 16 bits are kept: one UTF-16 unit per message.
        const auto c = static_cast<char16_t>(wparam);
        // Keys the console and the menus react to themselves; the grave accent and tilde open the console.
        const bool dropped = c == 9 || c == 10 || c == 13 || c == 27 || c == u'`' || c == u'~';
        // Setup registers the handlers before Init hands over the input system, so a character may
        // arrive while there is none; it is then ignored.
        if (!dropped && engine.input != nullptr)
        {
            engine.input->OnChar(c);
        }
        return 0;
    }
};

class kxSizeHandler final : public kxEngineHandler
{
public:
    explicit kxSizeHandler(kxEngine& owner) : kxEngineHandler(owner, platform::kWmSize) {}
    std::int64_t Handle(kxWindow* window, std::uint32_t, std::uint64_t, std::int64_t) override
    {
        // In full screen the message is ignored, so neither the stored size nor the video mode
        // follows it.
        if (window->fullScreen)
        {
            return 0;
        }
        // The stored size has to be refreshed first, because the video mode below is built from
        // the window's width and height.
        window->ReadClientSize();
        if (engine.video != nullptr)
        {
            std::vector<kxTexture*> noBackBuffers;
            engine.video->Open(nullptr, kxVideoMode{window->width, window->height}, noBackBuffers);
        }
        return 0;
    }
};

class kxMoveHandler final : public kxEngineHandler
{
public:
    explicit kxMoveHandler(kxEngine& owner) : kxEngineHandler(owner, platform::kWmMove) {}
    std::int64_t Handle(kxWindow* window, std::uint32_t, std::uint64_t, std::int64_t lparam) override
    {
        // The position is packed as two signed 16-bit halves. Without the cast, a window left of
        // or above the origin would get a huge coordinate: a low half of 0xFFF6 must read as -10,
        // not 65526.
        window->x = static_cast<std::int16_t>(lparam & 0xFFFF);
        window->y = static_cast<std::int16_t>((lparam >> 16) & 0xFFFF);
        // The far edges are derived from the stored size, since a move message brings only the
        // position.
        window->right = window->x + window->width;
        window->bottom = window->y + window->height;
        return 0;
    }
};

class kxCloseHandler final : public kxEngineHandler
{
public:
    explicit kxCloseHandler(kxEngine& owner) : kxEngineHandler(owner, platform::kWmClose) {}
    // The window stays until the program ends; the main loop ends after this frame.
    std::int64_t Handle(kxWindow*, std::uint32_t, std::uint64_t, std::int64_t) override
    {
        LogTrace(gLog, "kxEngine: Closing after frame %d", engine.frameNumber);
        engine.StopRunning();
        return 0;
    }
};

std::u16string CurrentDirectory()
{
    // A path that does not fit, terminator included, makes getcwd fail, and the result is then an
    // empty string.
    char buffer[1024];
    if (getcwd(buffer, sizeof(buffer)) == nullptr)
    {
        return {};
    }
    return platform::Utf16FromUtf8(buffer);
}

// Takes the entries for which `drop` is true out of `entries` and returns them, bottom first.
template <class Drop> std::vector<MLP*> TakeOut(std::vector<MLP*>& entries, Drop drop)
{
    // Both lists keep the original order. Null entries are handed to `drop` like any other, so a
    // predicate must cope with them.
    std::vector<MLP*> kept;
    std::vector<MLP*> dropped;
    for (MLP* state : entries)
    {
        (drop(state) ? dropped : kept).push_back(state);
    }
    // The shortened list is in place before the caller gets the dropped states, which lets
    // ReleaseStates run against an up-to-date stack.
    entries = std::move(kept);
    return dropped;
}

// Released only once they are off the stack, so a state's release sees the stack without it.
void ReleaseStates(const std::vector<MLP*>& dropped)
{
    for (MLP* state : dropped)
    {
        if (state != nullptr)
        {
            state->Release();
        }
    }
}

// Predicate for TakeOut: a state leaves the stack unless it asks to be kept while covered. Null
// entries count as droppable, so they are cleared away by the same pass.
bool Uncovered(MLP* state)
{
    return state == nullptr || !state->keepWhenCovered;
}

} // namespace

kxEngine::kxEngine() : rootFolder(CurrentDirectory())
{
    MLP::name = u"kxEngine";
    // There is no sticky-keys accessibility feature to switch off on this platform.
}

kxEngine::~kxEngine()
{
    // The log manager lives for the whole program; the file it writes goes with the engine that opened it.
    if (logFile != nullptr)
    {
        // The log holds a plain pointer to the file sink, so it has to be taken out before the
        // member is destroyed.
        gLog->RemoveSink(logFile.get());
    }
    ReleaseDFEngine();
    for (auto& handler : handlers)
    {
        // The window class was given plain pointers to handlers this object owns; they are
        // withdrawn here, before the vector deletes them.
        kxWindow::RemoveHandler(handler.get());
    }
}

// Can be called repeatedly, as the pointer is cleared at the end. DFProvider is reset only if it
// still names this engine's object; a provider set from elsewhere is left alone.
void kxEngine::ReleaseDFEngine()
{
    if (DFEngine != nullptr)
    {
        DFEngine->Shutdown(0);
        if (DFProvider == DFEngine)
        {
            DFProvider = nullptr;
        }
        DFEngine->Release();
        DFEngine = nullptr;
    }
}

void kxEngine::OpenLog(int logLevel)
{
    gLog->SetLevel(logLevel);
    // A run after an earlier one in this process writes its own file; the last run's stays open until then,
    // for what is logged after its shutdown.
    if (logFile != nullptr)
    {
        gLog->RemoveSink(logFile.get());
    }
    logFile = std::make_unique<kxRTFConsole>(u"Console.RTF");
    gLog->AddSink(logFile.get());
}

void kxEngine::Setup(int logLevel)
{
    // A run after an earlier one in this process starts in its own game folder, with its own DF engine.
    rootFolder = CurrentDirectory();
    // The earlier object is shut down before a new one is created, and rootFolder is already
    // refreshed because the path passed to Init below is built from it.
    ReleaseDFEngine();
    DFEngine = CreateDORivodu();
    DFProvider = DFEngine;
    if (DFEngine != nullptr)
    {
        DFEngine->Init(33554432, WideToAnsi(FormatWide("%s\\Misc\\DF", rootFolder.c_str())).c_str());
    }
    // The log file is opened here rather than with the console, so the lines of the set-up, the language and
    // the window's creation are kept too.
    OpenLog(logLevel);
    // Emptied first, so that a second Setup does not list each table twice.
    languageFiles.clear();
    std::vector<std::u16string> tables;
    kxFileSystem::FindFiles(tables, u"Misc\\*.KXL", false, true);
    for (const std::u16string& file : tables)
    {
        languageFiles.push_back(FormatWide("Misc\\%s", file.c_str()));
    }
    // Gives the texts a default before Init picks a language by name. With no table found, the
    // index is out of range and the call does nothing.
    SelectLanguage(0);
    current = nullptr;
    frameTime = 0.0f;
    rawFrameTime = 0.0f;
    frameNumber = 0;
    timeScale = 1.0f;
    engineFlags |= kEngineRunning;
    // Old times are wiped so that an earlier run does not leak into the smoothing of the first
    // frames.
    for (float& slot : frameTimes)
    {
        slot = 0.0f;
    }
    frameTimeIndex = 0;
    smoothFrames = 1;
    gTextureFactory->AddFolder(u"Textures");
    gTextureFactory->AddFolder(u"Menu");
    gShaderFactory->AddFolder(u"Shaders");
    gSoundFactory->AddFolder(u"Audio");
    gModelFactory->AddFolder(u"Models");
    gSoundFactory->AddDecoder(std::make_unique<kxWavDecoder>());
    gSoundFactory->AddDecoder(std::make_unique<kxOggDecoder>());
    engineFlags |= kEngineManageStack;
    fpsTime = 0.0f;
    fpsFrames = 0;
    fps = 0.0f;
    // Registered once per engine object: a later Setup finds the list filled and skips this,
    // otherwise each message would be handled twice.
    if (handlers.empty())
    {
        handlers.push_back(std::make_unique<kxCharHandler>(*this));
        handlers.push_back(std::make_unique<kxSizeHandler>(*this));
        handlers.push_back(std::make_unique<kxMoveHandler>(*this));
        handlers.push_back(std::make_unique<kxCloseHandler>(*this));
        for (auto& handler : handlers)
        {
            kxWindow::AddHandler(handler.get());
        }
    }
}

void kxEngine::Init(std::unique_ptr<kxVideo> videoDevice, std::unique_ptr<kxAudio> audioDevice, kxInputSystem* inputSystem,
                    const std::u16string& languageName)
{
    // Replaces the default chosen in Setup. If the name matches no table, language 0 stays in
    // force.
    SelectLanguage(languageName);
    video = std::move(videoDevice);
    if (video != nullptr)
    {
        // Frame stamps of the DF textures' visibility reports.
        video->frameNumber = [this] { return frameNumber; };
    }
    audio = std::move(audioDevice);
    input = inputSystem;
    console = std::make_unique<kxGUIConsole>();
    // The log gets a plain pointer to the console; Shutdown removes it again before deleting the
    // console.
    gLog->AddSink(console.get());
    engineFlags &= ~kEngineStatistics;
    AddEngineCommands(*this);
}

void kxEngine::SelectLanguage(int index)
{
    // An index outside the list leaves the current language untouched, which also covers an empty
    // list.
    if (index < 0 || index >= static_cast<int>(languageFiles.size()))
    {
        return;
    }
    const std::u16string& path = languageFiles[static_cast<std::size_t>(index)];
    language = kxLanguage::Load(path, &languageTexts);
    LogTrace(gLog, "ENGINE: Language = %s", path.c_str());
}

void kxEngine::SelectLanguage(const std::u16string& languageName)
{
    // Both sides are upper-cased, so case does not matter, and the first match wins. For
    // "Misc\English.KXL" the backslash is at 4, the bare part is "ENGLISH.KXL", its dot is at 7,
    // and "ENGLISH" is what gets compared.
    std::u16string wanted = languageName;
    ToUpper(wanted);
    for (std::size_t i = 0; i < languageFiles.size(); ++i)
    {
        std::u16string path = languageFiles[i];
        ToUpper(path);
        // The bare name matches too: "ENGLISH" selects "MISC\ENGLISH.KXL".
        const std::int32_t slash = FindLastChar(path, u'\\');
        std::u16string bare = SubStringFrom(path, slash + 1);
        const std::int32_t dot = FindLastChar(bare, u'.');
        if (dot >= 0)
        {
            bare = SubString(bare, 0, dot);
        }
        if (path == wanted || bare == wanted)
        {
            SelectLanguage(static_cast<int>(i));
            return;
        }
    }
    LogMessage(gLog, "ENGINE: Language %s not found in Misc\\*.KXL", languageName.c_str());
}

void kxEngine::CreateSpriteRenderer()
{
    // The overlay is handed the video as a plain pointer, so Init must have supplied the device
    // first, and Shutdown deletes the overlay before the video.
    if (overlay == nullptr)
    {
        overlay = std::make_unique<kxSpriteRenderer>(video.get());
    }
    timer.Reset();
}

// Makes `state`, which must not be null, the current one. The replaced state is deactivated but
// not released and not put on the stack; PushMLP and PushMLPFade do that beforehand. `current`
// changes last, so during both Deactivate and Activate it still names the old state.
void kxEngine::SetMLP(MLP* state, bool activate)
{
    previous = current;
    if (current != nullptr)
    {
        current->Deactivate();
    }
    // Restarting the clock is also what lets RunFrame notice a state that was made current again.
    state->time = 0.0f;
    if (activate)
    {
        state->Activate();
    }
    current = state;
}

void kxEngine::PushMLP(MLP* state, bool activate)
{
    // The covered state may be null when nothing was current, which is why every walk over the
    // stack checks for null.
    stack.push_back(current);
    // An alpha of 0 marks the state as fading in, so RenderStates keeps drawing the stack beneath
    // it. It is set before SetMLP, so Activate already sees it.
    state->alpha = 0.0f;
    SetMLP(state, activate);
}

void kxEngine::PushMLPFade(MLP* state, bool fade)
{
    stack.push_back(current);
    // Without a fade the state is opaque at once: the managed stack is then no longer drawn
    // beneath it, and covered states that do not ask to be kept are released.
    state->alpha = fade ? 0.0f : 1.0f;
    SetMLP(state, true);
}

double kxFrameCosts::Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void kxEngine::RunFrame()
{
    frameCosts = kxFrameCosts{};
    const double frameStart = kxFrameCosts::Now();
    MLP* s = nullptr;
    bool changed = true;
    // With the stack managed, a state change during input or update causes another pass, so the
    // new state is updated before it is first drawn. Each pass takes its own time measurement.
    while (changed)
    {
        changed = false;
        const float raw = timer.GetElapsed();
        frameTimes[frameTimeIndex] = raw;
        // The index now points at the oldest slot; the newest time is one behind it.
        frameTimeIndex = (frameTimeIndex + 1) % kFrameTimeSlots;

        // smoothFrames is a public field, so it is clamped to 1 to 10 here, which also keeps the
        // weights' sum above zero.
        const int n = smoothFrames < 1 ? 1 : (smoothFrames > kFrameTimeSlots ? kFrameTimeSlots : smoothFrames);
        float sum = 0.0f;
        float weights = 0.0f;
        float weight = 1.0f;
        for (int k = 0; k < n; ++k)
        {
            // Walks back from the newest time, halving the weight each step. The added 20 keeps
            // the index positive: with frameTimeIndex 0 and k 0, 19 % 10 gives slot 9. For three
            // frames of 0.02, 0.04 and 0.04 seconds, newest first, the sum is 0.02 + 0.02 + 0.01 =
            // 0.05, and divided by 1.75 that is about 0.0286.
            sum += weight * frameTimes[(frameTimeIndex - 1 - k + 2 * kFrameTimeSlots) % kFrameTimeSlots];
            weights += weight;
            weight *= 0.5f;
        }
        frameTime = timeScale * sum / weights;
        // Scaled but not smoothed; the frame-rate counter adds up this one.
        rawFrameTime = raw * timeScale;

        // A game in the background yields the processor.
        if (frameTime < 0.1f && (window == nullptr || !window->IsForeground()))
        {
            SleepSeconds(0.05f);
        }
        if (sleepTime >= 0.0f)
        {
            SleepSeconds(sleepTime);
        }

        // Remembers whether the pass began with a state. If input supplies the first one, its
        // first Update waits for the next pass.
        const bool ok = current != nullptr;
        if (!ok)
        {
            PrintToConsole(u"kxEngine: No MLP loaded!");
            SleepSeconds(0.1f);
        }
        else
        {
            // A state made current again starts its time afresh, so a smaller time is a change as well.
            if (current != tracedState || current->time < tracedTime)
            {
                LogTrace(gLog, "kxEngine: Using %s for %.2f seconds", current->name.c_str(),
                         static_cast<double>(current->time));
                tracedState = current;
            }
            tracedTime = current->time;
            if (frameHook)
            {
                frameHook();
            }
            current->time += frameTime;
        }
        time += frameTime;

        // `s` is the state this pass works on. Comparing it with `current` after input and again
        // after the update shows whether either replaced it. Without stack management it stays the
        // old state, and the new one takes over in the next frame.
        s = current;
        const bool manage = (engineFlags & kEngineManageStack) != 0;
        if (!(ok && s->skipEngineInput))
        {
            HandleInput(frameTime);
        }
        if (manage && current != s)
        {
            // An opaque state chosen by input replaces the whole stack.
            if (current != nullptr && current->alpha >= 1.0f)
            {
                ReleaseStates(TakeOut(stack, [](MLP*) { return true; }));
            }
            s = current;
            changed = true;
        }
        if (ok && s != nullptr)
        {
            if (manage)
            {
                // Indexed, with the size read anew each time, because an Update that pushes a
                // state makes the vector grow, which would invalidate iterators.
                for (std::size_t i = 0; i < stack.size(); ++i)
                {
                    if (stack[i] != nullptr && stack[i]->updateWhenCovered)
                    {
                        stack[i]->Update();
                    }
                }
            }
            s->Update();
        }
        if (manage && current != s)
        {
            // A change made by the update is milder than one made by input: covered states with
            // keepWhenCovered stay on the stack. A state still fading in drops nothing here;
            // RenderStates prunes the stack for it.
            if (current != nullptr && current->alpha >= 1.0f)
            {
                ReleaseStates(TakeOut(stack, Uncovered));
            }
            s = current;
            changed = true;
        }

        if (DFEngine != nullptr)
        {
            DFEngine->Update(frameTime);
        }
        // Lines held back from a peer, a service or a file are told once their second is over.
        gLog->FlushSuppressed();
        if (console != nullptr)
        {
            console->UpdateConsole(frameTime);
        }
        if (audio != nullptr)
        {
            audio->Update(frameTime);
        }
    }

    const double renderStart = kxFrameCosts::Now();
    frameCosts.update = renderStart - frameStart;
    if (video != nullptr)
    {
        video->BeginScene();
    }
    if (audio != nullptr)
    {
        audio->OnRenderBegin();
    }
    // Draws the state the last pass settled on; the console follows, so it lies on top.
    RenderStates(s);
    if (console != nullptr)
    {
        console->Render();
    }

    fpsTime += rawFrameTime;
    fpsFrames += 1;
    if (fpsTime >= 1.0f)
    {
        fps = static_cast<float>(fpsFrames) / fpsTime;
        fpsFrames = 0;
        // Only the full second is taken off and the remainder counts towards the next one. 60
        // frames in 1.01 seconds show as 59.4 and carry 0.01 over.
        fpsTime -= 1.0f;
    }
    DrawStatistics();

    if (video != nullptr)
    {
        video->EndScene();
    }
    const double presentStart = kxFrameCosts::Now();
    // The visibility passes add to `cull` while rendering, so their share is taken out to keep the
    // figures from overlapping: 10 ms between the stamps with 3 ms of culling gives 7 ms.
    frameCosts.render = presentStart - renderStart - frameCosts.cull;
    if (video != nullptr)
    {
        video->Present();
    }
    frameCosts.present = kxFrameCosts::Now() - presentStart;
    // Copied only when all four figures are complete, and before the queued commands, one of which
    // may run frames that reset frameCosts.
    lastFrameCosts = frameCosts;
    if (audio != nullptr)
    {
        audio->OnFrameEnd();
    }
    frameNumber += 1;
    (void)platform::Rand();

    ExecuteCommandLines();
}

// Draws the states bottom first and also prunes the stack, so rendering can release states. With
// no state the picture is cleared to white; without stack management only `s` is drawn.
void kxEngine::RenderStates(MLP* s)
{
    if (s == nullptr)
    {
        if (video != nullptr)
        {
            video->Clear(7, kWhite, 1.0f, 0);
        }
        return;
    }
    if ((engineFlags & kEngineManageStack) == 0)
    {
        s->Render();
        return;
    }
    if (s->alpha < 1.0f)
    {
        // Fading in: what lies below the topmost opaque entry can no longer show.
        std::size_t top = 0;
        // Searches from the top down for the nearest opaque entry. If there is none, `top` stays 0
        // and nothing is dropped.
        for (std::size_t i = stack.size(); i-- > 0;)
        {
            if (stack[i] != nullptr && stack[i]->alpha >= 1.0f)
            {
                top = i;
                break;
            }
        }
        // Only entries below `top` are candidates. With A and B opaque, C fading and `s` above
        // them, `top` is 1: A goes unless it is to be kept, and B, C and `s` are drawn in that
        // order.
        std::vector<MLP*> kept(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(top));
        const std::vector<MLP*> dropped = TakeOut(kept, Uncovered);
        kept.insert(kept.end(), stack.begin() + static_cast<std::ptrdiff_t>(top), stack.end());
        // The new stack is installed before the releases, so a state's Release does not find
        // itself on it.
        stack = std::move(kept);
        ReleaseStates(dropped);
        for (std::size_t i = 0; i < stack.size(); ++i)
        {
            if (stack[i] != nullptr)
            {
                stack[i]->Render();
            }
        }
    }
    else
    {
        // An opaque state hides the whole stack, so nothing below is drawn; entries marked
        // keepWhenCovered remain for a later return.
        ReleaseStates(TakeOut(stack, Uncovered));
    }
    s->Render();
}

void kxEngine::DrawStatistics()
{
    // kEngineStatistics, 0x1FC, is bits 2 to 8 together, the seven display flags; with none set
    // the texts are not even formatted.
    if (overlay == nullptr || (engineFlags & kEngineStatistics) == 0)
    {
        return;
    }
    const std::int32_t* counters = video != nullptr ? video->statistics : nullptr;
    // Without a video device the counters read 0.
    auto counter = [counters](int i) { return counters != nullptr ? counters[i] : 0; };
    struct Line
    {
        std::uint32_t bit;
        float y;
        std::u16string text;
    };
    const Line lines[] = {
        {kEngineShowFps, 20.0f, FormatWide("%.4f", static_cast<double>(fps))},
        {kEngineShowPolygons, 40.0f, FormatWide("%d", counter(4))},
        {kEngineShowVertices, 60.0f, FormatWide("%d", counter(5))},
        {kEngineShowRenderCalls, 80.0f, FormatWide("%d", counter(3))},
        {kEngineShowShaderVars, 100.0f, FormatWide("%d", counter(0))},
        {kEngineShowShaderVarsIgnored, 120.0f, FormatWide("%d", counter(1) + counter(2))},
        {kEngineShowTextureSwitches, 140.0f, FormatWide("%d", counter(6))},
    };
    for (const Line& line : lines)
    {
        if ((engineFlags & line.bit) != 0)
        {
            // Anchored 180 pixels left of the right edge.
            overlay->DrawStringAnchored(line.text, font.get(), Vec2{-180.0f, line.y}, 0x21, kWhite,
                                        kxSpriteRenderer::AlphaShader(), true);
        }
    }
}

void kxEngine::ExecuteCommandLines()
{
    // Runs until the queue is empty, so lines a command adds are executed in the same call. The
    // console is tested each time round because a command could have removed it.
    while (console != nullptr && !console->queue.empty())
    {
        // Taken off before it runs: a command may run frames of its own (the editor does).
        const std::u16string line = console->queue.front();
        console->queue.erase(console->queue.begin());
        // Splits at the first blank only: "give ammo 10" becomes "give" with the arguments "ammo
        // 10". Without a blank the arguments are empty.
        const std::size_t blank = line.find(u' ');
        const std::u16string word = blank == std::u16string::npos ? line : line.substr(0, blank);
        const std::u16string arguments = blank == std::u16string::npos ? std::u16string() : line.substr(blank + 1);

        // Every stacked state is offered the line, even after one has accepted it, and so is the
        // current state. The engine's own commands come next, if no state took it, and then the
        // console's.
        bool ranInStack = false;
        for (std::size_t i = 0; i < stack.size(); ++i)
        {
            if (stack[i] != nullptr && stack[i]->ExecuteCommand(word, arguments))
            {
                ranInStack = true;
            }
        }
        if (current != nullptr && current->ExecuteCommand(word, arguments))
        {
            continue;
        }
        if (ranInStack || ExecuteCommand(word, arguments))
        {
            continue;
        }
        if (console != nullptr && console->ExecuteCommand(word, arguments))
        {
            continue;
        }
        PrintToConsole(u"Command not recognized");
    }
}

void kxEngine::HandleInput(float stepTime)
{
    const float saved = frameTime;
    frameTime = stepTime;
    if (input != nullptr)
    {
        // Cursor positions are given in the picture's pixels, however large the window shows it.
        if (video != nullptr)
        {
            // Set ahead of Update so that this step's cursor positions already use the present
            // picture size.
            input->pictureSize = IntPoint{video->width, video->height};
        }
        input->Update(stepTime);
        if (input->WasPressed(kxKey::SysRq))
        {
            TakeScreenshot();
        }
    }
    const bool pressedGrave = input != nullptr && input->WasPressed(kxKey::Grave);
    // Exactly one receiver gets the input. While the console is open the state gets none, and the
    // key press that opens or closes it is not passed on either.
    if (console != nullptr && console->open)
    {
        if (pressedGrave || (input != nullptr && input->WasPressed(kxKey::Escape)))
        {
            console->Deactivate();
        }
        else
        {
            console->HandleConsoleInput(stepTime);
        }
    }
    else if (pressedGrave && console != nullptr)
    {
        console->Activate();
    }
    else if (current != nullptr)
    {
        current->HandleInput();
    }
    // Puts back the frame's own value, as a caller may pass a step of a different length.
    frameTime = saved;
}

void kxEngine::TakeScreenshot()
{
    std::vector<std::uint32_t> pixels;
    if (video != nullptr && video->Screenshot(pixels))
    {
        // The device delivers the viewport's pixels.
        const int w = video->viewportWidth;
        const int h = video->viewportHeight;
        // Targa stores each side in 16 bits, and WriteTarga needs exactly one pixel per position.
        // Checking here avoids creating a file that would then stay empty.
        if (w > 0 && h > 0 && w <= 0xFFFF && h <= 0xFFFF &&
            pixels.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
        {
            const std::u16string name = NextScreenshotName();
            kxOutputStream out(name);
            if (!out.IsOpen() || !WriteTarga(out, pixels, w, h))
            {
                LogMessage(gLog, "kxEngine: Screenshot %s cannot be written", name.c_str());
            }
        }
    }
    // The time spent writing does not enter the next frame time.
    timer.Reset();
}

void kxEngine::ReleaseAllStates()
{
    if (current != nullptr)
    {
        current->Deactivate();
    }
    // The stack is moved to a local list and the members are cleared before the first Release, so
    // a state being released finds the engine already empty.
    std::vector<MLP*> states = std::move(stack);
    states.push_back(current);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    stack.clear();
    current = nullptr;
    previous = nullptr;
    std::vector<MLP*> released;
    for (auto it = states.rbegin(); it != states.rend(); ++it)
    {
        // A state may be both stacked and current. For the stack A, B with A current the list is
        // A, B, A: walking backwards releases A, then B, and skips the last A. The search compares
        // addresses only and does not touch released states.
        if (*it != nullptr && std::find(released.begin(), released.end(), *it) == released.end())
        {
            released.push_back(*it);
            (*it)->Release();
        }
    }
}

void kxEngine::Shutdown()
{
    if (console != nullptr)
    {
        // The log must drop its pointer before the console is deleted on the next step.
        gLog->RemoveSink(console.get());
    }
    console.reset();
    font.reset();
    // The overlay and the menu targets depend on the video device, so both go before it; the
    // window goes last.
    overlay.reset();
    audio.reset();
    menuTargets.Clear();
    video.reset();
    window.reset();
}

void kxEngine::RestoreCurrentDirectory()
{
    // Returns to the folder recorded by Setup; failure is only logged, and the working folder then
    // stays as it is.
    if (chdir(platform::Utf8FromUtf16(rootFolder).c_str()) != 0)
    {
        LogWarning(gLog, "kxEngine: Cannot return to %s", rootFolder.c_str());
    }
}

void kxEngine::PrintToConsole(const std::u16string& text)
{
    if (console != nullptr)
    {
        // The console is also a sink of the log, so direct writes take the log's lock to keep from
        // mixing with a line being logged.
        kxLockGuard guard(gLog->lock);
        console->Write(text);
    }
}

namespace
{
kxEngine& DefaultEngine()
{
    // Built on the first call, which the initialiser of gEngine makes during static
    // initialisation. Initialisers that run earlier in other sources would still read gEngine as
    // null.
    static kxEngine engine;
    return engine;
}
} // namespace

kxEngine* const gEngine = &DefaultEngine();

std::u16string ScreenshotName(int number)
{
    const char16_t* padding = number < 10 ? u"000" : number < 100 ? u"00" : number < 1000 ? u"0" : u"";
    return FormatWide("Shot%s%d.TGA", padding, number);
}

std::u16string NextScreenshotName()
{
    int n = 1;
    // The lowest free number is taken, so gaps are filled: with 1 and 3 present the result is 2.
    // The bound keeps the increment from overflowing.
    while (n < INT_MAX && kxFileSystem::Exists(ScreenshotName(n)))
    {
        ++n;
    }
    return ScreenshotName(n);
}

bool WriteTarga(kxOutputStream& out, const std::vector<std::uint32_t>& pixels, int width, int height)
{
    // The sides must fit the header's 16-bit fields, and the count must match because the row loop
    // indexes the pixels without further checks. Nothing has been written when this fails.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    {
        return false;
    }
    // Uncompressed true-colour image, 32 bits per pixel with 8 of alpha, stored from the top row down
    // (descriptor bit 5): readers that keep rows in file order then show it upright too.
    std::uint8_t header[18] = {0, 0, 2};
    // Width and height go in low byte first: 800, or 0x0320, is stored as 20 03.
    StoreLE16(header + 12, static_cast<std::uint16_t>(width));
    StoreLE16(header + 14, static_cast<std::uint16_t>(height));
    header[16] = 32;
    // 0x28 combines bit 5, rows from the top, with 8 for the alpha bits.
    header[17] = 0x28;
    bool ok = out.Write(header, sizeof(header)) == sizeof(header);
    // One row's buffer, reused for every row. A pixel 0x00112233 becomes 0xFF112233 and is stored
    // as 33 22 11 FF, the blue, green, red, alpha order Targa uses.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * 4);
    for (int row = 0; ok && row < height; ++row)
    {
        const std::uint32_t* source = &pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width)];
        for (std::size_t i = 0; i < static_cast<std::size_t>(width); ++i)
        {
            // The back buffer's alpha is what blending left there; the picture itself is opaque.
            StoreLE32(&bytes[i * 4], static_cast<std::int32_t>(source[i] | 0xFF000000u));
        }
        // A short write ends the loop and makes the function return false; the part already
        // written stays in the file.
        ok = out.Write(bytes.data(), bytes.size()) == bytes.size();
    }
    out.Flush();
    return ok;
}
