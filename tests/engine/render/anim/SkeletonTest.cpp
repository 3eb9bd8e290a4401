// Skeletons, animations and soft-skinned meshes over the recording null device: the files of every version
// and layout read back from the tools writers, the playback rules (stepping, loops, fades, dropping), and
// a two-bone arm bent by hand whose skinned vertices are checked against positions worked out on paper.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/ByteOrder.h"
#include "engine/core/Stream.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/anim/Animation.h"
#include "engine/render/anim/Skeleton.h"
#include "engine/render/mesh/MeshTestSupport.h"
#include "support/LogCapture.h"

namespace
{

// Takes the bytes by value and moves them into the stream, so a caller can hand over a temporary
// or keep its own vector. The default name matters to the refusal tests: the log lines they expect
// begin with FILE.
kxMemoryStream Bytes(std::vector<std::uint8_t> bytes, const std::u16string& name = u"FILE")
{
    return kxMemoryStream(name, std::move(bytes));
}

// A shoulder bone along x from the origin to the elbow at (1, 0, 0), its child the forearm to (2, 0, 0).
SkeletonData Arm(std::int32_t version)
{
    // The forearm is built first because the shoulder's child list takes a copy of it; changes to
    // the tree afterwards have to go through roots[0].children. The indices 0 and 1 are the places
    // of the two bones in the skeleton's matrices.
    SkeletonBoneData forearm{u"Forearm", {1, 0, 0}, {2, 0, 0}, {}, 1, {}, {}, {}};
    SkeletonBoneData shoulder{u"Shoulder", {0, 0, 0}, {1, 0, 0}, {}, 0, {}, {}, {forearm}};
    return SkeletonData{4, version, {shoulder}};
}

// One key per entry of `turns`: the forearm turned by that angle about z around the elbow.
AnimationData Bend(const std::vector<float>& turns, const std::vector<float>& durations, bool versioned)
{
    // The two lists run in parallel, so `durations` needs at least as many entries as `turns`. The
    // length is the sum of all durations, the last key's included.
    AnimationData animation;
    animation.versioned = versioned;
    animation.bones = {u"Shoulder", u"Forearm"};
    for (std::size_t k = 0; k < turns.size(); ++k)
    {
        const Quaternion q = Quaternion::FromAxisAngle(ZAxis, turns[k]);
        const Vec3 elbow{1, 0, 0};
        // Rotation about the elbow: p' = (p - elbow) R + elbow.
        const Vec3 t = elbow - elbow.TransformNormal(q.ToMatrix());
        // The poses stand in the order of `bones`: the shoulder never moves, the forearm gets the
        // turn and the shift that keeps the elbow in place. For 90 degrees the elbow alone turns
        // to (0, 1, 0), so t is (1, -1, 0), and the tip (2, 0, 0) goes to (0, 2, 0) + t = (1, 1,
        // 0).
        animation.keys.push_back({durations[k], {{Vec3{}, Quaternion{0, 0, 0, 1}}, {t, q}}});
    }
    for (float d : durations)
    {
        animation.length += d;
    }
    return animation;
}

// The tolerance is absolute, since sines and cosines of the test angles leave small rounding
// errors where the expected value is an exact 0 or 1.
void ExpectNear(const Vec3& a, const Vec3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class SkeletonTest : public MeshFixture
{
protected:
    // Encodes the data and loads it back, so the animations built here pass through the file
    // reader too. The name given to Load, Anim.KXA, is the one the log shows on a refusal, not the
    // stream's ANIM.KXA.
    kxAnimation Animation(const AnimationData& data)
    {
        kxAnimation animation;
        kxMemoryStream stream = Bytes(EncodeKxa(data), u"ANIM.KXA");
        animation.Load(stream, u"Anim.KXA", true);
        return animation;
    }
};

TEST_F(SkeletonTest, SkeletonFilesOfEveryVersionNumberAndFindTheirBones)
{
    for (std::int32_t version : {1, 2, 3, 4})
    {
        SCOPED_TRACE(version);
        SkeletonData data = Arm(version);
        // Hand becomes a second child of the shoulder, beside the forearm and not below it. That
        // makes three bones, and puts Hand outside the part of the tree that FindBone searches.
        data.roots[0].children.push_back({u"Hand", {2, 0, 0}, {3, 0, 0}, {}, 2, {}, {}, {}});
        LogCapture log;
        kxSkeleton skeleton;
        kxMemoryStream stream = Bytes(EncodeKxsk(data));
        skeleton.Load(stream, nullptr);
        ASSERT_EQ(skeleton.matrices.size(), 3u);
        EXPECT_TRUE(skeleton.rootMotionMode);
        const kxBone& forearm = *skeleton.roots[0]->children[0];
        EXPECT_EQ(forearm.index, 1);
        // Version 1 files yield no tail, so the bone keeps a zero one; from version 2 on the tail
        // written by Arm comes back.
        EXPECT_EQ(forearm.tail, (version >= 2 ? Vec3{2, 0, 0} : Vec3{}));
        const std::size_t updates = static_cast<std::size_t>(
            std::count(log.Lines().begin(), log.Lines().end(), u"Update your AM exporter"));
        // The exporter line is logged per bone, so the counts are multiples of the three bones:
        // once each for versions 1 and 3, twice each for version 2, and not at all for version 4.
        EXPECT_EQ(updates, version == 1 ? 3u : version == 2 ? 6u : version == 3 ? 3u : 0u);
        // Below the search start (the root's first child) only, letter case ignored.
        EXPECT_EQ(skeleton.FindBone(u"FOREARM"), &forearm);
        EXPECT_EQ(skeleton.FindBone(u"Shoulder"), nullptr);
        EXPECT_EQ(skeleton.FindBone(u"Hand"), nullptr);
    }
}

TEST_F(SkeletonTest, BadSkeletonsAreRefusedAndLeaveNothingToPose)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char16_t* line;
    };
    SkeletonData outside = Arm(4);
    // With two bones the valid indices are 0 and 1, so 2 is the first one outside.
    outside.roots[0].children[0].index = 2;
    SkeletonData many = Arm(4);
    SkeletonBoneData* bone = &many.roots[0];
    // Each pass replaces the children of the current bone with a single new one and steps down to
    // it. The first pass drops the forearm, so the chain ends with the shoulder and 100 more, 101
    // in all. Only the children of the deepest bone are ever assigned, which keeps `bone` pointing
    // at a live element.
    for (int i = 0; i < 100; ++i)
    {
        bone->children = {SkeletonBoneData{u"B", {}, {}, {}, 0, {}, {}, {}}};
        bone = &bone->children[0];
    }
    SkeletonData kind = Arm(4);
    kind.kind = 3;
    std::vector<std::uint8_t> truncated = EncodeKxsk(Arm(4));
    // Six bytes off the end leave a file that starts well and breaks off inside its last fields,
    // so the reader has already built part of the tree when it runs out.
    truncated.resize(truncated.size() - 6);
    const Case cases[] = {
        {"index outside the bones", EncodeKxsk(outside), u"FILE is not a valid skeleton"},
        {"101 bones", EncodeKxsk(many), u"FILE is not a valid skeleton"},
        {"kind", EncodeKxsk(kind), u"FILE is not a skeleton"},
        {"truncated", truncated, u"FILE is not a valid skeleton"},
        {"short", {'K', 'X', '2'}, u"FILE is not a valid skeleton"},
    };
    // Each file is loaded into a fresh skeleton. Besides the log line, the roots and the matrices
    // must both be empty, so that no half-read tree is left behind.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        kxSkeleton skeleton;
        kxMemoryStream stream = Bytes(c.bytes);
        skeleton.Load(stream, nullptr);
        EXPECT_TRUE(log.Has(c.line));
        EXPECT_TRUE(skeleton.roots.empty());
        EXPECT_TRUE(skeleton.matrices.empty());
        // A refused skeleton can still be updated by its owner each frame; with no bones and no
        // matrices the call has to return without touching any.
        skeleton.Update(0.1f);
    }
}

