#pragma once
// kxFinish: the node that runs a race. Reset, it asks its racer sources for their cars and makes a racer
// of each; while the race runs it keeps the clock, measures every racer's way to its next checkpoint,
// ranks the racers, gives those behind a catch-up boost, eliminates wrecks and cars whose checkpoint time
// ran out, and keeps a short progress history from which the time gaps come. Triggered at the finish line
// it counts a lap for each car the subject names; at the last lap the car finishes, its computer driver
// goes and, for the local player, the track's table of best times is updated. Only the host counts laps:
// it tells the peers (kxTriggerFinish) before it counts them itself.
//
// The checkpoints register themselves with the cars; the manager only reads the cars' lists. The display
// (RaceDisplay.cpp) draws the heads-up display and the finish screen in the overlay pass.
//
// Once the local player is through and the race is decided, the race leads on: the high-score screen shows
// (at once for a finish, after a few seconds of the finish screen for a wreck or a time-out), and when the
// player leaves it the end links fire. While they fire, the manager names the local player's car as its
// target when the local side won and nothing when it lost, so that a compare node can send a script to its
// winning or its losing end.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "game/common/GameConfig.h"
#include "game/mission/core/Trigger.h"
#include "game/mission/race/RaceMessages.h"

class kxCar;
class kxHighScoreScreen;
class kxTexture;

struct kxRaceSample
{
    float clock = 0.0f;
    std::int32_t checkpointsPassed = 0;
    float distance = 0.0f;
};

struct kxRacer
{
    // Still on the track: neither finished nor eliminated.
    bool Racing() const { return finished == 0 && timedOut == 0 && wrecked == 0; }

    std::int32_t car = 0;
    std::int32_t laps = 0;
    // The race clock when the current lap began.
    float lapStart = 0.0f;
    std::vector<float> lapTimes;
    std::int32_t checkpointsPassed = 0;
    // To the nearest checkpoint the car still has to reach.
    float distance = 0.0f;
    // The finishing place once finished, else the rank of the last update (0 = leading).
    std::int32_t place = 0;
    std::uint8_t finished = 0;
    std::uint8_t timedOut = 0;
    std::uint8_t wrecked = 0;
    // A human's car: the car's bump flag was 0 at the start.
    std::uint8_t playerRacer = 0;
    std::vector<kxRaceSample> history;
    // The racer's and the car's names while the car was there, for the tables once it is gone (a wreck
    // taken away).
    std::u16string name;
    std::u16string carName;
};

class kxFinish : public kxTrigger
{
    KX_DECLARE_TYPE(kxFinish)
    KX_DECLARE_HANDLERS(kxFinish, kxTrigger, kxOn<kxTriggerDestroy, &kxFinish::OnDestroy>,
                        kxOn<kxGetTriggerTarget, &kxFinish::GetTargets>,
                        kxOn<kxTriggerReset, &kxFinish::OnReset>,
                        kxOn<kxTriggerMessage, &kxFinish::OnTrigger>,
                        kxOn<kxUserInput, &kxFinish::OnUserInput>, kxOn<kxUpdate, &kxFinish::OnUpdate>,
                        kxOn<kxRender, &kxFinish::OnRender>,
                        kxOn<kxTriggerFinish, &kxFinish::OnTriggerFinish>,
                        kxOn<kxEnterHighScores, &kxFinish::OnEnterHighScores>)

public:
    static constexpr float kCountDown = 3.0f;
    static constexpr float kSpectateDelay = 5.0f;
    // How long the finish screen says why a lost race ended before the high-score screen shows.
    static constexpr float kLostDelay = 3.0f;
    static constexpr std::int32_t kFinalLapText = 60051;
    static constexpr std::int32_t kTrackRecordText = 60053;

    // Besides the relayed triggers, only the host's lap reports reach a client's manager; a report from a
    // client is logged and dropped, since only the host counts laps.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    // Joins the race managers' list (RaceManagers); loads the textures and makes the high-score screen when
    // there is a video device.
    kxFinish();
    // Leaves the list.
    ~kxFinish() override;

