/*
 * Runs a race from its reset to its end links. A reset builds the racer list; after that the list
 * changes along two paths: a trigger at the line counts laps and hands out finishing places from
 * nextPlace, and the update measures, ranks and boosts the racers. Both paths can set
 * localFinished and result, which LeadOn reads at the close of the update to open the high-score
 * screen and fire the end links. Racers hold their cars by handle and look them up at each use, as
 * a car may be gone. lapCar is set only while links fire, because GetTargets answers with it.
 */
#include "game/mission/race/Finish.h"

#include <algorithm>
#include <cmath>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/NetNode.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/common/HighScoreScreen.h"
#include "game/mission/GameModeNodes.h"
#include "game/mission/core/MissionGame.h"
#include "game/mission/race/Checkpoint.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/RaceDriver.h"

namespace
{

// The camera watches the finished local car from this mode.
constexpr std::int32_t kFinishCameraMode = 9;
// Boost per second given to the racer in second place; it doubles with each place further back.
constexpr float kCatchUpBoost = 0.0010416667f;
// Progress samples nearer each other than this are one.
constexpr float kSampleSpacing = 10.0f;
// Stands in as a squared distance for a car with no checkpoint ahead. Its root, about 316228,
// ranks such a racer behind others with the same checkpoint count.
constexpr float kNoCheckpoint = 1e11f;

// A car of 0 leaves the camera on its present target. In free flight the target still changes but
// the mode stays, so the player is not pulled out of it.
void PointCamera(std::int32_t car, std::int32_t mode)
{
    kxEntityCamera* camera = CarGame != nullptr ? CarGame->MainCamera() : nullptr;
    if (camera == nullptr)
    {
        return;
    }
    if (car != 0)
    {
        camera->targetId = car;
    }
    if (camera->mode != kxEntityCamera::kFreeFlight)
    {
        camera->mode = mode;
    }
}

} // namespace

std::u16string FormatRaceTime(float seconds)
{
    // Written as a negated test so that a NaN becomes 0 as well as a negative time.
    if (!(seconds > 0.0f))
    {
        seconds = 0.0f;
    }
    // Rounded to hundredths before the minutes are split off, so 9.999 s reads 0:10.00 and 59.999 s
    // 1:00.00, never "0:010.00" or "0:60.00".
    const auto hundredths =
        static_cast<std::int64_t>(std::llround(std::min(static_cast<double>(seconds) * 100.0, 1e12)));
    // 83.456 s is 8346 hundredths: 1 minute and 2346 left over, shown as 1:23.46. The cap of 1e12
    // above keeps the rounding defined for huge or infinite times and lets the minutes fit an int.
    const auto minutes = static_cast<int>(hundredths / 6000);
    const double rest = static_cast<double>(hundredths % 6000) / 100.0;
    return FormatWide("%d:%05.2f", minutes, rest);
}

std::size_t FindHighScoreTable(std::vector<kxHighScoreTable>& tables, const std::u16string& levelName)
{
    for (std::size_t i = 0; i < tables.size(); ++i)
    {
        if (tables[i].levelName == levelName)
        {
            return i;
        }
    }
    // Appending may move the tables in memory, so callers keep the index and not a reference.
    tables.push_back(kxHighScoreTable{levelName, {}});
    return tables.size() - 1;
}