// Two bones on one index would share a matrix: the file still loads, and the log names it and the bones.
TEST_F(SkeletonTest, ABoneIndexGivenTwiceIsLoadedAndNamedInTheLog)
{
    SkeletonData twice = Arm(4);
    // The forearm now shares index 0 with the shoulder. There are still two matrices, because
    // their number follows the number of bones and not the highest index.
    twice.roots[0].children[0].index = 0;
    LogCapture log;
    kxSkeleton skeleton;
    kxMemoryStream stream = Bytes(EncodeKxsk(twice), u"Twice.KXSK");
    skeleton.Load(stream, nullptr);
    EXPECT_TRUE(log.Has(u"Twice.KXSK: bones \"Shoulder\" and \"Forearm\" have the same index 0"));
    EXPECT_EQ(skeleton.matrices.size(), 2u);

    // The counterpart: the same arm with distinct indices must not bring up the message, or the
    // check above would prove little.
    LogCapture clean;
    kxSkeleton good;
    kxMemoryStream goodStream = Bytes(EncodeKxsk(Arm(4)), u"Good.KXSK");
    good.Load(goodStream, nullptr);
    EXPECT_FALSE(clean.Has(u"same index"));
}

TEST_F(SkeletonTest, AnimationsOfBothLayoutsGiveTheirLengths)
{
    for (bool versioned : {false, true})
    {
        SCOPED_TRACE(versioned);
        // The durations add up to 1.75. GetLength(true) leaves out the last key's 0.25 and gives
        // 1.5, the time from the first key to the last. These values are exact in binary, so the
        // sums carry no rounding.
        kxAnimation animation = Animation(Bend({0, kPi / 2, kPi}, {1.0f, 0.5f, 0.25f}, versioned));
        ASSERT_EQ(animation.keys.size(), 3u);
        EXPECT_FLOAT_EQ(animation.GetLength(false), 1.75f);
        EXPECT_FLOAT_EQ(animation.GetLength(true), 1.5f);
        EXPECT_EQ(animation.FindBone(u"Forearm"), 1);
        // Unlike the skeleton's search, an animation's bone lookup minds letter case and answers
        // -1 when nothing matches.
        EXPECT_EQ(animation.FindBone(u"FOREARM"), -1);
        Vec3 position;
        Quaternion rotation;
        animation.SampleBone(1, 0, 0.5f, position, rotation, false);
        // Halfway from key 0 to key 1 the forearm has turned 45 degrees, and a quaternion about z
        // holds the sine of half that angle, pi / 8. The absolute value is taken because q and -q
        // are the same rotation.
        EXPECT_NEAR(std::abs(rotation.z), std::sin(kPi / 8), 1e-4f);
    }
    LogCapture log;
    InstallMemorySource();
    kxAnimation missing(u"Gone.KXA", true);
    EXPECT_TRUE(log.Has(u"Failed loading animation Gone.KXA"));
    // An animation that failed to load reports a tiny positive length instead of zero.
    EXPECT_FLOAT_EQ(missing.GetLength(true), 0.00001f);
    // The first key lasts -1 second, and the two durations cancel to a length of 0. The whole file
    // is refused and no key is kept.
    AnimationData negative = Bend({0, 1}, {-1.0f, 1.0f}, false);
    kxAnimation refused = Animation(negative);
    EXPECT_TRUE(log.Has(u"Anim.KXA is NOT a KXA File"));
    EXPECT_TRUE(refused.keys.empty());
}

