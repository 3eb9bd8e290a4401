// The sample missions measured against the sample city's collision mesh, as the build makes it: every leg a
// racer drives between its start, the checkpoints and the finish runs at street level over solid ground,
// clear of buildings, walls and the canal; every taxi fare, drop-off and cab stands on a street.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/city-gen/CityGenerator.h"
#include "tools/script/ScriptSource.h"

namespace
{

// The car's body: legs are tested this high above the street.
constexpr float kCarHeight = 8.0f;
// Points along a leg.
constexpr float kSampleSpacing = 10.0f;

struct Triangle
{
    Vec3 a;
    Vec3 b;
    Vec3 c;
};

class City
{
public:
    // Generates the default city in memory and keeps only the street height and copies of the
    // collision triangles' corners. The generated world itself is a local, gone when the
    // constructor returns.
    City()
    {
        WorldData world;
        CityManifest manifest;
        GenerateCity(CityOptions{}, world, manifest);
        streetLevel = static_cast<float>(manifest.Get("street_level"));
        for (const std::array<std::int32_t, 4>& t : world.collisionTriangles)
        {
            triangles.push_back({world.collisionVertices[static_cast<std::size_t>(t[0])],
                                 world.collisionVertices[static_cast<std::size_t>(t[1])],
                                 world.collisionVertices[static_cast<std::size_t>(t[2])]});
        }
    }

    // The height of the first surface straight below the point, or -1e9 when there is none.
    float GroundBelow(float x, float z, float from) const
    {
        float best = -1e9f;
        for (const Triangle& t : triangles)
        {
            float y = 0.0f;
            // Surfaces above the start height are passed over, so a roof overhead does not hide
            // the street. Asked from 8 above street level, the highest surface at or below that
            // point wins.
            if (VerticalHit(t, x, z, y) && y <= from && y > best)
            {
                best = y;
            }
        }
        return best;
    }

    // Whether the segment runs through any surface of the mesh.
    bool Blocked(const Vec3& from, const Vec3& to) const
    {
        for (const Triangle& t : triangles)
        {
            if (SegmentHits(t, from, to))
            {
                return true;
            }
        }
        return false;
    }

    float streetLevel = 0.0f;

private:
    static bool VerticalHit(const Triangle& t, float x, float z, float& y)
    {
        // Barycentric coordinates in the ground plane; upright faces have none.
        const float d = (t.b.z - t.c.z) * (t.a.x - t.c.x) + (t.c.x - t.b.x) * (t.a.z - t.c.z);
        // d is twice the signed area of the triangle seen from above. It is zero for an upright
        // face, which would leave nothing to divide by below.
        if (std::fabs(d) < 1e-6f)
        {
            return false;
        }
        const float u = ((t.b.z - t.c.z) * (x - t.c.x) + (t.c.x - t.b.x) * (z - t.c.z)) / d;
        const float v = ((t.c.z - t.a.z) * (x - t.c.x) + (t.a.x - t.c.x) * (z - t.c.z)) / d;
        const float w = 1.0f - u - v;
        // The small slack lets a point on an edge shared by two triangles count for both; with a
        // strict zero, rounding could drop it from each and leave a gap in the ground.
        if (u < -1e-4f || v < -1e-4f || w < -1e-4f)
        {
            return false;
        }
        y = u * t.a.y + v * t.b.y + w * t.c.y;
        return true;
    }

    // The Möller-Trumbore test. The direction keeps its full length, so along is a fraction of the
    // segment: 0 at from, 1 at to. Dividing by the signed det makes both sides of a face count.
    static bool SegmentHits(const Triangle& t, const Vec3& from, const Vec3& to)
    {
        const Vec3 direction = to - from;
        const Vec3 e1 = t.b - t.a;
        const Vec3 e2 = t.c - t.a;
        const Vec3 p = direction.Cross(e2);
        const float det = e1.Dot(p);
        // A segment parallel to the face counts as missing it, even when it lies in the face's own
        // plane.
        if (std::fabs(det) < 1e-6f)
        {
            return false;
        }
        const Vec3 s = from - t.a;
        const float u = s.Dot(p) / det;
        const Vec3 q = s.Cross(e1);
        const float v = direction.Dot(q) / det;
        const float along = e2.Dot(q) / det;
        return u >= 0.0f && v >= 0.0f && u + v <= 1.0f && along >= 0.0f && along <= 1.0f;
    }