std::int32_t InsertHighScore(kxHighScoreTable& table, const kxHighScoreEntry& entry)
{
    std::vector<kxHighScoreEntry>& entries = table.entries;
    if (entries.empty())
    {
        entries.push_back(entry);
        return 0;
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        // Strictly slower, so an equal time ranks behind the one already there: 63 put into 61,
        // 63, 65 lands at index 2.
        if (entries[i].totalTime > entry.totalTime)
        {
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(i), entry);
            // In a full table the old last entry falls out. The new one cannot, since it was put
            // before an existing entry.
            if (entries.size() > kxHighScoreTable::kHighScoreCount)
            {
                entries.resize(kxHighScoreTable::kHighScoreCount);
            }
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

bool TimeGap(const kxRacer& ahead, const kxRacer& behind, float& gap)
{
    const kxRaceSample* nearest = nullptr;
    for (const kxRaceSample& sample : ahead.history)
    {
        // Distances compare only between samples with the same checkpoint count, as they are
        // measured to the next checkpoint. On a tie the earlier sample stays.
        if (sample.checkpointsPassed == behind.checkpointsPassed &&
            (nearest == nullptr ||
             std::fabs(sample.distance - behind.distance) < std::fabs(nearest->distance - behind.distance)))
        {
            nearest = &sample;
        }
    }
    if (nearest == nullptr)
    {
        return false;
    }
    // With ahead's last sample at 50.0 s and the matching one at 46.5 s, the gap is 3.5 s. The
    // history cannot be empty here, since a sample was found in it.
    gap = ahead.history.back().clock - nearest->clock;
    return true;
}

bool kxFinish::AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                  std::int32_t sender)
{
    // Both size limits are the payload's own size, so a report that is shorter or longer is not
    // admitted by this entry. What the table does not admit is left to the base class to judge.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxTriggerFinish, kxPeerFrom::Host, sizeof(kxTriggerFinishPayload), sizeof(kxTriggerFinishPayload)},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender) ||
           kxTrigger::AcceptsPeerMessage(receiver, messageId, size, sender);
}

kxFinish::kxFinish()
{
    // Joined even without a video device; only the textures and the screen depend on one, so the
    // rest of the class must cope with their being null.
    RaceManagers.push_back(this);
    if (gEngine != nullptr && gEngine->video != nullptr)
    {
        raceTexture = gEngine->video->GetTexture(u"HUD_Race.KXT");
        finishTopTexture = gEngine->video->GetTexture(u"FinishTop.KXT");
        finishBottomTexture = gEngine->video->GetTexture(u"FinishBottom.KXT");
        if (MakeHighScoreScreen != nullptr)
        {
            highScoreScreen = MakeHighScoreScreen();
            highScoreEntity = highScoreScreen != nullptr ? highScoreScreen->Receiver() : nullptr;
        }
    }
}

kxFinish::~kxFinish()
{
    RaceManagers.erase(std::remove(RaceManagers.begin(), RaceManagers.end(), this), RaceManagers.end());
    DeleteHighScoreScreen();
    // The manager owns its three textures; without a video device they are null and the deletes do
    // nothing.
    delete raceTexture;
    delete finishTopTexture;
    delete finishBottomTexture;
}

void kxFinish::DeleteHighScoreScreen()
{
    if (highScoreScreen != nullptr)
    {
        // A handle of 0 means the screen never joined the entities and still belongs to the
        // manager. Otherwise the entities own it, and it is deleted only if the handle still leads
        // to the same object; the stored pointer is compared, not followed, as the screen may be
        // gone.
        if (highScoreScreenId == 0)
        {
            delete highScoreScreen;
        }
        else if (owner != nullptr && kxEntityManager::FindEntity(owner, highScoreScreenId) == highScoreEntity)
        {
            owner->Delete(highScoreEntity);
        }
    }
    // Clearing all three makes a second call harmless: OnDestroy and the destructor both come
    // through here.
    highScoreScreen = nullptr;
    highScoreEntity = nullptr;
    highScoreScreenId = 0;
}

void kxFinish::OnDestroy()
{
    DeleteHighScoreScreen();
    Delete();
}

void kxFinish::GetTargets(kxTriggerTargets* targets)
{
    // Outside the firing of lap or end links lapCar is 0 and nothing is added, which is also how a
    // lost race is told to the end links.
    if (lapCar != 0)
    {
        targets->push_back(lapCar);
    }
}

// Null when the car is gone or the handle leads to something else. The exact type is checked first
// because the cast itself checks nothing.
kxCar* kxFinish::Car(const kxRacer& racer) const
{
    kxMessageHandler* entity = kxEntityManager::FindEntity(owner, racer.car);
    return entity != nullptr && entity->GetTypeId() == kxCar::StaticTypeName().id
               ? static_cast<kxCar*>(entity)
               : nullptr;
}

void kxFinish::OnReset()
{
    // The clock starts at -3 and reaches 0 when the count-down ends. Racers begin with lapStart 0,
    // so the count-down is not part of the first lap.
    raceClock = -kCountDown;
    nextPlace = 0;
    racers.clear();
    // Works on a copy, so that a change to the list while the sources answer cannot upset the
    // loop.
    for (const std::int32_t source : std::vector<std::int32_t>(racerSources))
    {
        kxTriggerTargets cars;
        SendGetTriggerTarget(owner, source, cars);
        for (const std::int32_t car : cars)
        {
            kxRacer racer;
            racer.car = car;
            const kxCar* entity = Car(racer);
            racer.playerRacer = entity != nullptr && entity->bumpFlag == 0 ? 1 : 0;
            racers.push_back(std::move(racer));
        }
    }
    raceRunning = 1;
    localFinished = 0;
    result = 0;
    spectated = -1;
    endFired = 0;
    lostDelay = kLostDelay;
    // The screen joins the entities at the first reset only; later resets find its handle set and
    // keep using it.
    if (highScoreEntity != nullptr && owner != nullptr && highScoreScreenId == 0)
    {
        owner->Add(highScoreEntity);
        highScoreScreenId = highScoreEntity->id;
    }
    const std::u16string level = MissionGame != nullptr ? MissionGame->LevelName() : std::u16string{};
    highScoreTable = static_cast<std::int32_t>(FindHighScoreTable(GameConfig.highScores, level));
    if (highScoreScreen != nullptr)
    {
        highScoreScreen->SetEnteredName(u"Temp");
        highScoreScreen->SetTable(highScoreTable);
    }
}

void kxFinish::StartNow()
{
    std::uint8_t flags = 0;
    // The reset must come first: it puts the clock back to -3, which the next line replaces with
    // 0.
    kxSend(this, kxTriggerReset, flags);
    raceClock = 0.0f;
}

void kxFinish::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    kxTriggerTargets cars;
    SendGetTriggerTarget(owner, *subject, cars);
    kxServerNode* server = MissionGame != nullptr ? MissionGame->ServerNode() : nullptr;
    for (const std::int32_t car : cars)
    {
        // One report for each car the subject names. Peers get the same payload that is counted
        // here, with the subject along so that the checkpoint's chime can be silenced too.
        kxTriggerFinishPayload reached{car, *subject};
        if (server != nullptr)
        {
            server->Send(id, static_cast<std::int32_t>(kxTriggerFinish.Id()), &reached,
                         static_cast<std::int32_t>(sizeof(reached)), 0);
        }
        OnTriggerFinish(&reached);
    }
}

