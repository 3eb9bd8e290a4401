// Explosions with what they bring: the fireball flip-books and kinds of the explosion maker, rock debris,
// smoke, the growing sphere that pushes and hurts, and the sound of the kind. The sample data comes from the
// effects' own generator, written into a folder of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "EffectsTestSupport.h"
#include "engine/audio/WavSound.h"
#include "engine/files/FileSystem.h"
#include "engine/physics/Joint.h"
#include "engine/runtime/MenuTestSupport.h"
#include "game/common/GameEntities.h"
#include "platform/core/CodePage.h"
#include "platform/core/Rand.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/effects/EffectsData.h"
#include "tools/kxt/KxtWriter.h"

namespace
{

// Answers where it is, as a car does.
class BlastTarget : public kxEntity
{
    KX_DECLARE_TYPE(BlastTarget)
    KX_DECLARE_HANDLERS(BlastTarget, kxEntity, kxOn<kxTargetMessage, &BlastTarget::OnTarget>,
                        kxOn<kxOrientation, &BlastTarget::OnOrientation>)

public:
    // The message is a question: the answer is written into the sender's payload. Changing
    // position is therefore all a test needs to move the target.
    void OnTarget(kxTargetPayload* payload)
    {
        payload->position = position;
        payload->velocity = velocity;
    }
    void OnOrientation(kxOrientationPayload* payload) { payload->position = position; }

    Vec3 position;
    Vec3 velocity;
};

// Keeps a copy of each damage payload, so a test can look at the hits after the sender's payload
// is gone. The source in it remains a bare pointer.
class Victim : public kxEntity
{
    KX_DECLARE_TYPE(Victim)
    KX_DECLARE_HANDLERS(Victim, kxEntity, kxOn<kxDamageMessage, &Victim::OnDamage>)

public:
    void OnDamage(const kxDamagePayload* damage) { hits.push_back(*damage); }
    std::vector<kxDamagePayload> hits;
};

const Vec3 kInFront{0.0f, 0.0f, -300.0f};

// Adds the sample files and a recording audio device to the game fixture, so that kinds, debris
// and sounds have something to load.
class ExplosionTest : public EffectsGameFixture
{
protected:
    // The files, their source and the audio must be in place before the base SetUp, because that
    // calls LoadKinds, which looks for the frame folders and sounds.
    void SetUp() override
    {
        folder.Write("Models/Debris1.KXM", Bytes(EncodeKxm(DebrisMesh(1))));
        folder.Write("Models/Debris2.KXM", Bytes(EncodeKxm(DebrisMesh(2))));
        folder.Write("Models/Shockwave.KXM", Bytes(EncodeKxm(ShockwaveMesh())));
        WriteFrames("Explosion1", 16);
        WriteFrames("Explosion2", 2);
        // A folder without frames is passed over.
        folder.Write("Textures/FX/Explosion3/Readme.txt", "no frames");
        // The only explosion sound written. Kind 0 finds it, while the pattern of kind 1 matches
        // nothing, which two tests below rely on.
        folder.Write("Audio/Explosion1.WAV",
                     Bytes(MakeWav(PcmFormat(2, 44100), std::vector<std::int16_t>(64))));
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder.Path())));
        soundFolder = std::make_unique<AudioFolderInUse>();
        auto recording = std::make_unique<RecordingAudio>();
        // The bare pointer is taken before the move, since the engine owns the device afterwards.
        // It is valid until TearDown resets gEngine->audio.
        audio = recording.get();
        gEngine->audio = std::move(recording);
        EffectsGameFixture::SetUp();
        physics.Step(1.0f / 75.0f);
    }

    // The base goes first: it broadcasts the reset and deletes the entities while the audio and
    // the files they may use still exist.
    void TearDown() override
    {
        EffectsGameFixture::TearDown();
        gEngine->audio.reset();
        soundFolder.reset();
        kxFileSystem::RemoveAllSources();
    }

    static std::string Bytes(const std::vector<std::uint8_t>& bytes)
    {
        return std::string(bytes.begin(), bytes.end());
    }

    void WriteFrames(const std::string& book, std::int32_t count)
    {
        for (std::int32_t frame = 0; frame < count; ++frame)
        {
            // Padding to two digits makes the names sort in frame order, 09 before 10. It holds
            // for up to 100 frames.
            const std::string name =
                "Textures/FX/" + book + "/" + (frame < 10 ? "0" : "") + std::to_string(frame) + ".KXT";
            folder.Write(name,
                         Bytes(EncodeKxt(MakeKxt(8, 8, FireballFrame(3, frame, count, 8), false, false))));
        }
    }

    kxExplosion* Spawn(std::int32_t kind = 0, std::int32_t target = 0, kxCollisionGeom* shooter = nullptr,
                       const Vec3& at = kInFront)
    {
        SpawnExplosion(shooter, at, UpAxis, kind, 0, target);
        // The newest explosion is at the back of the active list. Null comes back only when the
        // list is empty.
        return ActiveExplosions.empty() ? nullptr : ActiveExplosions.back();
    }

    TempDir folder;
    RecordingAudio* audio = nullptr;
    std::unique_ptr<AudioFolderInUse> soundFolder;
};

} // namespace

