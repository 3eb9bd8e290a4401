#pragma once
// Car types: what every car of one model shares. The handling values come from "Vehicles\<type>.KXC"; the
// folder "Vehicles\<type>" holds the models (chassis, levels of detail, the loose part), the paint skins
// "C*.KXT", the sounds and the eight camera modes "1.CAM" to "8.CAM". The chassis model's nodes give the
// collision box and the wheels, its tapes the attachment points of weapons, lights, driver and effects.
// All types are loaded once into one table; cars keep a pointer into it for their whole life.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"

class kxMeshInstance;
class kxOutputStream;
class kxParameterSet;
class kxStream;
class kxTexture;

// The version Save writes.
constexpr std::int32_t kCarFileVersion = 7;

// The handling values of a ".KXC" file, which the mission editor's car settings edit and write back.
struct kxCarSettings
{
    // Index into the language table.
    std::int32_t displayNameText = 0;
    // Forward gears n; a car in gear g (-1 reverse, 0 neutral, 1 to n) uses ratio g + 1.
    std::int32_t gearCount = 0;
    // Reverse, neutral, then forward gears 1 to n.
    std::vector<float> gearRatios;
    float differentialRatio = 0.0f;
    float transmissionEfficiency = 0.0f;
    // One sample per 500 rpm from 0; the count also sets the highest engine speed.
    std::vector<float> torque;
    float torqueScale = 0.0f;
    float rollFriction = 0.0f;
    float aeroFriction = 0.0f;
    float rotationalFriction = 0.0f;
    // Read and written with the file; the simulation has no use for it.
    float spare = 0.0f;
    float mass = 0.0f;
    float brakePower = 0.0f;
    float suspensionErp = 0.0f;
    float suspensionCfm = 0.0f;
    // The largest wheel angle, radians.
    float steeringAngle = 0.0f;
    float collisionErp = 0.0f;
    float collisionCfm = 0.0f;
    // How often the traffic spawner enters the type into its moving and parked lists.
    std::int32_t trafficMultiplier = 0;
    std::int32_t parkedMultiplier = 0;
    // Fuel burnt per distance is divided by it.
    float fuelDivisor = 0.0f;
    // Engine sound.
    float accel1PitchRpm = 0.0f;
    float accel2PitchRpm = 0.0f;
    float accel2MinRpm = 0.0f;
    float accel2MaxRpm = 0.0f;
    float accel2MinVolume = 0.0f;
    float accel2MaxVolume = 0.0f;
    // The front end's catalogue; types of one class stand in for each other in traffic.
    float time0To100 = 0.0f;
    float time0To160 = 0.0f;
    float topSpeed = 0.0f;
    float weight = 0.0f;
    std::int32_t carClass = 0;

    bool operator==(const kxCarSettings&) const = default;
};

// Reads a ".KXC" file; fields its version lacks take their defaults. False, with `settings` emptied, for a
// missing file (silently) or bytes that are no car file (logged). Every car type reads through here, so a
// gear count is bounded by the ratios read and there are always a reverse and a neutral ratio: no gear
// indexes outside them.
bool ReadCarSettings(kxStream& stream, kxCarSettings& settings);
// The current version, from the magic to the fuel divisor.
void WriteCarSettings(kxOutputStream& out, const kxCarSettings& settings);

class kxCarType : public kxCarSettings
{
public:
    struct Skin
    {
        // "_" and the skin file's name without extension; empty for the single skin of a bare folder.
        std::u16string suffix;
        std::unique_ptr<kxTexture> texture;
    };

    struct Light
    {
        Vec3 position;
        Colour colour{1.0f, 1.0f, 1.0f, 1.0f};
    };

    struct PoliceLight
    {
        Vec3 position;
        // The tape's length.
        float size = 0.0f;
        // 0 red, 1 blue.
        std::int32_t colour = 0;
    };

    struct Launcher
    {
        Vec3 point;
        Vec3 direction;
    };

