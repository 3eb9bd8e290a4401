/*
 * Carries a rush race from setting up its cars to leaving it. kxRushCreatePlayer matches set-up
 * parameters by name, hands them its links to build cars, and marks the built car with the
 * parameter's handle. kxRushStart follows that mark to give the car a driver, holds the drivers
 * disabled through the countdown, then enables them and fires its links. kxRushEndGame works in
 * two phases, sent to the peers and to itself as one message: 0 shows the scores, 1 concludes the
 * race. The cars have to be built and marked before the start node is triggered, since an unmarked
 * car gets no driver.
 */
#include "game/mission/modes/RushNodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/NetNode.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/common/ScoreScreen.h"
#include "game/mission/GameModeNodes.h"
#include "game/mission/actions/CreateCar.h"
#include "game/mission/actions/CreateDriver.h"
#include "game/mission/core/MissionGame.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/mission/race/Checkpoint.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/HumanDriver.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/drivers/RaceDriver.h"
#include "game/vehicles/drivers/RemoteDriver.h"

const kxTypeName kxRushEndAction("kxRushEndAction");
const kxTypeName kxDeadSequence("kxDeadSequence");

// Shared by the end nodes of a race, so the first one triggered ends it and later triggers are
// ignored. Constructing an end node clears it for the next race.
bool kxRushEndGame::endStarted = false;

