/*
 * Runs a taxi fare from waiting in the street to its removal. While active and without a car, the
 * passenger picks the best free car and walks round it to the door; once aboard, ride time and
 * happiness run until it arrives, changes cars or leaves. Boarding, switching and the usual ways
 * of leaving are decided where IsTaxiAuthority holds and sent with SendAndForward, and the
 * handlers for those messages make the actual change. Each outcome fires an event record with its
 * voice, caption and linked nodes. After leaving, the figure stays until it has been out of view
 * for a while.
 */
#include "game/taxi/Passenger.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/render/anim/Animation.h"
#include "engine/render/anim/Skeleton.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/common/VolumeGroups.h"
#include "game/mission/core/MissionGame.h"
#include "game/mission/race/Checkpoint.h"
#include "game/taxi/TaxiManager.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/people/Pedestrian.h"
#include "platform/core/Rand.h"

namespace
{

// The near and far distances handed to the 3D sound player for a passenger's voice.
constexpr float kVoiceNear = 100.0f;
constexpr float kVoiceFar = 500.0f;
// A starting value for searches over squared distances, equal to about 3162 units.
constexpr float kSearchStart = 10000000.0f;
// The caption fonts are the HUD's size-20 face.
constexpr std::int32_t kCaptionFontSize = 20;
// The delivery grade is added to this id: grades 0, 1 and 2 use 99105, 99106 and 99107.
constexpr std::int32_t kFirstDeliveryCaption = 99105;

// Distances on foot are measured in the ground plane: the figure's origin stands some 16 units above its
// feet, the door at the car's mid-height.
float GroundDistanceSq(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

Vec3 Flat(const Vec3& v)
{
    return Vec3{v.x, 0.0f, v.z};
}

// Ignores height. t receives the position of the nearest point as a fraction of the way from start
// to end, which WalkToCar uses to rebuild that point.
float SegmentDistanceSq(const Vec3& start, const Vec3& end, const Vec3& point, float& t)
{
    return DistanceToSegmentSquared(Flat(start), Flat(end) - Flat(start), Flat(point), t);
}

// Stays squared to spare the root, so the limits it is compared with must be squared too.
float SpeedSquared(const kxCar& car)
{
    return car.GetLinearVelocity().LengthSquared();
}

// The fallback is filled in before asking, so it is what comes back when the entity does not
// answer.
Vec3 PositionOf(kxEntityManager* manager, std::int32_t entity, const Vec3& fallback)
{
    kxOrientationPayload placement;
    placement.position = fallback;
    SendOrientation(manager, entity, placement, 0);
    return placement.position;
}

} // namespace

bool kxPassenger::AcceptsPeerMessage(kxMessageHandler* /*receiver*/, std::int32_t messageId, std::int32_t size,
                                    std::int32_t sender)
{
    // Smallest and largest size are the same in each entry, so a message must have exactly its
    // payload's size, and it must come from the host.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxPassengerEnter, kxPeerFrom::Host, sizeof(kxPassengerCarPayload), sizeof(kxPassengerCarPayload)},
        {&kxPassengerSwitch, kxPeerFrom::Host, sizeof(kxPassengerCarPayload), sizeof(kxPassengerCarPayload)},
        {&kxPassengerLeave, kxPeerFrom::Host, sizeof(kxPassengerLeavePayload), sizeof(kxPassengerLeavePayload)},
        {&kxPassengerUpdate, kxPeerFrom::Host, sizeof(kxPassengerUpdatePayload), sizeof(kxPassengerUpdatePayload)},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender);
}

// Runs from 1 up to the minimum time down to 0 at the maximum. With limits of 60 and 90 seconds, a
// ride of 75 gives 1 - 15 / 30 = 0.5.
float kxPassenger::TimeFactor() const
{
    const float span = maxTime - minTime;
    const float over = rideTime - minTime;
    // Equal limits would divide by zero, so they act as a single deadline: 1 up to it, 0 after it.
    if (span == 0.0f)
    {
        return over > 0.0f ? 0.0f : 1.0f;
    }
    const float x = over / span;
    if (x < 0.0f)
    {
        return 1.0f;
    }
    return 1.0f - std::clamp(x, 0.0f, 1.0f);
}

