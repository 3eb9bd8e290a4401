/*
 * Generates whole sample cars from code: models made of boxes, single-colour textures, swept
 * tones, handling values and camera modes. WriteSampleCar takes one SampleCarType through the
 * builders, encodes each result and saves it under Vehicles, stopping at the first failure. Meshes
 * grow through AddPart, which links a node to a part and the part to its geometry by index.
 * Lengths are in decimetres, y points up and the nose faces -z, which the part table, the tapes
 * and the camera offsets all rely on.
 */
#include "tools/cartype/SampleCars.h"

#include <cmath>
#include <filesystem>

#include "platform/core/CodePage.h"
#include "tools/audio/SoundWriter.h"
#include "tools/kxt/KxtWriter.h"
#include "tools/model/SampleModels.h"

namespace
{

// Indices into the materials that CarMesh lists, so the two must keep the same order.
constexpr std::int32_t kPaintMaterial = 0;
constexpr std::int32_t kTyreMaterial = 1;
constexpr std::int32_t kGlassMaterial = 2;
constexpr std::int32_t kSoundRate = 22050;
// Triangles of every part but the body, whose faces are cut to fill the rest of the budget.
constexpr std::int32_t kFixedTriangles = 10 * 12;

// One box of the car, reaching from position - half to position + half: the cabin at y 11.5 with
// half 2.5 spans 9 to 14 and so stands on the body's top at 9.
struct PartShape
{
    const char16_t* name;
    Vec3 position;
    Vec3 half;
    std::int32_t material;
    // The level of detail leaves out the damaged versions.
    bool damaged = false;
};

// The axle runs along x, so the radius fills y and z. The table sets each wheel's centre one
// radius up, which puts the bottom of its box at y = 0.
const Vec3 kWheelHalf{1.5f, kSampleWheelRadius, kSampleWheelRadius};

// Every part but the body, around its node's position.
const PartShape kParts[] = {
    {u"CAR_CABIN", {0.0f, 11.5f, 1.0f}, {8.0f, 2.5f, 9.0f}, kGlassMaterial},
    {u"WHEEL_1", {-8.0f, kSampleWheelRadius, -14.0f}, kWheelHalf, kTyreMaterial},
    {u"WHEEL_2", {8.0f, kSampleWheelRadius, -14.0f}, kWheelHalf, kTyreMaterial},
    {u"WHEEL_3", {-8.0f, kSampleWheelRadius, 14.0f}, kWheelHalf, kTyreMaterial},
    {u"WHEEL_4", {8.0f, kSampleWheelRadius, 14.0f}, kWheelHalf, kTyreMaterial},
    {u"DOOR_L", {-9.25f, 6.5f, -1.0f}, {0.25f, 2.5f, 6.0f}, kPaintMaterial},
    {u"DOOR_R", {9.25f, 6.5f, -1.0f}, {0.25f, 2.5f, 6.0f}, kPaintMaterial},
    {u"DAMAGE_DOOR_L", {-9.0f, 6.3f, -1.0f}, {0.5f, 2.3f, 5.8f}, kPaintMaterial, true},
    {u"DAMAGE_DOOR_R", {9.0f, 6.3f, -1.0f}, {0.5f, 2.3f, 5.8f}, kPaintMaterial, true},
    {u"DAMAGE_HOOD", {0.0f, 9.2f, -16.0f}, {7.0f, 0.2f, 5.0f}, kPaintMaterial, true},
};

// The path as a model file names a texture, with backslashes and no root, such as
// Vehicles\Coupe\Paint.KXT; the paths WriteSampleCar saves to are built separately.
std::u16string InFolder(const SampleCarType& car, const char16_t* file)
{
    return u"Vehicles\\" + car.name + u"\\" + file;
}

// One node with a part of its own: a box around the node's position.
void AddPart(MeshData& mesh, const std::u16string& name, const Vec3& position, const Vec3& half,
             std::int32_t material, std::int32_t cuts)
{
    std::vector<ModelVertex> vertices;
    std::vector<std::int32_t> indices;
    // The vertices lie around zero and the node's position moves them into place; adding the
    // position here too would shift the box twice.
    AddBox(vertices, indices, -half, half, cuts);
    // The size before the push is the index the new chunk gets. The part and the node are linked
    // the same way, so a mesh that already has parts can take more.
    const auto chunk = static_cast<std::int32_t>(mesh.chunks.size());
    mesh.chunks.push_back(StaticChunk(vertices, indices));
    const auto part = static_cast<std::int32_t>(mesh.parts.size());
    mesh.parts.push_back({Box{{}, half},
                          name,
                          {{chunk, material, 0, static_cast<std::int32_t>(vertices.size()), 0,
                            static_cast<std::int32_t>(indices.size())}}});
    mesh.nodes.push_back({name, position, {0, 0, 0, 1}, {}, u"", part});
}

// With details it is the full chassis, with damaged parts and tapes. Without them and with one cut
// it is the level of detail: the body and seven other boxes of 12 triangles, 96 in all.
MeshData CarMesh(const SampleCarType& car, std::int32_t bodyCuts, bool details)
{
    MeshData mesh;
    mesh.materials = {
        {u"kxCarPaint.KXS", {MaterialParamData::Texture(u"Tex0", InFolder(car, u"Paint.KXT"))}},
        {u"kxModel.KXS", {MaterialParamData::Texture(u"Tex0", InFolder(car, u"Tyre.KXT"))}},
        {u"kxModel.KXS", {MaterialParamData::Texture(u"Tex0", InFolder(car, u"Glass.KXT"))}},
    };
    // The back has the larger z, so half the difference is the half length and half the sum is the
    // body's middle.
    const Vec3 bodyHalf{kSampleCarHalfWidth, 3.0f, (kSampleCarBack - kSampleCarFront) * 0.5f};
    AddPart(mesh, u"CAR_BODY", {0.0f, 6.0f, (kSampleCarBack + kSampleCarFront) * 0.5f}, bodyHalf,
            kPaintMaterial, bodyCuts);
    for (const PartShape& shape : kParts)
    {
        if (details || !shape.damaged)
        {
            // A single cut keeps each of these boxes at 12 triangles, which kFixedTriangles counts
            // on for the table's ten entries; a part added there must be added to that count.
            AddPart(mesh, shape.name, shape.position, shape.half, shape.material, 1);
        }
    }
    if (details)
    {
        mesh.markers = SampleCarTapes(car.police);
    }
    return mesh;
}

// Takes 0xRRGGBB and fills 16 by 16 opaque pixels in the order blue, green, red, alpha: 0xC02020
// becomes the bytes 20 20 C0 FF.
std::vector<std::uint8_t> Solid(std::uint32_t rgb)
{
    std::vector<std::uint8_t> bgra(16 * 16 * 4);
    for (std::size_t p = 0; p < 16 * 16; ++p)
    {
        bgra[p * 4] = static_cast<std::uint8_t>(rgb & 0xFF);
        bgra[p * 4 + 1] = static_cast<std::uint8_t>((rgb >> 8) & 0xFF);
        bgra[p * 4 + 2] = static_cast<std::uint8_t>((rgb >> 16) & 0xFF);
        bgra[p * 4 + 3] = 0xFF;
    }
    return EncodeKxt(MakeKxt(16, 16, bgra, false, true));
}

std::vector<std::uint8_t> Sound(double from, double to, std::int32_t milliseconds)
{
    // The header and the samples must agree on stereo and on the rate, or the tone would play at
    // another pitch and length.
    return MakeWav(PcmFormat(2, kSoundRate), SweepSamples(from, to, milliseconds, kSoundRate));
}

// The language texts of the sample types' display names.
constexpr std::int32_t kCoupeNameText = 500;
constexpr std::int32_t kPoliceNameText = 501;
constexpr std::int32_t kT32NameText = 502;

} // namespace