namespace
{

constexpr std::int32_t kRadarPass = 30;
constexpr std::int32_t kRushOverlayPass = 31;
constexpr std::int32_t kScoreCameraMode = 9;
constexpr Colour kRadarColours[] = {
    {0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f}};

// Null both for a handle that finds nothing and for an entity that is not a car, so one check by
// the caller covers both cases.
kxCar* CarOf(kxEntityManager* manager, std::int32_t handle)
{
    return dynamic_cast<kxCar*>(kxEntityManager::FindEntity(manager, handle));
}

// Upper case, character by character, as the career stores car names.
std::u16string Upper(const std::u16string& text)
{
    std::u16string out = text;
    for (char16_t& c : out)
    {
        // Only a to z change; digits, accented letters and the length stay as they are. "Coupe2"
        // becomes "COUPE2".
        if (c >= u'a' && c <= u'z')
        {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    return out;
}

kxServerNode* Server()
{
    return MissionGame != nullptr ? MissionGame->ServerNode() : nullptr;
}

bool NetworkGame()
{
    return MissionGame != nullptr && MissionGame->IsNetworkGame();
}

void ReadStrings(kxDumpReader& reader, std::vector<std::u16string>& out)
{
    // Cleared before the count is checked, so a rejected count leaves an empty list instead of the
    // previous strings. The check has to precede the resize, or a corrupt count would size the
    // vector.
    out.clear();
    const std::int32_t count = reader.ReadInt32();
    // Every string takes at least its four-byte length.
    if (!reader.CountFits(count, 4))
    {
        return;
    }
    out.resize(static_cast<std::size_t>(count));
    for (std::u16string& text : out)
    {
        reader.ReadString(text);
    }
}

void WriteStrings(kxDumpWriter& writer, const std::vector<std::u16string>& list)
{
    writer.WriteInt32(static_cast<std::int32_t>(list.size()));
    for (const std::u16string& text : list)
    {
        writer.WriteString(text);
    }
}

} // namespace

// ---- kxRushCreatePlayer ----

kxRushCreatePlayer::kxRushCreatePlayer()
{
    // The list holds bare pointers, so the destructor has to take this node out again. The node's
    // place in the list also picks its radar colour in OnRender.
    RushPlayerCreators.push_back(this);
    if (gEngine != nullptr && gEngine->video != nullptr)
    {
        radarIcon = gEngine->video->GetTexture(u"Map_Car.KXT");
    }
}

kxRushCreatePlayer::~kxRushCreatePlayer()
{
    std::erase(RushPlayerCreators, static_cast<kxMessageHandler*>(this));
}

void kxRushCreatePlayer::Save(kxDumpWriter* writer)
{
    // Load reads the fields in this same order, with the base class last; a change here needs the
    // same change there and a new version gate for older data.
    writer->WriteString(name);
    writer->WriteByte(allowAI);
    writer->WriteByte(allowCarSelect);
    writer->WriteInt32(aiName);
    kxTrigger::Save(writer);
}

void kxRushCreatePlayer::Load(kxDumpReader* reader)
{
    reader->ReadString(name);
    allowAI = reader->ReadByte();
    // Data older than a field's version does not contain it. Reading it anyway would shift
    // everything after it, so the member keeps the value it already has.
    if (reader->version >= kCarSelectVersion)
    {
        allowCarSelect = reader->ReadByte();
    }
    if (reader->version >= kAINameVersion)
    {
        aiName = reader->ReadInt32();
    }
    kxTrigger::Load(reader);
}

void kxRushCreatePlayer::GetTargets(kxTriggerTargets* targets)
{
    // The handle may outlive the car, so it is reported only while it still finds an entity.
    if (car != 0 && kxEntityManager::FindEntity(owner, car) != nullptr)
    {
        targets->push_back(car);
    }
}

std::vector<kxRushCreatePlayerParameter*> kxRushCreatePlayer::MatchingParameters() const
{
    std::vector<kxRushCreatePlayerParameter*> found;
    for (const std::int32_t handle : ScriptParameters)
    {
        auto* parameter = dynamic_cast<kxRushCreatePlayerParameter*>(kxEntityManager::FindEntity(owner, handle));
        // Names have to be equal, and an AI set-up also needs allowAI; a human set-up passes on
        // the name alone.
        if (parameter != nullptr && parameter->name == name && (parameter->ai == 0 || allowAI != 0))
        {
            found.push_back(parameter);
        }
    }
    return found;
}

void kxRushCreatePlayer::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    // Triggering has two steps: 0 builds the cars, 1 marks them. Where MayFireLinks holds, both
    // run in this one call, each announced by RelayTrigger first. Elsewhere the subject picks the
    // step, so a subject of 1 marks without building and a subject of 2 does neither.
    RelayTrigger(id, 0);
    if (MayFireLinks() || *subject == 0)
    {
        for (kxRushCreatePlayerParameter* parameter : MatchingParameters())
        {
            if (allowCarSelect != 0)
            {
                parameter->FireWithSubject(links);
            }
            else
            {
                parameter->ApplyToCars(links, false);
            }
        }
    }
    RelayTrigger(id, 1);
    if (MayFireLinks() || *subject == 1)
    {
        // Looked up afresh: building the cars may have changed the list.
        for (kxRushCreatePlayerParameter* parameter : MatchingParameters())
        {
            MarkCar(*parameter);
        }
    }
}

void kxRushCreatePlayer::MarkCar(kxRushCreatePlayerParameter& parameter)
{
    const kxTriggerTargets targets = GatherTargets(owner, links);
    // The last target of the links is taken as the car just built. With no target, or one that is
    // not a car, nothing is marked and no driver model is seated.
    kxCar* built = targets.empty() ? nullptr : CarOf(owner, targets.back());
    if (built == nullptr)
    {
        return;
    }
    // kxRushStart::CreateDriver finds the set-up again through this handle to decide who drives
    // the car.
    built->rushParameter = parameter.id;
    built->racerName = parameter.ai != 0 ? RaceText(aiName) : parameter.playerName;
    built->ownerPeer = parameter.ownerPeer;
    car = built->id;
    // A career whose character is not named yet seats "Player\Drivers\.KXM".
    SeatDriverModel(*built, FormatWide("Player\\Drivers\\%s.KXM", parameter.driverModel.c_str()));
    std::vector<kxActivityPoint>* points = MissionGame != nullptr ? MissionGame->ActivityPoints() : nullptr;
    // Human cars, local or remote, are entered here, and ShowScores fills the network score table
    // from this list. An AI car is not added.
    if (parameter.ai == 0 && points != nullptr)
    {
        kxActivityPoint point;
        point.handle = built->id;
        point.active = 1;
        points->push_back(point);
    }
}

void kxRushCreatePlayer::OnRender(const kxRenderPayload* payload)
{
    kxSpriteRenderer* overlay = gEngine != nullptr ? gEngine->overlay.get() : nullptr;
    const kxCar* shown = CarOf(owner, car);
    if (payload->passIndex != kRadarPass || overlay == nullptr || radarIcon == nullptr || shown == nullptr)
    {
        return;
    }
    kxPlayer* local = MissionGame != nullptr ? MissionGame->LocalPlayer() : nullptr;
    // The local player's own car gets no marker from this node.
    if (local != nullptr && local->carId == shown->id)
    {
        return;
    }
    const auto index = static_cast<std::size_t>(
        std::find(RushPlayerCreators.begin(), RushPlayerCreators.end(), this) - RushPlayerCreators.begin());
    // The first four creators take the table's colours in list order; the fifth, index 4, and
    // later ones fall back to white.
    const Colour colour = index < std::size(kRadarColours) ? kRadarColours[index] : kWhite;
    const Vec2 at = MissionGame != nullptr ? MissionGame->WorldToRadar(shown->GetPosition()) : Vec2{};
    overlay->SetVirtualResolution(800, 600);
    overlay->DrawImageAnchored(radarIcon, radarIcon->GetFullRect(), kAnchorCentre, at, 0, colour,
                               kxSpriteRenderer::AlphaShader());
    overlay->ResetVirtualResolution();
}

// ---- kxRushStart ----

kxRushStart::kxRushStart()
{
    RushStarts.push_back(this);
}

kxRushStart::~kxRushStart()
{
    std::erase(RushStarts, static_cast<kxMessageHandler*>(this));
}

void kxRushStart::Save(kxDumpWriter* writer)
{
    writer->WriteObjectList(carSources);
    kxTrigger::Save(writer);
}

void kxRushStart::Load(kxDumpReader* reader)
{
    reader->ReadObjectList(carSources);
    kxTrigger::Load(reader);
}

void kxRushStart::CreateDriver(kxCar& car)
{
    auto* parameter = dynamic_cast<kxRushCreatePlayerParameter*>(
        kxEntityManager::FindEntity(owner, car.rushParameter));
    // The player's set-up says who drives; a car no player set up keeps none.
    if (parameter == nullptr)
    {
        return;
    }
    kxDriver* driver = nullptr;
    // Locality is tested before AI: a set-up with local 0 and ai 1 gets a remote driver here, not
    // a race driver of its own.
    if (parameter->local == 0)
    {
        driver = new kxRemoteDriver();
        driver->SetCar(&car);
        driver->Register(0);
    }
    else if (parameter->ai != 0)
    {
        auto* racer = new kxRaceDriver();
        racer->name = parameter->name;
        racer->SetCar(&car);
        racer->Init(&CarPathGraphA, &CarPathGraphB, 0);
        driver = racer;
    }
    else if (owner != nullptr)
    {
        // The rush position scored the player already.
        driver = MakeLocalPlayer(*owner, car.id, 0, false);
    }
    if (driver != nullptr)
    {
        // No driver may move before the countdown ends. The handle is kept instead of the pointer,
        // so EnableDrivers can skip a driver that has gone by then.
        driver->Disable();
        drivers.push_back(driver->id);
    }
}

void kxRushStart::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    // A further trigger starts the countdown over and collects a fresh set of drivers.
    countdown = kCountdown;
    drivers.clear();
    // Runs over a copy, because the messages sent and drivers created in the loop could reach code
    // that changes carSources.
    for (const std::int32_t source : std::vector<std::int32_t>(carSources))
    {
        kxTriggerTargets targets;
        SendGetTriggerTarget(owner, source, targets);
        for (const std::int32_t handle : targets)
        {
            if (kxCar* car = CarOf(owner, handle))
            {
                CreateDriver(*car);
            }
        }
    }
}

