#pragma once
// The editors of the game-mode nodes: the multiplayer action, car creation, score menu and entity cache;
// the script parameter that names what the front end hands a script; the race's checkpoints and finish;
// the boss spawner.
//
// What each links to is the runtime's own lists: the multiplayer action's receivers and target are its
// target sources and its parameter source; the finish's subjects, targets and alternates are its racer
// sources, lap links and end links.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/graph/EditBinding.h"
#include "game/mission/actions/SpawnBoss.h"
#include "game/mission/logic/EntityCache.h"
#include "game/mission/modes/MultiplayerNodes.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/mission/race/Checkpoint.h"
#include "game/mission/race/Finish.h"
#include "platform/mfc/Dialog.h"

// The multiplayer actions by index, "Add score" to "End game": filled by the first action editor made.
extern std::vector<std::u16string> MPActionNames;

class kxEditMPAction final : public kxEditBinding<kxMPAction, &kxEditMPActionTypeName>
{
public:
    kxEditMPAction();
    // The action's name; blue.
    void Describe() override;
    // Normal and Subject, and Target while no target is set.
    bool HasLinks(kxLinkKind kind) const override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditMPCreateCar final : public kxEditBinding<kxMPCreateCar, &kxEditMPCreateCarTypeName>
{
public:
    kxEditMPCreateCar();
    // "RandomLocations = %s"; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditMPScoreMenu final : public kxEditBinding<kxMPScoreMenu, &kxEditMPScoreMenuTypeName>
{
public:
    kxEditMPScoreMenu();
    // One empty line; blue.
    void Describe() override;
};

class kxEditEntityCache final : public kxEditBinding<kxEntityCache, &kxEditEntityCacheTypeName>
{
public:
    kxEditEntityCache();
    // Two empty lines; blue.
    void Describe() override;
    // A dialog without controls: OK changes nothing but answers true.
    bool EditSettings(CWnd* parent) override;
};

class kxEditScriptParameter final : public kxEditBinding<kxScriptParameter, &kxEditScriptParameterTypeName>
{
public:
    kxEditScriptParameter();
    // The parameter's name as it stands; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditCheckpoint final : public kxEditPlacedBinding<kxCheckpoint, &kxEditCheckpointTypeName>
{
public:
    kxEditCheckpoint();
    // "Time = %.2f" and "Hidden = %s"; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
    void SetPlacement(const kxTriggerSendOrientationPayload& placement) override;
};

class kxEditFinish final : public kxEditBinding<kxFinish, &kxEditFinishTypeName>
{
public:
    kxEditFinish();
    // Two empty lines; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditSpawnBoss final : public kxEditPlacedBinding<kxSpawnBoss, &kxEditSpawnBossTypeName>
{
public:
    kxEditSpawnBoss();
    // The boss's kind as it stands; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
    void SetPlacement(const kxTriggerSendOrientationPayload& placement) override;
};

// Dialog 292 "MP Action": the action from the list and its value.
class CMPActionDialog final : public CDialog
{
public:
    CMPActionDialog();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditMPAction& node);
    void Write(kxEditMPAction& node) const;

    std::int32_t action = 0;
    std::int32_t value = 0;
};

// Dialog 290 "MP Create Car": the players' cars as they are made.
class CMPCreateCarDialog final : public CDialog
{
public:
    CMPCreateCarDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditMPCreateCar& node);
    // The velocity becomes (0, 0, the speed shown).
    void Write(kxEditMPCreateCar& node) const;

    float velocity = 0.0f;
    float health = 0.0f;
    float maxHealth = 0.0f;
    int horn = 0;
    int lights = 0;
    std::u16string driver;
    float priority = 0.0f;
    int randomLocations = 0;
};

// Dialog 294 "Dialog": OK and Cancel only.
class CEntityCacheDialog final : public CDialog
{
public:
    CEntityCacheDialog();
};

// Dialog 291 "Script Parameter".
class CScriptParameterDialog final : public CDialog
{
public:
    CScriptParameterDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditScriptParameter& node);
    void Write(kxEditScriptParameter& node) const;

    std::u16string name;
};

// Dialog 293 "Checkpoint".
class CCheckpointDialog final : public CDialog
{
public:
    CCheckpointDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditCheckpoint& node);
    void Write(kxEditCheckpoint& node) const;

    std::u16string mesh;
    std::u16string sound;
    std::u16string hud;
    int alwaysVisible = 0;
    float time = 0.0f;
    int hidden = 0;
    int silent = 0;
};

// Dialog 295 "Finish": the lap count.
class CFinishDialog final : public CDialog
{
public:
    CFinishDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditFinish& node);
    void Write(kxEditFinish& node) const;

    std::int32_t lapCount = 0;
};

// Dialog 288 "Dialog": the boss's kind.
class CSpawnBossDialog final : public CDialog
{
public:
    CSpawnBossDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditSpawnBoss& node);
    void Write(kxEditSpawnBoss& node) const;

    std::u16string kind;
};
