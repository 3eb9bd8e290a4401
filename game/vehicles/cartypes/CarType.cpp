/*
 * Keeps the list of car types and fills each from its settings file and its model folder.
 * LoadCarTypes creates the types; Load reads the settings, and LoadModels follows at once or on a
 * later call, since a settings-only load can be completed afterwards. LoadModels builds one
 * temporary chassis instance, from which Measure takes the box, wheels and axles and ReadTapes the
 * weapon, seat and light points. The drawing methods depend on that measured box for their height.
 * Reader and writer of the settings share one field order and have to change together.
 */
#include "game/vehicles/cartypes/CarType.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioChannel.h"
#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/TypeName.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/render/mesh/Mesh.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/vehicles/cartypes/CamMode.h"
#include "platform/core/Rand.h"

// An empty list means "not loaded yet" to LoadCarTypes. The Find functions hand out indices into
// it, which go stale when FreeCarTypes clears it.
std::vector<std::unique_ptr<kxCarType>> CarTypes;

namespace
{

constexpr char kMagic[3] = {'K', 'X', '2'};
constexpr std::int32_t kFileKind = 0;
constexpr std::int32_t kHeaderValue = 32;
// Reverse and neutral come before the forward gears.
constexpr std::int32_t kFixedRatios = 2;
// A model names its rocket launchers by number; more than this many is a damaged model.
constexpr std::int32_t kMaxRocketLaunchers = 32;
// Start value for the box search in Measure, larger than any coordinate a model is expected to
// have.
constexpr float kFar = 1e8f;
constexpr std::int32_t kFirstPass = 1;
constexpr std::int32_t kLastPass = 30;
const char16_t* const kSounds[] = {u"Engine_1.WAV", u"Engine_2.WAV", u"Skid.WAV", u"Gear.WAV"};

// The value the version has, or the default a file before `since` takes.
float FloatSince(kxStream& stream, std::int32_t version, std::int32_t since, float fallback)
{
    // An older file has no bytes for the field, so nothing is consumed and the fields after it
    // stay aligned.
    return version >= since ? stream.ReadFloat() : fallback;
}

bool ReadFloats(kxStream& stream, std::vector<float>& values)
{
    const std::int32_t count = stream.ReadInt32();
    // The count comes from the file, so it is checked against the stream before resize; a damaged
    // count could otherwise ask for gigabytes or turn negative into a huge size.
    if (!stream.CountFits(count, 4))
    {
        return false;
    }
    values.resize(static_cast<std::size_t>(count));
    for (float& value : values)
    {
        value = stream.ReadFloat();
    }
    return true;
}

void WriteFloats(kxOutputStream& out, const std::vector<float>& values)
{
    out.WriteInt32(static_cast<std::int32_t>(values.size()));
    for (const float value : values)
    {
        out.WriteFloat(value);
    }
}

// Reverse and neutral always have a ratio, and the gear count never reaches past the forward ratios.
void BoundGears(kxCarSettings& settings, const std::u16string& path)
{
    if (settings.gearRatios.size() < static_cast<std::size_t>(kFixedRatios))
    {
        LogWarning(gLog, "%s: %d gear ratios, reverse and neutral get 0", path.c_str(),
                   static_cast<int>(settings.gearRatios.size()));
        // Padding comes before the subtraction below, so `forward` is at least 0 and std::clamp
        // gets a valid range.
        settings.gearRatios.resize(kFixedRatios, 0.0f);
    }
    // With 7 ratios there are 5 forward gears, so a gearCount of 6 is cut to 5.
    const auto forward = static_cast<std::int32_t>(settings.gearRatios.size()) - kFixedRatios;
    if (settings.gearCount < 0 || settings.gearCount > forward)
    {
        LogWarning(gLog, "%s: %d gears but %d forward ratios", path.c_str(), settings.gearCount, forward);
        settings.gearCount = std::clamp(settings.gearCount, 0, forward);
    }
    // Kept, not refused: the rest of the file is good, the car simply stays in neutral (a prop may be made so).
    if (settings.gearCount == 0)
    {
        LogWarning(gLog, "%s has no forward gear: the car cannot drive forward", path.c_str());
    }
}

Vec3 Direction(const Vec3& from, const Vec3& to)
{
    Vec3 direction = to - from;
    direction.Normalize();
    return direction;
}

// Midpoint of two points, moved onto x = 0, so that slightly uneven left and right wheels do not
// push an axle off centre: x of -0.8 and 0.9 gives 0, not 0.05.
Vec3 OnCentreLine(const Vec3& a, const Vec3& b)
{
    Vec3 middle = (a + b) * 0.5f;
    middle.x = 0.0f;
    return middle;
}

} // namespace