void kxRushStart::EnableDrivers()
{
    for (const std::int32_t handle : drivers)
    {
        if (auto* driver = dynamic_cast<kxDriver*>(kxEntityManager::FindEntity(owner, handle)))
        {
            driver->Enable();
        }
    }
}

void kxRushStart::OnUpdate(const float* dt)
{
    const float previous = countdown;
    countdown -= *dt;
    // The countdown goes on falling below zero, as CountdownText needs it to time the last text.
    // This test on the value before the step is what lets the start happen once only.
    if (!(previous > 0.0f))
    {
        return;
    }
    const char16_t* const names[] = {u"1.WAV", u"2.WAV", u"3.WAV"};
    for (int second = 3; second >= 1; --second)
    {
        // A second sounds in the update that crosses it: going from 2.01 to 1.99 plays 2.WAV. One
        // long step from 3.5 to 0.5 crosses three marks and plays all three sounds.
        if (previous >= static_cast<float>(second) && countdown < static_cast<float>(second))
        {
            PlayRaceSound(names[second - 1]);
        }
    }
    // Reached with this true in a single update, the one that crosses zero; the next one returns
    // at the test above.
    if (countdown <= 0.0f)
    {
        PlayRaceSound(u"0.WAV");
        EnableDrivers();
        FireOwnLinks(false);
    }
}

