#pragma once
// The sample city: a grid of streets with blocks of textured buildings, a canal along the right of the
// test camera's street (crossed by bridges), trees, street lamps, traffic lights at the crossings of a
// closed road loop, barrels, cones and pickups, stone walls round its rim that no car drives through, with
// the car, pavement and decoration graphs and the markers of sounds, street-walkers and missions. The same seed always makes the same city. The manifest
// counts what was made, for the tests that load it.
//
// The test camera stands at the origin, at eye height above the street, looking along +z down the
// street x = 0; the next crossing is at z = 400.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/city-gen/WorldWriter.h"

struct CityOptions
{
    std::uint32_t seed = 1;
    // North-south streets on each side of the camera's street.
    std::int32_t streetsEachSide = 2;
    // East-west streets before and after the camera (the blocks between them are the rows).
    std::int32_t crossStreetsEachSide = 3;
    // Buildings along each side of a block.
    std::int32_t buildingsPerSide = 2;
    // Rows and columns of quads on each face of a building model.
    std::int32_t facadeDetail = 1;
    // Quads along each side of a ground cell of the collision mesh.
    std::int32_t groundDetail = 1;
    // Street furniture (lamps, barrels, cones) every this many units along the streets.
    float furnitureSpacing = 250.0f;
};

// What the generator made, by name: counts, and a few places the tests use.
class CityManifest
{
public:
    void Set(const std::string& key, double value) { values[key] = value; }
    void Add(const std::string& key, double value = 1.0) { values[key] += value; }
    double Get(const std::string& key) const;

    // "key value" lines in key order.
    std::string Text() const;
    bool Save(const std::string& path) const;
    // Reads what Save wrote; false when the file is missing or a line is not "key value".
    bool Load(const std::string& path);

    std::map<std::string, double> values;
};

// Height of the streets; the test camera stands 25 units (eye height) above them.
constexpr float kStreetLevel = -25.0f;
// The canal's water surface, the mirror plane of the water effect.
constexpr float kWaterLevel = -65.0f;

// A texture the city's materials name: its file name (below "Textures") and pixels (B, G, R, A).
struct CityTexture
{
    std::u16string name;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bgra;
};

// Side of the mini-map's picture "Map.KXT".
constexpr std::int32_t kMapSize = 512;

// With `map`, also the mini-map's picture of the city.
void GenerateCity(const CityOptions& options, WorldData& world, CityManifest& manifest,
                  CityTexture* map = nullptr);

std::vector<CityTexture> CityTextures();

// The generated city in a game folder: "Maps/World.KXW" and the textures in "Textures", the folders made
// as needed; false when a file cannot be written.
bool WriteCityFolder(const std::filesystem::path& folder, const CityOptions& options, CityManifest& manifest);
