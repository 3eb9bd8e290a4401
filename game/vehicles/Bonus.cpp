/*
 * Runs a pickup's cycle from entering the scene, through being taken, to its return, and works out
 * what each kind gives. A collision calls the kind's OnPickup, then hides the object and disables
 * the sphere; OnUpdate counts respawnTimer up and undoes both once the timer is no longer
 * negative. A kind therefore chooses its waiting time purely by what it writes to respawnTimer in
 * OnPickup. Refills, weapons, the rock and repairs are held back by PickupsDecidedHere, while
 * sounds and timers run regardless.
 */
#include "game/vehicles/Bonus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/audio/Audio.h"
#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/common/PickupObject.h"
#include "game/common/VolumeGroups.h"
#include "game/effects/projectiles/Explosion.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/equipment/CarWeapon.h"
#include "platform/core/Rand.h"

bool PickupsDecidedHere()
{
    return CarGame == nullptr || !CarGame->IsNetworkGame() || CarGame->ServerNode() != nullptr;
}

namespace
{

bool IsLocalPlayersCar(const kxCar& car)
{
    // The test for 0 keeps a car without a handle from matching a LocalPlayerCar of 0.
    return CarGame != nullptr && car.id != 0 && CarGame->LocalPlayerCar() == car.id;
}

void GiveWeapon(kxCar* car, std::int32_t weapon)
{
    switch (weapon)
    {
    case 0:
        GiveCarMine(car, 0);
        break;
    case 1:
        GiveCarMissile(car, 0);
        break;
    case 2:
        GiveCarRocket(car, 0);
        break;
    case 3:
        GiveCarMiniGun(car, 0);
        break;
    case 4:
        GiveCarFlamer(car, 0);
        break;
    case 5:
        GiveCarAirStrike(car, 0);
        break;
    default:
        LogMessage(gLog, "Unknown weapon!");
        break;
    }
}

} // namespace

kxBonus::kxBonus(bool spinning) : spins(spinning ? 1 : 0)
{
    // OnCollision finds the car through its geometry's owner; this is the same link for the
    // pickup.
    sphere.owner = this;
    sphere.SetCategoryBits(kCategory);
    sphere.SetCollideBits(kCollides);
}

void kxBonus::OnGameReset()
{
    // The timer may still be negative here, yet the pickup stays visible, because OnUpdate only
    // ever shows the object and never hides it.
    if (worldObject != nullptr)
    {
        worldObject->SetHidden(false);
    }
    sphere.Enable();
}

void kxBonus::OnSceneAdd()
{
    respawnTimer = 0.0f;
    if (worldObject == nullptr)
    {
        return;
    }
    worldObject->SetHiddenOnFoot(true);
    position = worldObject->GetPosition();
    const Box box = worldObject->ModelBox();
    sphere.SetPosition(position + box.centre);
    // Half the box's diagonal, so the sphere encloses the whole model: half extents of 1, 2 and 2
    // give a radius of 3.
    sphere.SetRadius(box.halfExtents.Length());
    // The flag keeps a repeated scene add from putting the sphere into the space twice.
    if (GamePhysics != nullptr && (sphere.flags & kxCollisionGeom::kInSpace) == 0)
    {
        sphere.AddToSpace(GamePhysics);
    }
}

void kxBonus::OnSceneDel()
{
    if ((sphere.flags & kxCollisionGeom::kInSpace) != 0 && sphere.world != nullptr)
    {
        // Removal goes through the world the sphere was added to, not through GamePhysics, which
        // may have changed since.
        sphere.RemoveFromSpace(sphere.world);
    }
}

void kxBonus::OnCollision(kxCollisionPayload* payload)
{
    kxCollisionGeom* other = payload->other;
    // Something other than a car gets no effect, but the pickup is still hidden and disabled
    // below, and returns at the next update unless its timer is already negative.
    if (auto* car = dynamic_cast<kxCar*>(other != nullptr ? other->GetOwner() : nullptr))
    {
        OnPickup(car);
    }
    if (worldObject != nullptr)
    {
        worldObject->SetHidden(true);
    }
    sphere.Disable();
}

void kxBonus::OnUpdate(const float* dt)
{
    respawnTimer += *dt;
    // After kRearm the sum climbs from -20 to 0 in 20 seconds. A kind that leaves the timer alone
    // is back at the next update.
    if (respawnTimer >= 0.0f)
    {
        if (worldObject != nullptr)
        {
            worldObject->SetHidden(false);
        }
        sphere.Enable();
    }
    if (spins != 0 && worldObject != nullptr)
    {
        worldObject->SetRotation(worldObject->GetRotation().Multiply(
            Quaternion::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, kSpin * *dt)));
        worldObject->RebuildTransform();
    }
}