std::int32_t kxRushStart::CountdownText(float value)
{
    // The fraction is cut off, so 2.5 gives the first text plus 2 and 0.4 the first text itself.
    // From 0 down to just above -1 it is the first plus 3, and from -1 on the result is 0, which
    // OnRender takes as nothing to draw.
    if (value > 0.0f)
    {
        return static_cast<std::int32_t>(value + static_cast<float>(kFirstCountText));
    }
    return value > -1.0f ? kFirstCountText + 3 : 0;
}

void kxRushStart::OnRender(const kxRenderPayload* payload)
{
    kxSpriteRenderer* overlay = gEngine != nullptr ? gEngine->overlay.get() : nullptr;
    kxFont* font = MissionGame != nullptr ? MissionGame->HudFont(45) : nullptr;
    const std::int32_t key = CountdownText(countdown);
    if (payload->passIndex != kRushOverlayPass || overlay == nullptr || font == nullptr || key == 0)
    {
        return;
    }
    const std::u16string text = RaceText(key);
    overlay->SetVirtualResolution(800, 600);
    // Starting half the measured width left of the centre anchor centres the text: one 120 units
    // wide starts at -60.
    overlay->DrawStringAnchored(text, font, Vec2{-0.5f * font->MeasureString(text), -200.0f}, kAnchorCentre,
                                kWhite, kxSpriteRenderer::AlphaShader(), true);
    overlay->ResetVirtualResolution();
}

void kxRushStart::StartNow()
{
    std::int32_t subject = id;
    // Runs this node's own OnTrigger to create the drivers. It also sets the full countdown, so
    // the zero below has to come after it.
    SendTrigger(this, kxTriggerMessage, subject);
    // At zero, OnUpdate no longer sees a running countdown and will not enable the drivers or fire
    // the links a second time.
    countdown = 0.0f;
    EnableDrivers();
    FireOwnLinks(false);
}

// ---- kxRushEndGame ----

bool kxRushEndGame::AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                       std::int32_t sender)
{
    // A dead sequence would set the game's next handle on a peer's say: never from the network.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxRushEndAction, kxPeerFrom::Host, 4, 4},
    };
    // The end action is taken from the host only, at four bytes, the size of the phase OnEndAction
    // copies. Anything else is left to the base class.
    return AdmitsPeerMessage(kDeclared, messageId, size, sender) ||
           kxTrigger::AcceptsPeerMessage(receiver, messageId, size, sender);
}

kxRushEndGame::kxRushEndGame()
{
    endStarted = false;
    if (gEngine != nullptr && gEngine->video != nullptr && MakeScoreScreen != nullptr)
    {
        // Only the screen for this kind of game is made and the other pointer stays null. Screen()
        // chooses by the same test, and its result can be null when there is no video device.
        if (NetworkGame())
        {
            multiScreen = MakeScoreScreen(true);
        }
        else
        {
            singleScreen = MakeScoreScreen(false);
        }
    }
}

kxRushEndGame::~kxRushEndGame()
{
    DeleteScreens();
}

