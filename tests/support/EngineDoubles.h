#pragma once
// Test doubles around the engine object: a clock the test advances, a window that has the focus, an input
// system whose key presses the test chooses, and a state that records its calls.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/MLP.h"
#include "engine/input/InputSystem.h"
#include "engine/runtime/Engine.h"
#include "engine/window/Window.h"
#include "platform/core/Clock.h"

class StepClock final : public platform::ClockSource
{
public:
    std::uint32_t Milliseconds() override { return static_cast<std::uint32_t>(micros / 1000); }
    std::int64_t Counter() override { return micros; }
    std::int64_t Frequency() override { return 1000000; }
    void Advance(double seconds) { micros += static_cast<std::int64_t>(seconds * 1e6 + 0.5); }

    std::int64_t micros = 1000000;
};

class FocusedWindow final : public kxWindow
{
public:
    void Show() override {}
    void PumpMessages() override {}
    bool IsForeground() const override { return true; }
    void ReadClientSize() override
    {
        width = clientWidth;
        height = clientHeight;
        right = x + width;
        bottom = y + height;
    }
    int clientWidth = 0;
    int clientHeight = 0;
};

class ScriptedInput final : public kxInputSystem
{
public:
    void Init(kxWindow*, bool, kxLanguage*) override {}
    void Update(float) override {}
    bool WasPressed(int code) override { return pressed.count(code) != 0; }
    bool WasReleased(int code) override { return released.count(code) != 0; }
    bool IsDown(int code) override { return held.count(code) != 0; }
    std::set<int> pressed;
    std::set<int> released;
    std::set<int> held;
};

// Appends "<tag>.<operation>" to a shared log; hooks let a test change the engine from inside a call.
class RecordingState final : public MLP
{
public:
    RecordingState(std::vector<std::string>& callLog, std::string stateTag, float fade = 1.0f)
        : log(callLog), tag(std::move(stateTag))
    {
        name = std::u16string(tag.begin(), tag.end());
        alpha = fade;
    }
    void HandleInput() override { Note("input", onInput); }
    void Update() override { Note("update", onUpdate); }
    void Render() override { Note("render", {}); }
    void Activate() override { Note("activate", {}); }
    void Deactivate() override { Note("deactivate", {}); }
    void Release() override { Note("release", {}); }

    std::function<void()> onInput;
    std::function<void()> onUpdate;

private:
    void Note(const char* what, const std::function<void()>& hook)
    {
        log.push_back(tag + "." + what);
        if (hook)
        {
            hook();
        }
    }
    std::vector<std::string>& log;
    std::string tag;
};

// An engine as the frame loop sees it after start-up: running, managing its stack, its window in front,
// its timer on the test's clock. The devices a test gives it belong to it and go with Shutdown.
class EngineFixture
{
public:
    EngineFixture()
    {
        platform::SetClockSource(&clock);
        engine = new kxEngine();
        engine->engineFlags = kEngineRunning | kEngineManageStack;
        auto focused = std::make_unique<FocusedWindow>();
        window = focused.get();
        engine->window = std::move(focused);
        engine->timer.Reset();
    }
    ~EngineFixture()
    {
        engine->Shutdown();
        delete engine;
        platform::SetClockSource(nullptr);
    }
    EngineFixture(const EngineFixture&) = delete;
    EngineFixture& operator=(const EngineFixture&) = delete;

    void Frame(double seconds)
    {
        clock.Advance(seconds);
        engine->RunFrame();
    }

    StepClock clock;
    kxEngine* engine = nullptr;
    FocusedWindow* window = nullptr;
};