bool ReadCarSettings(kxStream& stream, kxCarSettings& settings)
{
    // The caller gets the defaults on every failing path; the values read are moved in only at the
    // very end.
    settings = kxCarSettings();
    if (!stream.Exists())
    {
        return false;
    }
    char magic[3] = {};
    if (stream.Size() < 10 || stream.ReadBytes(magic, 3) != 3 || std::memcmp(magic, kMagic, 3) != 0)
    {
        LogWarning(gLog, "%s is not a valid car file", stream.Path().c_str());
        return false;
    }
    kxCarSettings read;
    // These two are the file kind and header value that WriteCarSettings puts out. They are
    // skipped unchecked, but must be read to reach the version.
    stream.ReadInt32();
    stream.ReadInt32();
    const std::int32_t version = stream.ReadInt32();
    read.displayNameText = stream.ReadInt32();
    read.gearCount = stream.ReadInt32();
    // A bad count does not return at once. The flag is remembered, the reads that follow yield
    // values nobody uses, and the single check at the end rejects the file.
    bool counted = ReadFloats(stream, read.gearRatios);
    read.differentialRatio = stream.ReadFloat();
    read.transmissionEfficiency = stream.ReadFloat();
    counted = counted && ReadFloats(stream, read.torque);
    // Fields were added in the middle as well as at the end, so the versions do not rise down the
    // list. A version 4 file holds torqueScale, the brake, suspension, steering and accel values,
    // but takes the defaults from collisionErp on.
    read.torqueScale = FloatSince(stream, version, 3, 1.0f);
    read.rollFriction = stream.ReadFloat();
    read.aeroFriction = stream.ReadFloat();
    read.rotationalFriction = stream.ReadFloat();
    read.spare = stream.ReadFloat();
    read.mass = stream.ReadFloat();
    read.trafficMultiplier = stream.ReadInt32();
    read.parkedMultiplier = stream.ReadInt32();
    read.brakePower = FloatSince(stream, version, 1, 1.0f);
    read.suspensionErp = FloatSince(stream, version, 1, 0.0f);
    read.suspensionCfm = FloatSince(stream, version, 1, 0.0f);
    read.steeringAngle = FloatSince(stream, version, 2, 0.66f);
    read.accel1PitchRpm = FloatSince(stream, version, 4, 6000.0f);
    read.accel2PitchRpm = FloatSince(stream, version, 4, 6000.0f);
    read.accel2MinRpm = FloatSince(stream, version, 4, 3000.0f);
    read.accel2MaxRpm = FloatSince(stream, version, 4, 6000.0f);
    read.accel2MinVolume = FloatSince(stream, version, 4, 0.0f);
    read.accel2MaxVolume = FloatSince(stream, version, 4, 1.0f);
    read.collisionErp = FloatSince(stream, version, 5, 0.0f);
    read.collisionCfm = FloatSince(stream, version, 5, 0.001f);
    read.time0To100 = FloatSince(stream, version, 5, 3.2f);
    read.time0To160 = FloatSince(stream, version, 5, 7.8f);
    read.topSpeed = FloatSince(stream, version, 5, 322.0f);
    // The default is the mass of the same file, so this has to come after mass is read.
    read.weight = FloatSince(stream, version, 6, read.mass);
    read.carClass = version >= 5 ? stream.ReadInt32() : 1;
    read.fuelDivisor = FloatSince(stream, version, 7, 10.0f);
    if (!counted || stream.Failed())
    {
        LogWarning(gLog, "%s is not a valid car file", stream.Path().c_str());
        return false;
    }
    // Runs only on a fully read record, and before it is handed over, so callers do not see a gear
    // count beyond the ratios.
    BoundGears(read, stream.Path());
    settings = std::move(read);
    return true;
}