void kxFinish::DisarmChime(std::int32_t subject) const
{
    kxMessageHandler* entity = kxEntityManager::FindEntity(owner, subject);
    // A finish line may be triggered by something other than a checkpoint; such a subject is left
    // alone.
    if (entity != nullptr && entity->GetTypeId() == kxCheckpoint::StaticTypeName().id)
    {
        static_cast<kxCheckpoint*>(entity)->chimeArmed = 0;
    }
}

void kxFinish::Announce(std::int32_t textKey, const char16_t* sound)
{
    // There is one message at a time: a new one replaces the text still showing and restarts its
    // fade.
    message = RaceText(textKey);
    messageTime = 1.0f;
    PlayRaceSound(sound);
}

void kxFinish::StopCar(kxCar& car) const
{
    // The driver is deleted through the entities that own it; one without an owner is left in
    // place.
    if (kxDriver* driver = car.GetDriver(); driver != nullptr && driver->owner != nullptr)
    {
        driver->owner->Delete(driver);
    }
    car.ResetControls();
    // Set after the controls are reset, so that the reset cannot release the brake.
    car.brake = 1.0f;
    car.targetPriority = 0.0f;
    car.inputEnabled = 0;
}

void kxFinish::Eliminate(kxRacer& racer, kxCar& car, bool timedOut)
{
    // Out once, for the first reason; the result is weighed again at every update while the racer stays out,
    // since a player racer still racing may hold it back.
    if (racer.Racing())
    {
        StopCar(car);
        (timedOut ? racer.timedOut : racer.wrecked) = 1;
    }
    const bool network = MissionGame != nullptr && MissionGame->IsNetworkGame();
    // Outside a network game the local player's loss settles the race at once. In a network game a
    // time-out goes to DecideResult, which waits while another player still races.
    if (car.id == LocalRaceCar())
    {
        localFinished = 1;
        if (!network)
        {
            result = -1;
        }
        else if (timedOut)
        {
            DecideResult();
        }
    }
    else
    {
        DecideResult();
    }
}

