/*
 * Checks how game file names are turned into files, from single folder sources up to the global
 * list of sources. A folder source ignores letter case, accepts either slash and remembers what it
 * has resolved, yet must notice each change on disk. The global functions ask the registered
 * sources, where a loose file hides a packed one of the same name, and OpenRead hands back a
 * stream of size -1 when nothing is found. The source list is shared by the whole process, so the
 * fixture empties it after each test; files are made in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/OsPath.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/files/Package.h"
#include "platform/core/CodePage.h"
#include "support/TempDir.h"
#include "tools/package/PackageWriter.h"

namespace
{

std::u16string Wide(const std::string& s)
{
    return platform::Utf16FromUtf8(s);
}

std::string ReadAll(kxStream& stream)
{
    // A missing file has size -1, which is raised to 0 here so that it reads as empty text instead
    // of a huge allocation.
    std::string bytes(static_cast<std::size_t>(std::max(stream.Size(), 0)), '\0');
    stream.ReadBytes(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return bytes;
}

// Every test leaves the global source list empty.
class FileSystem : public ::testing::Test
{
protected:
    // This body runs before the dir member is destroyed, so the sources are dropped while their
    // folder still exists.
    ~FileSystem() override { kxFileSystem::RemoveAllSources(); }

    TempDir dir;
};

TEST_F(FileSystem, FolderNamesResolveWithoutRegardToCase)
{
    dir.Write("Maps/World.KXW", "world");
    const kxDiskSource disk(Wide(dir.Path()));
    EXPECT_TRUE(disk.Exists(u"MAPS\\world.kxw"));
    // Blanks around the name are ignored, and a forward slash works like a backslash.
    EXPECT_TRUE(disk.Exists(u"  maps/WORLD.KXW "));
    auto stream = disk.Open(u"MAPS\\world.kxw");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Path(), u"MAPS\\world.kxw");
    EXPECT_EQ(ReadAll(*stream), "world");

    EXPECT_FALSE(disk.Exists(u"Maps\\Other.KXW"));
    EXPECT_FALSE(disk.Exists(u""));
    // A folder is not a file, although the C library opens it for reading here.
    EXPECT_FALSE(disk.Exists(u"maps"));
    EXPECT_EQ(disk.Open(u"maps"), nullptr);
    EXPECT_EQ(disk.Open(u"Maps\\Other.KXW"), nullptr);
}

TEST_F(FileSystem, CanCreateTestsWithoutTouchingFiles)
{
    dir.Write("Misc/Config.GRS", "keep me");
    const kxDiskSource disk(Wide(dir.Path()));
    EXPECT_TRUE(disk.CanCreate(u"misc\\config.grs"));
    // A new name passes as long as its folder exists; the check after it proves that asking did
    // not leave a file behind.
    EXPECT_TRUE(disk.CanCreate(u"Misc\\New.GRS"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/Misc/New.GRS"));
    EXPECT_FALSE(disk.CanCreate(u"NoFolder\\New.GRS"));
    // An existing folder cannot be created as a file, so its name is refused.
    EXPECT_FALSE(disk.CanCreate(u"Misc"));
    EXPECT_FALSE(disk.CanCreate(u""));
    auto stream = disk.Open(u"Misc\\Config.GRS");
    EXPECT_EQ(ReadAll(*stream), "keep me");
}

TEST(GameFolderNames, OnlyNamesBelowTheGameFolderPass)
{
    // Two dots are refused only as a whole path part: "..Race" and "Race..\x" pass. "Taxi/../Race"
    // fails although it would end up inside, because the parts are judged as written and not
    // resolved first.
    const struct
    {
        const char16_t* name;
        bool inside;
    } cases[] = {
        {u"Race", true},
        {u"Taxi\\Mission1", true},
        {u" Skies/Orange1 ", true},
        {u"..Race", true},
        {u"Race..\\x", true},
        {u"", false},
        {u"   ", false},
        {u"..", false},
        {u"..\\Race", false},
        {u"Taxi\\..\\..\\Race", false},
        {u"Taxi/../Race", false},
        {u"Taxi\\..", false},
        {u"\\Race", false},
        {u"/etc/passwd", false},
        {u" /Race", false},
        {u"C:Race", false},
        {u"C:\\Race", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(kxFileSystem::IsInsideGameFolder(c.name), c.inside) << platform::Utf8FromUtf16(c.name);
    }
}

TEST(Wildcard, MatchesLikeTheWindowsFindFunctions)
{
    // Three rules differ from plain globbing: "*.*" also matches a name without a dot, a pattern
    // ending in a dot matches only names without an extension, and "." and ".." do not match "*".
    const struct
    {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.KXL", "english.kxl", true},   {"*.KXL", "english.kxl.bak", false}, {"?.kxl", "E.KXL", true},
        {"?.kxl", "EN.KXL", false},       {"Explosion*.", "EXPLOSION1", true},   {"Explosion*.", "Explosion.tga", false},
        {"*.*", "README", true},          {"*.*", "a.b.c", true},                {"*", ".", false},
        {"*", "..", false},               {"a*b*c", "aXbYc", true},              {"a*b*c", "aXbY", false},
        {"Intro1.AVI", "intro1.avi", true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(WildcardMatchNoCase(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
    }
}

TEST_F(FileSystem, FolderListingsAreSortedAndPrefixedOnRequest)
{
    dir.Write("Misc/german.KXL", "");
    dir.Write("Misc/English.kxl", "");
    dir.Write("Misc/readme.txt", "");
    dir.Write("Textures/FX/Explosion2/0.KXT", "");
    dir.Write("Textures/FX/Explosion1/0.KXT", "");
    dir.Write("Textures/FX/Explosion.KXT", "");
    // A file without an extension fits the pattern "Explosion*." by name, so it shows that the
    // listing leaves files out there.
    dir.Write("Textures/FX/ExplosionNotes", "");
    const kxDiskSource disk(Wide(dir.Path()));

    std::vector<std::u16string> names;
    // The third argument asks for the folder prefix; with false the bare file names come back.
    ASSERT_TRUE(disk.FindFiles(names, u"misc\\*.KXL", false, false));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"English.kxl", u"german.KXL"}));

    // An entry already in the list survives the call, and the found names end up ahead of it.
    names = {u"zzz"};
    ASSERT_TRUE(disk.FindFiles(names, u"Misc\\*.KXL", true, true));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Misc\\English.kxl", u"Misc\\german.KXL", u"zzz"}));

    // A pattern ending in "." lists the folders, not the files without an extension.
    names.clear();
    ASSERT_TRUE(disk.FindFiles(names, u"Textures\\FX\\Explosion*.", true, false));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Textures\\FX\\Explosion1", u"Textures\\FX\\Explosion2"}));

    names.clear();
    // No match and no such folder give the same answer: false, with the list left untouched.
    EXPECT_FALSE(disk.FindFiles(names, u"Misc\\*.WAV", false, true));
    EXPECT_FALSE(disk.FindFiles(names, u"Nowhere\\*", false, true));
    EXPECT_TRUE(names.empty());
}

TEST_F(FileSystem, LooseFilesWinOverPackedOnes)
{
    dir.Write("Misc/Config.GRS", "loose");
    dir.Write("Misc/English.KXL", "");
    PackageWriter writer(dir.Path() + "/Data.KXP");
    // The last argument is not the length of the data: "music" is added with 0 below and still
    // reads back whole.
    writer.Add("Misc/Config.GRS", "packed", 6);
    writer.Add("Misc/German.KXL", "", 0);
    writer.Add("Audio/Intro.OGG", "music", 0);
    writer.Finish();

    // Both sources hold Misc\Config.GRS, and the loose copy must be the one that is opened.
    // Audio\Intro.OGG exists only in the package, so finding it shows that the search goes on past
    // the folder.
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>(Wide(dir.Path())));
    kxFileSystem::AddSource(std::make_unique<kxPackageSource>(Wide(dir.Path() + "/Data.KXP")));
    EXPECT_TRUE(kxFileSystem::HasSources());

    EXPECT_EQ(ReadAll(*kxFileSystem::OpenRead(u"Misc\\Config.GRS")), "loose");
    EXPECT_EQ(ReadAll(*kxFileSystem::OpenRead(u"audio\\intro.ogg")), "music");
    EXPECT_TRUE(kxFileSystem::Exists(u"Audio\\Intro.OGG"));
    EXPECT_TRUE(kxFileSystem::CanRead(u"Misc\\Config.GRS"));

    // The folder lists its own files, so the package's are not listed.
    kxArray<std::u16string> listed = kxFileSystem::ListFiles(u"Misc\\*.KXL");
    ASSERT_EQ(listed.count, 1);
    EXPECT_EQ(listed[0], u"English.KXL");

    // With the loose files gone, the same calls must reach the package without registering the
    // sources again.
    std::filesystem::remove(dir.Path() + "/Misc/Config.GRS");
    std::filesystem::remove(dir.Path() + "/Misc/English.KXL");
    EXPECT_EQ(ReadAll(*kxFileSystem::OpenRead(u"Misc\\Config.GRS")), "packed");
    listed = kxFileSystem::ListFiles(u"Misc\\*.KXL");
    ASSERT_EQ(listed.count, 1);
    // The package lists its names in upper case, although the file was added as German.KXL.
    EXPECT_EQ(listed[0], u"GERMAN.KXL");

    // The result can be used without a null check: a missing file is told by its size of -1, and
    // reads from it give zeros.
    auto missing = kxFileSystem::OpenRead(u"Maps\\None.KXW");
    EXPECT_EQ(missing->Size(), -1);
    EXPECT_EQ(missing->Path(), u"Maps\\None.KXW");
    EXPECT_EQ(missing->ReadInt32(), 0);
    EXPECT_FALSE(kxFileSystem::Exists(u"Maps\\None.KXW"));
}

// The folder source remembers what names resolve to: every change on disk is seen by the very next lookup,
// whether the program wrote the file itself or someone else changed the folders.
TEST_F(FileSystem, AFolderSourceSeesEveryChangeAtOnce)
{
    // One source serves all the steps, so whatever it remembered from an earlier step is put to
    // the test by the next.
    const kxDiskSource disk(Wide(dir.Path()));
    const std::string root = dir.Path();
    // The steps build on each other and must stay in this order: each starts from the files that
    // the previous ones left. The file looked up at "found through the new name", for example, was
    // written two steps earlier and moved by the rename.
    const struct
    {
        const char* change;
        std::function<void()> act;
        const char16_t* name;
        const char* contents; // null: not there
    } steps[] = {
        {"nothing yet", [] {}, u"Scripts\\Temp.kxScript", nullptr},
        {"the game writes its script", [&] { dir.Write("Scripts/Temp.kxScript", "one"); }, u"Scripts\\Temp.kxScript",
         "one"},
        {"written again", [&] { dir.Write("Scripts/Temp.kxScript", "two"); }, u"scripts\\TEMP.KXSCRIPT", "two"},
        {"removed", [&] { std::filesystem::remove(root + "/Scripts/Temp.kxScript"); }, u"Scripts\\Temp.kxScript",
         nullptr},
        {"made again in other letters", [&] { dir.Write("Scripts/TEMP.KXSCRIPT", "three"); },
         u"Scripts\\Temp.kxScript", "three"},
        {"its folder renamed", [&] { std::filesystem::rename(root + "/Scripts", root + "/Old"); },
         u"Scripts\\Temp.kxScript", nullptr},
        {"found through the new name", [] {}, u"old\\temp.kxscript", "three"},
        {"a lighting file two new folders down", [&] { dir.Write("Lights/Saved/City.GRS", "light"); },
         u"Lights\\Saved\\City.GRS", "light"},
        {"a folder where the file was asked", [&] { std::filesystem::create_directories(root + "/Lights/Dir.GRS"); },
         u"Lights\\Dir.GRS", nullptr},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.change);
        step.act();
        // Twice: the second answer comes from what the first learnt.
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(disk.Exists(step.name), step.contents != nullptr);
            auto stream = disk.Open(step.name);
            // Open must agree with Exists; a mismatch ends the test here, before the contents are
            // compared.
            ASSERT_EQ(stream != nullptr, step.contents != nullptr);
            if (stream != nullptr)
            {
                EXPECT_EQ(ReadAll(*stream), step.contents);
            }
        }
    }
    // Listings too: a file written, a folder made, a file removed.
    const auto list = [&](const char16_t* pattern) {
        // The list is new on each call because FindFiles keeps what is already in it.
        std::vector<std::u16string> names;
        disk.FindFiles(names, pattern, false, true);
        return names;
    };
    EXPECT_EQ(list(u"Old\\*.kxScript"), std::vector<std::u16string>{u"TEMP.KXSCRIPT"});
    dir.Write("Old/Hub.kxScript", "four");
    EXPECT_EQ(list(u"Old\\*.kxScript"), (std::vector<std::u16string>{u"Hub.kxScript", u"TEMP.KXSCRIPT"}));
    // Lights also holds the folder Dir.GRS from the last step; it is not listed because the
    // pattern's final dot rules out names with an extension.
    EXPECT_EQ(list(u"Lights\\*."), std::vector<std::u16string>{u"Saved"});
    std::filesystem::create_directories(root + "/Lights/More");
    EXPECT_EQ(list(u"Lights\\*."), (std::vector<std::u16string>{u"More", u"Saved"}));
    std::filesystem::remove(root + "/Old/TEMP.KXSCRIPT");
    EXPECT_EQ(list(u"Old\\*.kxScript"), std::vector<std::u16string>{u"Hub.kxScript"});
}

TEST_F(FileSystem, NamesBelowTheWorkingFolderFollowIt)
{
    dir.Write("a/Maps/World.KXW", "a");
    dir.Write("b/Other.KXW", "b");
    // The working folder belongs to the whole process, so it is saved here and restored at the
    // end; otherwise later tests would start in a temporary folder that has been deleted.
    const std::filesystem::path before = std::filesystem::current_path();
    // Without a root the source looks below the working folder of the moment, not the one at its
    // construction.
    const kxDiskSource disk;
    const struct
    {
        const char* folder;
        // Each folder holds just one of the two files, so this flag also gives the answer for
        // Other.KXW, negated.
        bool world;
    } cases[] = {{"a", true}, {"b", false}, {"a", true}};
    for (const auto& c : cases)
    {
        std::filesystem::current_path(dir.Path() + "/" + c.folder);
        EXPECT_EQ(disk.Exists(u"maps\\world.kxw"), c.world) << c.folder;
        // Asked again on purpose: a remembered answer must hold for this folder and not come from
        // the one before.
        EXPECT_EQ(disk.Exists(u"maps\\world.kxw"), c.world) << c.folder;
        EXPECT_EQ(disk.Exists(u"Other.KXW"), !c.world) << c.folder;
    }
    std::filesystem::current_path(before);
}

TEST_F(FileSystem, NothingRegisteredFindsNothing)
{
    // This holds only because the other tests of this fixture empty the shared list when they end.
    EXPECT_FALSE(kxFileSystem::HasSources());
    EXPECT_EQ(kxFileSystem::OpenRead(u"a")->Size(), -1);
    EXPECT_EQ(kxFileSystem::ListFiles(u"*").count, 0);
}

} // namespace