// Writes every field in the current version, whatever version the settings were read from, so
// saving an old file upgrades it. A new field needs the same position here and in ReadCarSettings,
// a raised kCarFileVersion and a FloatSince default for older files.
void WriteCarSettings(kxOutputStream& out, const kxCarSettings& settings)
{
    out.Write(kMagic, 3);
    out.WriteInt32(kFileKind);
    out.WriteInt32(kHeaderValue);
    out.WriteInt32(kCarFileVersion);
    out.WriteInt32(settings.displayNameText);
    out.WriteInt32(settings.gearCount);
    WriteFloats(out, settings.gearRatios);
    out.WriteFloat(settings.differentialRatio);
    out.WriteFloat(settings.transmissionEfficiency);
    WriteFloats(out, settings.torque);
    out.WriteFloat(settings.torqueScale);
    for (const float value : {settings.rollFriction, settings.aeroFriction, settings.rotationalFriction,
                              settings.spare, settings.mass})
    {
        out.WriteFloat(value);
    }
    out.WriteInt32(settings.trafficMultiplier);
    out.WriteInt32(settings.parkedMultiplier);
    for (const float value :
         {settings.brakePower, settings.suspensionErp, settings.suspensionCfm, settings.steeringAngle,
          settings.accel1PitchRpm, settings.accel2PitchRpm, settings.accel2MinRpm, settings.accel2MaxRpm,
          settings.accel2MinVolume, settings.accel2MaxVolume, settings.collisionErp, settings.collisionCfm,
          settings.time0To100, settings.time0To160, settings.topSpeed, settings.weight})
    {
        out.WriteFloat(value);
    }
    out.WriteInt32(settings.carClass);
    out.WriteFloat(settings.fuelDivisor);
}

// The missile direction starts out along -z and slightly upwards, and stays so for models without
// a "MISSILE" tape.
kxCarType::kxCarType() : missileDirection(Direction(ZeroVector, Vec3{0.0f, 0.1f, -1.0f}))
{
    // One empty skin is there from the start, because LoadModels takes skins.front() even when the
    // folder has no skin files.
    skins.emplace_back();
    for (std::int32_t i = 0; i < 8; ++i)
    {
        camModes[i].mode = i;
    }
}

kxCarType::~kxCarType() = default;

bool kxCarType::Load(const std::u16string& fileName, bool settingsOnly)
{
    const std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(u"Vehicles\\" + fileName);
    return Load(fileName, *stream, settingsOnly);
}

bool kxCarType::Load(const std::u16string& fileName, kxStream& stream, bool settingsOnly)
{
    // File names end in ".KXC".
    name = fileName.size() >= 4 ? fileName.substr(0, fileName.size() - 4) : fileName;
    // The same case-blind hash as in FindCarType, so a type is found by name however the file name
    // is capitalised.
    id = static_cast<std::int32_t>(HashNameNoCase(name));
    // Name and id are already set here, so a type with an unreadable file can still be found, with
    // default settings.
    if (!ReadCarSettings(stream, *this))
    {
        // Nothing else goes with a type that has no file.
        loaded = true;
        return false;
    }
    // When skipped, `loaded` is left alone, and a later LoadModels still does the work.
    if (!settingsOnly)
    {
        LoadModels();
    }
    return true;
}