void kxFinish::Finish(kxRacer& racer, kxCar* car, std::int32_t subject)
{
    DisarmChime(subject);
    racer.finished = 1;
    // The place is taken even when the car is gone, so that later finishers and Rank, which starts
    // at nextPlace, do not hand it out again.
    racer.place = nextPlace++;
    if (car == nullptr)
    {
        return;
    }
    LogMessage(gLog, "kxFinish: %s finishes in place %d", car->racerName.c_str(), racer.place + 1);
    car->checkpoints.clear();
    car->ResetControls();
    car->brake = 1.0f;
    car->inputEnabled = 0;
    const bool local = car->id == LocalRaceCar();
    if (kxDriver* driver = car->GetDriver())
    {
        if (!local)
        {
            driver->SetCar(nullptr);
        }
        if (driver->owner != nullptr)
        {
            driver->owner->Delete(driver);
        }
        car->targetPriority = 0.0f;
    }
    if (local)
    {
        UpdateHighScores(racer, *car);
        DisarmChime(subject);
        localFinished = 1;
        // Car 0 keeps the camera on its present target and only changes the mode.
        PointCamera(0, kFinishCameraMode);
        // Nothing else opens the high-score screen: the manager does, once its own player is through.
        Handle(kxEnterHighScores.Id(), nullptr, 0, 0);
    }
}

void kxFinish::UpdateHighScores(const kxRacer& racer, const kxCar& car)
{
    if (highScoreTable < 0 || static_cast<std::size_t>(highScoreTable) >= GameConfig.highScores.size())
    {
        const std::u16string level = MissionGame != nullptr ? MissionGame->LevelName() : std::u16string{};
        highScoreTable = static_cast<std::int32_t>(FindHighScoreTable(GameConfig.highScores, level));
    }
    kxHighScoreEntry entry;
    entry.racerName = car.racerName;
    entry.carName = car.carType != nullptr ? RaceText(car.carType->displayNameText) : std::u16string{};
    for (const float lap : racer.lapTimes)
    {
        entry.totalTime += lap;
    }
    const std::int32_t at =
        InsertHighScore(GameConfig.highScores[static_cast<std::size_t>(highScoreTable)], entry);
    // The entry earned no place, so there is nothing to save or announce.
    if (at < 0)
    {
        return;
    }
    GameConfig.Save();
    // Index 0 is the best time, which includes the very first time set on a level.
    if (at == 0)
    {
        Announce(kTrackRecordText, u"TrackRecord.WAV");
    }
}

void kxFinish::OnTriggerFinish(const kxTriggerFinishPayload* payload)
{
    const std::int32_t local = LocalRaceCar();
    for (std::size_t i = 0; i < racers.size(); ++i)
    {
        if (racers[i].car != payload->car)
        {
            continue;
        }
        kxCar* car = Car(racers[i]);
        kxRacer& racer = racers[i];
        // Crossing at 40 s and again at 85 s gives laps of 40 and 45, which add up to the clock at
        // the last crossing. The lap time must be taken before lapStart moves on.
        racer.lapTimes.push_back(raceClock - racer.lapStart);
        racer.lapStart = raceClock;
        ++racer.laps;
        if (racer.laps == lapCount)
        {
            Finish(racer, car, payload->subject);
            // Finish has already marked this racer, so it no longer counts as racing; the last
            // player racer to come in settles the result here.
            if (std::none_of(racers.begin(), racers.end(),
                             [](const kxRacer& r) { return r.playerRacer != 0 && r.Racing(); }))
            {
                DecideResult();
            }
        }
        else
        {
            // The lap links ask this node for its target while they fire, so the car is set just
            // before and cleared right after.
            lapCar = payload->car;
            FireLinkList(lapLinks, false);
            lapCar = 0;
        }
        if (payload->car == local && local != 0)
        {
            // With three laps this is true after the second. A race of one lap never gets here
            // with 0 laps, so it has no final-lap call.
            if (racer.laps == lapCount - 1)
            {
                Announce(kFinalLapText, u"FinalLap.WAV");
                DisarmChime(payload->subject);
            }
            const std::u16string level = MissionGame != nullptr ? MissionGame->LevelName() : std::u16string{};
            highScoreTable = static_cast<std::int32_t>(FindHighScoreTable(GameConfig.highScores, level));
        }
    }
}