void kxRushEndGame::DeleteScreens()
{
    // A screen in the scene may have gone with the scene already: it is reached by its handle only.
    for (kxScoreScreen** screen : {&singleScreen, &multiScreen})
    {
        if (*screen == nullptr)
        {
            continue;
        }
        // A zero screenId means the screen never joined the scene, so this node still owns it and
        // deletes it directly. Otherwise the scene deletes it, and only if the handle still finds
        // that same screen. The pointer is cleared either way, so the destructor's call after
        // OnDestroy finds nothing left to do.
        if (screenId == 0)
        {
            delete *screen;
        }
        else if (kxEntityManager::FindEntity(owner, screenId) == (*screen)->Receiver())
        {
            owner->Delete((*screen)->Receiver());
        }
        *screen = nullptr;
    }
}

void kxRushEndGame::Save(kxDumpWriter* writer)
{
    writer->WriteInt32(respect);
    writer->WriteInt32(money);
    writer->WriteInt32(contacts);
    WriteStrings(*writer, earnCars);
    WriteStrings(*writer, loseCars);
    writer->WriteByte(showHighScores);
    writer->WriteByte(endGame);
    kxTrigger::Save(writer);
}

void kxRushEndGame::Load(kxDumpReader* reader)
{
    respect = reader->ReadInt32();
    money = reader->ReadInt32();
    contacts = reader->ReadInt32();
    ReadStrings(*reader, earnCars);
    ReadStrings(*reader, loseCars);
    if (reader->version >= kFlagsVersion)
    {
        showHighScores = reader->ReadByte();
        endGame = reader->ReadByte();
    }
    kxTrigger::Load(reader);
}

void kxRushEndGame::OnDestroy()
{
    // Now, while the node still has its scene: by the time its deletion runs the destructor, the node has
    // left the scene and could no longer reach a screen that shows in it, which would stay over the next game.
    DeleteScreens();
    Destroy(nullptr);
}

kxScoreScreen* kxRushEndGame::Screen() const
{
    return NetworkGame() ? multiScreen : singleScreen;
}

void kxRushEndGame::Act(std::int32_t phase)
{
    // The peers are told before the phase is handled here, because concluding can stop the server
    // or leave the match, and the message could then no longer go out.
    if (kxServerNode* server = Server())
    {
        KX_RECORD_ID_NAME(kxRushEndAction);
        server->Send(id, kxRushEndAction.Id(), &phase, static_cast<std::int32_t>(sizeof phase), 0);
    }
    kxSend(this, kxRushEndAction, phase);
}

void kxRushEndGame::OnTrigger()
{
    if (enabled == 0 || endStarted)
    {
        return;
    }
    endStarted = true;
    // Has to be set before Act: phase 1 clears it in OnEndAction, and setting it afterwards would
    // leave a concluded race waiting for a key.
    waiting = 1;
    // Without a screen (no video device) there is nothing to show or to wait on: the race concludes at once.
    Act(showHighScores != 0 && Screen() != nullptr ? 0 : 1);
}

void kxRushEndGame::OnDeadSequence(const kxDeadSequencePayload* payload)
{
    if (MissionGame != nullptr)
    {
        // Set before the trigger goes out, so that what the trigger creates is numbered from the
        // handle in the payload.
        MissionGame->SetNextHandle(payload->nextHandle);
    }
    SendTrigger(this, kxTriggerMessage, payload->subject);
}

void kxRushEndGame::OnUserInput()
{
    // OnTrigger sets this flag but OnEndAction does not, so a peer merely told to show the scores
    // does not end them with its own keys; it moves on when phase 1 arrives.
    if (waiting == 0)
    {
        return;
    }
    kxInputSystem* input = gEngine != nullptr ? gEngine->input : nullptr;
    const bool key = input != nullptr && (input->WasPressed(kxKey::PadEnter) || input->WasPressed(kxKey::Space) ||
                                          input->WasPressed(kxKey::Enter));
    const kxScoreScreen* screen = Screen();
    if (key || (screen != nullptr && screen->finished != 0))
    {
        waiting = 0;
        Act(1);
    }
}

