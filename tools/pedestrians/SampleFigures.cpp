/*
 * Builds the on-foot sample data in memory and writes it one folder at a time. Each writer
 * collects file names with their encoded bytes and passes the list to WriteAll, which creates the
 * folder and stops at the first file it cannot save, leaving the earlier ones in place. Bodies,
 * skeletons and animations come from the shared sample figure, so pedestrian types differ in their
 * texture path, gun markers, body colour and sound pitch. The seed drives the last two.
 */
#include "tools/pedestrians/SampleFigures.h"

#include <filesystem>

#include "platform/core/CodePage.h"

#include "tools/audio/SoundWriter.h"
#include "tools/cartype/CarFiles.h"
#include "tools/kxt/KxtWriter.h"
#include "tools/model/SampleModels.h"

// The order matters: ped-write counts its seed up from 1 along this list, so a name put in the
// middle changes the colours and pitches of those after it. Names starting with "Ped" also get the
// passenger files there.
const std::vector<std::u16string> SamplePedestrianTypes = {u"PedMan",     u"PedWoman",   u"HOOKER1",
                                                           u"COP1",       u"TERRORIST1", u"SPECIAL1",
                                                           u"TERRORIST2", u"TERRORIST3", u"TERRORIST4"};

// A type that is not in the table gets the full set. That is why "TERRORIST4" has a row with 0:
// without it, it would carry all three markers.
std::uint32_t SampleGunMarkers(const std::u16string& type)
{
    const struct
    {
        const char16_t* type;
        std::uint32_t markers;
    } armed[] = {{u"TERRORIST1", 1}, {u"TERRORIST2", 2}, {u"TERRORIST3", 4}, {u"TERRORIST4", 0}};
    for (const auto& row : armed)
    {
        if (type == row.type)
        {
            return row.markers;
        }
    }
    return kAllGunMarkers;
}

namespace
{

constexpr std::int32_t kSoundRate = 22050;

std::vector<std::uint8_t> Sound(double from, double to, std::int32_t milliseconds)
{
    return MakeWav(PcmFormat(1, kSoundRate), SweepSamples(from, to, milliseconds, kSoundRate));
}

std::vector<std::uint8_t> Picture(std::uint32_t seed, std::uint32_t a, std::uint32_t b)
{
    return EncodeKxt(MakeKxt(64, 64, SamplePicture(seed, a, b), false, true));
}

// Writes every (file, bytes) pair into the folder; false at the first failure.
bool WriteAll(const std::u16string& folder,
              const std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>>& files)
{
    // The error is not looked at, since a folder that could not be made shows up as a failed
    // SaveBytes. Only `folder` itself is created, so the file names must not contain subfolders.
    std::error_code error;
    std::filesystem::create_directories(platform::Utf8FromUtf16(folder), error);
    for (const auto& [name, bytes] : files)
    {
        if (!SaveBytes(bytes, folder + name))
        {
            return false;
        }
    }
    return true;
}

} // namespace

MeshData MarkedFigureBody(const std::u16string& texture, std::uint32_t markers)
{
    MeshData mesh = FigureBody(texture);
    // Taken before the push_back, so it is the index of the part about to be added: with five
    // parts in the body it is 5. The marker nodes refer to the part by this index.
    const auto part = static_cast<std::int32_t>(mesh.parts.size());
    mesh.parts.push_back({Box{{-1.9f, -0.8f, 0.0f}, {0.1f, 0.1f, 0.1f}}, u"MARKERS", {}});
    // The barrel runs from the node's first point to its second: forward, along -z.
    const Vec3 muzzle{-1.9f, -0.8f, 0.0f};
    // The position in this array is the bit number in `markers`, so the order must match the bits
    // 1, 2 and 4. A value of 5 adds the first and the third node.
    const char16_t* const kinds[] = {u"GUNPOS_Arm2_Hand", u"PISTOLPOS_Arm2_Hand", u"BAZOOKAPOS_Arm2_Hand"};
    for (std::uint32_t kind = 0; kind < 3; ++kind)
    {
        if ((markers & (1u << kind)) != 0)
        {
            // The second point lies one unit further along -z, at (-1.9, -0.8, -1), which gives
            // the barrel its direction.
            mesh.nodes.push_back({kinds[kind], muzzle, IdentityQuaternion, muzzle + Vec3{0.0f, 0.0f, -1.0f}, u"", part});
        }
    }
    return mesh;
}

