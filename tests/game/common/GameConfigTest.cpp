// The settings and career store: the file written and read back (both versions, with and without the
// tables of best times, names kept wide or cut to bytes, controller codes stored as controller 0's); files
// that are not whole are refused with nothing of them applied; a lying count sizes nothing; a failed save
// keeps the old file; the main loop's countdown saves once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ByteOrder.h"
#include "engine/core/MLP.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "game/common/GameConfig.h"
#include "platform/core/CodePage.h"
#include "game/common/VolumeGroups.h"
#include "support/LayoutBytes.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace
{

// Checks the settings file at two levels. The SettingsFile tests turn a kxSettingsFile into bytes
// and back in memory, then compare the fields or damage the bytes at computed offsets. The
// StoreFixture tests drive the global GameConfig against a temporary folder, where SetUpPaths must
// run before Save so that there is a path to write to. They share that global with the rest of the
// program, so the fixture takes a snapshot before each test and applies it again afterwards.
std::vector<std::uint8_t> Encode(const kxSettingsFile& file)
{
    kxMemoryOutputStream out;
    EXPECT_TRUE(WriteSettingsFile(out, file));
    return out.Bytes();
}

// Returns the reader's verdict and leaves the check to the caller, since many tests expect a
// refusal.
bool Decode(const std::vector<std::uint8_t>& bytes, kxSettingsFile& file)
{
    kxMemoryStream in(u"VelvetRun.GRS", bytes);
    return ReadSettingsFile(in, file);
}

// A file with something in every field: a name above U+00FF, a controller entry with a code of the third
// controller, a short entry, a table of best times.
kxSettingsFile Filled()
{
    kxSettingsFile file;
    // This text is the third entry of the fixture's VideoModeTexts, so loading the file there
    // selects option 2.
    file.videoMode = u"1024*768@32";
    file.textureDetail = 1;
    file.shaderDetail = 2;
    file.motionBlur = 0;
    file.worldShadows = 1;
    file.carLights = 2;
    file.brightness = 40;
    file.contrast = 60;
    file.soundVolume = 0.25f;
    file.musicVolume = 0.75f;
    kxControllerEntry keyboard;
    keyboard.bindings.assign(kKeyboardBindings.begin(), kKeyboardBindings.end());
    kxControllerEntry pad;
    pad.productId = 0x1234;
    pad.bindings.assign(kActionCount, kxBindingPair{});
    // 274 is what code 550 of a later controller is saved as, so it is already in its stored form.
    // A save through GameConfig leaves it alone, and the file can be compared with this one
    // afterwards.
    pad.bindings[0] = {274, -1};
    pad.option = 1;
    pad.setting = 0.5f;
    file.controllers = {keyboard, pad};
    file.selectedController = 1;
    file.careerStarted = 1;
    // Both non-ASCII characters survive because this field is stored wide. Car, script and list
    // names are stored as bytes, so they stay ASCII here or the round trip would not compare
    // equal.
    file.playerName = u"Zo\u00EB \u03A9";
    file.characterName = u"Driver";
    file.money = 1250.5f;
    file.ownedCars = {{u"COUPE", 0.5f, 30.0f}, {u"T32", 1.0f, 60.0f}};
    file.nameList = {u"one", u"two"};
    file.lastCar = u"COUPE";
    file.colour = 3;
    file.missionCounter = 2;
    file.optionFlag = 0;
    file.missionResults = {{u"Scripts\\Rush.kxScript", 1}, {u"Scripts\\Race.kxScript", 0}};
    file.gameName = u"Night \u03A9";
    file.reserved = 4;
    file.connectionMode = 0;
    // The second table has no entries, so a count of zero after a level name is covered too.
    file.highScores = {{u"Rush", {{u"Ann", u"Coupe", {1, 2}, 61.5f}, {u"Bo", u"T32", {3, 4}, 70.0f}}},
                       {u"Race", {}}};
    return file;
}

// Compares one field at a time so that a failure names the field. The version is left out: a
// caller that cares about it checks it separately. A new field in kxSettingsFile needs a line
// here, or losing it goes unnoticed.
void ExpectSame(const kxSettingsFile& a, const kxSettingsFile& b)
{
    EXPECT_EQ(a.videoMode, b.videoMode);
    EXPECT_EQ(a.textureDetail, b.textureDetail);
    EXPECT_EQ(a.shaderDetail, b.shaderDetail);
    EXPECT_EQ(a.motionBlur, b.motionBlur);
    EXPECT_EQ(a.worldShadows, b.worldShadows);
    EXPECT_EQ(a.carLights, b.carLights);
    EXPECT_EQ(a.brightness, b.brightness);
    EXPECT_EQ(a.contrast, b.contrast);
    EXPECT_EQ(a.soundVolume, b.soundVolume);
    EXPECT_EQ(a.musicVolume, b.musicVolume);
    // The loop below indexes both lists, so a difference in size has to stop here. ASSERT_EQ
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.controllers.size(), b.controllers.size());
    for (std::size_t i = 0; i < a.controllers.size(); ++i)
    {
        EXPECT_EQ(a.controllers[i].productId, b.controllers[i].productId);
        EXPECT_EQ(a.controllers[i].bindings, b.controllers[i].bindings);
        EXPECT_EQ(a.controllers[i].option, b.controllers[i].option);
        EXPECT_EQ(a.controllers[i].setting, b.controllers[i].setting);
    }
    EXPECT_EQ(a.selectedController, b.selectedController);
    EXPECT_EQ(a.careerStarted, b.careerStarted);
    EXPECT_EQ(a.playerName, b.playerName);
    EXPECT_EQ(a.characterName, b.characterName);
    EXPECT_EQ(a.money, b.money);
    EXPECT_EQ(a.ownedCars, b.ownedCars);
    EXPECT_EQ(a.nameList, b.nameList);
    EXPECT_EQ(a.lastCar, b.lastCar);
    EXPECT_EQ(a.colour, b.colour);
    EXPECT_EQ(a.missionCounter, b.missionCounter);
    EXPECT_EQ(a.optionFlag, b.optionFlag);
    EXPECT_EQ(a.missionResults, b.missionResults);
    EXPECT_EQ(a.gameName, b.gameName);
    EXPECT_EQ(a.reserved, b.reserved);
    EXPECT_EQ(a.connectionMode, b.connectionMode);
    EXPECT_EQ(a.highScores, b.highScores);
}