void kxRushEndGame::OnEndAction(void* payload, std::int32_t size, std::int32_t)
{
    std::int32_t phase = 0;
    if (payload == nullptr || size < static_cast<std::int32_t>(sizeof phase))
    {
        LogWarning(gLog, "kxRushEndGame: node %d: an end action of %d bytes dropped", id, size);
        return;
    }
    std::memcpy(&phase, payload, sizeof phase);
    // Drops whatever arrives after the conclusion: a second phase 1 cannot pay again, and a late
    // phase 0 cannot bring the scores back. Phases other than 0 and 1 have no effect.
    if (concluded != 0)
    {
        return;
    }
    if (phase == 0)
    {
        ShowScores();
    }
    else if (phase == 1)
    {
        // Concluded is concluded: a race that ends at once, or on the host's word, waits for no key that
        // would conclude it (and pay the career) a second time.
        waiting = 0;
        Conclude();
    }
}

void kxRushEndGame::ShowScores()
{
    kxPlayer* local = MissionGame != nullptr ? MissionGame->LocalPlayer() : nullptr;
    kxCar* localCar = local != nullptr ? local->GetCar() : nullptr;
    if (localCar != nullptr)
    {
        if (kxDriver* driver = localCar->GetDriver())
        {
            // The driver is unseated before it is deleted. The car itself stays, because the
            // camera and the score entry below still use it.
            driver->SetCar(nullptr);
            driver->Delete();
        }
        if (kxEntityCamera* camera = MissionGame->Camera())
        {
            camera->targetId = localCar->id;
            // The camera turns to the car in any case, but a free-flying one keeps its mode.
            if (camera->mode != kxEntityCamera::kFreeFlight)
            {
                camera->mode = kScoreCameraMode;
            }
        }
    }
    const std::u16string script = MissionGame != nullptr ? MissionGame->LevelName() : std::u16string{};
    // Each level is entered once by name, so playing it again adds no duplicate.
    if (std::none_of(GameConfig.playedScripts.begin(), GameConfig.playedScripts.end(),
                     [&](const kxPlayedScript& s) { return s.name == script; }))
    {
        GameConfig.playedScripts.push_back(kxPlayedScript{script, {}});
    }
    const auto entryOf = [](const kxCar& car) {
        kxScoreEntry entry;
        entry.name = car.racerName;
        entry.text = car.carType != nullptr ? RaceText(car.carType->displayNameText) : std::u16string{};
        entry.cash = static_cast<float>(car.cash);
        entry.damageCounter = car.damageCounter;
        entry.fuelUsed = car.fuelUsed;
        return entry;
    };
    kxScoreScreen* screen = Screen();
    if (NetworkGame())
    {
        // NetworkGame() is true only when MissionGame exists, so the pointer needs no test of its
        // own here.
        std::vector<kxActivityPoint>* points = MissionGame->ActivityPoints();
        for (const kxActivityPoint& point : points != nullptr ? *points : std::vector<kxActivityPoint>{})
        {
            const kxCar* car = point.active != 0 ? CarOf(owner, point.handle) : nullptr;
            if (car == nullptr || screen == nullptr)
            {
                continue;
            }
            kxScoreEntry entry = entryOf(*car);
            // With nets of 500 and 300 in the table, a car with 400 cash and a penalty of 100 also
            // nets 300. The search looks for a strictly smaller net, so the car goes behind the
            // earlier 300.
            const float net = entry.cash - ComputePenalty(entry.damageCounter, entry.fuelUsed);
            // Best net first; equal nets in arrival order.
            const auto place =
                std::find_if(screen->entries.begin(), screen->entries.end(), [net](const kxScoreEntry& e) {
                    return e.cash - ComputePenalty(e.damageCounter, e.fuelUsed) < net;
                });
            screen->entries.insert(place, entry);
        }
    }
    else if (screen != nullptr)
    {
        if (localCar != nullptr)
        {
            kxScoreEntry entry = entryOf(*localCar);
            // An empty tank counts as wrecked just as lost health does. The test is for exactly
            // zero, so a car with 0.1 fuel left is not wrecked.
            entry.wrecked = localCar->health == 0.0f || localCar->fuel == 0.0f ? 1 : 0;
            screen->entries.push_back(entry);
        }
        screen->playerName = GameConfig.playerName;
        // Conclude has not paid the prize yet, so it is added for display only: 500 on top of
        // 1200.75 shows as 1700, the fraction being cut off.
        screen->money = static_cast<std::int32_t>(static_cast<float>(money) + GameConfig.money);
        screen->winCount = GameConfig.missionCounter;
    }
    if (screen == nullptr)
    {
        return;
    }
    screen->Activate();
    // Added once only. From here on the scene holds the screen, and the handle noted below tells
    // DeleteScreens to go through the scene.
    if (owner != nullptr && screenId == 0)
    {
        owner->Add(screen->Receiver());
        screenId = screen->Receiver()->id;
    }
}

