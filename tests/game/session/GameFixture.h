#pragma once
// The program's engine as a running game sees it, without a window or GPU: a clock the test advances, a
// focused stand-in window, scripted input, the video device over the recording null backend (800 by 600)
// and a fresh game state; plus an entity that records the frame messages it receives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/net/NetNode.h"
#include "engine/render/D3D9Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"
#include "platform/gfx/NullDevice.h"
#include "support/EngineDoubles.h"

// One entry per message: "input", "update", "final", or "render <layer>".
class FrameRecorder : public kxEntity
{
    KX_DECLARE_TYPE(FrameRecorder)
    KX_DECLARE_HANDLERS(FrameRecorder, kxEntity, kxOn<kxUserInput, &FrameRecorder::OnInput>,
                        kxOn<kxUpdate, &FrameRecorder::OnUpdate>,
                        kxOn<kxFinalUpdate, &FrameRecorder::OnFinal>,
                        kxOn<kxRender, &FrameRecorder::OnRender>)

public:
    explicit FrameRecorder(std::vector<std::string>& sink) : log(sink) {}
    void OnInput() { log.push_back("input"); }
    void OnUpdate() { log.push_back("update"); }
    void OnFinal() { log.push_back("final"); }
    void OnRender(const kxRenderPayload* payload)
    {
        EXPECT_EQ(payload->passMask,
                  static_cast<std::int32_t>(1u << static_cast<std::uint32_t>(payload->passIndex)));
        log.push_back("render " + std::to_string(payload->passIndex));
    }

    std::vector<std::string>& log;
};

class GameFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetClockSource(&clock);
        TestMode = testMode;
        MotionBlurOption.value = motionBlurOption;
        gEngine->engineFlags = kEngineRunning | kEngineManageStack;
        auto focused = std::make_unique<FocusedWindow>();
        window = focused.get();
        gEngine->window = std::move(focused);
        gEngine->input = input = new ScriptedInput();
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
        auto video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
        std::vector<kxTexture*> none;
        video->Open(window, kxVideoMode{800, 600}, none);
        gEngine->video = std::move(video);
        gEngine->smoothFrames = 1;
        gEngine->timer.Reset();
        game = std::make_unique<kxGameState>();
    }

    void TearDown() override
    {
        game.reset();
        gEngine->current = nullptr;
        gEngine->stack.clear();
        gEngine->video.reset();
        delete gEngine->input;
        gEngine->input = nullptr;
        gEngine->window.reset();
        platform::SetClockSource(nullptr);
        gEngine->engineFlags = 0;
        gEngine->smoothFrames = 1;
        gEngine->frameTime = 0.0f;
        TestMode = 0;
        MotionBlurOption.value = 1;
    }

    // A registered recorder of the frame's messages.
    FrameRecorder* AddRecorder()
    {
        auto* recorder = new FrameRecorder(messages);
        game->entities->Add(recorder);
        return recorder;
    }

    // One engine frame of the given length with the game state current.
    void Frame(double seconds)
    {
        clock.Advance(seconds);
        gEngine->RunFrame();
    }

    std::uint8_t testMode = 0;
    std::int32_t motionBlurOption = 1;
    StepClock clock;
    FocusedWindow* window = nullptr;
    ScriptedInput* input = nullptr;
    std::unique_ptr<kxGameState> game;
    std::vector<std::string> messages;
};