// Adds a loaded arm and two animations to the skeleton fixture. Both are bound before a test
// starts, since playing an animation that was never bound does nothing. A binding is made with the
// animation's address, which is why the animations are members that live as long as the test body.
class PlaybackTest : public SkeletonTest
{
protected:
    void SetUp() override
    {
        SkeletonTest::SetUp();
        kxMemoryStream stream = Bytes(EncodeKxsk(Arm(4)));
        skeleton.Load(stream, nullptr);
        // The last key of `walk` lasts no time, so one pass takes 2 seconds whether or not that
        // key counts. `other` holds the rest pose in both its keys, which lets a test play
        // something without moving a bone.
        walk = Animation(Bend({0, kPi / 2, kPi}, {1.0f, 1.0f, 0.0f}, false));
        other = Animation(Bend({0, 0}, {1.0f, 1.0f}, false));
        skeleton.BindAnimation(&walk);
        skeleton.BindAnimation(&other);
    }
    void Run(float seconds, float step = 0.05f)
    {
        // The margin absorbs the rounding that builds up in t. Without it a sum just short of
        // `seconds` could add one step too many; Run(1.5, 0.25), for example, takes exactly six.
        for (float t = 0; t < seconds - 1e-4f; t += step)
        {
            skeleton.Update(step);
        }
    }