    kxCarType();
    ~kxCarType();
    kxCarType(const kxCarType&) = delete;
    kxCarType& operator=(const kxCarType&) = delete;

    // Names the type after the file ("Coupe.KXC" is "Coupe") and reads "Vehicles\<file>"; unless
    // `settingsOnly`, also the models, skins, measurements, tapes, sounds and camera modes. A type whose file
    // cannot be read keeps its name and identifier and one empty skin. False when the file was not read.
    bool Load(const std::u16string& fileName, bool settingsOnly);
    // The same from an open stream holding the ".KXC" bytes.
    bool Load(const std::u16string& fileName, kxStream& stream, bool settingsOnly);
    // Everything but the handling values, from the type's folder; a second call does nothing.
    void LoadModels();
    // Writes the handling values to "Vehicles\<name>.KXC" in the current version.
    bool Save() const;

    // The mission editor's preview: the instance (a chassis of this type) drawn in one pass with its lowest
    // point at the matrix's origin.
    void DrawModel(const Matrix4& world, std::int32_t pass, kxMeshInstance* instance) const;
    // The front end's turning model: the instance under `parent`'s parameters, raised the same way, drawn in
    // every pass from 1 to 30.
    void DrawModelAllPasses(kxParameterSet* parent, const Matrix4& world, kxMeshInstance* instance) const;

    // HashNameNoCase of the name: how scripts, the network and the front end name the type.
    std::int32_t id = 0;
    // As the file system spelled the file, without ".KXC".
    std::u16string name;
    // Full paths.
    std::vector<std::u16string> chassisModels;
    std::vector<std::u16string> lodModels;
    // Need not exist.
    std::u16string loosePartModel;
    // Never empty.
    std::vector<Skin> skins;
    // Car-local; the car points along -z with y up.
    Box chassisBox;
    // Wheels 1 and 2 form one axle, 3 and 4 the other.
    Vec3 wheelPositions[4];
    float wheelRadii[4] = {};
    // Mid-points of the two axles and of both, on the centre line.
    Vec3 firstAxle;
    Vec3 secondAxle;
    Vec3 wheelbaseCentre;
    std::vector<Light> headLights;
    std::vector<Light> brakeLights;
    std::vector<Light> rearLights;
    std::vector<PoliceLight> policeLights;
    std::vector<Vec3> trailPoints;
    Vec3 missilePoint{0.0f, 10.0f, 0.0f};
    Vec3 missileDirection;
    // Entry k - 1 is launcher k.
    std::vector<Launcher> rocketLaunchers;
    std::vector<Launcher> flameThrowers;
    Vec3 chainGunStart;
    Vec3 chainGunEnd;
    Vec3 mineDropPoint{0.0f, 0.0f, 10.0f};
    std::vector<Vec3> boostExhausts;
    Vec3 driverSeat;
    Vec3 passengerStart;
    Vec3 passengerEnd;
    // Camera modes 1 to 8; record i holds mode index i.
    kxCamMode camModes[8];
    // The models and the rest are read, or there is no file for them to go with.
    bool loaded = false;

private:
    // From the chassis model's nodes: the box over the "CAR" nodes and the wheels.
    void Measure(const kxMeshInstance& chassis);
    void ReadTapes(const kxMeshInstance& chassis);
    Matrix4 Raised(const Matrix4& world) const;
};

// Every type, in the order of the "Vehicles\*.KXC" listing; freed by FreeCarTypes.
extern std::vector<std::unique_ptr<kxCarType>> CarTypes;

// Loads every "Vehicles\*.KXC" into the table the first time; later calls only complete, for a game, the
// models of types the editor loaded with their settings alone.
void LoadCarTypes(bool settingsOnly);
// Empties the table (its skin textures go back to the video device, which must still exist).
void FreeCarTypes();
// The index of the first type with the identifier; when none has it, a random index with `randomIfMissing`
// and types to choose from, else -1.
std::int32_t FindCarTypeByHash(std::int32_t id, bool randomIfMissing);
std::int32_t FindCarType(const std::u16string& name, bool randomIfMissing);