void kxFuelBonus::OnPickup(kxCar* car)
{
    // Played ahead of the check for who decides, so machines that only watch hear it too.
    if (gEngine->audio != nullptr)
    {
        gEngine->audio->PlaySound3D(u"Fuel.WAV", car->GetPosition(), 100.0f, 250.0f,
                                    WorldSoundGroup.GetEffectiveGain(), nullptr);
    }
    if (PickupsDecidedHere() && car->boost != nullptr)
    {
        car->boost->Refill(0.25f);
    }
    respawnTimer = kRearm;
}

void kxRepairBonus::OnUpdate(const float* dt)
{
    kxBonus::OnUpdate(dt);
    messageTime -= *dt;
}

void kxRepairBonus::OnPickup(kxCar* car)
{
    // The speed limit is about 27.8 world units per second. Returning without touching the timer
    // keeps the pad ready for the next update.
    if (car->health <= 0.0f || car->GetLinearVelocity().Length() * 0.36f >= 10.0f || !PickupsDecidedHere())
    {
        return;
    }
    // The share still missing, capped at one step: with a maximum of 1000, health 990 lacks 0.01
    // and gains 0.001, which is 1 point, while health 999.5 gains just the missing 0.5. The test
    // of the maximum avoids a division by zero.
    const float d =
        car->maxHealth > 0.0f ? std::min((car->maxHealth - car->health) / car->maxHealth, kStepShare) : 0.0f;
    const float f = car->fuelCapacity > 0.0f
                        ? std::min((car->fuelCapacity - car->fuel) / car->fuelCapacity, kStepShare)
                        : 0.0f;
    // Boost is topped up by the same step but does not enter the price.
    const float n = car->boost != nullptr ? std::min(1.0f - car->boost->amount, kStepShare) : 0.0f;
    car->fuelUsed -= f;
    car->damageCounter -= d;
    const float healthToAdd = d * car->maxHealth;
    const float fuelToAdd = f * car->fuelCapacity;
    const float price = ComputePenalty(d, fuelToAdd);
    const bool local = IsLocalPlayersCar(*car);
    if (CarGame != nullptr && CarGame->IsNetworkGame())
    {
        // The whole cash less the bill, cut toward zero: cutting the bill alone (a step costs less than 1)
        // made every repair free.
        const double left = std::trunc(static_cast<double>(car->cash) - static_cast<double>(price));
        car->cash = static_cast<std::int32_t>(std::clamp(left, -2147483648.0, 2147483647.0));
    }
    else if (local)
    {
        GameConfig.money = std::max(GameConfig.money - price, 0.0f);
        // A balance brought to zero ends the step before health, fuel and boost are raised.
        // Outside a network game, cars other than the local player's skip this branch and pay
        // nothing.
        if (GameConfig.money == 0.0f)
        {
            return;
        }
    }
    car->health = std::min(car->health + healthToAdd, car->maxHealth);
    car->fuel = std::min(car->fuel + fuelToAdd, car->fuelCapacity);
    if (car->boost != nullptr)
    {
        car->boost->amount = std::min(car->boost->amount + n, 1.0f);
    }
    // Rounding can leave a sum a hair under its maximum, so a car this close counts as full and
    // its bill is no longer refreshed.
    constexpr float kWhole = 0.999999f;
    if (!local || (car->health >= car->maxHealth * kWhole && car->fuel >= car->fuelCapacity * kWhole))
    {
        return;
    }
    // Only the local player's car gets this far, which also means CarGame is set.
    float alpha = CarGame->GameMessageAlpha();
    // Steps for the same car less than a second apart add to one bill; another car or a longer
    // pause starts a new one at full alpha.
    if (car->id != lastCar || messageTime <= 0.0f)
    {
        lastCar = car->id;
        total = price;
        alpha = 1.0f;
    }
    else
    {
        total += price;
        alpha = std::max(alpha, 0.9f);
    }
    messageTime = 1.0f;
    CarGame->ShowGameMessage(FormatBill(*gEngine->language.GetText(kBillText), total), alpha);
}