    kxSkeleton skeleton;
    kxAnimation walk;
    kxAnimation other;
};

TEST_F(PlaybackTest, EndlessLoopsWrapAndCountWhileOneLoopHoldsTheLastKey)
{
    skeleton.PlayAnimation(&walk, 0, -1, 0, 1);
    // A pass of `walk` takes 2 seconds, so 2.1 ends 0.1 seconds into the second one: key 0 again,
    // one loop done. Stopping a little past the boundary keeps the result clear of rounding in the
    // 42 steps.
    Run(2.1f);
    EXPECT_EQ(skeleton.playbacks[0].key, 0);
    EXPECT_EQ(skeleton.playbacks[0].loopsDone, 1.0f);
    Run(2.0f);
    EXPECT_EQ(skeleton.playbacks[0].loopsDone, 2.0f);

    // A second skeleton plays the same animation, so key and loop counters must belong to the
    // skeleton's playback and not to the shared animation.
    kxSkeleton once;
    kxMemoryStream stream = Bytes(EncodeKxsk(Arm(4)));
    once.Load(stream, nullptr);
    once.BindAnimation(&walk);
    once.PlayAnimation(&walk, 0, 1, 0, 1);
    // Sixty steps make 3 seconds, well past the single 2-second pass, so the last key has to be
    // held for a full second.
    for (int i = 0; i < 60; ++i)
    {
        once.Update(0.05f);
    }
    EXPECT_EQ(once.playbacks[0].key, 2);
    EXPECT_EQ(once.playbacks[0].loopsLeft, 0);
    // Held at the last key: the forearm stays turned half round, pointing back at the shoulder.
    Vec3 hand{2, 0, 0};
    // The point is changed in place. Turned half round about the elbow, (2, 0, 0) lands on the
    // shoulder at the origin.
    once.TransformPointByBone(once.roots[0]->children[0].get(), hand);
    ExpectNear(hand, {0, 0, 0});
}

TEST_F(PlaybackTest, FadesWeighPlaybacksAndAFullyFadedInLoopDropsTheOlderOnes)
{
    skeleton.PlayAnimation(&walk, 0, -1, 0, 1);
    skeleton.Update(0.1f);
    skeleton.PlayAnimation(&other, 0, -1, 0.5f, 1);
    // A quarter second into a fade-in of half a second gives a weight of 0.5.
    skeleton.Update(0.25f);
    ASSERT_EQ(skeleton.playbacks.size(), 2u);
    EXPECT_FLOAT_EQ(skeleton.playbacks[1].weight, 0.5f);
    // At 0.45 seconds the fade has not finished, so the older playback still shows through and
    // must stay. The next 0.05 seconds complete it, and `walk`, now fully covered, is dropped.
    skeleton.Update(0.2f);
    EXPECT_EQ(skeleton.playbacks.size(), 2u);
    skeleton.Update(0.05f);
    ASSERT_EQ(skeleton.playbacks.size(), 1u);
    EXPECT_EQ(skeleton.GetLastAnimation(), &other);

    // A one-shot over 2 seconds with a 0.5 s fade-out: whole until 1.5 s, then down to 0 by 2 s (steps
    // that binary fractions hold exactly).
    skeleton.PlayAnimationOnce(&walk, 0, 0.5f, 1);
    Run(1.5f, 0.25f);
    EXPECT_FLOAT_EQ(skeleton.playbacks.back().weight, 1.0f);
    skeleton.Update(0.25f);
    // At 1.75 of 2 seconds a quarter second is left of the half-second fade, so the weight is 0.5.
    EXPECT_NEAR(skeleton.playbacks.back().weight, 0.5f, 1e-4f);
    skeleton.Update(0.25f);
    EXPECT_NEAR(skeleton.playbacks.back().weight, 0.0f, 1e-4f);
    // A one-shot at weight 0 does not cover what lies under it, so the endless `other` is still in
    // the list, and the one-shot itself has not been removed yet at this point.
    EXPECT_EQ(skeleton.playbacks.size(), 2u);
}