bool kxFinish::DecideResult()
{
    if (std::any_of(racers.begin(), racers.end(),
                    [](const kxRacer& r) { return r.playerRacer != 0 && r.Racing(); }))
    {
        return false;
    }
    const auto leader =
        std::find_if(racers.begin(), racers.end(), [](const kxRacer& r) { return r.place == 0; });
    result = leader != racers.end() && leader->finished != 0 && leader->playerRacer != 0 ? 1 : -1;
    return true;
}

std::vector<kxHighScoreEntry> kxFinish::RaceOrder() const
{
    std::vector<const kxRacer*> order;
    for (const kxRacer& racer : racers)
    {
        order.push_back(&racer);
    }
    // Finishers keep their finishing places; the others follow in their last rank.
    std::stable_sort(order.begin(), order.end(), [](const kxRacer* a, const kxRacer* b) {
        // The finished flag goes first because places of finishers and ranks of the others are not
        // set at the same moment.
        if (a->finished != b->finished)
        {
            return a->finished > b->finished;
        }
        return a->place < b->place;
    });
    std::vector<kxHighScoreEntry> entries;
    for (const kxRacer* racer : order)
    {
        kxHighScoreEntry& entry = entries.emplace_back();
        if (const kxCar* car = Car(*racer))
        {
            entry.racerName = car->racerName;
            entry.carName = car->carType != nullptr ? RaceText(car->carType->displayNameText) : std::u16string{};
        }
        else
        {
            // The car is gone, so the names kept by the update stand in.
            entry.racerName = racer->name;
            entry.carName = racer->carName;
        }
        // -1 marks a racer without a finishing time; a finisher's total is summed from its laps
        // instead.
        entry.totalTime = -1.0f;
        if (racer->finished != 0)
        {
            entry.totalTime = 0.0f;
            for (const float lap : racer->lapTimes)
            {
                entry.totalTime += lap;
            }
        }
    }
    return entries;
}

void kxFinish::OnEnterHighScores()
{
    if (highScoreScreen != nullptr)
    {
        // The order is handed over before the screen is activated, so that it opens with this
        // race's racers.
        highScoreScreen->SetRaceOrder(RaceOrder());
        highScoreScreen->Activate();
    }
}