// Runs at most once per type. The flag is set before the work, so a folder with missing files is
// not searched again on the next call.
void kxCarType::LoadModels()
{
    if (loaded)
    {
        return;
    }
    loaded = true;
    const std::u16string folder = u"Vehicles\\" + name;
    chassisModels.clear();
    lodModels.clear();
    kxFileSystem::FindFiles(chassisModels, folder + u"\\Chassis*.KXM", true, true);
    kxFileSystem::FindFiles(lodModels, folder + u"\\LOD*.KXM", true, true);
    loosePartModel = folder + u"\\Stuk.KXM";

    std::vector<std::u16string> skinFiles;
    kxFileSystem::FindFiles(skinFiles, folder + u"\\C*.KXT", false, true);
    kxVideo* video = gEngine->video.get();
    // The empty skin gives way only if real ones replace it; the list must not end up empty.
    if (!skinFiles.empty())
    {
        skins.clear();
    }
    for (const std::u16string& file : skinFiles)
    {
        Skin& skin = skins.emplace_back();
        const std::int32_t dot = FindLastChar(file, u'.');
        // "C1.KXT" gives the suffix "_C1", which picks the skin when a mesh instance is created.
        skin.suffix = u"_" + (dot >= 0 ? SubString(file, 0, dot) : file);
        if (video != nullptr)
        {
            skin.texture.reset(video->GetTexture(folder + u"\\" + file));
        }
    }

    // Only the first chassis file is measured, and the instance lives just for this block. Measure
    // and ReadTapes therefore copy values out of it and keep no pointers into it.
    if (!chassisModels.empty())
    {
        const kxMeshInstance chassis(chassisModels.front(), skins.front().suffix);
        Measure(chassis);
        ReadTapes(chassis);
    }

    // Only so that the sounds wait in the sound cache when the first car of the type drives off.
    if (kxAudio* audio = gEngine->audio.get())
    {
        for (const char16_t* sound : kSounds)
        {
            audio->DestroyChannel(audio->CreateChannel(folder + u"\\" + sound, true, false));
        }
    }

    for (std::int32_t i = 0; i < 8; ++i)
    {
        // File numbers start at 1 and modes at 0: "1.CAM" fills mode 0 and "8.CAM" mode 7.
        camModes[i] = ReadCamMode(FormatWide("%s\\%d.CAM", folder.c_str(), i + 1), true);
        // ReadCamMode returns a whole new record without the number the constructor gave, so it is
        // set again.
        camModes[i].mode = i;
    }
}

// Finds the chassis box as the union of the boxes of all nodes whose name starts with "CAR", and
// the wheels by their exact names. ReadTapes does not depend on it, but Raised does.
void kxCarType::Measure(const kxMeshInstance& chassis)
{
    // Starts inside out, so the first "CAR" box replaces both corners whatever its position.
    Vec3 low{kFar, kFar, kFar};
    Vec3 high{-kFar, -kFar, -kFar};
    bool carNode = false;
    for (const auto& node : chassis.nodes)
    {
        const std::u16string upper = ToUpperCopy(node->name);
        if (StartsWith(upper, u"CAR"))
        {
            const Box& box = node->worldBox;
            low = Vec3{std::min(low.x, box.centre.x - box.halfExtents.x),
                       std::min(low.y, box.centre.y - box.halfExtents.y),
                       std::min(low.z, box.centre.z - box.halfExtents.z)};
            high = Vec3{std::max(high.x, box.centre.x + box.halfExtents.x),
                        std::max(high.y, box.centre.y + box.halfExtents.y),
                        std::max(high.z, box.centre.z + box.halfExtents.z)};
            carNode = true;
            continue;
        }
        for (int wheel = 0; wheel < 4; ++wheel)
        {
            // WHEEL_1 to WHEEL_4 go to index 0 to 3; the axles below rely on 0 and 1 forming one
            // pair, 2 and 3 the other.
            if (upper == FormatWide("WHEEL_%d", wheel + 1))
            {
                wheelPositions[wheel] = node->position;
                // Half the height of the wheel's box is its radius; the width along x would be the
                // tyre's.
                wheelRadii[wheel] = node->worldBox.halfExtents.y;
            }
        }
    }
    if (!carNode)
    {
        // Without the box from the "CAR" nodes the whole model's box stands in, never an inside-out one.
        LogWarning(gLog, "%s has no CAR node; its whole box is the chassis", chassisModels.front().c_str());
        low = chassis.box.centre - chassis.box.halfExtents;
        high = chassis.box.centre + chassis.box.halfExtents;
    }
    // The box stands on the wheels' centres, not on the ground.
    for (const Vec3& wheel : wheelPositions)
    {
        // The highest wheel centre wins: with a body bottom at 0.2 and wheels at 0.35 and 0.4,
        // low.y becomes 0.4.
        low.y = std::max(low.y, wheel.y);
    }
    // Wheels centred above the body's top would make the half height negative; this leaves a flat
    // box instead.
    high.y = std::max(high.y, low.y);
    // With low.y = 0.4 and high.y = 1.4, the centre is at 0.9 and the half height is 0.5.
    chassisBox.centre = (low + high) * 0.5f;
    chassisBox.halfExtents = high - chassisBox.centre;
    firstAxle = OnCentreLine(wheelPositions[0], wheelPositions[1]);
    secondAxle = OnCentreLine(wheelPositions[2], wheelPositions[3]);
    wheelbaseCentre = OnCentreLine(firstAxle, secondAxle);
}