    std::vector<Triangle> triangles;
};

// The city is generated on the first call and then shared by both tests, which only read it.
const City& SampleCity()
{
    static const City city;
    return city;
}

kxScript ReadSource(const std::string& name)
{
    std::ifstream file(VR_DATA_DIR "/scripts/" + name + ".txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    kxScript script;
    std::string error;
    EXPECT_TRUE(ParseScriptSource(text, script, error)) << name << ": " << error;
    return script;
}

const kxScriptValue& Field(const kxScriptNode& node, const char* name)
{
    const kxScriptClass* type = FindScriptClass(node.className);
    for (const kxScriptFieldSpec& field : type->fields)
    {
        if (field.name == name)
        {
            return ScriptFieldValue(node, field);
        }
    }
    ADD_FAILURE() << node.className << " has no field " << name;
    // Static, so the returned reference stays valid after the call. It holds an integer, so a
    // caller that asks it for a float gets std::bad_variant_access.
    static const kxScriptValue none = std::int32_t{0};
    return none;
}

Vec3 Place(const kxScriptNode& node)
{
    return Vec3{std::get<float>(Field(node, "x")), std::get<float>(Field(node, "y")), std::get<float>(Field(node, "z"))};
}

struct Leg
{
    // The two labels serve only the failure messages; the tests measure between a and b.
    std::string from;
    std::string to;
    Vec3 a;
    Vec3 b;
};

// Start to first checkpoint, checkpoint to checkpoint, and from the finish line round to the first
// checkpoint again for the next lap.
std::vector<Leg> RaceLegs(const kxScript& script)
{
    std::vector<Leg> legs;
    // Links are plain indices into the script's nodes, so a negative or too large one has to be
    // ruled out before the lookup.
    const auto isCheckpoint = [&](std::int32_t i) {
        return i >= 0 && static_cast<std::size_t>(i) < script.nodes.size() &&
               script.nodes[static_cast<std::size_t>(i)].className == "kxCheckpoint";
    };
    const auto name = [](const kxScriptNode& node, std::size_t i) { return node.className + " " + std::to_string(i); };
    for (std::size_t i = 0; i < script.nodes.size(); ++i)
    {
        const kxScriptNode& node = script.nodes[i];
        if (node.className != "kxCheckpoint" && node.className != "kxCreateCar")
        {
            continue;
        }
        for (const std::int32_t link : node.links)
        {
            if (isCheckpoint(link))
            {
                const kxScriptNode& next = script.nodes[static_cast<std::size_t>(link)];
                legs.push_back({name(node, i), name(next, static_cast<std::size_t>(link)), Place(node), Place(next)});
            }
            else if (link >= 0 && static_cast<std::size_t>(link) < script.nodes.size() &&
                     script.nodes[static_cast<std::size_t>(link)].className == "kxFinish")
            {
                // The return leg starts at the node that links to the finish, not at the finish
                // itself. If checkpoint 9 links to a kxFinish with lapLinks {4} and lapCount 3,
                // the leg from 9 to 4 is added; with lapCount 1 there is no next lap and nothing
                // is added.
                for (const std::int32_t lap :
                     std::get<std::vector<std::int32_t>>(Field(script.nodes[static_cast<std::size_t>(link)], "lapLinks")))
                {
                    if (isCheckpoint(lap) && std::get<std::int32_t>(Field(script.nodes[static_cast<std::size_t>(link)],
                                                                          "lapCount")) > 1)
                    {
                        const kxScriptNode& next = script.nodes[static_cast<std::size_t>(lap)];
                        legs.push_back({name(node, i), name(next, static_cast<std::size_t>(lap)), Place(node), Place(next)});
                    }
                }
            }
        }
    }
    return legs;
}

TEST(SampleRoutes, EveryRaceLegRunsOverTheStreetsClearOfTheCanalAndTheBuildings)
{
    const City& city = SampleCity();
    for (const char* name : {"Prologue", "Mission1", "Mission2", "Mission3", "Race", "Rush"})
    {
        SCOPED_TRACE(name);
        const std::vector<Leg> legs = RaceLegs(ReadSource(name));
        // Without this, a script that gave no legs would pass the loop below with nothing tested.
        EXPECT_GE(legs.size(), 7u) << "a start and a loop of checkpoints";
        for (const Leg& leg : legs)
        {
            SCOPED_TRACE(leg.from + " to " + leg.to);
            const Vec3 lift{0.0f, kCarHeight, 0.0f};
            EXPECT_FALSE(city.Blocked(leg.a + lift, leg.b + lift)) << "something stands in the way";
            const Vec3 along = leg.b - leg.a;
            // Rounding down and adding one keeps the step within the spacing: a leg of 95 gives 9
            // + 1 = 10 steps of 9.5. A leg of no length still gives one step, so the division
            // below is never by zero.
            const int samples = static_cast<int>(along.Length() / kSampleSpacing) + 1;
            for (int k = 0; k <= samples; ++k)
            {
                const Vec3 at = leg.a + along * (static_cast<float>(k) / static_cast<float>(samples));
                const float ground = city.GroundBelow(at.x, at.z, city.streetLevel + kCarHeight);
                // Over a hole the height is -1e9, and a surface more than one unit below the
                // street misses the tolerance as well. ASSERT ends the whole test at the first bad
                // point instead of reporting every sample after it.
                ASSERT_NEAR(ground, city.streetLevel, 1.0f) << "no street under " << at.x << ", " << at.z;
            }
        }
    }
}

TEST(SampleRoutes, TaxiFaresDropOffsAndCabsStandOnTheStreets)
{
    const City& city = SampleCity();
    for (const char* name : {"Mission1Taxi", "MissionTaxi"})
    {
        SCOPED_TRACE(name);
        const kxScript script = ReadSource(name);
        int placed = 0;
        for (const kxScriptNode& node : script.nodes)
        {
            if (node.className != "kxCreatePassenger" && node.className != "kxDropoff" &&
                node.className != "kxCreateCar")
            {
                continue;
            }
            ++placed;
            const Vec3 at = Place(node);
            SCOPED_TRACE(node.className + " at " + std::to_string(at.x) + ", " + std::to_string(at.z));
            EXPECT_NEAR(city.GroundBelow(at.x, at.z, city.streetLevel + kCarHeight), city.streetLevel, 1.0f);
            // Nothing within a car's length around it: not against a wall or in a doorway.
            for (const Vec3& side : {Vec3{25.0f, 0.0f, 0.0f}, Vec3{0.0f, 0.0f, 25.0f}})
            {
                const Vec3 lift{0.0f, kCarHeight, 0.0f};
                // Each segment is 50 long and centred on the spot, first along x and then along z,
                // so it reaches 25 to either side.
                EXPECT_FALSE(city.Blocked(at - side + lift, at + side + lift));
            }
        }
        // 1 + 2 + 4 + 4 = 11; the count also catches a script that came back empty.
        EXPECT_GE(placed, 11) << "a cab, two rivals, four fares and their drop-offs";
    }
}

} // namespace
