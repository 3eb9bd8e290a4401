/*
 * Runs a taxi game from a list of watched nodes: a trigger fills the list and gives the cars found
 * there drivers, and each update asks those nodes for their cars again and judges them. Winning
 * removes a node directly, while losing a car goes through a shared removal that fires the failure
 * links once the list is empty. Network respawns are decided by the host but applied in the
 * message handler, so that peers make the same changes. The caption belongs to the game mode:
 * triggers and updates set it, the update ages it and the render pass only draws it.
 */
#include "game/taxi/TaxiManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/net/NetNode.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/mission/actions/CreateDriver.h"
#include "game/mission/core/MissionGame.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/mission/race/Checkpoint.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/drivers/RaceDriver.h"
#include "game/vehicles/drivers/RemoteDriver.h"

namespace
{

constexpr std::int32_t kManagerHudPass = 30;
constexpr std::int32_t kManagerCashText = 99040;
constexpr std::int32_t kTargetText = 99042;
constexpr std::int32_t kManagerFirstHudFont = 15;
constexpr std::int32_t kManagerSecondHudFont = 12;
constexpr std::int32_t kCommonFont = 12;
constexpr std::int32_t kManagerCaptionFontSize = 20;
const Colour kGreen{0.0f, 1.0f, 0.0f, 1.0f};

// The career's record of a car type: the names are kept upper-cased.
kxOwnedCar* CareerRecord(const kxCar& car)
{
    // Without a type there is no name to look up. Callers also get null for a car the career does
    // not own, so they must test the result. It points into GameConfig.ownedCars and must not be
    // kept across a change to that list.
    if (car.carType == nullptr)
    {
        return nullptr;
    }
    const std::u16string name = ToUpperCopy(car.carType->name);
    const auto found = std::find_if(GameConfig.ownedCars.begin(), GameConfig.ownedCars.end(),
                                    [&](const kxOwnedCar& owned) { return owned.name == name; });
    return found != GameConfig.ownedCars.end() ? &*found : nullptr;
}

// The measured width is taken off the right edge: with right at 170 and a text 50 wide, drawing
// starts at 120, so figures of different length end at the same place.
void DrawRightAligned(kxSpriteRenderer& overlay, const std::u16string& text, kxFont& font, float right, float y)
{
    overlay.DrawStringAnchored(text, &font, Vec2{right - font.MeasureString(text), y}, kAnchorTopLeft, kWhite,
                               kxSpriteRenderer::AlphaShader(), false);
}

} // namespace

bool kxTaxiManager::AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                      std::int32_t sender)
{
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxTaxiRespawnMessage, kxPeerFrom::Host, sizeof(kxTaxiRespawnPayload), sizeof(kxTaxiRespawnPayload)},
    };
    // A message passes if either table admits it, so the messages of the base trigger keep working
    // beside the respawn, which is declared as coming from the host.
    return AdmitsPeerMessage(kDeclared, messageId, size, sender) ||
           kxTrigger::AcceptsPeerMessage(receiver, messageId, size, sender);
}

kxTaxiManager::kxTaxiManager()
{
    // Without a video device the picture stays null; Render tests for that and draws the figures
    // without it.
    if (gEngine != nullptr && gEngine->video != nullptr)
    {
        hudTexture = gEngine->video->GetTexture(u"hud3.KXT");
    }
}

kxTaxiManager::~kxTaxiManager()
{
    delete hudTexture;
}

float kxTaxiManager::GetCarCash(std::int32_t car) const
{
    kxGetCashPayload cash;
    // The message is a question: the receiver writes its answer into the payload field, which is
    // read as soon as the send returns. With no answer the field keeps its initial value.
    SendToEntity(kxGetCash, owner, car, cash.cash, 0);
    return cash.cash;
}

void ShowTaxiCaption(const std::u16string& text, kxFont* font)
{
    kxGameCaption* caption = MissionGame != nullptr ? MissionGame->Caption() : nullptr;
    if (caption == nullptr)
    {
        return;
    }
    // No world step has taken anything off the timer yet: the caption before has not been on screen.
    if (caption->timer == 1.0f && !caption->text.empty())
    {
        // One caption can wait. A third one in the same step replaces the waiting text, not the
        // one about to be shown.
        caption->next = text;
        caption->nextFont = font;
        return;
    }
    caption->text = text;
    caption->font = font;
    caption->timer = 1.0f;
    // A caption shown at once also drops one still waiting, which would otherwise appear after it
    // although it is older.
    caption->next.clear();
}

void kxTaxiManager::ShowCaption(std::int32_t key)
{
    if (MissionGame != nullptr)
    {
        ShowTaxiCaption(RaceText(key), MissionGame->HudFont(kManagerCaptionFontSize));
    }
}