TEST_F(ExplosionTest, KindsShareTheFlipBooksAndDifferInTheirSounds)
{
    // An assertion and not an expectation, because the loop indexes the kinds up to 4.
    ASSERT_EQ(ExplosionKinds.size(), 5u);
    for (std::int32_t key = 0; key < 5; ++key)
    {
        const kxExplosionKind& kind = ExplosionKinds[static_cast<std::size_t>(key)];
        EXPECT_EQ(kind.key, key);
        ASSERT_EQ(kind.animations.size(), 2u) << "two folders with frames";
        EXPECT_EQ(kind.animations[0]->frames.size(), 16u);
        // The value is exactly -23/128, so it can be compared without a tolerance.
        EXPECT_EQ(kind.animations[0]->centreOffset.y, -0.1796875f);
        EXPECT_EQ(kind.spriteSize, 100.0f);
    }
    EXPECT_EQ(ExplosionKinds[0].sounds, (std::vector<std::u16string>{u"Audio\\Explosion1.WAV"}));
    EXPECT_EQ(ExplosionKinds[1].sounds, (std::vector<std::u16string>{u"Audio\\Rocket_Explosion*.WAV"}))
        << "nothing matched: the pattern itself";
    EXPECT_EQ(kxExplosionMaker::FindKind(4), &ExplosionKinds[4]);
    // A key that no kind has falls back to the first kind.
    EXPECT_EQ(kxExplosionMaker::FindKind(9), &ExplosionKinds[0]);
    // The address is kept because the count alone could not tell an untouched list from one that
    // was rebuilt.
    const kxExplosionTexture* first = ExplosionKinds[0].animations[0].get();
    kxExplosionMaker::LoadKinds();
    EXPECT_EQ(ExplosionKinds.size(), 5u);
    EXPECT_EQ(ExplosionKinds[0].animations[0].get(), first) << "a second load changes nothing";
}