std::vector<SampleCarType> SampleCarTypes()
{
    // The order of the paints counts: the first becomes C1 and also the model's default Paint.KXT,
    // the second C2.
    return {SampleCarType{u"Coupe", false, 1200, {0xC02020, 0xE0C020}, 1, kCoupeNameText},
            SampleCarType{u"Police", true, 1200, {0x182050, 0xE8E8E8}, 2, kPoliceNameText},
            SampleCarType{u"T32", false, 600, {0x4A5A30, 0xB09870}, 3, kT32NameText}};
}

// Each tape has a start and an end, and its direction matters as well as its place: HEADLIGHT_L
// runs from z -22.5 to -25, out of the nose, and BRAKELIGHT_L from 22.5 to 24, out of the tail.
std::vector<kxMarker> SampleCarTapes(bool police)
{
    std::vector<kxMarker> tapes = {
        {u"MISSILE", {0.0f, 15.0f, -2.0f}, {0.0f, 16.0f, -12.0f}},
        {u"ROCKET_1", {-6.0f, 14.5f, 2.0f}, {-6.0f, 14.5f, -8.0f}},
        {u"ROCKET_2", {6.0f, 14.5f, 2.0f}, {6.0f, 14.5f, -8.0f}},
        {u"FLAMER", {0.0f, 6.0f, -22.5f}, {0.0f, 6.0f, -30.0f}},
        {u"CHAINGUN", {0.0f, 15.0f, 4.0f}, {0.0f, 15.0f, -6.0f}},
        // The door stands 0.8 m off the body's side: a fare walks round the car that far out, and its box, up to
        // 0.63 m from its middle, must clear the body on the way.
        {u"PASSENGER", {17.0f, 9.0f, -2.0f}, {5.0f, 9.0f, -1.0f}},
        {u"DRIVER", {-4.0f, 8.0f, 2.0f}, {-4.0f, 8.0f, -2.0f}},
        {u"MINE", {0.0f, 3.0f, 23.0f}, {0.0f, 2.0f, 26.0f}},
        {u"BOOST_L", {-4.0f, 4.0f, 22.5f}, {-4.0f, 4.0f, 27.0f}},
        {u"BOOST_R", {4.0f, 4.0f, 22.5f}, {4.0f, 4.0f, 27.0f}},
        {u"TRAIL_L", {-8.5f, 7.0f, 22.5f}, {-8.5f, 7.0f, 26.0f}},
        {u"TRAIL_R", {8.5f, 7.0f, 22.5f}, {8.5f, 7.0f, 26.0f}},
        {u"HEADLIGHT_L", {-6.5f, 7.0f, -22.5f}, {-6.5f, 7.0f, -25.0f}},
        {u"HEADLIGHT_R", {6.5f, 7.0f, -22.5f}, {6.5f, 7.0f, -25.0f}},
        {u"BRAKELIGHT_L", {-6.5f, 7.5f, 22.5f}, {-6.5f, 7.5f, 24.0f}},
        {u"BRAKELIGHT_R", {6.5f, 7.5f, 22.5f}, {6.5f, 7.5f, 24.0f}},
        {u"REARLIGHT_L", {-7.5f, 5.0f, 22.5f}, {-7.5f, 5.0f, 24.0f}},
        {u"REARLIGHT_R", {7.5f, 5.0f, 22.5f}, {7.5f, 5.0f, 24.0f}},
    };
    if (police)
    {
        tapes.push_back({u"COP_RED", {-5.0f, 14.5f, 0.0f}, {-1.0f, 14.5f, 0.0f}});
        tapes.push_back({u"COP_BLUE", {1.0f, 14.5f, 0.0f}, {5.0f, 14.5f, 0.0f}});
    }
    return tapes;
}