// Bytes of fields 1 to 29 of a file (the tables' block starts after them).
std::size_t FieldsLength(kxSettingsFile file)
{
    // The parameter is a copy, so the caller keeps its tables. The fields come out the same length
    // with or without tables, so the result is also the offset of the table count in the full
    // encoding.
    file.highScores.clear();
    // An empty table block is one count.
    return Encode(file).size() - 4;
}

} // namespace

namespace
{

// A file written out field by field from the file's table, with the values each field should read as: a
// byte string with a byte above 0x7F, a controller entry's two columns, an owned car's condition before its
// fuel, a track's table holding its full ten entries.
struct LaidOut
{
    // Bytes and values describe the same file and have to be changed together.
    LayoutBytes bytes;
    kxSettingsFile values;
};

// Writes the layout without using the game's writer, so a mistake made alike in the reader and the
// writer, which a round trip would hide, still shows. The order of the calls on b is the order of
// the file; the order of the assignments to v does not matter.
LaidOut SettingsLaidOutByHand()
{
    LaidOut laid;
    kxSettingsFile& v = laid.values;
    LayoutBytes& b = laid.bytes;
    // Three bytes of magic with no length before them, then the version at offset 3. The values
    // never set a version, so the comparison with Encode also requires a fresh kxSettingsFile to
    // carry this one.
    b.Raw("KX2").I32(0x10000002);
    v.videoMode = u"1024*768@32";
    b.ByteString("1024*768@32");
    v.textureDetail = 1;
    v.shaderDetail = 0;
    v.motionBlur = 1;
    v.worldShadows = 0;
    v.carLights = 2;
    v.brightness = 40;
    v.contrast = 60;
    // Seven 32-bit numbers in the order of the assignments above.
    b.I32(1).I32(0).I32(1).I32(0).I32(2).I32(40).I32(60);
    v.soundVolume = 0.25f;
    v.musicVolume = 0.75f;
    b.F32(0.25f).F32(0.75f);
    b.I32(2);
    for (std::int32_t product : {-1, 0x1234})
    {
        kxControllerEntry entry;
        entry.productId = product;
        b.I32(product).I32(static_cast<std::int32_t>(kActionCount));
        for (std::int32_t k = 0; k < static_cast<std::int32_t>(kActionCount); ++k)
        {
            // Each pair differs from its neighbours, so swapped columns or a shifted row would
            // show: for k = 0 the entry with product -1 gets {1, 100} and the other {300, -1}.
            const kxBindingPair pair = product == -1 ? kxBindingPair{k + 1, 100 + k} : kxBindingPair{300 + k, -1};
            entry.bindings.push_back(pair);
            b.I32(pair.primary).I32(pair.secondary);
        }
        entry.option = product == -1 ? 0 : 1;
        entry.setting = product == -1 ? 0.0f : 0.5f;
        // The option takes a single byte, so the setting after it and all that follows are not
        // aligned to four bytes.
        b.U8(entry.option).F32(entry.setting);
        v.controllers.push_back(entry);
    }
    v.selectedController = 1;
    v.careerStarted = 1;
    v.playerName = u"Ann \u03A9";
    v.characterName = u"Hero";
    v.money = 1250.5f;
    // The selected controller takes four bytes and the career flag one; the two names follow as
    // 16-bit characters, then the money.
    b.I32(1).U8(1).WideString(u"Ann \u03A9").WideString(u"Hero").F32(1250.5f);
    v.ownedCars = {{u"COUPE", 0.25f, 42.0f}, {u"T32", 1.0f, 60.0f}};
    // Condition and fuel differ for each car, so reading them in the wrong order would fail the
    // comparison.
    b.I32(2).ByteString("COUPE").F32(0.25f).F32(42.0f).ByteString("T32").F32(1.0f).F32(60.0f);
    v.nameList = {u"one"};
    b.I32(1).ByteString("one");
    // A byte of 0x80 or more is widened as a signed byte.
    v.lastCar = u"Caf\uFFE9";
    // 0xE9 as a signed byte is -23, which is 0xFFE9 in 16 bits. Writing keeps the low byte, 0xE9
    // again, so this value survives both directions.
    b.ByteString("Caf\xE9");
    v.colour = 3;
    v.missionCounter = 5;
    v.optionFlag = 0;
    b.I32(3).I32(5).U8(0);
    v.missionResults = {{u"Scripts\\Mission1.kxScript", 1}, {u"Scripts\\Mission2.kxScript", 0}};
    b.I32(2).ByteString("Scripts\\Mission1.kxScript").I32(1).ByteString("Scripts\\Mission2.kxScript").I32(0);
    v.gameName = u"Night";
    v.reserved = 4;
    v.connectionMode = 0;
    // The connection mode is the last field; a file that ends right after it is still whole.
    b.WideString(u"Night").I32(4).I32(0);
    // The tables of best times after the last field.
    kxHighScoreTable full{u"Race", {}};
    // The number of tables comes first, then for each table its name, its entry count and its
    // entries.
    b.I32(2).WideString(u"Race").I32(static_cast<std::int32_t>(kxHighScoreTable::kHighScoreCount));
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(kxHighScoreTable::kHighScoreCount); ++k)
    {
        // One digit is enough because k stays below ten: the names run from R0 to R9.
        const std::u16string racer = u"R" + std::u16string(1, static_cast<char16_t>(u'0' + k));
        // Every entry has its own name, pair and time, so a lost or reordered one is noticed. For
        // k = 9 the pair is {9, 19} and the time 69.
        full.entries.push_back({racer, u"Coupe", {k, 10 + k}, 60.0f + static_cast<float>(k)});
        b.WideString(racer).WideString(u"Coupe").I32(k).I32(10 + k).F32(60.0f + static_cast<float>(k));
    }
    v.highScores = {full, {u"Rush", {}}};
    b.WideString(u"Rush").I32(0);
    return laid;
}

} // namespace