TEST_F(ExplosionTest, ASixteenFrameFireballHoldsItsLastFrameFromThreeQuartersAndEndsAt085)
{
    LogCapture log;
    // SetUp has already loaded the kinds and a second load does nothing, so the list is emptied to
    // make the loader run, and log, again.
    ExplosionKinds.clear();
    kxExplosionMaker::LoadKinds();
    EXPECT_TRUE(log.Has(u"Explosion3 holds no frames"));
    kxExplosionTexture& book = *ExplosionKinds[0].animations[0];
    struct Case
    {
        float time;
        std::int32_t frame;
        bool finished;
    };
    // A frame lasts 0.05 s. At 0.75 the book reaches frame 15; at 0.8 frame 16 would be due, but
    // 15 is held; one more frame time, 17 x 0.05 = 0.85, finishes it.
    for (const Case c : {Case{0.049f, 0, false}, Case{0.05f, 1, false}, Case{0.75f, 15, false},
                         Case{0.8f, 15, false}, Case{0.85f, 15, true}})
    {
        // Each case advances a fresh clone once by the whole time, so no case inherits time from
        // the one before.
        std::unique_ptr<kxTexture> copy(book.Clone());
        auto& animation = static_cast<kxExplosionTexture&>(*copy);
        animation.Advance(c.time);
        EXPECT_EQ(animation.currentFrame, c.frame) << c.time;
        EXPECT_EQ(animation.finished, c.finished) << c.time;
        if (c.finished)
        {
            std::unique_ptr<kxTexture> again(animation.Clone());
            EXPECT_EQ(static_cast<kxExplosionTexture&>(*again).currentFrame, 0);
            EXPECT_FALSE(static_cast<kxExplosionTexture&>(*again).finished) << "a clone starts afresh";
        }
    }

    // In the maker: advanced once per update and freed once finished.
    kxExplosionMaker& maker = *kxExplosionMaker::current;
    auto* fireball = static_cast<kxExplosionParticle*>(maker.Acquire(kxParticleGroup::kAlways));
    // The particle takes ownership of its clone, so playing it leaves the shared book in the kinds
    // untouched.
    fireball->SetAnimation(
        std::unique_ptr<kxExplosionTexture>(static_cast<kxExplosionTexture*>(book.Clone())));
    fireball->SetSize(100.0f);
    ASSERT_EQ(fireball->quads.size(), 1u);
    // The corner is half the size back plus the scaled centre offset. For y that is -50 -
    // 0.1796875 x 100 = -67.96875; x works the same way with an offset of 0.078125.
    EXPECT_EQ(fireball->quads[0].x, -42.1875f);
    EXPECT_EQ(fireball->quads[0].y, -67.96875f);
    EXPECT_EQ(fireball->blend, kxParticle::kAdditive);
    // Sixteen updates make 0.8 s, where the last frame is still held. The seventeenth reaches 0.85
    // s and frees the particle.
    for (int i = 0; i < 16; ++i)
    {
        maker.Update(0.05f);
    }
    EXPECT_EQ(maker.active.size(), 1u);
    maker.Update(0.05f);
    EXPECT_TRUE(maker.active.empty());
}

TEST_F(ExplosionTest, TheWaveGrowsFor75StepsAndOnlyTwentyExplosionsPush)
{
    kxExplosion* explosion = Spawn();
    ASSERT_NE(explosion, nullptr);
    EXPECT_EQ(explosion->WaveRadius(), 15.0f);
    EXPECT_TRUE(explosion->inSpace);
    // Kept in a variable so that the registry can still be asked for this id after the explosion
    // has gone back to its pool.
    const std::int32_t id = explosion->id;
    EXPECT_EQ(entities.FindEntity(id), explosion);
    Steps(74);
    ASSERT_EQ(ActiveExplosions.size(), 1u);
    // The square of the radius grows evenly, by 200 x 200 / 75 a step from 15 x 15. After 74 steps
    // it is about 39692, a radius of 199.2; the 75th gives 40225, a radius of 200.6, and ends the
    // wave.
    EXPECT_NEAR(explosion->WaveRadius() * explosion->WaveRadius(), 225.0f + 74.0f * 40000.0f / 75.0f, 1.0f);
    Steps(1);
    EXPECT_TRUE(ActiveExplosions.empty()) << "the 75th step passes 200";
    // The object is pooled and not deleted, so the pointer may still be read below.
    EXPECT_EQ(ExplosionFreeList, (std::vector<kxExplosion*>{explosion}));
    EXPECT_EQ(entities.FindEntity(id), nullptr);
    EXPECT_FALSE(explosion->inSpace);

    for (int i = 0; i < 21; ++i)
    {
        Spawn();
    }
    ASSERT_EQ(ActiveExplosions.size(), 21u);
    EXPECT_EQ(ActiveExplosions.front(), explosion) << "taken from the pool";
    // Only the first twenty active explosions have their sphere in the collision space, which
    // limits how many can push at once.
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_TRUE(ActiveExplosions[static_cast<std::size_t>(i)]->inSpace);
    }
    EXPECT_FALSE(ActiveExplosions.back()->inSpace) << "the 21st is only seen";
}