TEST_F(PlaybackTest, UnmatchedNamesLeaveTheRestPoseAndUnboundAnimationsDoNothing)
{
    AnimationData renamed = Bend({kPi / 2, kPi / 2}, {1, 1}, false);
    // The names differ from the skeleton's only in letter case. Binding still succeeds, but it
    // pairs no name with a bone and leaves a null in each place of the map.
    renamed.bones = {u"SHOULDER", u"FOREARM"};
    kxAnimation foreign = Animation(renamed);
    skeleton.BindAnimation(&foreign);
    EXPECT_EQ(skeleton.bindings.back()->boneMap, (std::vector<kxBone*>{nullptr, nullptr}));
    kxAnimation unbound = Animation(renamed);
    skeleton.PlayAnimation(&unbound, 0, -1, 0, 1);
    EXPECT_TRUE(skeleton.playbacks.empty());
    skeleton.PlayAnimation(&foreign, 0, -1, 0, 1);
    // The keys turn the forearm by 90 degrees, yet nothing may move because no bone is mapped.
    // Each matrix therefore has to remain the identity.
    Run(0.5f);
    for (const Matrix4& m : skeleton.matrices)
    {
        for (int r = 0; r < 4; ++r)
        {
            ExpectNear(m.Row(r), IdentityMatrix.Row(r));
        }
    }
}

TEST_F(PlaybackTest, ARootAwayFromTheOriginStaysPutUpdateAfterUpdate)
{
    // The root's rest midpoint is at (0.5, 0, 0): its pose must not feed back into its own translation.
    skeleton.PlayAnimation(&other, 0, -1, 0, 1);
    // An error that fed back would grow with each update, so the translation is checked after
    // every one of the ten and not only at the end.
    for (int i = 0; i < 10; ++i)
    {
        skeleton.Update(0.05f);
        ExpectNear(skeleton.matrices[0].Row(3), {0, 0, 0});
    }
}