// Reading and writing are each held against the same hand-made bytes, so neither can change the
// format unless this layout is changed too.
TEST(SettingsFile, AFileLaidOutFieldByFieldReadsAndIsWrittenByteForByte)
{
    const LaidOut laid = SettingsLaidOutByHand();
    kxSettingsFile read;
    // Has to exist before the file is decoded, or a line about dropped tables would be missed.
    LogCapture log;
    ASSERT_TRUE(Decode(laid.bytes.bytes, read));
    EXPECT_FALSE(log.Has(u"are dropped")) << "a table of ten entries is whole";
    ExpectSame(read, laid.values);
    EXPECT_EQ(Encode(laid.values), laid.bytes.bytes);
}

TEST(SettingsFile, ReadsBackWhatItWrote)
{
    struct Case
    {
        const char* what;
        std::int32_t version;
        bool tables;
    };
    const Case cases[] = {
        {"current version with tables", kxSettingsFile::kVersion, true},
        {"older version with tables", kxSettingsFile::kOldVersion, true},
        {"current version, no tables", kxSettingsFile::kVersion, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxSettingsFile written = Filled();
        written.version = c.version;
        if (!c.tables)
        {
            // Leaves a table count of zero in the file. A file with no count at all is the next
            // test's case.
            written.highScores.clear();
        }
        kxSettingsFile read;
        ASSERT_TRUE(Decode(Encode(written), read));
        // The reader reports the version it found and does not raise it to the current one; that
        // happens when GameConfig saves.
        EXPECT_EQ(read.version, c.version);
        ExpectSame(read, written);
    }
}

TEST(SettingsFile, AFileEndingAtItsLastFieldHasNoTables)
{
    std::vector<std::uint8_t> bytes = Encode(Filled());
    // Cuts off the table count as well, so the bytes end with the connection mode.
    bytes.resize(FieldsLength(Filled()));
    kxSettingsFile read;
    ASSERT_TRUE(Decode(bytes, read));
    EXPECT_TRUE(read.highScores.empty());
    EXPECT_EQ(read.connectionMode, 0);
}

TEST(SettingsFile, NamesOfCarsAndScriptsAreBytesWhilePlayerAndGameNamesStayWide)
{
    kxSettingsFile written = Filled();
    // The writer accepts characters that do not fit a byte and keeps only their low half, so such
    // names do not come back as they were.
    written.lastCar = u"Caf\u00E9\u03A9";
    written.ownedCars = {{u"\u03A9", 1.0f, 60.0f}};
    kxSettingsFile read;
    ASSERT_TRUE(Decode(Encode(written), read));
    EXPECT_EQ(read.playerName, u"Zo\u00EB \u03A9");
    EXPECT_EQ(read.gameName, u"Night \u03A9");
    // The low byte, widened as a signed byte: U+00E9 and U+03A9 come back as 0xFFE9 and 0xFFA9.
    EXPECT_EQ(read.lastCar, std::u16string(u"Caf\uFFE9\uFFA9"));
    EXPECT_EQ(read.ownedCars[0].name, std::u16string(u"\uFFA9"));
}

TEST(SettingsFile, EntriesWithFewerPairsLeaveTheOtherActionsUnbound)
{
    kxSettingsFile written = Filled();
    // Two pairs are written and the count says two; the reader fills the list up to kActionCount
    // with default pairs, so indexing it by action stays in range.
    written.controllers[1].bindings = {{300, 301}, {302, -1}};
    kxSettingsFile read;
    ASSERT_TRUE(Decode(Encode(written), read));
    const std::vector<kxBindingPair>& pairs = read.controllers[1].bindings;
    ASSERT_EQ(pairs.size(), kActionCount);
    EXPECT_EQ(pairs[0], (kxBindingPair{300, 301}));
    EXPECT_EQ(pairs[1], (kxBindingPair{302, -1}));
    EXPECT_EQ(pairs[13], kxBindingPair{});
}

TEST(SettingsFile, RefusesFilesThatAreNotWholeAndSaysWhy)
{
    const std::vector<std::uint8_t> good = Encode(Filled());
    const std::size_t fields = FieldsLength(Filled());
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        std::string why;
    };
    std::vector<Case> bad;
    std::vector<std::uint8_t> magic = good;
    // The third byte is the last one of the magic, so a check of only the first two would let this
    // file through.
    magic[2] = 'X';
    bad.push_back({magic, "it does not begin with \"KX2\""});
    std::vector<std::uint8_t> version = good;
    // Replaces the four bytes after the magic, leaving everything else valid, so that only the
    // version can be the reason for the refusal.
    StoreLE32(&version[3], 0x10000003);
    bad.push_back({version, "its version 0x10000003 is not one this game reads"});
    // Cut anywhere before the last field's end, the 9-byte file among them.
    for (std::size_t length = 0; length < fields; ++length)
    {
        // Lengths 0 to 9 give the first message and 10 up to one byte short of the last field's
        // end the second. The loop stops there because a file of exactly that length is accepted.
        bad.push_back({std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)),
                       length < 10 ? "fewer than 10" : "it is cut short or damaged before byte"});
    }
    for (const Case& c : bad)
    {
        kxSettingsFile read;
        std::string why;
        kxMemoryStream in(u"VelvetRun.GRS", c.bytes);
        EXPECT_FALSE(ReadSettingsFile(in, read, &why)) << c.bytes.size() << " bytes";
        // Looks for part of the message, as the full text also names the byte where reading
        // stopped.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.bytes.size() << " bytes: " << why;
    }
}