MeshData SampleChassis(const SampleCarType& car)
{
    // What the other ten boxes leave for the body, but at least the 12 triangles of an uncut box.
    const std::int32_t budget = std::max(car.chassisTriangles - kFixedTriangles, 12);
    // A box whose faces are cut n by n has 12 * n * n triangles. For a budget of 1200, 1080 are
    // left, the root of 90 is about 9.49 and n is 9: 972 for the body and 1092 in all. Rounding to
    // the nearest can also end above the budget.
    const auto cuts = std::max(1, static_cast<std::int32_t>(std::lround(std::sqrt(budget / 12.0))));
    return CarMesh(car, cuts, true);
}

KxcData SampleCarSettings(const SampleCarType& car)
{
    // The seed nudges the numbers so that generated types differ.
    const float nudge = static_cast<float>(car.seed % 7) * 0.01f;
    KxcData data;
    data.displayNameText = car.nameText;
    data.gearCount = 5;
    // Reverse comes first, then neutral, then the five forward gears that gearCount states. The
    // nudge lengthens or shortens top gear only: seed 1 gives 0.91, which also changes the top
    // speed worked out below.
    data.gearRatios = {-3.2f, 0.0f, 3.1f, 2.1f, 1.5f, 1.15f, 0.9f + nudge};
    data.differentialRatio = 3.9f;
    data.transmissionEfficiency = 0.75f;
    // Newton metres every 500 rpm: the torque falls away past its peak to nothing at the rev limit, so that
    // each gear runs out of pull and the gearbox changes up, and top gear ends the car's speed.
    data.torque = {150, 200, 250, 280, 300, 310, 320, 320, 310, 295, 270, 220, 120, 0};
    data.torqueScale = car.police ? 1.15f : 1.0f;
    data.rollFriction = 0.3f;
    data.aeroFriction = 0.0005f;
    data.rotationalFriction = 1.5f;
    data.mass = car.police ? 1500.0f : 1300.0f;
    data.trafficMultiplier = car.police ? 1 : 3;
    data.parkedMultiplier = car.police ? 0 : 2;
    data.brakePower = 1.0f;
    data.suspensionErp = 0.2f;
    data.suspensionCfm = 0.001f;
    data.steeringAngle = 0.6f;
    // Only accel2's least volume leaves its default, 0.2 in place of 0, so that sound doesn't fade
    // out entirely.
    data.engineSound[4] = 0.2f;
    data.collisionErp = 0.2f;
    data.time0To100 = car.police ? 5.2f : 5.8f + nudge;
    data.time0To160 = car.police ? 12.0f : 13.5f;
    // This must come after the torque, the gear ratios and the differential ratio are set, as it
    // is worked out from them.
    data.topSpeed = GearingTopSpeed(data, kSampleWheelRadius);
    data.weight = data.mass;
    data.carClass = car.police ? 2 : 1;
    return data;
}