// The arm bent 90 degrees at the elbow, skinned on the CPU: shoulder vertices stay, the forearm's tip
// (2, 0, 0) goes to (1, 1, 0) and its normal (0, 1, 0) to (-1, 0, 0); the world matrix then moves all by
// (0, 0, 5).
TEST_F(PlaybackTest, SkinnedArmBentByHandLandsWherePaperPutsIt)
{
    // Each vertex lists position, bone, normal and texture coordinate. The first hangs on the
    // shoulder, the other two on the forearm; the last normal points along z, the axis of the
    // turn, and so must come out unchanged.
    MeshData mesh;
    mesh.skinned = true;
    mesh.version = 4;
    mesh.chunks = {SkinnedChunk({{{0.5f, 0, 0}, 0, {0, 1, 0}, 0, 0},
                                 {{2, 0, 0}, 1, {0, 1, 0}, 1, 0},
                                 {{1.5f, 0, 0}, 1, {0, 0, 1}, 1, 1}},
                                {0, 1, 2})};
    mesh.materials = {{u"KxSkin.kxs", {}}};
    mesh.parts = {{Box{}, u"ARM", {{0, 0, 0, 3, 0, 3}}}};
    mesh.nodes = {{u"Arm", {}, {0, 0, 0, 1}, {}, u"", 0}};
    AddFile(u"Pedestrians\\Arm\\Body.KXM", EncodeKxm(mesh));
    kxSkinnedMeshInstance body(u"Pedestrians\\Arm\\Body.KXM", u"");
    // The material names KxSkin.kxs, but the shader created for it is kxSoftSkin.KXS, the one for
    // vertices already skinned on the CPU.
    EXPECT_EQ(video->created.back(), u"kxSoftSkin.KXS");
    // Bit 3 lets the shader take part in pass 3 alone, the pass that Render is given below;
    // otherwise no draw would be recorded.
    static_cast<PassShader*>(static_cast<kxSkinnedMesh*>(body.mesh)->materials[0].shader.get())->mask = 1 << 3;

    // Both keys hold the same 90-degree turn, so the pose does not depend on how far the playback
    // has got.
    kxAnimation bent = Animation(Bend({kPi / 2, kPi / 2}, {1, 1}, false));
    kxMemoryStream stream = Bytes(EncodeKxsk(Arm(4)));
    // SetUp loaded this skeleton without a mesh. It is loaded again with the body, and only then
    // is the new animation bound and played.
    skeleton.Load(stream, &body);
    skeleton.BindAnimation(&bent);
    skeleton.PlayAnimation(&bent, 0, -1, 0, 1);
    skeleton.Update(0.1f);
    skeleton.Render(Matrix4::Translation({0, 0, 5}), 3, 0);

    ASSERT_EQ(video->draws.size(), 1u);
    // The world matrix is already worked into the skinned vertices. The draw has to use the
    // identity, or the shift by 5 would be applied twice.
    EXPECT_EQ(video->draws[0].world, IdentityMatrix);
    kxVertexBuffer& skinned = *static_cast<kxSkinnedMesh*>(body.mesh)->chunks[0].streams[0].holder->vertices;
    // Skinned vertices go to a moving place in a shared buffer, so the three are read from `base`
    // and not from the start.
    const auto* v = static_cast<const float*>(skinned.Lock(kxRange{skinned.base, 3}, 0));
    ASSERT_NE(v, nullptr);
    // The last vertex lies 0.5 beyond the elbow, so the turn takes it to (1, 0.5, 0). Positions
    // carry the shift of 5 along z; normals are directions and do not.
    const Vec3 expected[3][2] = {{{0.5f, 0, 5}, {0, 1, 0}}, {{1, 1, 5}, {-1, 0, 0}}, {{1, 0.5f, 5}, {0, 0, 1}}};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        ExpectNear({v[i * 8], v[i * 8 + 1], v[i * 8 + 2]}, expected[i][0]);
        ExpectNear({v[i * 8 + 3], v[i * 8 + 4], v[i * 8 + 5]}, expected[i][1]);
        EXPECT_EQ(v[i * 8 + 6], i == 0 ? 0.0f : 1.0f);
    }
    skinned.Unlock();
}

// Skinning gives, to the bit, the sums a vertex's matrix makes one element at a time (x, y, z, then the
// translation), for matrices of awkward values; a bone past the matrices given takes the first.
TEST_F(SkeletonTest, SkinnedVerticesAreTheirMatrixSumsToTheBit)
{
    MeshData mesh;
    mesh.skinned = true;
    mesh.chunks = {SkinnedChunk({{{0.1f, -2.3f, 7.7f}, 0, {0.3f, 0.6f, -0.7f}, 0.25f, 0.75f},
                                 {{-13.37f, 0.001f, 3.3f}, 1, {-0.9f, 0.1f, 0.4f}, 1.5f, -2.0f},
                                 {{5.5f, 6.6f, -1e-3f}, 2, {0.0f, -1.0f, 0.0f}, 3.0f, 4.0f}},
                                {0, 1, 2})};
    mesh.parts = {{Box{}, u"A", {{0, -1, 0, 3, 0, 3}}}};
    mesh.nodes = {{u"One", {}, {0, 0, 0, 1}, {}, u"", 0}};
    AddFile(u"Sums.KXM", EncodeKxm(mesh));
    kxSkinnedMeshInstance skin(u"Sums.KXM", u"");
    ASSERT_FALSE(skin.nodes.empty());
    auto& skinned = *static_cast<kxSkinnedMesh*>(skin.mesh);
    Matrix4 matrices[2];
    for (int m = 0; m < 2; ++m)
    {
        for (int r = 0; r < 4; ++r)
        {
            for (int c = 0; c < 4; ++c)
            {
                // The sine spreads the 32 elements unevenly between -3.1 and 3.1. The fourth
                // column gets such values too, although the expected sums leave it out, so a
                // result that mixed it in would show.
                matrices[m].m[r][c] = std::sin(1.7f * static_cast<float>(m * 16 + r * 4 + c) + 0.3f) * 3.1f;
            }
        }
    }
    skinned.Skin(matrices, 2);

    kxVertexBuffer& buffer = *skinned.chunks[0].streams[0].holder->vertices;
    const auto* v = static_cast<const float*>(buffer.Lock(kxRange{buffer.base, 3}, 0));
    ASSERT_NE(v, nullptr);
    const std::vector<kxSourceVertex>& source = skinned.chunks[0].streams[0].source;
    for (std::size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // Vertex 1 uses matrix 1. Vertex 2 names bone 2, but only matrices 0 and 1 were given, so
        // it falls back to matrix 0 as vertex 0 does.
        const auto& m = matrices[i == 1 ? 1 : 0].m;
        const Vec3 p = source[i].position;
        const Vec3 q = source[i].normal;
        const float* out = v + 8 * i;
        for (int e = 0; e < 3; ++e)
        {
            // Floating-point addition depends on its order, and the comparison is exact.
            // Regrouping the terms, here or in Skin, can change the last bit and fail the test.
            const float position = p.x * m[0][e] + p.y * m[1][e] + p.z * m[2][e] + m[3][e];
            const float normal = q.x * m[0][e] + q.y * m[1][e] + q.z * m[2][e];
            EXPECT_EQ(out[e], position);
            EXPECT_EQ(out[3 + e], normal);
        }
        EXPECT_EQ(out[6], source[i].u);
        EXPECT_EQ(out[7], source[i].v);
    }
    buffer.Unlock();
}

