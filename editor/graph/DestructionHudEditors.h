#pragma once
// The editors of the destroyers (of an AI driver, an entity, a sound), the end of the game, the cut-scene
// letterbox bars, the on-screen text message and the link of nodes to an element of the HUD. The HUD
// link's colour is shown from 0 to 255.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/graph/EditBinding.h"
#include "editor/graph/LogicTriggerEditors.h"
#include "game/mission/actions/EntityActions.h"
#include "game/mission/actions/ScreenNodes.h"
#include "game/mission/actions/SessionNodes.h"
#include "game/mission/actions/SoundNodes.h"
#include "platform/mfc/Dialog.h"

// The HUD elements, "Space 1" to "Arrow", and the modes, "Increment" to "Inc/Max": filled by the first HUD
// link editor made.
extern std::vector<std::u16string> HudElementNames;
extern std::vector<std::u16string> HudModeNames;

class kxEditDestroyAIDriver final : public kxEditBinding<kxDestroyAIDriver, &kxEditDestroyAIDriverTypeName>
{
public:
    kxEditDestroyAIDriver();
    // "Keep Car : %s"; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditDestroyEntity final : public kxEditPlainTrigger<kxDestroyEntity, &kxEditDestroyEntityTypeName>
{
public:
    kxEditDestroyEntity() : kxEditPlainTrigger(u"Destroy Entity", true, true) {}
};

class kxEditDestroySound final : public kxEditPlainTrigger<kxDestroySound, &kxEditDestroySoundTypeName>
{
public:
    kxEditDestroySound() : kxEditPlainTrigger(u"Destroy Sound", true, false) {}
};

// Every node of the class carries the palette's caption, which is also its own title.
class kxEditCutSceneBars final : public kxEditPlainTrigger<kxCutSceneBars, &kxEditCutSceneBarsTypeName>
{
public:
    kxEditCutSceneBars() : kxEditPlainTrigger(u"Cutscene Bars", true, true) {}
    void LoadNode(kxDumpReader* reader) override { kxCutSceneBars::Load(reader); }
};

class kxEditEndGame final : public kxEditBinding<kxEndGame, &kxEditEndGameTypeName>
{
public:
    kxEditEndGame();
    // "Silent : %s" and "Success : %s"; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditCreateTextMessage final : public kxEditBinding<kxCreateTextMessage, &kxEditCreateTextMessageTypeName>
{
public:
    kxEditCreateTextMessage();
    // "Icon: %s", "Key: %d" and "Absolute: %s"; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditHUDLink final : public kxEditBinding<kxHUDLink, &kxEditHUDLinkTypeName>
{
public:
    kxEditHUDLink();
    // The image's name, the element's name and the mode's name; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

// Dialog 220 "Dialog": whether the driver's car stays.
class CDestroyAIDriverDialog final : public CDialog
{
public:
    CDestroyAIDriverDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditDestroyAIDriver& node);
    void Write(kxEditDestroyAIDriver& node) const;

    int keepCar = 0;
};

// Dialog 221 "Dialog": the silent and success flags.
class CEndGameDialog final : public CDialog
{
public:
    CEndGameDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditEndGame& node);
    void Write(kxEditEndGame& node) const;

    int silent = 0;
    int success = 0;
};

// Dialog 219 "Create Text Message".
class CCreateTextMessageDialog final : public CDialog
{
public:
    CCreateTextMessageDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditCreateTextMessage& node);
    void Write(kxEditCreateTextMessage& node) const;

    std::u16string icon;
    std::int32_t key = 0;
    int absolute = 0;
};

// Dialog 242 "HUD Link": the element and the mode from their lists, the colour from 0 to 255, the image.
class CHUDLinkDialog final : public CDialog
{
public:
    CHUDLinkDialog();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditHUDLink& node);
    void Write(kxEditHUDLink& node) const;

    std::int32_t element = 0;
    std::int32_t mode = 0;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::u16string image;
};