void kxTaxiManager::CreateDriver(kxCar& car)
{
    // The cast gives null both for a car without a rush position and for a handle of another type;
    // such a car skips the next two cases and goes to the local player.
    const auto* parameter =
        dynamic_cast<const kxRushCreatePlayerParameter*>(kxEntityManager::FindEntity(owner, car.rushParameter));
    // Tested before the computer player, so a position that is not local gets a remote driver here
    // even when its ai flag is set.
    if (parameter != nullptr && parameter->local == 0)
    {
        auto* remote = new kxRemoteDriver();
        remote->SetCar(&car);
        remote->Register(0);
        return;
    }
    if (parameter != nullptr && parameter->ai != 0)
    {
        auto* racer = new kxRaceDriver();
        racer->name = parameter->name;
        racer->SetCar(&car);
        racer->Init(&CarPathGraphA, &CarPathGraphB, 0);
        return;
    }
    if (owner == nullptr)
    {
        return;
    }
    // Passengers look for cars among the players: the local car joins them unless a rush position did.
    const std::vector<kxActivityPoint>* players = MissionGame != nullptr ? MissionGame->ActivityPoints() : nullptr;
    // A car already among the activity points must not be added a second time, so the last
    // argument below asks for the entry only when none was found.
    const bool listed = players != nullptr && std::any_of(players->begin(), players->end(), [&](const kxActivityPoint& p) {
                            return p.handle == car.id;
                        });
    MakeLocalPlayer(*owner, car.id, 0, !listed);
}

void kxTaxiManager::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    if (carNodes.empty())
    {
        // A subject is added to the nodes already watched, whereas the node's own car list, in the
        // other branch, replaces them.
        watchedNodes.push_back(*subject);
    }
    else
    {
        watchedNodes = carNodes;
    }
    // Loops over a copy, so that anything set off by creating a driver may change watchedNodes
    // without invalidating the iteration.
    for (const std::int32_t node : std::vector<std::int32_t>(watchedNodes))
    {
        if (!kxNestedDelivery::Step())
        {
            break;
        }
        kxTriggerTargets cars;
        SendGetTriggerTarget(owner, node, cars);
        for (const std::int32_t handle : cars)
        {
            // Handles that are not cars are passed over, and MayCreate is asked again for each
            // car, as each driver is a new object.
            if (kxCar* car = FindCar(owner, handle); car != nullptr && kxNestedDelivery::MayCreate(*this))
            {
                CreateDriver(*car);
            }
        }
    }
}

// Used for losses only. Update erases a winning node itself, because coming through here with the
// last node would fire the failure links after a win.
void kxTaxiManager::Unwatch(std::int32_t node)
{
    const auto found = std::find(watchedNodes.begin(), watchedNodes.end(), node);
    if (found != watchedNodes.end())
    {
        watchedNodes.erase(found);
    }
    if (watchedNodes.empty())
    {
        // The links fire before the caption is set. If one of them shows a caption of its own,
        // ShowTaxiCaption makes the lost text wait behind it.
        FireLinkList(failureLinks, false);
        ShowCaption(kLostCaption);
    }
}