TEST_F(SkeletonTest, SkinnedFilesOfEveryVersionAndTheHolderWrap)
{
    std::vector<SkinnedVertexData> many(20000);
    std::vector<std::int32_t> indices{0, 1, 2};
    for (std::int32_t version : {0, 1, 2, 4})
    {
        SCOPED_TRACE(version);
        MeshData mesh;
        mesh.skinned = true;
        mesh.version = version;
        mesh.chunks = {SkinnedChunk(many, indices)};
        mesh.materials = {{u"P0.KXS", {}}};
        mesh.parts = {{Box{}, u"A", {{0, 0, 0, 3, 0, 3}}}, {Box{}, u"B", {{0, 0, 0, 3, 0, 3}}}};
        // The nodes name their parts crosswise, node 0 part 1 and node 1 part 0. This tells a
        // stored part number from the plain node order used for version 0.
        mesh.nodes = {{u"One", {}, {0, 0, 0, 1}, {}, u"", 1}, {u"Two", {}, {0, 0, 0, 1}, {}, u"", 0}};
        const std::u16string path = u"Skin" + std::u16string(1, static_cast<char16_t>(u'0' + version)) + u".KXM";
        AddFile(path, EncodeKxm(mesh));
        LogCapture log;
        kxSkinnedMeshInstance skin(path, u"");
        ASSERT_EQ(skin.nodes.size(), 2u);
        // Version 0 has no part table: node i draws part i.
        EXPECT_EQ(skin.nodes[0]->part, version == 0 ? 0 : 1);
        const std::size_t reexports = static_cast<std::size_t>(
            std::count_if(log.Lines().begin(), log.Lines().end(),
                          [](const std::u16string& line) { return line.rfind(u"Please re-export", 0) == 0; }));
        EXPECT_EQ(reexports, version == 0 ? 1u : version == 1 ? 4u : version == 2 ? 2u : 0u);
        ASSERT_EQ(skin.passMask, 1);
        kxDynamicBuffer& holder = *static_cast<kxSkinnedMesh*>(skin.mesh)->chunks[0].streams[0].holder;
        // Each Render appends 20000 vertices. A fourth block would end at 80000, which no longer
        // fits, so it starts over at 0 and the cursor returns to 20000. Two nodes draw from the
        // chunk, yet the cursor moves by one block per Render, so the vertices are skinned once
        // for both.
        const std::int32_t cursors[] = {20000, 40000, 60000, 20000};
        for (std::int32_t cursor : cursors)
        {
            skin.Render(IdentityMatrix, 0, 0);
            EXPECT_EQ(holder.cursor, cursor);
        }
        EXPECT_EQ(holder.vertices->base, 0);
    }
}