TEST_F(ExplosionTest, RandomDrawsComeInTheOrderOfTheSpawnAndTheOffsetsZIsFirst)
{
    platform::SeedRand(99);
    // The same two draws are made here in advance, z before x. After reseeding, the spawn must
    // draw them first and in that order; an extra draw ahead of them would shift both.
    const float z = RandomFloat(-10.0f, 10.0f);
    const float x = RandomFloat(-10.0f, 10.0f);
    platform::SeedRand(99);
    kxExplosion* explosion = Spawn(0, 0, nullptr, Vec3{100.0f, 50.0f, 0.0f});
    const Vec3 sphere = explosion->sphere.GetPosition();
    EXPECT_FLOAT_EQ(sphere.x, 100.0f + x);
    // The sphere sits 20 below the given point, 50 - 20 = 30, and its height has no random part.
    EXPECT_FLOAT_EQ(sphere.y, 30.0f);
    EXPECT_FLOAT_EQ(sphere.z, z);
}

TEST_F(ExplosionTest, AnExplosionFollowsATargetThatMovesAwayAtItsDistanceFromTheStart)
{
    auto* target = new BlastTarget();
    target->position = Vec3{30.0f, 0.0f, 0.0f};
    entities.Add(target);
    kxExplosion* explosion = Spawn(0, target->id, nullptr, Vec3{});
    EXPECT_EQ(explosion->targetId, target->id);
    EXPECT_FLOAT_EQ(explosion->targetDistance, 30.0f);
    // The target is now 130 from the explosion. To keep the first distance of 30, the centre must
    // move along to 130 - 30 = 100 in one step.
    target->position = Vec3{130.0f, 0.0f, 0.0f};
    Steps(1);
    EXPECT_EQ(explosion->centre, (Vec3{100.0f, 0.0f, 0.0f}));
    // The shockwave is drawn around the new centre.
    kxCamera camera = FrontCamera();
    camera.SetPosition(Vec3{100.0f, 0.0f, 300.0f});
    camera.Update();
    RenderFrame(camera);
    EXPECT_EQ(Video().Count(u"kxShockwave.KXS"), 10u) << "ten rings";
    // Inner rings fainter, all fading as the wave nears its end.
    const float fade = std::sqrt(1.0f - explosion->WaveRadius() / 200.0f);
    std::vector<float> faders;
    for (const EffectDraw& draw : Video().draws)
    {
        // Other effects draw in the same frame, so the rings are picked out by shader. The draws
        // are recorded in order, which makes index 0 the innermost ring.
        if (draw.shader == u"kxShockwave.KXS")
        {
            faders.push_back(draw.fader);
        }
    }
    ASSERT_EQ(faders.size(), 10u);
    for (std::size_t i = 0; i < faders.size(); ++i)
    {
        // After one step the radius is about 27.5, so fade is about 0.93: ring 1 gets 0.093 and
        // ring 10 gets 0.93.
        EXPECT_NEAR(faders[i], std::min(static_cast<float>(i + 1) * fade * 0.1f, 1.0f), 1e-5f) << "ring " << i + 1;
    }
    // From here the wave is 700 units to the side at a depth of 300, outside the view, so its
    // rings must be skipped and not just drawn off the screen.
    camera.SetPosition(Vec3{-600.0f, 0.0f, 300.0f});
    camera.Update();
    Video().draws.clear();
    RenderFrame(camera);
    EXPECT_EQ(Video().Count(u"kxShockwave.KXS"), 0u) << "the old place is out of view from here";
    target->Delete();
}