void kxEmptyBonus::OnPickup(kxCar* /*car*/)
{
    // In a network game the timer is left alone, so the pickup returns at the next update.
    if (CarGame == nullptr || !CarGame->IsNetworkGame())
    {
        respawnTimer = kRearm;
    }
}

void kxRockBonus::OnPickup(kxCar* car)
{
    if (PickupsDecidedHere())
    {
        // The rock has to be switched on after it is given; a null result means there is nothing
        // to switch.
        if (kxCarSpecial* rock = GiveCarRock(car, 0))
        {
            rock->SwitchOn();
        }
    }
    respawnTimer = kRearm;
}

void kxExplosionBonus::OnPickup(kxCar* car)
{
    SpawnExplosion(nullptr, position, Vec3{0.0f, 1.0f, 0.0f}, 0, 0, car->id);
    respawnTimer = kRearm;
}

void kxWeaponBonus::OnPickup(kxCar* car)
{
    if (PickupsDecidedHere())
    {
        GiveWeapon(car, weapon);
    }
    respawnTimer = kRearm;
}

// Builds a temporary pickup of another kind and borrows its OnPickup. The temporary never enters a
// scene, and its timer is lost with it, so this pickup sets its own.
void kxRandomBonus::OnPickup(kxCar* car)
{
    std::unique_ptr<kxBonus> chosen;
    switch (platform::Rand() % 10)
    {
    case 0:
        chosen = std::make_unique<kxFuelBonus>();
        break;
    case 1:
        chosen = std::make_unique<kxRepairBonus>();
        break;
    case 2:
        chosen = std::make_unique<kxWeaponBonus>(0);
        break;
    case 3:
        chosen = std::make_unique<kxRockBonus>();
        break;
    case 4:
        chosen = std::make_unique<kxWeaponBonus>(1);
        break;
    case 5:
        chosen = std::make_unique<kxWeaponBonus>(2);
        break;
    case 6:
        chosen = std::make_unique<kxWeaponBonus>(3);
        break;
    case 7:
        chosen = std::make_unique<kxWeaponBonus>(4);
        break;
    case 8:
        chosen = std::make_unique<kxExplosionBonus>();
        break;
    default:
        chosen = std::make_unique<kxWeaponBonus>(5);
        break;
    }
    // The explosion kind goes off at its own position, which would otherwise be the default one.
    chosen->position = position;
    chosen->OnPickup(car);
    respawnTimer = kRearm;
}

std::u16string FormatBill(const std::u16string& text, double amount)
{
    std::u16string out;
    bool used = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != u'%')
        {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'%')
        {
            out += u'%';
            ++i;
            continue;
        }
        // Flags, width and precision of at most a few characters, then the conversion.
        std::string conversionText = "%";
        std::size_t j = i + 1;
        // The limit of 8 includes the leading percent sign, so at most seven characters of flags,
        // width and precision are taken.
        while (j < text.size() && conversionText.size() < 8 &&
               (text[j] == u'-' || text[j] == u'+' || text[j] == u' ' || text[j] == u'0' || text[j] == u'.' ||
                (text[j] >= u'1' && text[j] <= u'9')))
        {
            conversionText += static_cast<char>(text[j]);
            ++j;
        }
        const char16_t conversion = j < text.size() ? text[j] : u'\0';
        const bool number = conversion == u'f' || conversion == u'g' || conversion == u'e' ||
                            conversion == u'd' || conversion == u'i';
        // Only the percent sign is written and i stays put, so the following characters are copied
        // as plain text: "%s" comes out as "%s", and so does a second number conversion.
        if (used || !number)
        {
            out += u'%';
            continue;
        }
        char buffer[64] = {};
        // An integer conversion needs an int argument, so the amount is clamped to a range int can
        // hold and cut toward zero: 12.7 prints as 12.
        if (conversion == u'd' || conversion == u'i')
        {
            conversionText += "d";
            std::snprintf(buffer, sizeof buffer, conversionText.c_str(),
                          static_cast<int>(std::clamp(amount, -1e9, 1e9)));
        }
        else
        {
            conversionText += static_cast<char>(conversion);
            std::snprintf(buffer, sizeof buffer, conversionText.c_str(), amount);
        }
        for (const char* c = buffer; *c != '\0'; ++c)
        {
            out += static_cast<char16_t>(static_cast<unsigned char>(*c));
        }
        used = true;
        // Continues after the conversion letter: "Cost %.2f" with 3.456 becomes "Cost 3.46".
        i = j;
    }
    return out;
}
