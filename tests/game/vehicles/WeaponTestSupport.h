#pragma once
// What the weapon and network tests share: a coupe type with every weapon's mounting points, a host with
// one player over loopback whose queued frames the tests read back, a driver for a car, the one-shot sounds
// played, and the weapon pools emptied after each test.
#include <algorithm>
#include <string>
#include <vector>

#include "car/CarTestSupport.h"
#include "engine/runtime/Engine.h"
#include "game/effects/marks/Shell.h"
#include "game/effects/projectiles/Airstrike.h"
#include "game/effects/projectiles/Bullet.h"
#include "game/effects/projectiles/Grenade.h"
#include "game/effects/projectiles/Missile.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/equipment/CarWeapon.h"
#include "engine/audio/WavSound.h"
#include "engine/files/FileSystem.h"
#include "platform/core/CodePage.h"
#include "support/AudioDoubles.h"
#include "support/CarItemPools.h"
#include "support/Pools.h"
#include "support/TempDir.h"
#include "tools/audio/SoundWriter.h"

// Keeps the names of the one-shot sounds, upper case, without their folder.
class SoundLog final : public QuietAudio
{
public:
    using kxAudio::PlaySound3D;
    void PlaySound3D(kxSoundRequest& request, const Vec3&, float, float, float, kxSoundHandle*) override
    {
        const std::size_t slash = request.name.rfind(u'\\');
        const std::u16string name = slash == std::u16string::npos ? request.name : request.name.substr(slash + 1);
        played.emplace_back(name.begin(), name.end());
    }
    int Count(const std::string& name) const { return static_cast<int>(std::count(played.begin(), played.end(), name)); }

    std::vector<std::string> played;
};

class WeaponFixture : public CarFixture
{
protected:
    void SetUp() override
    {
        CarFixture::SetUp();
        // Short silent files under every name a weapon plays, so that the device is asked to play them.
        for (const char* name :
             {"Airstrike_Active", "Airstrike_Start", "Mine_Active", "MineFire", "Missile_Active", "Missile_Start",
              "Rocket_Active", "Rocket_Start", "Chain_Active", "Chain_Start", "Chain_End", "Flamer_Active", "Rock"})
        {
            const std::vector<std::uint8_t> wav = MakeWav(PcmFormat(1, 22050), std::vector<std::int16_t>(32));
            folder.Write(std::string("Audio/") + name + ".WAV", std::string(wav.begin(), wav.end()));
        }
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder.Path())));
        soundFolder = std::make_unique<AudioFolderInUse>();
        auto log = std::make_unique<SoundLog>();
        sounds = log.get();
        gEngine->audio = std::move(log);
        coupe.mineDropPoint = Vec3{0.0f, 5.0f, 25.0f};
        coupe.missilePoint = Vec3{0.0f, 15.0f, 0.0f};
        coupe.missileDirection = Vec3{0.0f, 0.0f, -1.0f};
        coupe.rocketLaunchers = {{Vec3{-8.0f, 12.0f, 0.0f}, Vec3{0.0f, 0.0f, -1.0f}},
                                 {Vec3{8.0f, 12.0f, 0.0f}, Vec3{0.0f, 0.0f, -1.0f}}};
        coupe.flameThrowers = {{Vec3{-4.0f, 6.0f, -22.0f}, Vec3{0.0f, 0.0f, -1.0f}}};
        coupe.chainGunStart = Vec3{0.0f, 10.0f, 0.0f};
        coupe.chainGunEnd = Vec3{0.0f, 16.0f, -5.0f};
        coupe.gearCount = 5;
    }

    void TearDown() override
    {
        std::uint8_t end = 0;
        entities.Broadcast(kxGameReset, end);
        CarFixture::TearDown();
        EmptyCarItemPools();
        EmptyProjectilePools();
        game.server = nullptr;
        gEngine->audio.reset();
        soundFolder.reset();
        kxFileSystem::RemoveAllSources();
    }

    // This machine hosts a network game with one player.
    void Host()
    {
        ASSERT_TRUE(host.Connect());
        game.network = true;
        game.server = &host.hostNode;
    }

    // A driver in the car, aiming as given.
    kxDriver* Drive(kxCar* car, std::int32_t aimTarget = 0, std::int32_t lastTarget = 0)
    {
        auto* slot = new kxPlayer();
        entities.Add(slot);
        auto* driver = new kxDriver();
        driver->SetPlayer(slot);
        driver->SetCar(car);
        driver->Register(0);
        driver->aimOrigin = car->GetPosition();
        driver->aimDirection = Vec3{0.0f, 0.0f, 1.0f};
        driver->aimTarget = aimTarget;
        driver->lastTarget = lastTarget;
        return driver;
    }

    template <class T> int Registered() const
    {
        int n = 0;
        for (const auto& entry : entities.entities)
        {
            n += dynamic_cast<T*>(entry.second) != nullptr ? 1 : 0;
        }
        return n;
    }

    void Step(kxEntity* entity, float seconds, float dt = 1.0f / 75.0f)
    {
        for (float t = 0.0f; t < seconds - 1e-6f; t += dt)
        {
            kxSend(entity, kxUpdate, dt);
        }
    }

    TempDir folder;
    std::unique_ptr<AudioFolderInUse> soundFolder;
    LoopbackHost host;
    SoundLog* sounds = nullptr;
};