// Happiness above 1 is a reserve that does not raise the result; below 1 it scales the time factor
// down.
float kxPassenger::Satisfaction() const
{
    return happiness <= 1.0f ? happiness * TimeFactor() : TimeFactor();
}

// Stricter than FarePaid: the lowest third of the score counts as nothing. With fares of 100 to
// 150, full happiness and a time factor of 0.5, it gives (0.5 - 0.333) * 1.5 = 0.25, or 112.5.
float kxPassenger::FareEstimate() const
{
    const float c = std::min(happiness, 1.0f);
    return minFare + std::clamp((TimeFactor() * c - 0.33333334f) * 1.5f, 0.0f, 1.0f) * (maxFare - minFare);
}

// Linear in the score and never below the minimum fare: with fares of 100 to 150 and a score of
// 0.5 it gives 125.
float kxPassenger::FarePaid() const
{
    const float c = std::min(happiness, 1.0f);
    return minFare + std::clamp(TimeFactor() * c, 0.0f, 1.0f) * (maxFare - minFare);
}

// Grades the score that FarePaid uses, 0 being the best. The number is added to both the first
// delivery event and the first delivery caption, so those must stay in the same order.
std::int32_t kxPassenger::DeliveryGrade() const
{
    const float s = TimeFactor() * std::min(happiness, 1.0f);
    if (s >= 0.66f)
    {
        return 0;
    }
    return s >= 0.33f ? 1 : 2;
}

// Looked up by handle on each call, since the car may vanish during the ride; callers must test
// for null.
kxCar* kxPassenger::Car() const
{
    return FindCar(owner, car);
}

std::int32_t kxPassenger::LocalCarId() const
{
    return LocalRaceCar();
}

kxCar* kxPassenger::LocalCar() const
{
    return FindCar(owner, LocalCarId());
}

// The destination writes its links into the payload during the send, so they are copied only
// afterwards. They must be in place before the start event, whose nodes can already set off
// further events.
void kxPassenger::OnSceneAdd()
{
    kxAddPassengerPayload add;
    add.passengerId = id;
    SendToEntity(kxAddPassenger, owner, destination, add, 0);
    deliveryRecord.eventNodes = add.deliveryLinks;
    failureRecord.eventNodes = add.failureLinks;
    if (GamePhysics != nullptr)
    {
        if (box != nullptr)
        {
            box->AddToSpace(GamePhysics);
        }
        for (Limb& limb : limbs)
        {
            if (limb.geometry != nullptr)
            {
                limb.geometry->AddToSpace(GamePhysics);
            }
        }
    }
    FireEventRecord(records[kEventStart], false, true);
}

void kxPassenger::OnSceneDel()
{
    kxDelPassengerPayload del;
    del.passengerId = id;
    SendToEntity(kxDelPassenger, owner, destination, del, 0);
    // A car must not keep a fare that is gone.
    if (kxCar* carrying = Car(); carrying != nullptr && carrying->passengerId == id)
    {
        carrying->passengerId = 0;
    }
    // Only geometry that is in a space is taken out, and from the world it was put in, so this
    // also holds when GamePhysics was null on adding.
    if (box != nullptr && (box->flags & kxCollisionGeom::kInSpace) != 0)
    {
        box->RemoveFromSpace(box->world);
    }
    for (Limb& limb : limbs)
    {
        if (limb.geometry != nullptr && (limb.geometry->flags & kxCollisionGeom::kInSpace) != 0)
        {
            limb.geometry->RemoveFromSpace(limb.geometry->world);
        }
    }
}

void kxPassenger::OnUpdate(const float* dt)
{
    UpdateBody(*dt);
    // While the figure is falling or lying, boarding, ride time and the countdown to removal all
    // stand still; only the body is updated.
    if (fallTimeLeft > 0.0f)
    {
        return;
    }
    UpdateBehaviour(*dt);
}