TEST_F(ExplosionTest, AnExplosionBringsSmokeAFireballDebrisAndTheSoundOfItsKind)
{
    kxExplosion* explosion = Spawn(7);
    ASSERT_NE(explosion, nullptr);
    EXPECT_EQ(audio->played3D, (std::vector<std::string>{"EXPLOSION1.WAV"})) << "kind 7 sounds as kind 0";
    ASSERT_EQ(SmokeMaker::current->active.size(), 32u);
    for (const kxParticle* puff : SmokeMaker::current->active)
    {
        EXPECT_EQ(puff->colour.a, 0.75f);
        EXPECT_EQ(puff->quads[0].width, 30.0f);
        // Puffs may rise or stay level but not sink; the small margin allows for rounding.
        EXPECT_GT(puff->velocity.y, -0.001f);
    }
    ASSERT_EQ(kxExplosionMaker::current->active.size(), 1u);
    const kxParticle* fireball = kxExplosionMaker::current->active[0];
    EXPECT_EQ(fireball->position, (kInFront + Vec3{0.0f, 15.0f, 0.0f}));
    EXPECT_NE(fireball->texture, nullptr);
    std::vector<kxRockDebris*> debris;
    // Spawn returns only the explosion, so its debris is looked for in the registry. The type id
    // is compared first, which makes the cast valid.
    for (const auto& [id, entity] : entities.entities)
    {
        if (entity->GetTypeId() == kxRockDebris::StaticTypeName().id)
        {
            debris.push_back(static_cast<kxRockDebris*>(entity));
        }
    }
    ASSERT_EQ(debris.size(), 1u);
    EXPECT_GE(debris[0]->pieces.size(), 12u);
    EXPECT_LE(debris[0]->pieces.size(), 22u);
    Spawn(1);
    EXPECT_EQ(audio->played3D.size(), 1u) << "a kind whose pattern matches no file plays nothing";

    // A game reset: every pool full again, nothing left to draw.
    KX_RECORD_ID_NAME(kxGameReset);
    std::uint8_t newMission = 1;
    entities.Broadcast(kxGameReset, newMission);
    EXPECT_TRUE(ActiveExplosions.empty());
    // Two explosions were spawned in this test, each with its own debris, so both pools hold two
    // objects after the reset.
    EXPECT_EQ(ExplosionFreeList.size(), 2u);
    EXPECT_TRUE(kxExplosionMaker::current->active.empty());
    EXPECT_TRUE(SmokeMaker::current->active.empty());
    EXPECT_EQ(RockDebrisPool.size(), 2u);
    kxCamera camera = FrontCamera();
    Video().draws.clear();
    RenderFrame(camera);
    EXPECT_TRUE(Video().draws.empty());
}

// The handlers are called directly with hand-made payloads, so the damage can be worked out
// exactly without a physics simulation.
TEST_F(ExplosionTest, TheSphereHurtsWhatItOverlapsAndWhatItsContactsPush)
{
    auto* shooter = new Victim();
    // The explosion keeps just the shooter's id, so the shooter has to be registered to be found
    // when damage is dealt.
    entities.Add(shooter);
    kxCollisionSphere shooterGeometry(1.0f);
    shooterGeometry.owner = shooter;
    // Not registered: damage reaches the victim through the owner of its geometry, with no lookup
    // by id.
    Victim victim;
    kxCollisionSphere victimGeometry(1.0f);
    victimGeometry.owner = &victim;
    kxExplosion* explosion = Spawn(0, 0, &shooterGeometry);
    EXPECT_EQ(explosion->shooterId, shooter->id);

    kxCollisionPayload overlap{&explosion->sphere, &victimGeometry, 1};
    explosion->OnCollision(&overlap);
    kxContactJoint joint;
    joint.firstGeom = &victimGeometry;
    // The force is 50000 long, so its square is 2.5e9; times 5e-10 that is 1.25, and over a step
    // of 1/75 s about 0.0167. Its direction is (0.6, 0.8, 0).
    const kxPhysicsForcePayload force{&joint, 1.0f / 75.0f, Vec3{30000.0f, 40000.0f, 0.0f}, {}, {}, {}};
    explosion->OnPhysicsForce(&force);
    ASSERT_EQ(victim.hits.size(), 2u);
    // An overlap hurts at 250 a second, so one step of 1/75 s deals about 3.33.
    EXPECT_FLOAT_EQ(victim.hits[0].amount, 250.0f / 75.0f);
    EXPECT_EQ(victim.hits[0].type, 1);
    EXPECT_EQ(victim.hits[0].source, shooter);
    // |force| squared x scale x step x 5e-10, along the force.
    EXPECT_FLOAT_EQ(victim.hits[1].amount, 2.5e9f * 5e-10f / 75.0f);
    EXPECT_FLOAT_EQ(victim.hits[1].direction.x, 0.6f);
    EXPECT_FLOAT_EQ(victim.hits[1].direction.y, 0.8f);

    // A shooter gone before the damage: no source.
    shooter->Delete();
    explosion->OnCollision(&overlap);
    EXPECT_EQ(victim.hits.back().source, nullptr);

    // Starts from zeros, so the values checked below can only come from the handler.
    kxContactPayload contact{};
    explosion->OnContact(&contact);
    EXPECT_FLOAT_EQ(contact.softErp, 0.6f);
    EXPECT_FLOAT_EQ(contact.softCfm, 0.01f);
    // The answer starts at 0, so the 1 expected below shows that the explosion asks for the
    // collision itself.
    kxCollisionCullPayload cull{&explosion->sphere, &victimGeometry, 0};
    explosion->OnCollisionCull(&cull);
    EXPECT_EQ(cull.collide, 1);
}

