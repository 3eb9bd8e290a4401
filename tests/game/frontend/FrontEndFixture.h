#pragma once
// The engine as the front end sees it, without a window or GPU: the menu doubles (an input system the test
// sets frame by frame, an audio device that records the sounds, an overlay that records what is drawn, a
// font of 10 by 16 pixel characters), the video device over the recording null backend at 800 by 600, a
// game state, and the settings in a folder of the test's own ($XDG_CONFIG_HOME).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/WideString.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/NetNode.h"
#include "engine/runtime/MenuTestSupport.h"
#include "game/common/GameConfig.h"
#include "game/common/VolumeGroups.h"
#include "game/frontend/Controllers.h"
#include "game/frontend/OptionPanels.h"
#include "game/session/GameState.h"
#include "support/TempDir.h"

class FrontEndFixture : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        setenv("XDG_CONFIG_HOME", settingsDir.Path().c_str(), 1);
        for (const char16_t* name : {u"MENUOVER.WAV", u"MENUBAR.WAV"})
        {
            files->files[std::u16string(u"AUDIO\\") + name] = files->files[u"AUDIO\\MENU.WAV"];
        }
        saved = GameConfig.Snapshot();
        GameConfig.controllers.clear();
        GameConfig.selectedController = -1;
        GameConfig.settingsPath = ToWide(settingsDir.Path()) + u"/VelvetRun.GRS";
        gEngine->engineFlags = kEngineRunning | kEngineManageStack;
    }
    void TearDown() override
    {
        game.reset();
        gEngine->current = nullptr;
        gEngine->previous = nullptr;
        gEngine->stack.clear();
        gEngine->engineFlags = 0;
        ForgetOptionItems();
        GameConfig.Apply(saved);
        GameConfig.settingsPath.clear();
        GameConfig.saveCountdown = 0.0f;
        GameConfig.setCareerItemEnabled = nullptr;
        MenuFixture::TearDown();
    }

    // The option values as a run without panels has them: no handlers, no items.
    static void ForgetOptionItems()
    {
        for (kxOptionValue<std::int32_t>* option :
             {&VideoModeOption, &TextureDetailOption, &ShaderDetailOption, &MotionBlurOption, &WorldShadowsOption,
              &CarLightsOption, &BrightnessOption, &ContrastOption, &ControllerChoice, &ControllerOption})
        {
            option->onChanged = nullptr;
            option->item = nullptr;
        }
        for (kxOptionValue<float>* option : {&SoundVolumeOption, &MusicVolumeOption, &ControllerSetting})
        {
            option->onChanged = nullptr;
            option->item = nullptr;
        }
        for (kxOptionValue<kxKeyBinding>& record : KeyBindings)
        {
            record.value = kxKeyBinding{};
            record.onChanged = nullptr;
            record.item = nullptr;
        }
    }

    // The game state the menus start games in.
    void MakeGameState() { game = std::make_unique<kxGameState>(); }

    static std::u16string ToWide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

    TempDir settingsDir;
    kxSettingsFile saved;
    std::unique_ptr<kxGameState> game;
};