void kxTaxiManager::Update(const float* dt)
{
    // The walk and everything it fires make one cascade, counted against its step budget. It walks the
    // nodes watched when it began: a node that a fired link watches (again) waits for the next update, so
    // links that lead back here cannot keep the walk going.
    const kxNestedDelivery walk(u"watched nodes");
    const std::vector<std::int32_t> walked = watchedNodes;
    for (std::size_t i = 0; walk.allowed && i < walked.size() && kxNestedDelivery::Step(); ++i)
    {
        const std::int32_t node = walked[i];
        // Gone already: a link fired earlier in this walk stopped watching it.
        if (std::find(watchedNodes.begin(), watchedNodes.end(), node) == watchedNodes.end())
        {
            continue;
        }
        kxTriggerTargets targets;
        SendGetTriggerTarget(owner, node, targets);
        // The handles are resolved first, so that a node whose targets include no car counts as
        // empty and is dropped below.
        std::vector<kxCar*> cars;
        for (const std::int32_t handle : targets)
        {
            if (kxCar* car = FindCar(owner, handle))
            {
                cars.push_back(car);
            }
        }
        if (cars.empty())
        {
            Unwatch(node);
            continue;
        }
        for (kxCar* car : cars)
        {
            kxOwnedCar* record = CareerRecord(*car);
            // The health test avoids a division by zero. Condition is a share of full health: 50
            // of 200 is stored as 0.25, while fuel is stored as the plain amount.
            if (record != nullptr && car->maxHealth != 0.0f)
            {
                record->condition = car->health / car->maxHealth;
                record->fuel = car->fuel;
            }
            if (car->health <= 0.0f || car->fuel <= 0.0f)
            {
                if (IsTaxiNetworkGame())
                {
                    // Peers do nothing here and wait for the host's message. The car stays watched
                    // meanwhile, unlike in single player.
                    if (car->deadTime > kRespawnDelay && IsTaxiHost())
                    {
                        kxTaxiRespawnPayload respawn;
                        respawn.carId = car->id;
                        const std::int32_t nearest = CarPathGraphA.FindNearestNode(car->GetPosition(), false);
                        // A negative index means that the path graph gave no node; the car is then
                        // put back where it stands.
                        respawn.position = nearest >= 0 ? CarPathGraphA.nodes[static_cast<std::size_t>(nearest)].position
                                                        : car->GetPosition();
                        SendAndForward(*this, kxTaxiRespawnMessage, respawn);
                    }
                }
                else
                {
                    // The bill cannot push the career into debt: 30 in money against a penalty of
                    // 50 leaves 0.
                    GameConfig.money = std::max(GameConfig.money - ComputePenalty(1.0f, car->fuelCapacity), 0.0f);
                    GameConfig.Save();
                    if (record != nullptr)
                    {
                        // Replaces the wrecked or empty values copied into the record earlier in
                        // this pass, since the bill covers a full repair and a full tank.
                        record->condition = 1.0f;
                        record->fuel = car->fuelCapacity;
                    }
                    Unwatch(node);
                    // Unwatch may have fired links, and whatever they did could have removed cars,
                    // so the remaining pointers in this list are not used again.
                    break;
                }
            }
            // With Auto Finish off the cash is not judged here but in OnTriggerReset. A target of
            // -1 means that there is none.
            if (autoFinish != 0 && targetCash != -1)
            {
                const float cash = GetCarCash(car->id);
                if (cash >= static_cast<float>(targetCash))
                {
                    GameConfig.money += cash;
                    FireOwnLinks(false);
                    // Searched for again after the links have fired, because they may have changed
                    // watchedNodes and an iterator or index taken earlier could be stale.
                    const auto found = std::find(watchedNodes.begin(), watchedNodes.end(), node);
                    if (found != watchedNodes.end())
                    {
                        watchedNodes.erase(found);
                    }
                    ShowCaption(kWonCaption);
                    break;
                }
            }
        }
    }
    if (kxGameCaption* caption = MissionGame != nullptr ? MissionGame->Caption() : nullptr)
    {
        // A third of the step is taken off, so a caption set to 1 runs out after steps adding up
        // to 3. This runs even when no node is watched, so the final caption still fades.
        caption->timer -= *dt * 0.33333334f;
        if (caption->timer <= 0.0f && !caption->next.empty())
        {
            caption->text = std::move(caption->next);
            caption->font = caption->nextFont;
            caption->timer = 1.0f;
            // A moved-from string has no guaranteed content; clearing it makes sure that the same
            // caption is not taken as waiting again.
            caption->next.clear();
        }
    }
}

void kxTaxiManager::OnTriggerReset()
{
    const float cash = GetCarCash(LocalRaceCar());
    // Reaching the target exactly is enough: 500 in cash meets a target of 500. With Auto Finish
    // on, a reset goes straight to the loss, as a win would have come from Update.
    if (autoFinish == 0 && targetCash != -1 && cash >= static_cast<float>(targetCash))
    {
        GameConfig.money += cash;
        FireOwnLinks(false);
        ShowCaption(kWonCaption);
        return;
    }
    FireLinkList(failureLinks, false);
    ShowCaption(kLostCaption);
}

void kxTaxiManager::OnRespawn(void* payload, std::int32_t size, std::int32_t)
{
    kxTaxiRespawnPayload respawn;
    if (!ReadFrame(*this, payload, size, respawn))
    {
        return;
    }
    // The place comes from the network, and a NaN or infinite coordinate would spread into the
    // car's position, so the message is dropped before the car is touched.
    if (!IsFinite(respawn.position) || !IsFinite(respawn.orientation))
    {
        LogWarning(gLog, "kxTaxiManager %d: a respawn to a place that is not a number; dropped", id);
        return;
    }
    kxCar* car = FindCar(owner, respawn.carId);
    if (car == nullptr)
    {
        return;
    }
    car->health = car->maxHealth;
    car->damageCounter = 0.0f;
    car->fuelUsed = 0.0f;
    car->fuel = car->fuelCapacity;
    if (car->boost != nullptr)
    {
        car->boost->Refill(1.0f);
    }
    car->wrecked = 0;
    // Rounds towards zero and, unlike the single-player bill, has no floor: 100 less 30.5 leaves
    // 69, and 10 less 30.5 leaves -20.
    car->cash = static_cast<std::int32_t>(
        std::trunc(static_cast<float>(car->cash) - ComputePenalty(1.0f, car->fuelCapacity)));
    car->Place(respawn.position, respawn.orientation, Vec3{});
}