// Finds a player's car that is free, not wrecked and, if asked, has fuel. Returns 0 when there is
// none, and the distance then keeps its large starting value, so callers must test the handle.
std::int32_t kxPassenger::BestCar(bool needFuel, float& bestDistanceSquared) const
{
    std::int32_t best = 0;
    bool bestSlow = false;
    bestDistanceSquared = kSearchStart;
    const std::vector<kxActivityPoint>* players = MissionGame != nullptr ? MissionGame->ActivityPoints() : nullptr;
    if (players == nullptr)
    {
        return 0;
    }
    for (const kxActivityPoint& player : *players)
    {
        const kxCar* candidate = FindCar(owner, player.handle);
        if (candidate == nullptr || candidate->passengerId != 0 || candidate->health == 0.0f ||
            (needFuel && candidate->fuel <= 0.0f) || candidate->carType == nullptr)
        {
            continue;
        }
        // The door as the body is drawn: leaned by the car's visual pitch and roll.
        const Vec3 door = candidate->carType->passengerStart.TransformCoord(candidate->GetTransform(true));
        const float d = GroundDistanceSq(door, position);
        const bool slow = SpeedSquared(*candidate) < kSlowSpeedSquared;
        // A car replaces the current choice when it is nearer, or when it is slow and the choice
        // is not, even if it is farther away. The first eligible car is taken at any distance.
        if (best == 0 || d < bestDistanceSquared || (slow && !bestSlow))
        {
            best = candidate->id;
            bestDistanceSquared = d;
            bestSlow = slow;
        }
    }
    return best;
}

void kxPassenger::UpdateBehaviour(float dt)
{
    // Progress runs from 0 to 1 over the get-in clip and back from 1 to 0 over the get-out clip.
    if (boardingState == kGettingIn)
    {
        boardingProgress += dt / AnimationLength(kGetIn);
        if (boardingProgress >= 1.0f)
        {
            boardingProgress = 1.0f;
            boardingState = kStill;
        }
    }
    else if (boardingState == kGettingOut)
    {
        boardingProgress -= dt / AnimationLength(kGetOut);
        // The car is let go only here, not when leaving begins. With a get-out clip of 2 seconds
        // that is after 2 seconds, or after 1 for a kicked passenger, which then falls.
        if (boardingProgress <= (kicked ? 0.5f : 0.0f))
        {
            boardingProgress = 0.0f;
            boardingState = kStill;
            car = 0;
            PlayAnimation(kWave, true);
            if (kicked)
            {
                KnockDown();
                PlayFallSound();
            }
        }
    }

    if (active && car == 0)
    {
        float distance = 0.0f;
        if (kxCar* target = FindCar(owner, BestCar(true, distance)))
        {
            WalkToCar(*target, dt);
        }
        else
        {
            PlayAnimation(kWave, true);
        }
    }
    if (active && car != 0)
    {
        if (kxCar* carrying = Car())
        {
            Ride(*carrying, dt);
        }
    }
    // Tested afresh, because Ride may have ended the trip or changed the car through a message
    // handled at once.
    if (active && car != 0)
    {
        kxCar* carrying = Car();
        // Arrival needs the car nearly stopped and the passenger within reach of the destination,
        // here measured with height included.
        if (carrying != nullptr && SpeedSquared(*carrying) < kStopSpeedSquared &&
            (PositionOf(owner, destination, Vec3{}) - position).Length() < kArrivalDistance && IsTaxiAuthority())
        {
            kxPassengerLeavePayload leave;
            leave.reason = kxPassengerLeavePayload::kArrived;
            SendAndForward(*this, kxPassengerLeave, leave);
        }
    }
    if (!active)
    {
        if (inView)
        {
            unseenTimer = 0.0f;
        }
        else
        {
            // Counts unbroken time out of view, as one visible frame resets it. Deleting comes
            // last, so nothing touches the object afterwards.
            unseenTimer += dt;
            if (unseenTimer > 3.0f)
            {
                Delete();
            }
        }
    }
}

