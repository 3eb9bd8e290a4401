// The sky made from a folder of lighting files written by tools/sky: what each file, version and damage
// leaves in its lights and fog, and the global and world pointers that must not outlive it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "GameFixture.h"
#include "engine/files/FileSystem.h"
#include "engine/render/Texture.h"
#include "engine/render/mesh/Mesh.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/mission/core/MissionGame.h"
#include "game/session/Sky.h"
#include "platform/core/CodePage.h"
#include "tools/kxt/KxtWriter.h"
#include "tools/model/MeshWriter.h"
#include "tools/model/SampleModels.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/sky/SkyWriter.h"

namespace
{

// Copies by iterator range, so zero bytes inside an encoded file are kept instead of ending the
// string.
std::string Bytes(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The seed moves one channel of each colour besides the intensity and the rotation, so a record
// read into the wrong slot shows. A seed of 2 gives intensity 2, ambient red 0.2, diffuse green 1
// and specular blue 1.8. A seed of 1 would give the default intensity.
SkyLightData Light(float seed)
{
    SkyLightData light;
    light.rotation = ShiningAlong(Vec3{seed, -1.0f, 0.5f});
    light.intensity = seed;
    light.ambient = Colour{0.1f * seed, 0.2f, 0.3f, 1.0f};
    light.diffuse = Colour{0.4f, 0.5f * seed, 0.6f, 1.0f};
    light.specular = Colour{0.7f, 0.8f, 0.9f * seed, 0.5f};
    return light;
}

// Compares the channels that Light varies with its seed, plus the specular alpha it fixes at 0.5.
// The comparison is exact: the floats must come back from the file unrounded.
void ExpectLight(const kxLightRecord& read, const SkyLightData& written)
{
    EXPECT_EQ(read.rotation.x, written.rotation.x);
    EXPECT_EQ(read.rotation.w, written.rotation.w);
    EXPECT_EQ(read.intensity, written.intensity);
    EXPECT_EQ(read.ambient.r, written.ambient.r);
    EXPECT_EQ(read.diffuse.g, written.diffuse.g);
    EXPECT_EQ(read.specular.b, written.specular.b);
    EXPECT_EQ(read.specular.a, written.specular.a);
}

// Looks at the same seeded channels as ExpectLight, each of which is 1 in an untouched record.
void ExpectDefaultLight(const kxLightRecord& light)
{
    EXPECT_EQ(light.rotation.w, 1.0f);
    EXPECT_EQ(light.intensity, 1.0f);
    EXPECT_EQ(light.ambient.r, 1.0f);
    EXPECT_EQ(light.diffuse.g, 1.0f);
    EXPECT_EQ(light.specular.b, 1.0f);
}

class SkyTest : public GameFixture
{
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // The source is rooted at the temporary folder before any sky file exists; SkyOf writes
        // the files later, under paths relative to that root.
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder.Path())));
        // Six different seeds, none of them 1, keep the six records apart from each other and from
        // the defaults.
        statics[0] = Light(0.5f);
        statics[1] = Light(2.0f);
        statics[2] = Light(0.0f);
        dynamics[0] = Light(0.25f);
        dynamics[1] = Light(0.75f);
        dynamics[2] = Light(1.5f);
        fog = SkyFogData{120.0f, 3000.0f, Colour{0.8f, 0.6f, 0.4f, 1.0f}, 0.5f};
    }

    void TearDown() override
    {
        // The source goes while its directory still exists: the folder is a member of the fixture
        // and is destroyed only after TearDown.
        kxFileSystem::RemoveAllSources();
        GameFixture::TearDown();
    }

    // A sky of a folder of its own holding the files given.
    std::unique_ptr<kxSky> SkyOf(const std::map<std::string, std::string>& files)
    {
        // A new number for each call keeps the files of one case out of the next: the first sky
        // reads Skies/Test1, the second Skies/Test2.
        const std::string name = "Skies/Test" + std::to_string(++skies);
        for (const auto& [file, bytes] : files)
        {
            folder.Write(name + "/" + file, bytes);
        }
        // The game's path uses backslashes, while the files were written with forward slashes;
        // both name the same folder.
        return std::make_unique<kxSky>(platform::Utf16FromUtf8("Skies\\Test" + std::to_string(skies)));
    }

    TempDir folder;
    int skies = 0;
    SkyLightData statics[3];
    SkyLightData dynamics[3];
    SkyFogData fog;
};

TEST_F(SkyTest, AFolderWithoutFilesKeepsEveryDefault)
{
    const auto sky = SkyOf({});
    EXPECT_FALSE(sky->flareOn);
    EXPECT_EQ(sky->flareDirection.z, -1.0f);
    for (const kxLightRecord* light : sky->lightTable)
    {
        ExpectDefaultLight(*light);
    }
    EXPECT_EQ(sky->fogNear, 0.0f);
    EXPECT_EQ(sky->fogFar, 1000000.0f);
    EXPECT_EQ(sky->fogColour.g, 1.0f);
    EXPECT_EQ(sky->fogIntensity, 1.0f);
    EXPECT_FALSE(sky->carLights);
}