bool kxTaxiManager::WatchesLocalCar() const
{
    const std::int32_t local = LocalRaceCar();
    // Handle 0 stands for no local car and must not be searched for among the targets.
    if (local == 0)
    {
        return false;
    }
    for (const std::int32_t node : watchedNodes)
    {
        kxTriggerTargets cars;
        SendGetTriggerTarget(owner, node, cars);
        if (std::find(cars.begin(), cars.end(), local) != cars.end())
        {
            return true;
        }
    }
    return false;
}

void kxTaxiManager::Render(const kxRenderPayload* payload)
{
    kxSpriteRenderer* overlay = gEngine != nullptr ? gEngine->overlay.get() : nullptr;
    if (payload->passIndex != kManagerHudPass || overlay == nullptr || MissionGame == nullptr ||
        !MissionGame->HudVisible())
    {
        return;
    }
    // The positions below are in an 800 by 600 space. The overlay is shared, so every path from
    // here must reach the reset at the end; the early return comes before this line.
    overlay->SetVirtualResolution(800, 600);
    const std::int32_t local = LocalRaceCar();
    if (WatchesLocalCar())
    {
        if (hudTexture != nullptr)
        {
            overlay->DrawImageAnchored(hudTexture, hudTexture->GetFullRect(), kAnchorTopLeft, panelPosition,
                                       kAnchorTopLeft, kWhite, kxSpriteRenderer::AlphaShader());
        }
        if (kxFont* font = MissionGame->HudFont(kManagerFirstHudFont))
        {
            // The upper figure is the cash held by the local car, the lower one the career money
            // it is added to on a win.
            DrawRightAligned(*overlay, WithNumber(kManagerCashText, static_cast<double>(GetCarCash(local))),
                             *font, panelPosition.x + 140.0f, panelPosition.y + 41.0f);
        }
        if (kxFont* font = MissionGame->HudFont(kCommonFont))
        {
            DrawRightAligned(*overlay, WithNumber(kManagerCashText, static_cast<double>(GameConfig.money)),
                             *font, panelPosition.x + 170.0f, panelPosition.y + 101.0f);
        }
    }
    const kxCar* localCar = FindCar(owner, local);
    const kxGameCaption* caption = MissionGame->Caption();
    if (localCar != nullptr && caption != nullptr && caption->font != nullptr)
    {
        const float alpha = AnnouncementAlpha(caption->timer);
        if (alpha >= 0.01f)
        {
            // The offsets are from the screen centre: a text 200 wide starts at -100 and is
            // therefore centred, with its lower edge 120 above the middle.
            overlay->DrawStringAnchored(
                caption->text, caption->font,
                Vec2{-0.5f * caption->font->MeasureString(caption->text), -caption->font->GetHeight() - 120.0f},
                kAnchorCentre, Colour{1.0f, 1.0f, 1.0f, alpha}, kxSpriteRenderer::AlphaShader(), true);
        }
    }
    // The target line gives way while the local car carries a passenger.
    if (targetCash != -1 && (localCar == nullptr || localCar->passengerId == 0))
    {
        if (kxFont* font = MissionGame->HudFont(kManagerSecondHudFont))
        {
            const bool reached = GetCarCash(local) >= static_cast<float>(targetCash);
            overlay->DrawStringAnchored(WithNumber(kTargetText, static_cast<double>(targetCash)), font,
                                        Vec2{-310.0f, -38.0f}, kAnchorBottomRight, reached ? kGreen : kWhite,
                                        kxSpriteRenderer::AlphaShader(), false);
        }
    }
    overlay->ResetVirtualResolution();
}

void kxTaxiManager::Save(kxDumpWriter* writer)
{
    // Load reads these fields in the same order. The data has no names to match them by, so a
    // change here needs the same change there, guarded by a version test.
    writer->WriteInt32(targetCash);
    writer->WriteByte(autoFinish);
    // The node's own lists keep their length: a node that is gone is stored as a null reference.
    writer->WriteObjectList(failureLinks);
    writer->WriteObjectList(carNodes);
    kxTrigger::Save(writer);
}

void kxTaxiManager::Load(kxDumpReader* reader)
{
    targetCash = reader->ReadInt32();
    // For older data no byte may be consumed, or all that follows would be read one byte off;
    // version 37, for example, gets Auto Finish on.
    autoFinish = reader->version >= kAutoFinishVersion ? reader->ReadByte() : 1;
    reader->ReadObjectList(failureLinks);
    reader->ReadObjectList(carNodes);
    kxTrigger::Load(reader);
}