// Leads the figure round the car instead of through it, along a rectangle whose side runs through
// the door. It heads for the door once it is nearest the door's edge, and otherwise for the next
// corner on the way.
void kxPassenger::WalkToCar(kxCar& target, float dt)
{
    const kxCarType& type = *target.carType;
    const Vec3 centre = type.chassisBox.centre;
    const Vec3 door = target.LocalToWorld(type.passengerStart);
    const float hx = std::fabs(type.passengerStart.x - centre.x);
    // Gives the length the same margin the door has in width: a door 12 from the centre and half
    // extents of 9 and 22 leave a margin of 3, so hz is 25.
    const float hz = hx - type.chassisBox.halfExtents.x + type.chassisBox.halfExtents.z;
    const Vec3 corners[4] = {
        target.LocalToWorld(Vec3{centre.x - hx, centre.y, centre.z - hz}),
        target.LocalToWorld(Vec3{centre.x - hx, centre.y, centre.z + hz}),
        target.LocalToWorld(Vec3{centre.x + hx, centre.y, centre.z + hz}),
        target.LocalToWorld(Vec3{centre.x + hx, centre.y, centre.z - hz}),
    };
    float doorDistance[4] = {};
    float doorT[4] = {};
    std::int32_t doorEdge = 0;
    std::int32_t ownEdge = 0;
    float bestDoor = kSearchStart;
    float bestOwn = kSearchStart;
    for (std::int32_t k = 0; k < 4; ++k)
    {
        const Vec3& a = corners[k];
        const Vec3& b = corners[(k + 1) % 4];
        doorDistance[k] = SegmentDistanceSq(a, b, door, doorT[k]);
        float t = 0.0f;
        const float own = SegmentDistanceSq(a, b, position, t);
        if (doorDistance[k] < bestDoor)
        {
            bestDoor = doorDistance[k];
            doorEdge = k;
        }
        // At a corner two edges are equally near. The tie goes to the one closer to the door, so
        // the figure turns the corner instead of stopping there.
        if (own < bestOwn || (own == bestOwn && doorDistance[k] < doorDistance[ownEdge]))
        {
            bestOwn = own;
            ownEdge = k;
        }
    }
    Vec3 walkTarget;
    if (ownEdge == doorEdge)
    {
        const Vec3& a = corners[doorEdge];
        const Vec3& b = corners[(doorEdge + 1) % 4];
        walkTarget = a + (b - a) * doorT[doorEdge];
        // Without authority the figure keeps to the door and waits for the enter message.
        if (GroundDistanceSq(walkTarget, position) < kBoardDistanceSquared &&
            SpeedSquared(target) < kSlowSpeedSquared && IsTaxiAuthority())
        {
            kxPassengerCarPayload enter(kxPassengerEnter);
            enter.carId = target.id;
            SendAndForward(*this, kxPassengerEnter, enter);
            return;
        }
    }
    else
    {
        const Vec3& a = corners[ownEdge];
        const Vec3& b = corners[(ownEdge + 1) % 4];
        // Takes the end of this edge that is nearer the door, which is the shorter way round.
        walkTarget = GroundDistanceSq(a, door) <= GroundDistanceSq(b, door) ? a : b;
    }
    Vec3 direction = Flat(walkTarget - position);
    direction.Normalize();
    // Beyond the camera's range a fare does not move on foot.
    if (nearCamera && GroundDistanceSq(walkTarget, position) < kWalkReachSquared &&
        SpeedSquared(target) < kSlowSpeedSquared)
    {
        boxFrame += direction * (kWalkSpeed * dt);
        PlaceBox();
        PlayAnimation(kWalk, true);
    }
    else
    {
        PlayAnimation(kWave, true);
    }
    // Turned towards its goal even when it only waves, so a waiting passenger faces the car's
    // side.
    boxRotation = FacingRotation(direction);
    PlaceBox();
}

void kxPassenger::Ride(kxCar& carrying, float dt)
{
    if (SpeedSquared(carrying) < kCrawlSpeedSquared)
    {
        // Crawling is free for three seconds, then costs 0.1 happiness a second times the scale;
        // one faster frame clears the timer.
        slowTimer += dt;
        if (slowTimer > 3.0f)
        {
            happiness -= happinessScale * dt * 0.1f;
        }
    }
    else
    {
        slowTimer = 0.0f;
    }
    rideTime += dt;
    const float c = std::min(happiness, 1.0f);
    // The ride is in question once the maximum time is used up, happiness is gone, or the car is
    // wrecked or out of fuel.
    if ((TimeFactor() * c <= 0.0f || carrying.health == 0.0f || carrying.fuel <= 0.0f) && IsTaxiAuthority())
    {
        DecideLeaveOrSwitch();
    }
}