    void OnDestroy();
    void GetTargets(kxTriggerTargets* targets);
    // Starts the race: a fresh racer list and the three-second count-down.
    void OnReset();
    // A car reached the line: the subject names it.
    void OnTrigger(const std::int32_t* subject);
    // Counts the lap.
    void OnTriggerFinish(const kxTriggerFinishPayload* payload);
    void OnUserInput() {}
    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);
    // Hands the screen this race's racers and shows it; the manager sends it to itself once the local car
    // has finished.
    void OnEnterHighScores();
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    // Starts the race at once, without the count-down.
    void StartNow();
    // When no player racer still races: the local side won when the leader finished and is a player
    // racer, else lost. False, and the result left alone, while a player racer still races.
    bool DecideResult();

    kxTexture* raceTexture = nullptr;
    kxTexture* finishTopTexture = nullptr;
    kxTexture* finishBottomTexture = nullptr;
    kxHighScoreScreen* highScoreScreen = nullptr;
    // The screen as the entities hold it, kept apart so that a screen deleted meanwhile is never reached.
    kxEntity* highScoreEntity = nullptr;
    // The screen's handle once it joined the entities; 0 before.
    std::int32_t highScoreScreenId = 0;
    std::vector<kxRacer> racers;
    float raceClock = 0.0f;
    // The place the next car to finish takes.
    std::int32_t nextPlace = 0;
    // The car whose lap the lap links are told of.
    std::int32_t lapCar = 0;
    std::uint8_t timeOutArmed = 0;
    std::uint8_t raceRunning = 0;
    // The local player's car finished or dropped out: the finish screen shows.
    std::uint8_t localFinished = 0;
    // 0 undecided, 1 the local side won, -1 lost.
    std::int32_t result = 0;
    std::u16string message;
    // 1 when shown, then down by a third per second.
    float messageTime = 0.0f;
    float spectateDelay = kSpectateDelay;
    // The racer being watched; -1 for none.
    std::int32_t spectated = -1;
    // Fired once the local player is through, the race decided and the high-score screen left.
    std::vector<std::int32_t> endLinks;
    // The end links have fired for this race.
    std::uint8_t endFired = 0;
    // Seconds of the finish screen left before a lost race's high-score screen.
    float lostDelay = kLostDelay;
    // Fired at every lap but the last.
    std::vector<std::int32_t> lapLinks;
    // The nodes asked for the racing cars.
    std::vector<std::int32_t> racerSources;
    std::int32_t lapCount = 1;
    // The table of best times of the current level; -1 before the first start.
    std::int32_t highScoreTable = -1;

private:
    kxCar* Car(const kxRacer& racer) const;
    // The driver goes, the car stops for good.
    void StopCar(kxCar& car) const;
    void Eliminate(kxRacer& racer, kxCar& car, bool timedOut);
    void Finish(kxRacer& racer, kxCar* car, std::int32_t subject);
    void UpdateHighScores(const kxRacer& racer, const kxCar& car);
    // The racers by place: finishers with their total times, the others with none.
    std::vector<kxHighScoreEntry> RaceOrder() const;
    // The screen goes: through the entities when it joined them, else at once.
    void DeleteHighScoreScreen();
    void Announce(std::int32_t textKey, const char16_t* sound);
    void DisarmChime(std::int32_t subject) const;
    void Spectate(float dt);
    // The way on from a race the local player is through with: the high-score screen, then the end links.
    void LeadOn(float dt);
    // From `from` on, wrapping: the first player racer still racing; -1 for none.
    std::int32_t NextWatched(std::size_t from) const;
    void Rank();
    void ShareOutBoost(float dt);
    void RecordHistory();
    void DrawHud(const kxRacer& local);
    // `paused`: the screen's two middle lines give way to the pause's word.
    void DrawFinishScreen(const kxRacer& local, bool paused);
};

// "m:ss.hh"; a negative time counts as 0.
std::u16string FormatRaceTime(float seconds);
// The table of the level, appended empty when there is none; its index.
std::size_t FindHighScoreTable(std::vector<kxHighScoreTable>& tables, const std::u16string& levelName);
// Puts the entry before the first strictly slower one (at the end of an empty table) and keeps at most ten;
// its place, or -1 when it beat none.
std::int32_t InsertHighScore(kxHighScoreTable& table, const kxHighScoreEntry& entry);
// How long ago `ahead` was where `behind` is now: the time of ahead's last sample less that of its sample
// with behind's checkpoint count and the distance nearest behind's. False when ahead has no such sample.
bool TimeGap(const kxRacer& ahead, const kxRacer& behind, float& gap);