float GearingTopSpeed(const KxcData& car, float wheelRadius)
{
    // The curve has a point every 500 rpm from 0, so 14 points end at 6500. With a top ratio of
    // 0.91 * 3.9 = 3.549 the wheels turn about 30.5 times a second, some 69 km/h for each
    // decimetre of radius. Both lists must hold at least one entry, and the ratios must not be
    // zero.
    const float limitRpm = 500.0f * static_cast<float>(car.torque.size() - 1);
    const float topRatio = car.gearRatios.back() * car.differentialRatio;
    // Wheel turns a second times the circumference, in decimetres a second, then in km/h.
    return limitRpm / 60.0f / topRatio * 2.0f * 3.14159265f * wheelRadius * 0.36f;
}

// The position in the list becomes the file's number, 1.CAM to 8.CAM, so inserting a mode
// renumbers those after it.
std::vector<CamData> SampleCameraModes()
{
    // Speeds are in decimetres a second: 833 * 0.36 is about 300 km/h. A mode whose two angles are
    // equal keeps speed2 at 0, as it has nothing to widen.
    const auto following = [](Vec3 eye, Vec3 look, float fovLow, float fovHigh)
    {
        CamData mode;
        mode.eyeOffset = eye;
        mode.lookAtOffset = look;
        mode.fovLow = fovLow;
        mode.fovHigh = fovHigh;
        // Widest at 300 km/h.
        mode.speed2 = fovHigh != fovLow ? 833.0f : 0.0f;
        return mode;
    };
    // Builds on the following mode with no look-at offset and always widens by 15 degrees. The two
    // views from the car's middle line hide the car itself; the one from its side shows it.
    const auto rigid = [&](Vec3 eye, float fov, std::uint8_t targetVisible)
    {
        CamData mode = following(eye, {}, fov, fov + 15.0f);
        mode.rigid = 1;
        mode.targetVisible = targetVisible;
        return mode;
    };
    return {
        following({0.0f, 28.0f, 75.0f}, {0.0f, 8.0f, -30.0f}, 70.0f, 85.0f),
        following({0.0f, 20.0f, 50.0f}, {0.0f, 8.0f, -25.0f}, 72.0f, 88.0f),
        rigid({0.0f, 12.0f, -6.0f}, 80.0f, 0),
        rigid({0.0f, 6.0f, -23.0f}, 85.0f, 0),
        following({45.0f, 15.0f, 10.0f}, {0.0f, 6.0f, 0.0f}, 65.0f, 65.0f),
        // High behind; it looks at a point above the road, as the camera's ray to a point on it would hit the
        // road at once and pull the camera down to it.
        following({0.0f, 90.0f, 130.0f}, {0.0f, 8.0f, -40.0f}, 60.0f, 60.0f),
        following({0.0f, 14.0f, -70.0f}, {0.0f, 6.0f, 0.0f}, 70.0f, 70.0f),
        rigid({-11.0f, 6.0f, -8.0f}, 90.0f, 1),
    };
}