// Tries the outcomes in a fixed order: out of time, change to a nearby car, give up, and for a
// computer taxi fail or carry on. Time comes first because another car would not help: switching
// does not reset the ride time.
void kxPassenger::DecideLeaveOrSwitch()
{
    if (TimeFactor() <= 0.0f)
    {
        kxPassengerLeavePayload leave;
        leave.reason = kxPassengerLeavePayload::kOutOfTime;
        SendAndForward(*this, kxPassengerLeave, leave);
        return;
    }
    float distance = 0.0f;
    // Fuel is not asked for here, so a passenger may change to a car with an empty tank.
    const std::int32_t other = BestCar(false, distance);
    if (distance < kSwitchDistanceSquared && other != 0)
    {
        kxPassengerCarPayload change(kxPassengerSwitch);
        change.carId = other;
        SendAndForward(*this, kxPassengerSwitch, change);
        return;
    }
    // In a network game (every machine, the host too, holds a client node) a fare that can neither ride on
    // nor change cars gives up whoever's car it is in, and every machine hears it leave.
    if (car == LocalCarId() || IsTaxiNetworkGame())
    {
        kxPassengerLeavePayload leave;
        leave.reason = kxPassengerLeavePayload::kGaveUp;
        SendAndForward(*this, kxPassengerLeave, leave);
        return;
    }
    // A computer taxi in single player: a car that is gone counts as wrecked.
    const kxCar* carrying = Car();
    if (carrying == nullptr || carrying->health == 0.0f || carrying->wrecked != 0)
    {
        Fire(kEventFailedEnemy);
        LeaveCar();
    }
    else
    {
        // Lifts the passenger above zero so the ride can go on: -0.05 becomes 0.2.
        happiness += 0.25f;
    }
}

// The result tells whether the record has linked nodes, not whether a voice, caption or trigger
// got through; callers use it to choose a fallback. skipVoice leaves out the on-screen message as
// well.
bool kxPassenger::FireEventRecord(const PassengerEventRecord& record, bool skipVoice, bool showCaption)
{
    if (!skipVoice)
    {
        if (record.messageId != -1 && MissionGame != nullptr)
        {
            MissionGame->ShowMessage(record.messageId);
        }
        if (!record.soundPattern.empty())
        {
            // A voice pattern names files inside the figure's folder only.
            if (!kxFileSystem::IsInsideGameFolder(record.soundPattern))
            {
                const kxLogSourceScope source(MissionFileSource());
                LogWarning(gLog, "kxPassenger %d: voice \"%s\" leaves the figure's folder; not played", id,
                           record.soundPattern.c_str());
            }
            else
            {
                // The pattern may match several files in the folder of this skin, and one is
                // picked at random. No match means no voice.
                std::vector<std::u16string> voices;
                kxFileSystem::FindFiles(voices,
                                        FormatWide("%s\\%d\\%s", folderPath.c_str(), skinIndex,
                                                   record.soundPattern.c_str()),
                                        true, true);
                if (!voices.empty() && gEngine != nullptr && gEngine->audio != nullptr)
                {
                    const std::u16string& voice = voices[static_cast<std::size_t>(platform::Rand()) % voices.size()];
                    gEngine->audio->PlaySound3D(voice, position, kVoiceNear, kVoiceFar,
                                                WorldSoundGroup.GetEffectiveGain(), nullptr);
                }
            }
        }
    }
    if (showCaption && record.captionId != -1)
    {
        SetCaption(RaceText(record.captionId), false);
    }
    // The event nodes may make passengers whose events fire again: their triggers nest in the cascade.
    const kxNestedDelivery delivery(u"triggers");
    // Iterates over a copy, since a triggered node may change the record, and looks up each node
    // just before its trigger, so one that has gone is skipped.
    for (const std::int32_t node : std::vector<std::int32_t>(record.eventNodes))
    {
        kxMessageHandler* target = kxEntityManager::FindEntity(owner, node);
        if (target != nullptr && delivery.allowed)
        {
            SendTrigger(target, kxTriggerMessage, id);
        }
    }
    return !record.eventNodes.empty();
}

// An event without links of its own fires the failure links instead. This holds for each kind
// passed in, including delivery by another car. The fallback skips message and voice, so they are
// not given twice.
void kxPassenger::Fire(std::int32_t kind)
{
    if (!FireEventRecord(records[static_cast<std::size_t>(kind)], false, true))
    {
        FireEventRecord(failureRecord, true, true);
    }
}