bool WritePedestrianType(const std::u16string& root, const std::u16string& name, std::uint32_t seed,
                         std::uint32_t markers)
{
    const std::u16string folder = root + u"Pedestrians/" + name + u"/";
    // The mesh stores the texture by its backslash path below the game folder, while `folder` is
    // the path on disk. Both have to name the same place for the body to find its picture.
    const std::u16string texture = u"Pedestrians\\" + name + u"\\Body.KXT";
    // Seed 1 gives 0x454F77. From seed 7 the sum passes 24 bits, 0x1240AC1, so the mask where it
    // is used keeps the low part, 0x240AC1.
    const std::uint32_t colour = 0x203040u + seed * 0x251F37u;
    std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>> files = {
        {u"Body.KXM", EncodeKxm(MarkedFigureBody(texture, markers))},
        {u"Body.KXSK", EncodeKxsk(FigureSkeleton())},
        {u"Body.KXT", Picture(seed, colour & 0xFFFFFF, 0x302040)},
        // Two skins: "C1" and "C2" name them, "Body_C1.KXT" and "Body_C2.KXT" are their pictures.
        {u"C1.KXT", Picture(seed + 1, 0x4080C0, 0x203020)},
        {u"C2.KXT", Picture(seed + 2, 0xC08040, 0x202030)},
        {u"Body_C1.KXT", Picture(seed + 1, 0x4080C0, 0x203020)},
        {u"Body_C2.KXT", Picture(seed + 2, 0xC08040, 0x202030)},
        {u"Walk.KXA", EncodeKxa(FigureWalk(1.0f))},
        {u"Run.KXA", EncodeKxa(FigureWalk(0.6f))},
        {u"WalkFShoot.KXA", EncodeKxa(FigureWalk(1.0f))},
        {u"RunFShoot.KXA", EncodeKxa(FigureWalk(0.6f))},
        {u"WalkLShoot.KXA", EncodeKxa(FigureWalk(1.2f))},
        {u"WalkRShoot.KXA", EncodeKxa(FigureWalk(1.2f))},
    };
    // These names have no movement of their own: each file gets the idle animation, so that it
    // exists under the name a type reads.
    for (const char16_t* still : {u"Jump.KXA", u"Wave.KXA", u"Hit.KXA", u"die_front.KXA", u"die_back.KXA",
                                  u"Launch.KXA", u"Show1.KXA", u"Show2.KXA", u"Idle.KXA", u"Pray.KXA",
                                  u"StandShoot.KXA", u"AttackH1.KXA", u"AttackH2.KXA", u"AttackL1.KXA",
                                  u"AttackL2.KXA"})
    {
        files.emplace_back(still, EncodeKxa(FigureIdle()));
    }
    // Eight pitches from 300 to 580. Seed 1 gives 340, and seed 9 gives it again, so the first and
    // the ninth sample type sound alike.
    const double pitch = 300.0 + 40.0 * (seed % 8);
    // `from` and `to` are multiples of the type's pitch, not frequencies: at pitch 340 "Hit1.WAV"
    // sweeps from 680 to 510.
    const struct
    {
        const char16_t* file;
        double from;
        double to;
        std::int32_t milliseconds;
    } sounds[] = {{u"Hit1.WAV", 2.0, 1.5, 120},     {u"Die1.WAV", 1.5, 0.5, 500},  {u"Scream1.WAV", 3.0, 4.0, 400},
                  {u"Shout1.WAV", 2.0, 2.5, 250},   {u"gun_fire1.WAV", 8.0, 2.0, 80}, {u"Pray1.WAV", 1.0, 1.1, 700},
                  {u"AttackH1.WAV", 2.5, 2.0, 150}, {u"AttackH2.WAV", 2.6, 2.1, 150}, {u"AttackL1.WAV", 1.5, 1.2, 150},
                  {u"AttackL2.WAV", 1.6, 1.3, 150}};
    for (const auto& sound : sounds)
    {
        files.emplace_back(sound.file, Sound(pitch * sound.from, pitch * sound.to, sound.milliseconds));
    }
    return WriteAll(folder, files);
}