// The root is put before the names as it stands, so it must end in a separator or be empty for the
// current folder. Files saved before a failure stay on disk.
bool WriteSampleCar(const std::u16string& root, const SampleCarType& car)
{
    const std::u16string folder = root + u"Vehicles/" + car.name + u"/";
    std::error_code error;
    // A folder that already exists is no error, so a car can be written again over its old files.
    std::filesystem::create_directories(platform::Utf8FromUtf16(folder), error);
    if (error)
    {
        return false;
    }
    // The handling file lies beside the car's folder, in Vehicles itself; everything else goes
    // inside.
    bool written = SaveBytes(EncodeKxc(SampleCarSettings(car)), root + u"Vehicles/" + car.name + u".KXC") &&
                   SaveBytes(EncodeKxm(SampleChassis(car)), folder + u"Chassis.KXM") &&
                   SaveBytes(EncodeKxm(CarMesh(car, 1, false)), folder + u"LOD1.KXM") &&
                   SaveBytes(Solid(0x202020), folder + u"Tyre.KXT") &&
                   SaveBytes(Solid(0x405060), folder + u"Glass.KXT");
    MeshData loosePart;
    AddPart(loosePart, u"STUK", {}, {6.0f, 1.0f, 1.5f}, 0, 1);
    // The part was added with material 0, so the list needs just one entry, the car's paint, taken
    // from a throwaway mesh to keep the two alike.
    loosePart.materials = {CarMesh(car, 1, false).materials[kPaintMaterial]};
    written = written && SaveBytes(EncodeKxm(loosePart), folder + u"Stuk.KXM");
    for (std::size_t i = 0; i < car.paints.size() && written; ++i)
    {
        const std::u16string number = platform::Utf16FromUtf8(std::to_string(i + 1));
        const std::vector<std::uint8_t> paint = Solid(car.paints[i]);
        // The skin the car type lists and the variant of the model's paint that the skin's suffix picks.
        written = SaveBytes(paint, folder + u"C" + number + u".KXT") &&
                  SaveBytes(paint, folder + u"Paint_C" + number + u".KXT") &&
                  (i != 0 || SaveBytes(paint, folder + u"Paint.KXT"));
    }
    // Equal ends make a steady pitch, so an ordinary horn holds 440 Hz while a police one climbs
    // from 700 to 900; both still fade out.
    written =
        written && SaveBytes(Sound(80.0, 120.0, 1000), folder + u"Engine_1.WAV") &&
        SaveBytes(Sound(160.0, 220.0, 1000), folder + u"Engine_2.WAV") &&
        SaveBytes(Sound(900.0, 700.0, 600), folder + u"Skid.WAV") &&
        SaveBytes(Sound(300.0, 150.0, 150), folder + u"Gear.WAV") &&
        SaveBytes(Sound(car.police ? 700.0 : 440.0, car.police ? 900.0 : 440.0, 600), folder + u"Horn.wav");
    const std::vector<CamData> modes = SampleCameraModes();
    for (std::size_t i = 0; i < modes.size() && written; ++i)
    {
        written =
            SaveBytes(EncodeCam(modes[i]), folder + platform::Utf16FromUtf8(std::to_string(i + 1)) + u".CAM");
    }
    return written;
}

bool WriteDamageModel(const std::u16string& root)
{
    std::error_code error;
    std::filesystem::create_directories(platform::Utf8FromUtf16(root + u"Models"), error);
    MeshData mesh;
    mesh.materials = {{u"kxModel.KXS", {MaterialParamData::Texture(u"Tex0", u"Model.KXT")}}};
    AddPart(mesh, u"DAMAGE", {}, {2.0f, 0.5f, 1.5f}, 0, 1);
    // The folder's error is looked at only here, and nothing is saved when there was one.
    return !error && SaveBytes(EncodeKxm(mesh), root + u"Models/Damage.KXM");
}