TEST_F(SkeletonTest, SkinnedStreamsThatCannotBeSkinnedSafelyAreRefused)
{
    struct Case
    {
        const char* what;
        void (*damage)(GeometryChunkData&);
    };
    // A skinned vertex takes 36 bytes: position, bone, normal and texture coordinate, nine floats.
    // The bone is the float at byte 12, and the patterns stored there are 100.0, -1.0 and a NaN.
    // The last case enlarges the bytes along with the count, so only the number of vertices is at
    // fault.
    const Case cases[] = {
        {"stride 32", [](GeometryChunkData& c) { c.streams[0].stride = 32; }},
        {"bone 100", [](GeometryChunkData& c) { StoreLE32(&c.streams[0].bytes[12], 0x42C80000); }},
        {"bone -1", [](GeometryChunkData& c) { StoreLE32(&c.streams[0].bytes[12], static_cast<std::int32_t>(0xBF800000u)); }},
        {"bone NaN", [](GeometryChunkData& c) { StoreLE32(&c.streams[0].bytes[12], 0x7FC00000); }},
        {"65537 vertices", [](GeometryChunkData& c) { c.vertexCount = 65537; c.streams[0].bytes.resize(65537 * 36); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MeshData mesh;
        mesh.skinned = true;
        mesh.chunks = {SkinnedChunk({{}, {}, {}}, {0, 1, 2})};
        // The damage is done between building and encoding, so the file itself is well formed and
        // carries exactly one bad value.
        c.damage(mesh.chunks[0]);
        mesh.parts = {{Box{}, u"A", {{0, -1, 0, 3, 0, 3}}}};
        mesh.nodes = {{u"One", {}, {0, 0, 0, 1}, {}, u"", 0}};
        AddFile(u"Bad.KXM", EncodeKxm(mesh));
        LogCapture log;
        kxSkinnedMeshInstance skin(u"Bad.KXM", u"");
        EXPECT_TRUE(log.Has(u"Bad.KXM is not a valid mesh"));
        EXPECT_TRUE(skin.nodes.empty());
    }
}

// A stored bone index is cut toward zero before it is checked: -0.5 is bone 0 and 99.9 bone 99, while 100,
// -1, an infinity and a NaN are no bone.
TEST_F(SkeletonTest, ABoneIndexIsItsFloatCutTowardZero)
{
    // A bone of -1 in this table means that the file must be refused. In C++ converting an
    // infinity, a NaN or 1e10 to a 32-bit integer is undefined, so the range has to be tested
    // while the value is still a float.
    const struct
    {
        float stored;
        std::int32_t bone;
    } cases[] = {{-0.5f, 0},     {-0.0f, 0}, {0.9f, 0},     {1.7f, 1},
                 {99.9f, 99},    {100.0f, -1}, {-1.0f, -1}, {1e10f, -1},
                 {INFINITY, -1}, {std::nanf(""), -1}};
    int file = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        MeshData mesh;
        mesh.skinned = true;
        mesh.chunks = {SkinnedChunk({{{}, c.stored, {}, 0, 0}, {}, {}}, {0, 1, 2})};
        mesh.parts = {{Box{}, u"A", {{0, -1, 0, 3, 0, 3}}}};
        mesh.nodes = {{u"One", {}, {0, 0, 0, 1}, {}, u"", 0}};
        const std::u16string path = u"Bone" + std::u16string(1, static_cast<char16_t>(u'A' + file++)) + u".KXM";
        AddFile(path, EncodeKxm(mesh));
        LogCapture log;
        kxSkinnedMeshInstance skin(path, u"");
        // Refusal and acceptance are checked by one comparison: the message must appear exactly
        // when the table gives no bone.
        EXPECT_EQ(log.Has(u"is not a valid mesh"), c.bone < 0);
        if (c.bone >= 0)
        {
            ASSERT_FALSE(skin.nodes.empty());
            EXPECT_EQ(static_cast<kxSkinnedMesh*>(skin.mesh)->chunks[0].streams[0].source[0].bone, c.bone);
        }
    }
}

} // namespace
