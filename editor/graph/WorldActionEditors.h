#pragma once
// The editors of the action nodes that change the world around the players: damage to entities, another
// sky, a music track, a model marker in the city, and the spawners that keep pedestrians and traffic cars
// around the players (both set up in one dialog).
//
// A music node's file holds its track's name alone: its dialog shows the volume and the immediate stop as
// a new node has them, greyed, since what was set there would be gone at the next save.
#include <cstdint>
#include <string>

#include "editor/graph/EditBinding.h"
#include "game/mission/actions/EntityActions.h"
#include "game/mission/actions/SessionNodes.h"
#include "game/mission/actions/ShowModel.h"
#include "game/mission/actions/SoundNodes.h"
#include "game/mission/actions/SpawnPedestrians.h"
#include "game/mission/actions/SpawnTraffic.h"
#include "platform/mfc/Dialog.h"

class kxEditHurtEntity final : public kxEditBinding<kxHurtEntity, &kxEditHurtEntityTypeName>
{
public:
    kxEditHurtEntity();
    // "Damage = %.2f"; blue.
    void Describe() override;
    // Every kind is offered; an Alternate link is not stored.
    bool HasLinks(kxLinkKind kind) const override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditLoadSky final : public kxEditBinding<kxLoadSky, &kxEditLoadSkyTypeName>
{
public:
    kxEditLoadSky();
    // The sky's name; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditPlayMusic final : public kxEditBinding<kxPlayMusic, &kxEditPlayMusicTypeName>
{
public:
    kxEditPlayMusic();
    // The track's name; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditShowModel final : public kxEditPlacedBinding<kxShowModel, &kxEditShowModelTypeName>
{
public:
    kxEditShowModel();
    // The model's name and "Collision = %s"; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
    // The placed position and rotation become the model's.
    void SetPlacement(const kxTriggerSendOrientationPayload& placement) override;
};

// The two spawners: "Count = %d", blue, and the shared dialog.
template <typename Runtime, const kxTypeName& (*TypeName)()>
class kxEditSpawner : public kxEditBinding<Runtime, TypeName>
{
public:
    kxEditSpawner()
    {
        this->lines.SetCount(1);
        Describe();
    }
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditSpawnPedestrians final : public kxEditSpawner<kxSpawnPedestrians, &kxEditSpawnPedestriansTypeName>
{
};

class kxEditSpawnTraffic final : public kxEditSpawner<kxSpawnTraffic, &kxEditSpawnTrafficTypeName>
{
};

// Dialog 255 "Hurt Entity": the damage and its kind.
class CHurtEntityDialog final : public CDialog
{
public:
    CHurtEntityDialog();
    // Lists "Fire", "Explosion", "Bullet" and "Hit", then shows the members.
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditHurtEntity& node);
    void Write(kxEditHurtEntity& node) const;

    float damage = 0.0f;
    std::int32_t kind = 0;
};

// Dialog 286 "Load Sky".
class CLoadSkyDialog final : public CDialog
{
public:
    CLoadSkyDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditLoadSky& node);
    void Write(kxEditLoadSky& node) const;

    std::u16string sky;
};

// Dialog 287 "Play Music": the track's name; the volume on a trackbar from 0 to 100 and the immediate stop,
// both greyed (see above).
class CPlayMusicDialog final : public CDialog
{
public:
    CPlayMusicDialog();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditPlayMusic& node);
    void Write(kxEditPlayMusic& node) const;

    std::u16string music;
    // The volume times 100, truncated.
    int volume = 0;
    int immediateStop = 0;
};

// Dialog 241 "Show Model".
class CShowModelDialog final : public CDialog
{
public:
    CShowModelDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditShowModel& node);
    void Write(kxEditShowModel& node) const;

    std::u16string model;
    int collision = 0;
};

// Dialog 284 "Spawn Traffic", shared by both spawners.
class CSpawnTrafficDialog final : public CDialog
{
public:
    CSpawnTrafficDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxSpawner& node);
    void Write(kxSpawner& node) const;

    float spawnIn = 0.0f;
    float spawnOut = 0.0f;
    float remove = 0.0f;
    std::int32_t count = 0;
    std::int32_t type = 0;
    int fullStart = 0;
    int instantEmpty = 0;
};

extern template class kxEditSpawner<kxSpawnPedestrians, &kxEditSpawnPedestriansTypeName>;
extern template class kxEditSpawner<kxSpawnTraffic, &kxEditSpawnTrafficTypeName>;
