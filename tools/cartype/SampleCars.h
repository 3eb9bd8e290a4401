#pragma once
// The car builder: a car type from seeded code, as the game reads one. "Vehicles\<name>.KXC" and the folder
// "Vehicles\<name>" with the chassis model ("CAR" nodes, the four wheels, doors with their damaged
// versions, a damage panel, a tape for every attachment point, the police car's lights), a level of detail,
// the loose part, the paint textures of every skin, the sounds and the eight camera modes.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/cartype/CarFiles.h"
#include "tools/model/MeshWriter.h"

struct SampleCarType
{
    std::u16string name;
    bool police = false;
    // About this many triangles in the chassis model.
    std::int32_t chassisTriangles = 1200;
    // One skin per colour (0xRRGGBB): "C1.KXT", "C2.KXT", ... and the paint variants the model picks.
    std::vector<std::uint32_t> paints;
    std::uint32_t seed = 1;
    // The language text of the type's display name.
    std::int32_t nameText = 500;
};

// The box the "CAR" nodes of every sample chassis span, before the wheels raise its bottom, and where the
// wheels stand.
constexpr float kSampleCarHalfWidth = 9.0f;
constexpr float kSampleCarFront = -22.0f;
constexpr float kSampleCarBack = 22.0f;
constexpr float kSampleCarRoof = 14.0f;
constexpr float kSampleWheelRadius = 3.5f;

// The sample game folder's types: "Coupe" (red and yellow), "Police" (navy and white) and "T32" (olive and
// sand; the type the tank boss is made with).
std::vector<SampleCarType> SampleCarTypes();

// The tapes of a sample car, in model coordinates.
std::vector<kxMarker> SampleCarTapes(bool police);
MeshData SampleChassis(const SampleCarType& car);
KxcData SampleCarSettings(const SampleCarType& car);
// The speed in km/h at which a car's top gear reaches the end of its torque table, where it has no pull left.
float GearingTopSpeed(const KxcData& car, float wheelRadius);
// The eight camera modes, "1.CAM" to "8.CAM".
std::vector<CamData> SampleCameraModes();

// Writes the ".KXC" file and the folder below `root` (a game folder); false when a file cannot be written.
bool WriteSampleCar(const std::u16string& root, const SampleCarType& car);
// "Models\Damage.KXM": the loose bits every car throws.
bool WriteDamageModel(const std::u16string& root);
