/*
 * Checks how a ResourceFactory turns a bare resource name into a path and picks a decoder by
 * extension. The fixture writes empty files to a temporary directory, registers it as a file
 * system source, then adds two search folders. Failed lookups are judged by both the returned
 * value and the captured log lines.
 */
#include <gtest/gtest.h>

#include "engine/files/FileSystem.h"
#include "engine/files/ResourceFactory.h"
#include "platform/core/CodePage.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace
{

class ResourceFactoryTest : public ::testing::Test
{
protected:
    ResourceFactoryTest()
    {
        dir.Write("Textures/Road.KXT", "");
        dir.Write("Textures/Sign.KXT", "");
        dir.Write("Menu/Sign.KXT", "");
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(dir.Path())));
        textures.AddFolder(u"Textures");
        textures.AddFolder(u"Menu");
    }
    // The source list is static state, so each test must clear it for the next; this body runs
    // before dir is destroyed.
    ~ResourceFactoryTest() override { kxFileSystem::RemoveAllSources(); }

    TempDir dir;
    ResourceFactory textures{u"TextureFactory", u"Texture"};
};

struct Decoder : kxResourceDecoder
{
    explicit Decoder(std::initializer_list<const char16_t*> list)
    {
        // The array gets its full length first, because the loop below assigns by index.
        extensions.Assign(static_cast<std::int32_t>(list.size()), u"");
        std::int32_t i = 0;
        for (const char16_t* e : list)
        {
            extensions[i++] = e;
        }
    }
};

TEST_F(ResourceFactoryTest, FindsTheNameItselfThenTheNewestFolderFirst)
{
    // Both folders hold Sign.KXT; Menu was added last, so its copy wins.
    EXPECT_EQ(textures.Find(u"sign.kxt", true), u"MENU\\SIGN.KXT");
    EXPECT_EQ(textures.Find(u"Road.kxt", true), u"TEXTURES\\ROAD.KXT");
    EXPECT_EQ(textures.Find(u"textures\\road.kxt", true), u"textures\\road.kxt"); // unchanged, as written
}

TEST_F(ResourceFactoryTest, AMissingResourceIsReportedOnlyOnRequest)
{
    LogCapture log;
    EXPECT_EQ(textures.Find(u"Gone.KXT", false), u"");
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(textures.Find(u"Gone.KXT", true), u"");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], u"TextureFactory: Texture ^1Gone.KXT^7 not found!");

    const ResourceFactory models;
    models.Find(u"Car.KXM", true);
    EXPECT_EQ(log.Lines().back(), u"ResourceFactory: Resource ^1Car.KXM^7 not found!");
}

TEST_F(ResourceFactoryTest, DecodersArePickedByExtension)
{
    LogCapture log;
    ResourceFactory sounds(u"SoundFactory", u"Sound");
    EXPECT_EQ(sounds.FindDecoder(u"Intro.OGG"), nullptr); // no decoders: nothing logged
    EXPECT_TRUE(log.Lines().empty());

    kxResourceDecoder* wav = sounds.AddDecoder(std::make_unique<Decoder>(std::initializer_list<const char16_t*>{u".WAV"}));
    kxResourceDecoder* ogg =
        sounds.AddDecoder(std::make_unique<Decoder>(std::initializer_list<const char16_t*>{u".OGG", u".OGA"}));
    EXPECT_EQ(sounds.FindDecoder(u"Audio\\Horn.wav"), wav);
    EXPECT_EQ(sounds.FindDecoder(u"intro.oga"), ogg);
    // The last extension decides: .txt has no decoder, although .wav occurs earlier in the name.
    EXPECT_EQ(sounds.FindDecoder(u"Horn.wav.txt"), nullptr);
    // One line in total, so the successful lookups above logged nothing.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], u"SoundFactory: Sound Horn.wav.txt cannot be decoded!");
}

} // namespace