TEST_F(SkyTest, EachVersionOfTheLightingFileGivesItsLightsAndFog)
{
    struct Case
    {
        std::int32_t version;
        float fogNear, fogFar, fogIntensity;
    };
    const Case cases[] = {
        {2, 120.0f, 3000.0f, 0.5f},
        // Version 1 has no near distance: it is 0.
        {1, 0.0f, 3000.0f, 0.5f},
        // Other versions have no fog block at all.
        {5, 0.0f, 1000000.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        // Each value here differs from what the cases expect, so fog taken from the dynamic file
        // would show, for example as a far distance of 2.
        SkyFogData dynamicFog{1.0f, 2.0f, Colour{0.0f, 0.0f, 0.0f, 0.0f}, 9.0f};
        const auto sky = SkyOf({{"Lighting.GRS", Bytes(EncodeLightingFile(c.version, statics, fog))},
                                {"DynamicLighting.GRS", Bytes(EncodeLightingFile(2, dynamics, dynamicFog))},
                                {"Flare.GRS", Bytes(EncodeFlareFile(Vec3{0.0f, 0.6f, 0.8f}))},
                                {"CarLights.GRS", ""}});
        for (int i = 0; i < 3; ++i)
        {
            ExpectLight(*sky->lightTable[i], statics[i]);
            // The table holds the three static lights first, then the three dynamic ones at 3 to
            // 5.
            ExpectLight(*sky->lightTable[3 + i], dynamics[i]);
        }
        EXPECT_EQ(sky->fogNear, c.fogNear) << c.version;
        EXPECT_EQ(sky->fogFar, c.fogFar) << c.version;
        EXPECT_EQ(sky->fogIntensity, c.fogIntensity) << c.version;
        EXPECT_EQ(sky->fogColour.r, c.version == 5 ? 1.0f : 0.8f) << c.version;
        EXPECT_TRUE(sky->flareOn);
        EXPECT_EQ(sky->flareDirection.y, 0.6f);
        EXPECT_TRUE(sky->carLights) << "an empty file counts";
    }
}

TEST_F(SkyTest, ShortWronglyTaggedOrCutFilesLeaveTheDefaults)
{
    const std::string whole = Bytes(EncodeLightingFile(2, statics, fog));
    std::string otherTag = whole;
    otherTag[0] = 'X';
    struct Case
    {
        const char* what;
        std::string lighting;
        bool logged;
    };
    // A file too short or with a foreign tag is passed over silently; one with the right tag that
    // ends early is also logged.
    const Case cases[] = {
        {"nine bytes", whole.substr(0, 9), false},
        {"another tag", otherTag, false},
        {"cut inside the lights", whole.substr(0, 100), true},
        {"cut inside the fog", whole.substr(0, whole.size() - 2), true},
    };
    for (const Case& c : cases)
    {
        // A capture for each case, so a message from an earlier case can't satisfy this one.
        LogCapture log;
        const auto sky = SkyOf({{"Lighting.GRS", c.lighting}, {"Flare.GRS", whole.substr(0, 9)}});
        // Even when only the fog is cut and the lights are whole, the first light keeps its
        // default: the records are taken all together or not at all. Reading it would have given
        // intensity 0.5.
        ExpectDefaultLight(*sky->lightTable[0]);
        EXPECT_EQ(sky->fogFar, 1000000.0f) << c.what;
        EXPECT_FALSE(sky->flareOn);
        EXPECT_EQ(log.Has(u"Lighting.GRS ends inside its records, the defaults stay"), c.logged) << c.what;
    }
}

TEST_F(SkyTest, NeitherTheGlobalNorTheWorldKeepsASkyThatIsGone)
{
    auto first = SkyOf({});
    auto second = std::make_unique<kxSky>();
    EXPECT_EQ(Sky, second.get());
    game->world.sky = second.get();
    first.reset();
    EXPECT_EQ(Sky, second.get()) << "only the sky it names clears it";
    second.reset();
    EXPECT_EQ(Sky, nullptr);
    EXPECT_EQ(game->world.sky, nullptr);
}

// A mission's change of sky comes inside a dispatch, where the old sky's deletion waits: the dome the new
// sky shows is still drawn with the new folder's picture.
TEST_F(SkyTest, ANewSkyDuringADispatchShowsItsOwnFoldersPicture)
{
    folder.Write("Models/Sky.KXM", Bytes(EncodeKxm(SkyDomeMesh(u"Sky.KXT", 100.0f, 4, 6))));
    for (const char* name : {"Dusk", "Night"})
    {
        // Both folders get the same pixels, so only the texture's name can tell which picture the
        // dome uses.
        folder.Write(std::string("Skies/") + name + "/Sky.KXT",
                     Bytes(EncodeKxt(MakeKxt(2, 2, std::vector<std::uint8_t>(16, 0x80), false, false))));
    }
    ASSERT_NE(MissionGame, nullptr);
    MissionGame->LoadSky(u"Skies\\Dusk");
    game->entities->BeginDispatch();
    MissionGame->LoadSky(u"Skies\\Night");
    game->entities->EndDispatch();
    // The old sky must be gone before the checks, which also proves that its end leaves the
    // world's pointer to the new sky alone.
    game->entities->FlushDeletes();
    ASSERT_NE(game->world.sky, nullptr);
    ASSERT_NE(game->world.sky->skyMesh, nullptr);
    const auto& materials = game->world.sky->skyMesh->mesh->materials;
    ASSERT_FALSE(materials.empty());
    ASSERT_FALSE(materials.front().textures.empty());
    EXPECT_EQ(materials.front().textures.front()->name, u"SKIES\\NIGHT\\SKY.KXT");
}

} // namespace