TEST_F(ExplosionTest, DebrisRisesTumblesUnderAQuarterOfGravityAndGoesBackToItsPool)
{
    kxRockDebris* first = nullptr;
    // Piece counts and directions are random, so the limits are checked over many throws. Each
    // round releases its debris, which lets the next one take the same object.
    for (int i = 0; i < 100; ++i)
    {
        kxRockDebris* debris = kxRockDebris::Spawn(kInFront, 7.0f, 12, 23, 100.0f, false, u"");
        ASSERT_NE(debris, nullptr);
        first = first == nullptr ? debris : first;
        EXPECT_EQ(debris, first) << "the released object is taken again";
        EXPECT_GE(debris->pieces.size(), 12u);
        // The upper argument, 23, is exclusive, so 22 pieces is the most there can be.
        EXPECT_LE(debris->pieces.size(), 22u);
        for (const kxRockDebris::Piece& piece : debris->pieces)
        {
            EXPECT_GT(piece.velocity.y, 0.0f) << "every piece rises at first";
            EXPECT_NEAR(piece.velocity.Length(), 100.0f, 1e-3f);
        }
        debris->Release();
    }
    kxRockDebris* debris = kxRockDebris::Spawn(kInFront, 7.0f, 12, 23, 100.0f, false, u"");
    // A copy, because the step below changes the piece in place.
    const kxRockDebris::Piece start = debris->pieces[0];
    Steps(1, 0.5f);
    // -147.15 x 0.25 x 0.5 is about -18.39, the change in upward speed over half a second at a
    // quarter of gravity.
    const float fall = GamePhysics->GetGravity().y * 0.25f * 0.5f;
    EXPECT_FLOAT_EQ(debris->pieces[0].velocity.y, start.velocity.y + fall);
    EXPECT_NE(debris->pieces[0].rotation, start.rotation);
    kxCamera camera = FrontCamera();
    RenderFrame(camera);
    EXPECT_EQ(Video().Count(u"kxModel.KXS"), debris->pieces.size());
    // With the half second above this makes 14 x 0.5 = 7 s, the lifetime given to Spawn. The
    // object goes back to the pool, so the pointer can still be read.
    Steps(13, 0.5f);
    EXPECT_EQ(debris->owner, nullptr) << "7 s: released";
    EXPECT_EQ(RockDebrisPool.back(), debris);
}

// Runs on the base fixture, which writes no model files, so there are no pieces to throw.
TEST_F(EffectsGameFixture, WithoutPieceModelsNoDebrisIsThrown)
{
    EXPECT_EQ(kxRockDebris::Spawn(Vec3{}, 7.0f, 12, 23, 100.0f, false, u""), nullptr);
    // The object taken for the failed throw is put back in the pool and not lost.
    EXPECT_EQ(RockDebrisPool.size(), 1u);
}