// Counts claiming more records than the bytes left: refused before anything is sized by them (a count of
// two thousand million entries would not fit in memory).
TEST(SettingsFile, LyingCountsAreRefusedBeforeAnythingIsSized)
{
    const kxSettingsFile filled = Filled();
    const std::vector<std::uint8_t> good = Encode(filled);
    // Where each count sits in the file.
    const std::size_t controllers = 3 + 4 + 4 + filled.videoMode.size() + 9 * 4;
    // The controller count sits at 58: 3 bytes of magic, 4 of version, 4 of text length, 11
    // characters and nine 4-byte numbers. The entries begin 4 bytes later.
    std::size_t ownedCars = controllers + 4;
    for (const kxControllerEntry& entry : filled.controllers)
    {
        // Product id, pair count, 8 bytes for each pair, the option byte and the setting.
        ownedCars += 4 + 4 + 8 * entry.bindings.size() + 1 + 4;
    }
    // Selected controller, career flag, two wide names with their lengths, and the money. With the
    // filled values that is 4 + 1 + 14 + 16 + 4 = 39 bytes.
    ownedCars += 4 + 1 + 4 + 2 * filled.playerName.size() + 4 + 2 * filled.characterName.size() + 4;
    std::size_t names = ownedCars + 4;
    for (const kxOwnedCar& car : filled.ownedCars)
    {
        // Name length, one byte for each character, condition and fuel: 17 bytes for COUPE.
        names += 4 + car.name.size() + 4 + 4;
    }
    const std::size_t tables = FieldsLength(filled);
    struct Case
    {
        const char* what;
        std::size_t offset;
        std::int32_t value;
        // Whether the file is still accepted. Damage among the fields refuses all of it, while
        // damage in the table block costs only the tables.
        bool whole;
    };
    // The offsets walk on from the start of a block: past the controller count and the first
    // product id lies the first pair count, and past the table count, a length and the 8 bytes of
    // "Rush" lies that table's entry count. Eleven is the smallest count above the limit.
    const Case cases[] = {
        {"controller entries", controllers, 0x7FFFFFFF, false},
        {"negative controller entries", controllers, -1, false},
        {"binding pairs", controllers + 4 + 4, 0x7FFFFFFF, false},
        {"owned cars", ownedCars, 0x7FFFFFFF, false},
        {"names", names, -5, false},
        {"a name's characters", names + 4, 0x7FFFFFFF, false},
        {"tables", tables, 0x7FFFFFFF, true},
        {"entries of a table, more than ten", tables + 4 + 4 + 2 * filled.highScores[0].levelName.size(), 11, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = good;
        StoreLE32(&bytes[c.offset], c.value);
        kxSettingsFile read;
        LogCapture log;
        EXPECT_EQ(Decode(bytes, read), c.whole);
        if (c.whole)
        {
            // Both tables are gone even when only the first one has a bad count.
            EXPECT_TRUE(read.highScores.empty()) << "a damaged table block goes alone";
            EXPECT_EQ(read.playerName, filled.playerName);
            EXPECT_TRUE(log.Has(u"are dropped"));
        }
    }
}

class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sends the settings path into the temporary folder, so it has to come before any
        // SetUpPaths; otherwise the tests would read and replace the user's own settings.
        setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>());
        // Taken before a test changes anything, because TearDown puts the global back from it.
        saved = GameConfig.Snapshot();
        // VideoModeOption holds an index into this list, so the order fixes the numbers the tests
        // expect: 0 to 2.
        VideoModeTexts = {u"640*480@32", u"800*600@32", u"1024*768@32"};
    }
    void TearDown() override
    {
        kxFileSystem::RemoveAllSources();
        GameConfig.Apply(saved);
        // The path points into this test's folder and must not carry over to the next test, nor
        // may a countdown that is still running.
        GameConfig.settingsPath.clear();
        GameConfig.saveCountdown = 0.0f;
        VideoModeTexts.clear();
    }

    // The file that SetUpPaths(u"VelvetRun") settles on. Tests add ".tmp" and ".damaged" to it for
    // the files beside it.
    std::string Path() const { return dir.Path() + "/VelvetRun.GRS"; }
    // Gives an empty list when the file does not exist.
    std::vector<std::uint8_t> Bytes() const
    {
        std::ifstream in(Path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteFile(const std::vector<std::uint8_t>& bytes) const
    {
        dir.Write("VelvetRun.GRS", std::string(bytes.begin(), bytes.end()));
    }

    TempDir dir;
    kxSettingsFile saved;
};

TEST_F(StoreFixture, AnOlderFileLoadsAsTheCurrentOneAndIsRewrittenCurrent)
{
    kxSettingsFile old = Filled();
    old.version = kxSettingsFile::kOldVersion;
    WriteFile(Encode(old));
    GameConfig.controllers.clear();
    // Works out the path and also loads the file found there, which is why the file is written
    // first.
    GameConfig.SetUpPaths(u"VelvetRun");
    // Widens the folder name one char at a time, which is right only for an ASCII path.
    EXPECT_EQ(GameConfig.settingsPath, std::u16string(dir.Path().begin(), dir.Path().end()) + u"/VelvetRun.GRS");
    EXPECT_EQ(VideoModeOption.value, 2);
    EXPECT_EQ(SoundVolumeOption.value, 0.25f);
    EXPECT_EQ(GameConfig.playerName, u"Zo\u00EB \u03A9");
    ASSERT_EQ(GameConfig.highScores.size(), 2u);
    ASSERT_TRUE(GameConfig.Save());
    kxSettingsFile rewritten;
    ASSERT_TRUE(Decode(Bytes(), rewritten));
    EXPECT_EQ(rewritten.version, kxSettingsFile::kVersion);
    old.version = kxSettingsFile::kVersion;
    // Everything except the version has to pass unchanged through GameConfig and its options, not
    // just through the reader and writer.
    ExpectSame(rewritten, old);
}

TEST_F(StoreFixture, ControllerCodesAreStoredAsTheFirstControllersExceptTheKeyboards)
{
    GameConfig.controllers.clear();
    // Puts the keyboard entry into the emptied list, so that index 0 exists below.
    GameConfig.ApplyDefaults();
    // Button 5 of the third controller, bound on the keyboard entry and on a controller's entry.
    GameConfig.controllers[0].bindings[4] = {550, -1};
    kxControllerEntry pad;
    pad.productId = 7;
    pad.bindings.assign(kActionCount, kxBindingPair{});
    pad.bindings[0] = {550, 263};
    GameConfig.controllers.push_back(pad);
    // No file exists yet, so this call has to leave the entries made above in place.
    GameConfig.SetUpPaths(u"VelvetRun");
    ASSERT_TRUE(GameConfig.Save());
    kxSettingsFile read;
    ASSERT_TRUE(Decode(Bytes(), read));
    EXPECT_EQ(read.controllers[0].bindings[4].primary, 550);
    // 550 is two controllers further on than 274, 138 codes for each, so it drops by 276. 263 is
    // stored as it is.
    EXPECT_EQ(read.controllers[1].bindings[0], (kxBindingPair{274, 263}));
    EXPECT_EQ(GameConfig.controllers[1].bindings[0].primary, 550) << "the running game keeps its codes";
}

TEST_F(StoreFixture, ABadFileIsNotUsedAndTheDefaultsApply)
{
    std::vector<std::uint8_t> cut = Encode(Filled());
    // Half the length ends inside the fields, so the whole file is refused and not just its
    // tables.
    cut.resize(cut.size() / 2);
    WriteFile(cut);
    GameConfig.controllers.clear();
    GameConfig.playerName = u"Before";
    SoundVolumeOption.value = 0.9f;
    EXPECT_FALSE(GameConfig.Load());
    EXPECT_EQ(GameConfig.playerName, u"Before") << "nothing of it is applied";
    EXPECT_EQ(SoundVolumeOption.value, 0.9f);
    EXPECT_TRUE(GameConfig.controllers.empty());
    // Meets the same cut file and falls back on the defaults, so the 0.9 set above gives way to
    // 0.6.
    GameConfig.SetUpPaths(u"VelvetRun");
    EXPECT_EQ(SoundVolumeOption.value, 0.6f);
    EXPECT_EQ(MusicVolumeOption.value, 0.6f);
    EXPECT_EQ(VideoModeOption.value, 1) << "800*600@32";
    const std::int32_t options[] = {TextureDetailOption.value, ShaderDetailOption.value, MotionBlurOption.value,
                                    WorldShadowsOption.value,  CarLightsOption.value,    BrightnessOption.value,
                                    ContrastOption.value};
    // Compared as one list, so the expected numbers follow the order of the array above.
    EXPECT_EQ(std::vector<std::int32_t>(std::begin(options), std::end(options)),
              (std::vector<std::int32_t>{2, 2, 1, 1, 3, 10, 25}));
    ASSERT_EQ(GameConfig.controllers.size(), 1u) << "the keyboard entry";
    // Up, down, left, right, Space and left Alt, left and right Ctrl, A, Z, H, L, C, B, R, K.
    EXPECT_EQ(GameConfig.controllers[0].bindings,
              (std::vector<kxBindingPair>{{200, -1}, {208, -1}, {203, -1}, {205, -1}, {57, 56}, {29, 157}, {30, -1},
                                          {44, -1}, {35, -1}, {38, -1}, {46, -1}, {48, -1}, {19, -1}, {37, -1}}));
    EXPECT_EQ(GameConfig.controllers[0].productId, -1);
    EXPECT_EQ(GameConfig.connectionMode, 1);
    EXPECT_EQ(GameConfig.reserved, 4);
    EXPECT_EQ(Bytes(), cut) << "nothing is written while the settings are set up";
}

// A career cut short or overwritten with noise is not lost without a word: the file is named, with what was
// wrong, once in the log and once on standard error, and its bytes are kept beside it before the defaults'
// first save replaces it.
TEST_F(StoreFixture, ADamagedFileIsNamedAndKeptBesideItselfBeforeTheDefaultsAreSaved)
{
    std::vector<std::uint8_t> cut = Encode(Filled());
    // The cut falls among the controller entries: magic and version are good, and the damage is
    // found only while reading on.
    cut.resize(100);
    std::vector<std::uint8_t> noise(300);
    // A fixed seed gives the same noise on every run. Its first byte comes out as 5, not 'K', so
    // the magic check is what refuses it.
    std::uint32_t x = 12345;
    for (std::uint8_t& byte : noise)
    {
        // Unsigned arithmetic wraps at 32 bits. The top byte is taken because the low bits of such
        // a generator repeat after a few steps.
        x = x * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(x >> 24);
    }
    const struct
    {
        std::vector<std::uint8_t> bytes;
        const char16_t* why;
    } cases[] = {{cut, u"cut short or damaged before byte"}, {noise, u"does not begin with \"KX2\""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes.size());
        WriteFile(c.bytes);
        // Removes the copy kept by the case before, so that the one checked below was made in this
        // round.
        std::filesystem::remove(Path() + ".damaged");
        GameConfig.controllers.clear();
        // At the log's default level, the one "Console.RTF" has without a switch.
        LogCapture log(0);
        testing::internal::CaptureStderr();
        GameConfig.SetUpPaths(u"VelvetRun");
        const std::string error = testing::internal::GetCapturedStderr();
        std::vector<std::u16string> lines;
        // Only lines that name the file count; other messages logged during the set-up are no
        // concern here.
        for (const std::u16string& line : log.Lines())
        {
            if (line.find(u"VelvetRun.GRS") != std::u16string::npos)
            {
                lines.push_back(line);
            }
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(u"is damaged ("), std::u16string::npos) << platform::Utf8FromUtf16(lines[0]);
        EXPECT_NE(lines[0].find(c.why), std::u16string::npos) << platform::Utf8FromUtf16(lines[0]);
        EXPECT_NE(lines[0].find(u"kept as"), std::u16string::npos);
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
        EXPECT_NE(error.find(Path() + " is damaged ("), std::string::npos) << error;
        EXPECT_NE(error.find(Path() + ".damaged"), std::string::npos) << error;
        std::ifstream kept(Path() + ".damaged", std::ios::binary);
        EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()),
                  c.bytes);
        // Saving has to come after the kept copy is checked against the damaged bytes, as it
        // replaces the original.
        ASSERT_TRUE(GameConfig.Save());
        kxSettingsFile written;
        EXPECT_TRUE(Decode(Bytes(), written)) << "the defaults replace the damaged file";
    }
    // A first run, with no file at all, says nothing and keeps nothing.
    std::filesystem::remove(Path());
    // The last round left a kept copy behind; it has to go, or the final check would find that
    // one.
    std::filesystem::remove(Path() + ".damaged");
    LogCapture log;
    testing::internal::CaptureStderr();
    GameConfig.SetUpPaths(u"VelvetRun");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(log.Has(u"VelvetRun.GRS"));
    EXPECT_FALSE(std::filesystem::exists(Path() + ".damaged"));
}