// Sorts the model's two-point tapes by name, ignoring case. The first point is the place; the
// second gives a direction, an end point or a size, depending on the name. Names compared whole
// fill a single value, so the last such tape wins, while names compared by prefix, apart from the
// numbered rockets, add one entry per tape.
void kxCarType::ReadTapes(const kxMeshInstance& chassis)
{
    for (const kxMarker& tape : chassis.markers)
    {
        const std::u16string upper = ToUpperCopy(tape.name);
        const Launcher launcher{tape.first, Direction(tape.first, tape.second)};
        if (upper == u"MISSILE")
        {
            missilePoint = launcher.point;
            missileDirection = launcher.direction;
        }
        if (StartsWith(upper, u"ROCKET_"))
        {
            // The number starts after the seven characters of "ROCKET_".
            const std::int32_t number = ToInt(upper, 7);
            // The number sets the list's size, so it is capped before the resize; numbers below 1
            // are dropped without a message.
            if (number > kMaxRocketLaunchers)
            {
                LogWarning(gLog, "Tape %s in %s ignored: at most %d rockets", tape.name.c_str(), name.c_str(),
                           kMaxRocketLaunchers);
            }
            else if (number >= 1)
            {
                // Tapes may come in any order: ROCKET_3 first makes three slots and fills index 2,
                // and ROCKET_1 later fills index 0 without resizing.
                if (rocketLaunchers.size() < static_cast<std::size_t>(number))
                {
                    rocketLaunchers.resize(static_cast<std::size_t>(number));
                }
                rocketLaunchers[static_cast<std::size_t>(number - 1)] = launcher;
            }
        }
        if (StartsWith(upper, u"FLAMER"))
        {
            flameThrowers.push_back(launcher);
        }
        if (upper == u"CHAINGUN")
        {
            chainGunStart = tape.first;
            chainGunEnd = tape.second;
        }
        if (upper == u"PASSENGER")
        {
            passengerStart = tape.first;
            passengerEnd = tape.second;
        }
        if (upper == u"DRIVER")
        {
            driverSeat = tape.first;
        }
        if (upper == u"MINE")
        {
            mineDropPoint = tape.first;
        }
        if (StartsWith(upper, u"BOOST"))
        {
            boostExhausts.push_back(tape.first);
        }
        if (StartsWith(upper, u"COP_RED"))
        {
            // The tape's length is the light's size, and the last value tells red (0) from blue
            // (1).
            policeLights.push_back(PoliceLight{tape.first, (tape.second - tape.first).Length(), 0});
        }
        if (StartsWith(upper, u"COP_BLUE"))
        {
            policeLights.push_back(PoliceLight{tape.first, (tape.second - tape.first).Length(), 1});
        }
        if (StartsWith(upper, u"TRAIL"))
        {
            trailPoints.push_back(tape.first);
        }
        if (StartsWith(upper, u"HEADLIGHT"))
        {
            headLights.push_back(Light{tape.first});
        }
        if (StartsWith(upper, u"BRAKELIGHT"))
        {
            brakeLights.push_back(Light{tape.first});
        }
        if (StartsWith(upper, u"REARLIGHT"))
        {
            rearLights.push_back(Light{tape.first});
        }
    }
    // Gaps in the numbering show only after the last tape. A slot with a zero direction counts as
    // missing; it is logged but stays in the list, so the other launchers keep their index.
    for (std::size_t i = 0; i < rocketLaunchers.size(); ++i)
    {
        if (rocketLaunchers[i].direction == ZeroVector)
        {
            LogMessage(gLog, "Missing tape Rocket_%d in %s", static_cast<int>(i), name.c_str());
        }
    }
}