std::int32_t kxFinish::NextWatched(std::size_t from) const
{
    // Begins with `from` itself: with four racers and `from` 2 it tries 2, 3, 0, 1. An empty list
    // never enters the loop, so the remainder is not taken by zero.
    for (std::size_t k = 0; k < racers.size(); ++k)
    {
        const std::size_t i = (from + k) % racers.size();
        if (racers[i].playerRacer != 0 && racers[i].Racing())
        {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

void kxFinish::Spectate(float dt)
{
    if (spectateDelay > 0.0f)
    {
        spectateDelay -= dt;
        if (spectateDelay < 0.0f)
        {
            spectated = NextWatched(0);
            if (spectated >= 0)
            {
                PointCamera(racers[static_cast<std::size_t>(spectated)].car, 0);
            }
        }
    }
    kxInputSystem* input = gEngine != nullptr ? gEngine->input : nullptr;
    if (spectated < 0 || input == nullptr)
    {
        return;
    }
    if (input->WasPressed(kxKey::PadEnter) || input->WasPressed(kxKey::Enter) ||
        input->WasPressed(kxKey::Space))
    {
        spectated = NextWatched(static_cast<std::size_t>(spectated));
        if (spectated >= 0)
        {
            PointCamera(racers[static_cast<std::size_t>(spectated)].car, 0);
        }
    }
}

void kxFinish::Rank()
{
    const auto count = static_cast<std::int32_t>(racers.size());
    // Each round gives the next rank to the best racer still at -1: more checkpoints first, then
    // the shorter way to the next. With A at 5 checkpoints and 40 away, B at 5 and 25, C at 4 and
    // 3, the order is B, A, C. Equal racers keep their list order.
    for (std::int32_t rank = nextPlace; rank < count; ++rank)
    {
        kxRacer* best = nullptr;
        for (kxRacer& racer : racers)
        {
            if (racer.finished != 0 || racer.place != -1)
            {
                continue;
            }
            if (best == nullptr || racer.checkpointsPassed > best->checkpointsPassed ||
                (racer.checkpointsPassed == best->checkpointsPassed && racer.distance < best->distance))
            {
                best = &racer;
            }
        }
        if (best == nullptr)
        {
            return;
        }
        best->place = rank;
        if (kxCar* car = Car(*best))
        {
            car->targetPriority =
                car->health != 0.0f ? 1.0f - static_cast<float>(rank) / static_cast<float>(count) : 0.0f;
        }
    }
}

void kxFinish::ShareOutBoost(float dt)
{
    for (const kxRacer& racer : racers)
    {
        kxCar* car = Car(racer);
        if (car == nullptr)
        {
            continue;
        }
        const std::int32_t p = racer.place;
        if (p > 0 && car->boost != nullptr)
        {
            // Place 1 (second) gets the base rate, place 2 twice and place 4 eight times that. The
            // exponent is capped at 60 so that a very long list cannot overflow the float.
            car->boost->Refill(std::ldexp(1.0f, std::min(p - 1, 60)) * dt * kCatchUpBoost);
        }
        auto* driver = dynamic_cast<kxRaceDriver*>(car->GetDriver());
        if (driver == nullptr || racer.playerRacer != 0)
        {
            continue;
        }
        const std::int32_t before = driver->racePosition;
        driver->racePosition = p;
        // The driver has dropped back, so whoever now holds its former place went ahead. Falling
        // from 1 to 2 behind a player racer now at 1 sets its boost time to 1; behind a computer
        // racer nothing happens.
        if (p != 0 && p > before)
        {
            const auto passer = std::find_if(racers.begin(), racers.end(),
                                             [before](const kxRacer& r) { return r.place == before; });
            if (passer != racers.end() && passer->playerRacer != 0)
            {
                driver->boostTime = 1.0f;
            }
        }
    }
}

void kxFinish::RecordHistory()
{
    for (kxRacer& racer : racers)
    {
        std::vector<kxRaceSample>& history = racer.history;
        // Drops samples further along than the car is now, as after turning back. With samples at
        // 120, 110 and 100 and the car at 105, the 100 goes; 110 is only 5 away, so no new sample
        // is added. The history thus runs in order of progress, which TimeGap relies on.
        while (!history.empty() && (history.back().checkpointsPassed > racer.checkpointsPassed ||
                                    (history.back().checkpointsPassed == racer.checkpointsPassed &&
                                     history.back().distance < racer.distance)))
        {
            history.pop_back();
        }
        if (history.empty() || history.back().checkpointsPassed != racer.checkpointsPassed ||
            !(std::fabs(history.back().distance - racer.distance) < kSampleSpacing))
        {
            history.push_back(kxRaceSample{raceClock, racer.checkpointsPassed, racer.distance});
        }
    }
}

void kxFinish::OnUpdate(const float* dtIn)
{
    const float dt = *dtIn;
    if (messageTime > 0.0f)
    {
        messageTime -= dt * 0.33333334f;
    }
    if (localFinished != 0 && result == 0 && MissionGame != nullptr && MissionGame->IsNetworkGame())
    {
        Spectate(dt);
    }
    // The message fade and the spectating above go on without a running race; the clock and the
    // ranking do not.
    if (raceRunning == 0)
    {
        return;
    }
    raceClock += dt;

    // A player in gear releases the computer racers still waiting at the start.
    const bool released = std::any_of(racers.begin(), racers.end(),
                                      [this](const kxRacer& r)
                                      {
                                          const kxCar* car = r.playerRacer != 0 ? Car(r) : nullptr;
                                          return car != nullptr && car->gear != 0;
                                      });
    for (const kxRacer& racer : racers)
    {
        kxCar* car = released && racer.playerRacer == 0 ? Car(racer) : nullptr;
        if (auto* driver = car != nullptr ? dynamic_cast<kxRaceDriver*>(car->GetDriver()) : nullptr)
        {
            driver->startDelay = 0.0f;
        }
    }

    for (std::size_t i = 0; i < racers.size(); ++i)
    {
        if (racers[i].finished != 0)
        {
            continue;
        }
        // Marks the racer as unranked for Rank. It comes before the check for a missing car, so
        // that a racer whose car is gone is still ranked by its last progress.
        racers[i].place = -1;
        kxCar* car = Car(racers[i]);
        if (car == nullptr)
        {
            continue; // its car is gone: it keeps its last progress and names
        }
        if (racers[i].name != car->racerName)
        {
            racers[i].name = car->racerName;
        }
        if (racers[i].carName.empty() && car->carType != nullptr)
        {
            racers[i].carName = RaceText(car->carType->displayNameText);
        }
        kxOrientationPayload placement;
        SendOrientation(owner, car->id, placement, 0);
        float d2 = kNoCheckpoint;
        for (const std::int32_t checkpoint : std::vector<std::int32_t>(car->checkpoints))
        {
            kxOrientationPayload at;
            if (SendOrientation(owner, checkpoint, at, 0) != 0)
            {
                // Squared distances are enough to find the nearest checkpoint; the root is taken
                // once, after the loop.
                d2 = std::min(d2, (at.position - placement.position).LengthSquared());
            }
        }
        if (car->health == 0.0f)
        {
            Eliminate(racers[i], *car, false);
        }
        if (!(car->checkpointTime > 0.0f))
        {
            // Computer racers are not timed out until a player racer has run out of time; that
            // first player sets the flag and is eliminated in the same pass.
            if (timeOutArmed == 0 && racers[i].playerRacer != 0)
            {
                timeOutArmed = 1;
            }
            if (timeOutArmed != 0)
            {
                Eliminate(racers[i], *car, true);
            }
        }
        kxRacer& racer = racers[i];
        racer.checkpointsPassed = car->checkpointsPassed;
        racer.distance = std::sqrt(d2);
        car->targetPriority = 0.0f;
    }
    // The order matters: ranks need the progress measured above, the boost needs the ranks, and
    // LeadOn needs any result the eliminations have just set.
    Rank();
    ShareOutBoost(dt);
    RecordHistory();
    LeadOn(dt);
}

void kxFinish::LeadOn(float dt)
{
    if (localFinished == 0 || result == 0 || endFired != 0)
    {
        return;
    }
    if (highScoreScreen != nullptr && !highScoreScreen->IsDone())
    {
        // A finish opened the screen already; a wreck or a time-out opens it once the finish screen has said
        // why the race is over.
        if (!highScoreScreen->IsActive())
        {
            // Counts only once the result is decided, since the function returns earlier before
            // that.
            lostDelay -= dt;
            if (lostDelay <= 0.0f)
            {
                Handle(kxEnterHighScores.Id(), nullptr, 0, 0);
            }
        }
        return;
    }
    // Set before the links fire, so that they fire once per reset. Without a high-score screen
    // this point is reached as soon as the race is decided.
    endFired = 1;
    LogMessage(gLog, "kxFinish: the race is %hs; the end links fire", result > 0 ? "won" : "lost");
    lapCar = result > 0 ? LocalRaceCar() : 0;
    FireLinkList(endLinks, false);
    lapCar = 0;
}

void kxFinish::Save(kxDumpWriter* writer)
{
    // Load reads the same fields in the same order, with the base class last; a change to one must
    // be made in the other.
    writer->WriteInt32(lapCount);
    writer->WriteObjectList(endLinks);
    writer->WriteObjectList(lapLinks);
    writer->WriteObjectList(racerSources);
    kxTrigger::Save(writer);
}

void kxFinish::Load(kxDumpReader* reader)
{
    lapCount = reader->ReadInt32();
    reader->ReadObjectList(endLinks);
    reader->ReadObjectList(lapLinks);
    reader->ReadObjectList(racerSources);
    kxTrigger::Load(reader);
}