TEST_F(StoreFixture, AFailedSaveLeavesTheOldFile)
{
    GameConfig.SetUpPaths(u"VelvetRun");
    GameConfig.playerName = u"Kept";
    ASSERT_TRUE(GameConfig.Save());
    const std::vector<std::uint8_t> before = Bytes();
    // The temporary file cannot be made: a folder stands in its place.
    std::filesystem::create_directory(Path() + ".tmp");
    // A new name makes the settings differ from the saved ones, so a write that went through after
    // all would change the bytes.
    GameConfig.playerName = u"Lost";
    LogCapture log;
    EXPECT_FALSE(GameConfig.Save());
    EXPECT_TRUE(log.Has(u"the settings are not saved"));
    EXPECT_EQ(Bytes(), before);
}

TEST_F(StoreFixture, TheCarCommandEmptiesTheOwnedCarsAndSaves)
{
    GameConfig.SetUpPaths(u"VelvetRun");
    GameConfig.ownedCars = {{u"COUPE", 1.0f, 60.0f}};
    // The test never calls Save itself: the file decoded below exists only because the command
    // wrote it.
    OwnedCarsCommand()->Execute(u"");
    EXPECT_TRUE(GameConfig.ownedCars.empty());
    kxSettingsFile read;
    ASSERT_TRUE(Decode(Bytes(), read));
    EXPECT_TRUE(read.ownedCars.empty());
}