void kxPassenger::SetCaption(const std::u16string& text, bool deliveryFont)
{
    (void)deliveryFont; // both captions use the same face
    if (MissionGame != nullptr)
    {
        ShowTaxiCaption(text, MissionGame->HudFont(kCaptionFontSize));
    }
}

// Only starts the exit: the car's slot is cleared now, but the car handle stays until
// UpdateBehaviour finishes the clip. Clearing active at once stops walking, riding and arrival
// checks.
void kxPassenger::LeaveCar()
{
    active = false;
    boardingProgress = 1.0f;
    boardingState = kGettingOut;
    if (kxCar* carrying = Car())
    {
        carrying->SetPassengerSlot(0, AnimationLength(kGetOut));
    }
    PlayAnimation(kGetOut, false);
}

void kxPassenger::Board(std::int32_t newCar)
{
    LogMessage(gLog, "kxPassenger %d: gets into %hs car %d", id, newCar == LocalCarId() ? "the player's" : "a",
               newCar);
    car = newCar;
    // Each boarding starts from full starting happiness, so losses from an earlier car are
    // forgotten.
    happiness = startingHappiness;
    FireEventRecord(records[newCar == LocalCarId() ? kEventPlayerPickup : kEventEnemyPickup], false, true);
    PlayAnimation(kGetIn, false);
    boardingProgress = 0.0f;
    boardingState = kGettingIn;
    slowTimer = 0.0f;
    if (kxCar* carrying = Car())
    {
        carrying->SetPassengerSlot(id, AnimationLength(kGetIn));
    }
}

// Runs on the deciding machine and on those it forwards to, so they all board the same car. A
// payload that cannot be read is ignored.
void kxPassenger::OnEnter(void* payload, std::int32_t size, std::int32_t)
{
    kxPassengerCarPayload enter(kxPassengerEnter);
    if (ReadFrame(*this, payload, size, enter))
    {
        Board(enter.carId);
    }
}

void kxPassenger::OnSwitch(void* payload, std::int32_t size, std::int32_t)
{
    kxPassengerCarPayload change(kxPassengerSwitch);
    if (!ReadFrame(*this, payload, size, change))
    {
        return;
    }
    const std::int32_t local = LocalCarId();
    if (kxCar* old = Car())
    {
        // The old car's slot must be cleared before the handle is overwritten, as Car() would then
        // find the new one.
        old->SetPassengerSlot(0, AnimationLength(kGetOut));
    }
    if (car == local)
    {
        FireEventRecord(records[kEventLosePassenger], false, true);
    }
    // The new driver gets a fresh mood but not fresh time, since the ride time runs on. No
    // boarding clip is started either.
    happiness = startingHappiness;
    car = change.carId;
    if (car == local)
    {
        FireEventRecord(records[kEventWinPassenger], false, true);
    }
    if (kxCar* next = Car())
    {
        next->SetPassengerSlot(id, AnimationLength(kGetIn));
    }
}

void kxPassenger::OnLeave(void* payload, std::int32_t size, std::int32_t)
{
    kxPassengerLeavePayload leave;
    if (!ReadFrame(*this, payload, size, leave))
    {
        return;
    }
    // Whose car it was decides the event: running out of time and giving up are separate failures
    // for the player, but the same one for other cars.
    const bool local = car == LocalCarId();
    switch (leave.reason)
    {
    case kxPassengerLeavePayload::kOutOfTime:
        LogMessage(gLog, "kxPassenger %d: out of time in %hs car %d", id, local ? "the player's" : "a", car);
        Fire(local ? kEventFailedPlayer : kEventFailedEnemy);
        LeaveCar();
        break;
    case kxPassengerLeavePayload::kGaveUp:
        LogMessage(gLog, "kxPassenger %d: gives up in %hs car %d", id, local ? "the player's" : "a", car);
        Fire(local ? kEventFailedMad : kEventFailedEnemy);
        LeaveCar();
        break;
    case kxPassengerLeavePayload::kArrived:
        if (local)
        {
            PlayerDelivery();
        }
        else
        {
            EnemyDelivery();
        }
        break;
    default:
        break;
    }
}