void kxRushEndGame::Conclude()
{
    // Set before anything else, so that an end action set off by the links or the screen changes
    // below is dropped by OnEndAction.
    concluded = 1;
    // A node with links leaves the outcome to them: no money, result or car is booked here and no
    // menu is opened.
    if (!links.empty())
    {
        LogMessage(gLog, "kxRushEndGame: node %d fires its links", id);
        FireOwnLinks(false);
        return;
    }
    const bool network = NetworkGame();
    if (!network)
    {
        GameConfig.money += static_cast<float>(money);
        GameConfig.Save();
    }
    // Read before the flag is set, because the choice of the next screen at the end still needs to
    // know that this was the career's first race.
    const bool newCareer = GameConfig.careerStarted == 0;
    if (newCareer)
    {
        GameConfig.careerStarted = 1;
        if (MissionGame != nullptr)
        {
            MissionGame->SetCareerItemEnabled(true);
        }
    }
    else if (respect != 0 && !network)
    {
        const std::u16string session = MissionGame != nullptr ? MissionGame->SessionName() : std::u16string{};
        // A respect of 5 records a 1 and raises the mission counter; -5 records a 0 and leaves the
        // counter alone. Zero records nothing, and neither does a network game or a career's first
        // race.
        GameConfig.missionResults.push_back(kxMissionResult{session, respect > 0 ? 1 : 0});
        if (respect > 0)
        {
            ++GameConfig.missionCounter;
        }
    }
    // Losses are taken before gains, so a car named in both lists is removed and then added anew
    // with the starting values, and ends up owned.
    for (const std::u16string& lose : loseCars)
    {
        const std::u16string upper = Upper(lose);
        const auto found = std::find_if(GameConfig.ownedCars.begin(), GameConfig.ownedCars.end(),
                                        [&](const kxOwnedCar& c) { return c.name == upper; });
        if (found != GameConfig.ownedCars.end())
        {
            GameConfig.ownedCars.erase(found);
        }
    }
    for (const std::u16string& earn : earnCars)
    {
        const std::u16string upper = Upper(earn);
        // A car already owned keeps its entry and does not become the current one. Of several new
        // cars, the last in the list ends up as lastCar.
        if (std::none_of(GameConfig.ownedCars.begin(), GameConfig.ownedCars.end(),
                         [&](const kxOwnedCar& c) { return c.name == upper; }))
        {
            GameConfig.ownedCars.push_back(kxOwnedCar{upper, 1.0f, 60.0f});
            GameConfig.lastCar = upper;
            GameConfig.colour = 0;
        }
    }
    LogMessage(gLog, "kxRushEndGame: the race is over (money %d, respect %d)", money, respect);
    if (MissionGame == nullptr)
    {
        return;
    }
    // The order decides: endGame leads to the credits even in a network match, a network match
    // goes to the set-up screen even on a new career, and only then does the first career race get
    // its own screen.
    if (endGame != 0)
    {
        if (Server() != nullptr)
        {
            MissionGame->StopServer();
        }
        MissionGame->ShowEndCredits();
    }
    else if (network)
    {
        MissionGame->LeaveToSetupScreen();
    }
    else if (newCareer && !MissionGame->QuickGame())
    {
        MissionGame->ShowMPScreen();
    }
    else
    {
        MissionGame->ShowSelectMenu();
    }
}