bool kxCarType::Save() const
{
    const std::u16string path = u"Vehicles\\" + name + u".KXC";
    kxOutputStream out(path);
    if (!out.IsOpen())
    {
        LogMessage(gLog, "Cannot write %s", path.c_str());
        return false;
    }
    // Only the settings part of the type is written; models, skins and tape points come from the
    // folder again at the next load.
    WriteCarSettings(out, *this);
    return true;
}

// Shifts the model by the height of the box's bottom, so that this bottom, at the wheels' centres,
// lands at 0. With centre 0.9 and half height 0.5 the shift is -0.4. The box must have been
// measured before.
Matrix4 kxCarType::Raised(const Matrix4& world) const
{
    return world.Multiply(
        Matrix4::Translation(Vec3{0.0f, chassisBox.halfExtents.y - chassisBox.centre.y, 0.0f}));
}

void kxCarType::DrawModel(const Matrix4& world, std::int32_t pass, kxMeshInstance* instance) const
{
    if (instance != nullptr)
    {
        instance->Render(Raised(world), pass, 0);
    }
}

void kxCarType::DrawModelAllPasses(kxParameterSet* parent, const Matrix4& world,
                                   kxMeshInstance* instance) const
{
    if (instance == nullptr)
    {
        return;
    }
    // The parent stays set on the instance after the call.
    instance->SetParent(parent);
    // The matrix is the same for each pass, so it is worked out once before the loop.
    const Matrix4 raised = Raised(world);
    for (std::int32_t pass = kFirstPass; pass <= kLastPass; ++pass)
    {
        instance->Render(raised, pass, 0);
    }
}

void LoadCarTypes(bool settingsOnly)
{
    // A second call does not read the folder again. After LoadCarTypes(true), LoadCarTypes(false)
    // only adds the models, and types that already have them return at once.
    if (!CarTypes.empty())
    {
        if (!settingsOnly)
        {
            for (const auto& type : CarTypes)
            {
                type->LoadModels();
            }
        }
        return;
    }
    const kxArray<std::u16string> files = kxFileSystem::ListFiles(u"Vehicles\\*.KXC");
    CarTypes.reserve(static_cast<std::size_t>(files.count));
    for (const std::u16string& file : files)
    {
        auto type = std::make_unique<kxCarType>();
        // The result is not needed: a type whose file is bad stays in the list with default
        // settings, so each file found has its entry.
        type->Load(file, settingsOnly);
        CarTypes.push_back(std::move(type));
    }
}

void FreeCarTypes()
{
    CarTypes.clear();
}

std::int32_t FindCarTypeByHash(std::int32_t id, bool randomIfMissing)
{
    for (std::size_t i = 0; i < CarTypes.size(); ++i)
    {
        if (CarTypes[i]->id == id)
        {
            return static_cast<std::int32_t>(i);
        }
    }
    // The empty list has to be caught even when a random type is wanted, as the remainder below
    // would divide by zero.
    if (!randomIfMissing || CarTypes.empty())
    {
        return -1;
    }
    return platform::Rand() % static_cast<std::int32_t>(CarTypes.size());
}

std::int32_t FindCarType(const std::u16string& name, bool randomIfMissing)
{
    return FindCarTypeByHash(static_cast<std::int32_t>(HashNameNoCase(name)), randomIfMissing);
}