TEST_F(StoreFixture, TheCountdownSavesOnceWhenItRunsOut)
{
    GameConfig.SetUpPaths(u"VelvetRun");
    GameConfig.saveCountdown = 0.1f;
    float elapsed = 0.0f;
    int writes = 0;
    for (int frame = 0; frame < 30; ++frame)
    {
        // Six frames add up to 0.096 and the seventh to 0.112, so the countdown of 0.1 runs out on
        // the seventh. The remaining frames would show a second save.
        GameConfig.TickSaveCountdown(0.016f);
        elapsed += 0.016f;
        if (std::filesystem::exists(Path()))
        {
            ++writes;
            EXPECT_NEAR(elapsed, 0.1f, 0.016f);
            // Taking the file away lets a later save be seen, since only a new write can bring it
            // back.
            std::filesystem::remove(Path());
        }
    }
    EXPECT_EQ(writes, 1);
}

TEST_F(StoreFixture, ANewCareerClearsTheCareerAndKeepsTheNamesTheControlsAndTheBestTimes)
{
    // Static so that the lambda can set it without a capture. It is set again below because the
    // initializer runs only once, even when the test is repeated; -1 means the callback was not
    // called.
    static int careerItem = -1;
    careerItem = -1;
    GameConfig.setCareerItemEnabled = [](bool enabled) { careerItem = enabled ? 1 : 0; };
    GameConfig.SetUpPaths(u"VelvetRun");
    const kxSettingsFile played = Filled();
    GameConfig.Apply(played);
    GameConfig.ResetCareer();
    // Unhooked before the checks, so that later tests do not call into this one.
    GameConfig.setCareerItemEnabled = nullptr;
    EXPECT_EQ(careerItem, 0) << "the career item is no longer selectable";
    EXPECT_EQ(GameConfig.careerStarted, 0);
    EXPECT_EQ(GameConfig.money, 0.0f);
    EXPECT_TRUE(GameConfig.lastCar.empty());
    EXPECT_EQ(GameConfig.colour, 0);
    EXPECT_EQ(GameConfig.missionCounter, 0);
    // The flag goes back to 1, not to zero like the numbers around it; the filled file holds 0, so
    // the change is visible.
    EXPECT_EQ(GameConfig.optionFlag, 1);
    EXPECT_TRUE(GameConfig.missionResults.empty());
    EXPECT_TRUE(GameConfig.ownedCars.empty());
    EXPECT_TRUE(GameConfig.nameList.empty());
    EXPECT_EQ(GameConfig.playerName, played.playerName);
    EXPECT_EQ(GameConfig.characterName, played.characterName);
    EXPECT_EQ(GameConfig.gameName, played.gameName);
    EXPECT_EQ(GameConfig.connectionMode, played.connectionMode);
    EXPECT_EQ(GameConfig.controllers.size(), played.controllers.size());
    EXPECT_EQ(GameConfig.highScores, played.highScores);
    EXPECT_FALSE(std::filesystem::exists(Path())) << "a reset does not save";
}

