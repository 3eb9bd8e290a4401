/*
 * Covers pedestrian types, which are read from folders, and the pedestrians made from them. The
 * type tests write files into the fixture's folder, load the type table and look at flags, sounds
 * and animations. The others load a pedestrian with a type, register it and either step the world
 * or send it a single message, such as a contact or damage, to isolate one rule. Types must be
 * loaded before a pedestrian can use one, and the table is global, so the fixture clears it after
 * each test. Effects such as fires, blood and fright detectors are checked by counting what
 * appears.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "OnFootFixture.h"
#include "engine/render/anim/Skeleton.h"
#include "engine/render/mesh/Mesh.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/effects/Detector.h"
#include "game/effects/particles/ParticleMakers.h"
#include "game/vehicles/people/PedPathNode.h"
#include "game/vehicles/people/Pedestrian.h"
#include "support/LogCapture.h"
#include "tools/pedestrians/SampleFigures.h"

namespace
{

using PedTypeTest = OnFootTest;
using SmartPedTest = OnFootTest;

TEST_F(PedTypeTest, KindsComeFromTheUpperCasedFolderPrefix)
{
    // The kind hangs on how the name starts, whatever its case: hooker_b counts, MyHooker does
    // not, as the word comes later. PedMan alone is also listed for passengers; pedWoman shares
    // its first three letters but is not.
    const struct
    {
        const char* folder;
        std::int32_t flags;
        bool passenger;
    } cases[] = {
        {"COP1", kxPedType::kCop, false},
        {"hooker_b", kxPedType::kHooker, false},
        {"MyHooker", kxPedType::kOrdinary, false},
        {"PedMan", kxPedType::kOrdinary, true},
        {"pedWoman", kxPedType::kOrdinary, false},
        {"SPECIAL1", kxPedType::kSpecial, false},
        {"Terrorist2", kxPedType::kTerrorist, false},
    };
    for (const auto& c : cases)
    {
        // An empty body file is enough for a folder to become a type.
        folder.Write(std::string("Pedestrians/") + c.folder + "/Body.KXM", "");
    }
    LoadPedTypes();
    ASSERT_EQ(PedTypes.size(), std::size(cases));
    for (const auto& c : cases)
    {
        kxPedType* type = FindPedType(platform::Utf16FromUtf8(c.folder));
        ASSERT_NE(type, nullptr) << c.folder;
        EXPECT_EQ(type->name, platform::Utf16FromUtf8(c.folder));
        EXPECT_EQ(type->flags, c.flags) << c.folder;
        EXPECT_EQ(std::count(PassengerPedTypes.begin(), PassengerPedTypes.end(), type), c.passenger ? 1 : 0)
            << c.folder;
    }
    // A second load neither lists a type twice nor replaces the types pedestrians point at.
    const kxPedType* first = PedTypes.front().get();
    LoadPedTypes();
    EXPECT_EQ(PedTypes.size(), std::size(cases));
    EXPECT_EQ(PedTypes.front().get(), first);
    EXPECT_EQ(PassengerPedTypes.size(), 1u);
}

TEST_F(PedTypeTest, FindIsAPrefixTestInTableOrderWithTheFirstTypeAsFallback)
{
    for (const char* name : {"COP1", "PedMan", "PedWoman"})
    {
        folder.Write(std::string("Pedestrians/") + name + "/Body.KXM", "");
    }
    // Asked before anything is loaded: with an empty table there is no first type to fall back on,
    // so callers can get null.
    EXPECT_EQ(FindPedType(u"ped"), nullptr) << "no types at all";
    LoadPedTypes();
    const struct
    {
        const char16_t* asked;
        // Both PedMan and PedWoman start with "ped", and the earlier one in the table wins; "PEDW"
        // is long enough to single out the second. "Nobody" matches none and gets the first type,
        // COP1, with a log line.
        const char16_t* found;
        bool logged;
    } cases[] = {{u"ped", u"PedMan", false}, {u"PEDW", u"PedWoman", false}, {u"cop", u"COP1", false},
                 {u"Nobody", u"COP1", true}};
    for (const auto& c : cases)
    {
        // A fresh capture for each lookup, so a line logged for one name cannot count for another.
        LogCapture log;
        EXPECT_EQ(FindPedType(c.asked)->name, c.found) << platform::Utf8FromUtf16(c.asked);
        EXPECT_EQ(log.Has(u"Unable to find Ped: Nobody"), c.logged);
    }
}

TEST_F(PedTypeTest, AttacksAndSoundSetsComeFromTheFolderAndBrokenFilesLoadEmpty)
{
    // Also writes a sound body, which the truncated one below then replaces.
    WriteFigure("Pedestrians/COP1", {"AttackL1.KXA", "AttackL2.KXA"});
    folder.Write("Pedestrians/COP1/Hit1.WAV", "");
    // There is no Scream1, so a gap in the numbering must not end the search.
    folder.Write("Pedestrians/COP1/Scream2.WAV", "");
    // A truncated body and an empty walk: no new format, just empty resources.
    folder.Write("Pedestrians/COP1/Body.KXM", "KX2");
    folder.Write("Pedestrians/COP1/Walk.KXA", "");
    LogCapture log;
    LoadPedTypes();
    ASSERT_EQ(PedTypes.size(), 1u);
    const kxPedType& type = *PedTypes[0];
    EXPECT_TRUE(type.highAttacks.empty());
    ASSERT_EQ(type.lowAttacks.size(), 2u);
    ASSERT_EQ(type.allAttacks.size(), 2u);
    // The full list owns the attack animations, while the low list only points into it. The low
    // pointers are good only as long as the full list keeps its entries.
    EXPECT_EQ(type.allAttacks[0].get(), type.lowAttacks[0]);
    EXPECT_FALSE(type.lowAttacks[0]->keys.empty());
    // No such sound files were written: these names are derived from the attack animations, one
    // for each, whereas the hit and scream sounds below are files found in the folder.
    EXPECT_EQ(type.attackSounds, (std::vector<std::u16string>{u"Pedestrians\\COP1\\AttackL1.WAV",
                                                               u"Pedestrians\\COP1\\AttackL2.WAV"}));
    EXPECT_EQ(type.hitSounds, std::vector<std::u16string>{u"Pedestrians\\COP1\\Hit1.WAV"});
    EXPECT_EQ(type.screamSounds, std::vector<std::u16string>{u"Pedestrians\\COP1\\Scream2.WAV"});
    EXPECT_TRUE(type.dieSounds.empty());
    EXPECT_TRUE(type.walk.keys.empty());
    EXPECT_TRUE(type.run.keys.empty());
    EXPECT_EQ(type.boxSize, ZeroVector);
    // With no keys in the walk or run there is no stride to measure, so these are the fallback
    // speeds.
    EXPECT_EQ(type.walkSpeed, 20.0f);
    EXPECT_EQ(type.runSpeed, 60.0f);
    EXPECT_TRUE(log.Has(u"Walk.KXA")) << "a report-on animation is logged";
    EXPECT_FALSE(log.Has(u"Idle.KXA")) << "a report-off one is not";
}

// A pedestrian of the sample figure on a graph, registered and standing on the ground.
class WalkingPed : public SmartPedTest
{
protected:
    void SetUp() override
    {
        SmartPedTest::SetUp();
        WriteFigure("Pedestrians/PedMan", {"Walk.KXA", "Idle.KXA", "die_back.KXA", "WalkLShoot.KXA",
                                           "WalkRShoot.KXA", "Hit.KXA"});
        LoadPedTypes();
        type = PedTypes[0].get();
    }

    // Puts a pedestrian on the edge between two nodes; both may be null for one that needs no
    // path. The type is loaded before the pedestrian joins the registry, which then holds it and
    // deletes it at tear-down if the test has not.
    kxSmartPed* Spawn(kxPedPathNode* from, kxPedPathNode* to)
    {
        auto* ped = new kxSmartPed();
        ped->Load(type, 0);
        ped->previousNode = from;
        ped->nextNode = to;
        entities.Add(ped);
        return ped;
    }

    kxPedType* type = nullptr;
};

TEST_F(WalkingPed, WalksTheGraphAndStopsAtADeadEnd)
{
    // The way is a to b (40 units), then b to c (30 units). Node c has no neighbours, which makes
    // it the dead end.
    kxPedPathNode a{Vec3{0.0f, 0.0f, 0.0f}, {}};
    kxPedPathNode b{Vec3{0.0f, 0.0f, 40.0f}, {}};
    kxPedPathNode c{Vec3{30.0f, 0.0f, 40.0f}, {}};
    a.neighbours = {&b};
    b.neighbours = {&a, &c};
    kxSmartPed* ped = Spawn(&a, &b);
    EXPECT_EQ(ped->GetPosition(), a.position);
    EXPECT_EQ(ped->health, 25.0f);
    EXPECT_EQ(ped->state, kxSmartPed::kIdle);
    ped->SetAnimState(kxSmartPed::kWalk);
    Run(2.0f);
    EXPECT_EQ(ped->nextNode, &b) << "still on the first edge";
    EXPECT_NEAR(ped->GetPosition().x, 0.0f, 0.5f);
    EXPECT_GT(ped->GetPosition().z, 10.0f);
    // Twelve seconds in all for 70 units, time enough to reach c and come to rest there.
    Run(10.0f);
    EXPECT_EQ(ped->previousNode, &b) << "b's only way on is c: a is where it came from";
    EXPECT_EQ(ped->nextNode, &c);
    EXPECT_EQ(ped->state, kxSmartPed::kIdle) << "c leads nowhere";
    const Vec3 stopped = ped->GetPosition();
    EXPECT_NEAR(stopped.x, 30.0f, 3.0f);
    Run(1.0f);
    EXPECT_LT((ped->GetPosition() - stopped).Length(), 1.0f);
}

// Engaged or not, a pedestrian walks only in the walking and running states (shooting ones included); it
// turns on the spot when idle or standing to shoot, and keeps still praying or showing itself.
TEST_F(WalkingPed, OnlyTheWalkingStatesMove)
{
    // An edge of 400 units, so that no state can reach its end within the one second run.
    kxPedPathNode a{Vec3{0.0f, 0.0f, 0.0f}, {}};
    kxPedPathNode b{Vec3{0.0f, 0.0f, 400.0f}, {}};
    a.neighbours = {&b};
    b.neighbours = {&a};
    const struct
    {
        std::int32_t state;
        bool moves;
    } cases[] = {{kxSmartPed::kIdle, false},      {kxSmartPed::kWalk, true},       {kxSmartPed::kRun, true},
                 {kxSmartPed::kStandShoot, false}, {kxSmartPed::kWalkShoot, true}, {kxSmartPed::kRunShoot, true},
                 {kxSmartPed::kStrafeShoot, true}, {kxSmartPed::kPray, false},     {kxSmartPed::kShow, false}};
    for (const auto& c : cases)
    {
        kxSmartPed* ped = Spawn(&a, &b);
        ped->engaged = 1;
        // Written straight to the field, so the state alone decides whether it moves and no
        // animation is started for it.
        ped->state = c.state;
        // Keeps the body from falling, so the run tests the walk by itself.
        ped->DisableGravity();
        Run(1.0f);
        EXPECT_EQ(ped->GetPosition().z > 5.0f, c.moves) << "state " << c.state;
        // Removed before the next round, which spawns at the same node and would find this one in
        // its way.
        entities.Delete(ped);
    }
}

// A falling body meets the ground where it stood before the step's fall: sunk 2 into it, it comes up by 2
// less the fall.
TEST_F(WalkingPed, TheFallMeetsTheGroundWhereTheBodyStood)
{
    kxSmartPed* ped = Spawn(nullptr, nullptr);
    const ::Box bounds = ped->box.GetBoundingBox();
    // The height of the position above the lowest point of the box. Setting the position to this
    // value rests the feet on y = 0, and 2 less sinks them by 2.
    const float bottom = ped->GetPosition().y - (bounds.centre.y - bounds.halfExtents.y);
    ped->box.SetPosition(Vec3{0.0f, bottom - 2.0f, 0.0f});
    ped->EnableGravity();
    float dt = kStep;
    kxSend(ped, kxUpdate, dt);
    // From rest, one step brings a speed of gravity x 0.05, and that speed covers gravity x 0.05 x
    // 0.05. The ground lifts the body by the full 2 it was sunk before the step, so just this fall
    // remains.
    const float fall = kxSmartPed::kGravity * kStep * kStep;
    EXPECT_NEAR(ped->GetPosition().y, bottom - fall, 1e-3f);
    EXPECT_EQ(ped->fallSpeed, 10.0f) << "it stands on the ground";
}

TEST_F(WalkingPed, SettingAStateTwiceDoesNotRestartItsAnimation)
{
    kxSmartPed* ped = Spawn(nullptr, nullptr);
    for (const std::int32_t state : {kxSmartPed::kWalk, kxSmartPed::kStrafeShoot})
    {
        ped->SetAnimState(state);
        // Moves the animation off its start, because a restart at time zero would otherwise look
        // the same as no restart.
        ped->skeleton->Update(0.3f);
        const std::size_t playing = ped->skeleton->playbacks.size();
        const float time = ped->skeleton->GetLastAnimationTime();
        ped->SetAnimState(state);
        EXPECT_EQ(ped->skeleton->playbacks.size(), playing) << state;
        EXPECT_EQ(ped->skeleton->GetLastAnimationTime(), time) << state;
    }
}

TEST_F(WalkingPed, DiesOnceAndFallsToTheGround)
{
    kxSmartPed* ped = Spawn(nullptr, nullptr);
    ped->box.SetPosition(Vec3{0.0f, 30.0f, 0.0f});
    kxDamagePayload blow;
    // Just short of the 25 health, to show that a sliver of health keeps it alive.
    blow.amount = 24.9f;
    blow.type = kxDamagePayload::kBullet;
    kxSend(ped, kxDamageMessage, blow);
    EXPECT_EQ(ped->state, kxSmartPed::kIdle);
    // Takes exactly what is left, rounding included, so the next blow tests damage equal to health
    // and not damage above it.
    blow.amount = ped->health;
    kxSend(ped, kxDamageMessage, blow);
    EXPECT_EQ(ped->health, 0.0f) << "damage equal to its health kills";
    EXPECT_EQ(ped->state, kxSmartPed::kDead);
    EXPECT_EQ(Count<kxDetector>(), 1) << "the others take fright at the body";
    // Damage after death: no second fright detector.
    kxSend(ped, kxDamageMessage, blow);
    kxExtDamagePayload flame;
    flame.amount = 5.0f;
    flame.type = kxDamagePayload::kFire;
    kxSend(ped, kxExtDamageMessage, flame);
    EXPECT_EQ(Count<kxDetector>(), 1);
    // A flame sets no fire on a body that is already dead.
    EXPECT_EQ(Count<kxFire>(), 0);
    Run(2.0f);
    // At rest it sits one step's fall deep, as the ground is met where the body stood.
    const float sink = (10.0f + kxSmartPed::kGravity * kStep) * kStep;
    EXPECT_NEAR(ped->GetPosition().y, -sink, 0.05f) << "the body lands although it left the others' way";
    // Eleven seconds since the death, one more than the fright lasts.
    Run(9.0f);
    EXPECT_EQ(Count<kxDetector>(), 0) << "the fright lasts ten seconds";
}

TEST_F(WalkingPed, AHitBleedsOntoTheCityUnlessBloodIsOff)
{
    BloodMaker blood;
    std::vector<std::int32_t> cityDecals;
    // The ground plane plays the city: blood is cast against this geometry and the marks it leaves
    // are listed in the vector.
    GameWorldGeometry = &ground;
    GameWorldDecals = &cityDecals;
    for (const bool shown : {true, false})
    {
        BloodEnabled = shown;
        cityDecals.clear();
        kxSmartPed* ped = Spawn(nullptr, nullptr);
        ped->box.SetPosition(Vec3{});
        kxExtDamagePayload shot;
        shot.type = kxDamagePayload::kBullet;
        shot.amount = 2.0f;
        shot.hitPosition = Vec3{0.0f, 15.0f, 0.0f};
        kxSend(ped, kxExtDamageMessage, shot);
        EXPECT_EQ(ped->health, 23.0f);
        EXPECT_EQ(blood.active.size(), 4u) << "two blood particles per point of damage";
        // The switch governs the marks on the city only. The particles above number four in both
        // rounds, 2 damage x 2.
        EXPECT_EQ(cityDecals.size(), shown ? 100u : 0u);
        for (const std::int32_t id : cityDecals)
        {
            const kxDecal* decal = GetDecal(id);
            ASSERT_NE(decal, nullptr);
            EXPECT_NEAR(decal->corners[0].y, 1.0f, 1e-3f) << "just above the ground";
        }
        // Empties the maker so the next round counts its own four particles.
        blood.ReleaseAll();
        entities.Delete(ped);
    }
    // These are globals, so they go back to their usual values before another test runs, and
    // before the local vector is gone.
    BloodEnabled = true;
    GameWorldGeometry = nullptr;
    GameWorldDecals = nullptr;
}

TEST_F(WalkingPed, ANewFlameReplacesTheFireButNeverAFireThatMovedOn)
{
    kxSmartPed* ped = Spawn(nullptr, nullptr);
    // Far more than the burning can take, so it lives through both flames.
    ped->maxHealth = ped->health = 1000.0f;
    kxExtDamagePayload flame;
    flame.type = kxDamagePayload::kFire;
    flame.hitPosition = Vec3{0.0f, 5.0f, 0.0f};
    kxSend(ped, kxExtDamageMessage, flame);
    kxFire* first = ped->fire;
    ASSERT_NE(first, nullptr);
    kxSend(ped, kxExtDamageMessage, flame);
    EXPECT_EQ(Count<kxFire>(), 1) << "the old fire went back to the pool and came out again";
    // The same address comes back because the pool hands out the fire it has just received, which
    // also leaves the pool empty.
    EXPECT_EQ(ped->fire, first);
    EXPECT_TRUE(FirePool.empty());

    // It burns out and the pool hands it to a world fire; the pedestrian's next flame leaves that one be.
    Run(5.5f);
    EXPECT_LT(ped->health, 1000.0f) << "fire hurts";
    kxFire* world = kxFire::Spawn(0, 0, Vec3{100.0f, 0.0f, 0.0f}, 3.0f, 0.0f);
    // The object the pedestrian once burned with now serves elsewhere. A remembered pointer
    // therefore does not prove that a fire is still its own; the id of the burning entity does.
    ASSERT_EQ(world, first);
    kxSend(ped, kxExtDamageMessage, flame);
    EXPECT_NE(world->owner, nullptr);
    // Zero means it burns on nobody: the second flame must not have claimed it or sent it back to
    // the pool.
    EXPECT_EQ(world->burningId, 0);
    EXPECT_EQ(Count<kxFire>(), 2);
    EXPECT_EQ(ped->fire->burningId, ped->id);
}

// Takes a limb strike's extended damage; `plain` takes only the plain message.
class Struck : public kxEntity
{
    // Handles the extended message alone, so a strike that fell back to the plain one would leave
    // no hit here.
    KX_DECLARE_TYPE(Struck)
    KX_DECLARE_HANDLERS(Struck, kxEntity, kxOn<kxExtDamageMessage, &Struck::OnHit>)

public:
    void OnHit(const kxExtDamagePayload* p) { hits.push_back(*p); }
    std::vector<kxExtDamagePayload> hits;
};

class PlainStruck : public kxEntity
{
    KX_DECLARE_TYPE(PlainStruck)
    KX_DECLARE_HANDLERS(PlainStruck, kxEntity, kxOn<kxDamageMessage, &PlainStruck::OnHit>)

public:
    void OnHit(const kxDamagePayload* p) { hits.push_back(*p); }
    std::vector<kxDamagePayload> hits;
};

// A limb hurts each entity it meets once per attack, by 100 of kind 3 with the attack's tag, pointing from
// the blow to the striker; an entity without the extended message gets the plain one. Its own box is no
// target.
TEST_F(SmartPedTest, ALimbStrikeHurtsEachEntityOnce)
{
    ASSERT_TRUE(WritePedestrianType(platform::Utf16FromUtf8(folder.Path()) + u"/", u"COP1", 4));
    LoadPedTypes();
    auto* ped = new kxSmartPed();
    ped->Load(FindPedType(u"COP"), 0);
    entities.Add(ped);
    ASSERT_EQ(ped->limbs.size(), 2u);
    // Must reappear as the hit side of the damage, which is how the struck entity learns which
    // attack it was.
    ped->strikeTag = 2;
    auto* struck = new Struck();
    auto* plain = new PlainStruck();
    entities.Add(struck);
    entities.Add(plain);
    kxCollisionSphere struckBody{5.0f};
    kxCollisionSphere plainBody{5.0f};
    // Sends the pedestrian the contact a physics step would report for one limb sphere. The use
    // flag starts at 1, so reading 0 afterwards proves the handler cleared it.
    const auto strike = [&](std::size_t limb, kxCollisionGeom* other, kxMessageHandler* whose) {
        kxContactPayload contact{};
        contact.self = ped->limbs[limb].sphere.get();
        contact.other = other;
        contact.otherOwner = whose;
        contact.position = ped->GetPosition() + Vec3{0.0f, 10.0f, 10.0f};
        contact.use = 1;
        kxSend(ped, kxContact, contact);
        EXPECT_EQ(contact.use, 0) << "no contact joint";
    };
    strike(1, &struckBody, struck);
    // The same limb again and then the other one: neither may add a hit, since the once-per-attack
    // rule belongs to the whole pedestrian and not to each limb.
    strike(1, &struckBody, struck);
    strike(0, &struckBody, struck);
    strike(0, &ped->box, ped);
    strike(0, &plainBody, plain);
    ASSERT_EQ(struck->hits.size(), 1u);
    const kxExtDamagePayload& hit = struck->hits[0];
    EXPECT_EQ(hit.amount, 100.0f);
    EXPECT_EQ(hit.type, kxDamagePayload::kMelee);
    EXPECT_EQ(hit.hitSide, 2);
    EXPECT_EQ(hit.source, ped);
    EXPECT_EQ(hit.hitGeometry, &struckBody);
    // The blow lies 10 above and 10 ahead of the striker. Back to the striker is (0, -10, -10),
    // which at unit length gives -0.7071 for y and z.
    EXPECT_NEAR(hit.hitDirection.y, -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(hit.hitDirection.z, -std::sqrt(0.5f), 1e-5f);
    EXPECT_EQ(plain->hits.size(), 1u);
    EXPECT_EQ(ped->health, ped->maxHealth) << "the striker is unhurt";
}

// Ground contacts of one plane (normals within 0.0001, distances within 1) make one record with the
// deepest depth; only a new record stops a fall.
TEST_F(SmartPedTest, GroundContactsOfOnePlaneMakeOneRecord)
{
    WriteFigure("Pedestrians/PedMan", {"Walk.KXA", "Idle.KXA"});
    LoadPedTypes();
    auto* ped = new kxSmartPed();
    ped->Load(PedTypes[0].get(), 0);
    entities.Add(ped);
    const struct
    {
        Vec3 position;
        Vec3 normal;
        float depth;
        std::size_t records;
        float firstDepth;
    } contacts[] = {
        {Vec3{0.0f, 0.0f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}, 0.5f, 1, 0.5f},
        {Vec3{3.0f, 0.5f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}, 0.8f, 1, 0.8f},
        {Vec3{0.0f, 0.2f, 5.0f}, Vec3{0.0f, 1.0f, 0.00005f}, 0.3f, 1, 0.8f},
        {Vec3{0.0f, 1.5f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}, 0.2f, 2, 0.8f},
        {Vec3{0.0f, 0.0f, 0.0f}, Vec3{0.0f, 0.999f, 0.0447f}, 0.2f, 3, 0.8f},
    };
    ped->EnableGravity();
    std::size_t before = 0;
    for (const auto& c : contacts)
    {
        // Set afresh for each contact, so a drop to 10 can only come from the contact just sent.
        ped->fallSpeed = 100.0f;
        kxContactPayload contact{};
        contact.self = &ped->box;
        contact.other = &ground;
        contact.position = c.position;
        contact.normal = c.normal;
        contact.depth = c.depth;
        kxSend(ped, kxContact, contact);
        ASSERT_EQ(ped->floorContacts.size(), c.records) << c.position.y;
        EXPECT_EQ(ped->floorContacts[0].depth, c.firstDepth);
        EXPECT_EQ(ped->fallSpeed, c.records > before ? 10.0f : 100.0f) << c.position.y;
        before = c.records;
    }
}

TEST_F(SmartPedTest, TheSampleTypeGivesGunMarkersLimbSpheresAndSkins)
{
    ASSERT_TRUE(WritePedestrianType(platform::Utf16FromUtf8(folder.Path()) + u"/", u"COP1", 4));
    LoadPedTypes();
    kxPedType* type = FindPedType(u"COP");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->highAttacks.size(), 2u);
    EXPECT_EQ(type->lowAttacks.size(), 2u);
    EXPECT_GT(type->boxSize.y, 15.0f);
    const struct
    {
        std::int32_t skin;
        const char16_t* suffix;
    } skins[] = {{-3, u"_C1"}, {1, u"_C2"}, {7, u"_C2"}};
    // The type has two skins, numbered 0 and 1: -3 is raised to 0 and gives _C1, while 7 is
    // lowered to 1 and gives _C2.
    for (const auto& c : skins)
    {
        // A local that never joins the registry: loading alone must supply the model, gun points
        // and limbs.
        kxSmartPed ped;
        ped.Load(type, c.skin);
        EXPECT_EQ(ped.state, 8) << "loaded, not yet placed";
        EXPECT_NE(ped.model->mesh->name.find(c.suffix), std::u16string::npos) << c.skin << " is clamped";
        ASSERT_EQ(ped.gunPoints.size(), 3u);
        for (std::int32_t kind = 0; kind < 3; ++kind)
        {
            const kxSmartPed::GunPoint& gun = ped.gunPoints[static_cast<std::size_t>(kind)];
            EXPECT_EQ(gun.kind, kind);
            ASSERT_NE(gun.bone, nullptr);
            EXPECT_EQ(gun.bone->name, u"Arm2_Hand");
            EXPECT_NEAR(gun.direction.z, -1.0f, 1e-4f) << "from the node's first point to its second";
        }
        ASSERT_EQ(ped.limbs.size(), 2u);
        EXPECT_EQ(ped.limbs[0].bone->name, u"Leg2_Down");
        EXPECT_NEAR(ped.limbs[0].sphere->GetRadius(), 0.55f * 4.3f, 1e-4f) << "spans the calf";
        EXPECT_EQ(ped.limbs[1].bone->name, u"Arm2_Hand");
    }
}

} // namespace