// Takes no seed: colours and sounds are fixed, so characters written under two names differ only
// in their folder and texture path.
bool WriteCharacter(const std::u16string& root, const std::u16string& name)
{
    const std::u16string folder = root + u"Player/" + name + u"/";
    const std::u16string texture = u"Player\\" + name + u"\\Body.KXT";
    CamData camera;
    // The figure faces -z, so +60 in z puts the eye behind it, 25 up and looking slightly down to
    // a point at height 10.
    camera.eyeOffset = Vec3{0.0f, 25.0f, 60.0f};
    camera.lookAtOffset = Vec3{0.0f, 10.0f, 0.0f};
    camera.fovLow = camera.fovHigh = 70.0f;
    std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>> files = {
        {u"Body.KXM", EncodeKxm(MarkedFigureBody(texture))},
        {u"Body.KXSK", EncodeKxsk(FigureSkeleton())},
        {u"Body.KXT", Picture(29, 0x30C060, 0x203030)},
        {u"1.CAM", EncodeCam(camera)},
        {u"RunF.KXA", EncodeKxa(FigureWalk(0.6f))},
        {u"RunB.KXA", EncodeKxa(FigureWalk(0.7f))},
        {u"RunL.KXA", EncodeKxa(FigureWalk(0.7f))},
        {u"RunR.KXA", EncodeKxa(FigureWalk(0.7f))},
        {u"Hit1.WAV", Sound(500.0, 350.0, 150)},
        {u"Hit2.WAV", Sound(450.0, 300.0, 180)},
    };
    // The firing, jumping and dying names get the idle animation as well; only the four plain runs
    // above have a walk cycle.
    for (const char16_t* still :
         {u"Idle_Idle.KXA", u"Idle.KXA", u"Idle_Fire.KXA", u"RunF_Fire.KXA", u"RunB_Fire.KXA", u"JumpF.KXA",
          u"JumpB.KXA", u"JumpL.KXA", u"JumpR.KXA", u"HitH.KXA", u"HitL.KXA", u"DieF.KXA", u"DieB.KXA",
          u"Attack1.KXA"})
    {
        files.emplace_back(still, EncodeKxa(FigureIdle()));
    }
    return WriteAll(folder, files);
}

bool WriteOnFootShared(const std::u16string& root)
{
    std::vector<ModelVertex> vertices;
    std::vector<std::int32_t> indices;
    // Fills both lists, so it must come before TexturedMesh reads them. The radii 2, 4, 2 are
    // repeated in the mesh's box and have to be changed together with it.
    AddEllipsoid(vertices, indices, Vec3{}, Vec3{2.0f, 4.0f, 2.0f}, 6, 8);
    const MeshData flame = TexturedMesh(vertices, indices, u"kxModel.KXS", u"Fire.KXT", u"Flame",
                                        Box{Vec3{}, Vec3{2.0f, 4.0f, 2.0f}});
    // Black at both ends, only the alpha falls from 160 to 0, so the shadow fades out without a
    // coloured rim.
    const auto shadow = EncodeKxt(MakeKxt(64, 64, RadialPicture(64, 64, 0xA0000000u, 0x00000000u), false, true));
    // The flame model is written only if the shadow texture was, because && skips the second call
    // after a failure.
    return WriteAll(root + u"Textures/", {{u"PedShadow.KXT", shadow}}) &&
           WriteAll(root + u"Models/", {{u"PlayerFlame.KXM", EncodeKxm(flame)}});
}