void kxPassenger::PlayerDelivery()
{
    // Fare and grade are both taken from the state at arrival. A score of 0.5 gives grade 1, the
    // second delivery event and caption 99106.
    const float fare = FarePaid();
    const std::int32_t grade = DeliveryGrade();
    kxGiveCashPayload cash;
    cash.amount = fare;
    cash.carId = car;
    // Paid through the destination, which applies its own fare scale before the car gets the
    // money.
    SendToEntity(kxGiveCash, owner, destination, cash, 0);
    // Captions are held back in both calls, because the one with the fare follows below.
    if (!FireEventRecord(records[static_cast<std::size_t>(kEventPlayerDeliverGood + grade)], false, false))
    {
        FireEventRecord(deliveryRecord, true, false);
    }
    SetCaption(WithNumber(kFirstDeliveryCaption + grade, static_cast<double>(fare)), true);
    LogMessage(gLog, "kxPassenger %d: delivered by the player's car %d for %.0f", id, car, static_cast<double>(fare));
    LeaveCar();
}

void kxPassenger::EnemyDelivery()
{
    kxGiveCashPayload cash;
    cash.amount = FarePaid();
    cash.carId = car;
    SendToEntity(kxGiveCash, owner, destination, cash, 0);
    LogMessage(gLog, "kxPassenger %d: delivered by car %d", id, car);
    // Goes through Fire, so a missing enemy-delivery link sets off the failure links: for the
    // player the fare is lost.
    Fire(kEventEnemyDeliver);
    LeaveCar();
}

// A hit by another player's car that has no passenger costs five times as much as other damage.
// With a scale of 1, a fraction of 0.04 takes 1.0 instead of 0.2.
void kxPassenger::OnPassengerDamage(const kxPassengerDamagePayload* payload)
{
    bool attacker = false;
    if (payload->sourceId != car && payload->sourceId != 0)
    {
        const std::vector<kxActivityPoint>* players =
            MissionGame != nullptr ? MissionGame->ActivityPoints() : nullptr;
        const kxCar* source = FindCar(owner, payload->sourceId);
        attacker = source != nullptr && source->passengerId == 0 && players != nullptr &&
                   std::any_of(players->begin(), players->end(),
                               [&](const kxActivityPoint& p) { return p.handle == payload->sourceId; });
    }
    happiness -= (attacker ? 25.0f : 5.0f) * happinessScale * payload->fraction;
    // Happiness drops wherever the message arrives, but only the authority acts on it.
    if (happiness <= 0.0f && IsTaxiAuthority())
    {
        DecideLeaveOrSwitch();
    }
}

// Works in single player only. The flag makes the exit end halfway through the clip with a fall.
void kxPassenger::OnKick()
{
    if (IsTaxiNetworkGame())
    {
        return;
    }
    Fire(kEventFailedMad);
    LeaveCar();
    kicked = true;
}

void kxPassenger::OnDamage(const kxDamagePayload* payload)
{
    // Requiring active keeps a passenger that has already finished from failing a second time.
    // Damage that is neither an instant kill nor forced is ignored.
    if (active && (payload->type == kxDamagePayload::kInstantKill || payload->forced != 0))
    {
        Fire(kEventFailedMad);
        LeaveCar();
    }
}

void kxPassenger::OnPassengerData(kxPassengerDataPayload* payload)
{
    const std::int32_t local = LocalCarId();
    const kxCar* localCar = FindCar(owner, local);
    // A player who carries another passenger gets 0, so this one's destination does not show
    // alongside his own.
    payload->answer =
        active && car != 0 && ((localCar != nullptr && localCar->passengerId == 0) || (local != 0 && car == local)) ? 1
                                                                                                                   : 0;
}

// The answer depends on who asks: the carrying car is sent to the destination, while another car
// gets the place to chase, either the carrier or the waiting passenger.
void kxPassenger::OnAIData(kxPassengerAIDataPayload* payload)
{
    if (car != 0 && payload->carId == car)
    {
        payload->target = PositionOf(owner, destination, Vec3{});
        payload->carriedByLocalPlayer = 0;
    }
    else
    {
        const kxCar* carrying = Car();
        payload->target = carrying != nullptr ? carrying->GetPosition() : position;
        payload->carriedByLocalPlayer = carrying != nullptr && car == LocalCarId() ? 1 : 0;
    }
    payload->finished = active ? 0 : 1;
}