// The character is the taxi mode's to name: a first run has none, so the select menu shows "Menu_.KXT" and
// the car carries "Player\Drivers\.KXM" until a taxi mission names one.
TEST_F(StoreFixture, AFirstRunHasNoCharacterUntilTheTaxiModeNamesOne)
{
    // A local object, so nothing an earlier test left in the global GameConfig can supply a name.
    kxGameConfig first;
    EXPECT_TRUE(first.characterName.empty());
    first.ApplyDefaults();
    EXPECT_TRUE(first.characterName.empty());
    EXPECT_FALSE(first.playerName.empty());
}

// The menus show at 800 by 600 with the game silent; the game saves, silences the menus and is heard.
TEST_F(StoreFixture, TheMenusAndTheGameEachTakeTheirDisplayAndSound)
{
    // The group gains are globals the fixture's snapshot does not hold, so this test keeps them
    // and puts them back itself.
    const float menuGain = MenuGroup.gain;
    const float worldGain = WorldSoundGroup.gain;
    GameConfig.SetUpPaths(u"VelvetRun");
    VideoModeOption.value = 2;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depth = 0;
    // Splits the selected mode's text, "1024*768@32", into its three numbers.
    ASSERT_TRUE(GameConfig.ParseVideoMode(width, height, depth));
    EXPECT_EQ((std::vector<std::int32_t>{width, height, depth}), (std::vector<std::int32_t>{1024, 768, 32}));
    SoundVolumeOption.value = 0.3f;
    SwitchToMenuDisplay();
    EXPECT_EQ(WorldSoundGroup.gain, 0.0f);
    // The menus take the player's sound volume while the world is at zero; entering the game swaps
    // the two.
    EXPECT_EQ(MenuGroup.gain, 0.3f);
    GameConfig.EnterGameDisplay();
    EXPECT_TRUE(std::filesystem::exists(Path())) << "saved on the way into the game";
    EXPECT_EQ(MenuGroup.gain, 0.0f);
    EXPECT_EQ(WorldSoundGroup.gain, 0.3f);
    MenuGroup.SetGain(menuGain);
    WorldSoundGroup.SetGain(worldGain);
}
