#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/files/Package.h"
#include "platform/core/CodePage.h"
#include "support/LargestAllocation.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/package/PackageWriter.h"

namespace
{

using Bytes = std::vector<std::uint8_t>;

// Half text-like runs, half noise: deflate shrinks it but has real work to do.
std::string Content(std::size_t size, std::uint32_t seed)
{
    std::string out(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        out[i] = (i / 64) % 2 == 0 ? static_cast<char>('a' + (i * 7 + i / 13) % 26) : static_cast<char>(state >> 24);
    }
    return out;
}

std::string ReadPackaged(kxStream& stream)
{
    std::string bytes(static_cast<std::size_t>(std::max(stream.Size(), 0)), '\0');
    stream.ReadBytes(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return bytes;
}

std::string ReadAt(kxStream& stream, std::int32_t offset, int origin, std::int32_t count)
{
    stream.Seek(offset, origin);
    std::string bytes(static_cast<std::size_t>(count), '\0');
    stream.ReadBytes(bytes.data(), count);
    return bytes;
}

// The offset of the n-th (from 0) record with the given four-byte signature.
std::size_t FindRecord(const Bytes& zip, const char* signature, int n = 0)
{
    for (std::size_t i = 0; i + 4 <= zip.size(); ++i)
    {
        if (std::memcmp(zip.data() + i, signature, 4) == 0 && n-- == 0)
        {
            return i;
        }
    }
    ADD_FAILURE() << "no record " << signature;
    return 0;
}

void Put32(Bytes& zip, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        zip[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

constexpr const char* kLocal = "PK\x03\x04";
constexpr const char* kCentral = "PK\x01\x02";

std::uint32_t Get16(const Bytes& zip, std::size_t at)
{
    return static_cast<std::uint32_t>(zip[at] | zip[at + 1] << 8);
}

std::uint32_t Get32(const Bytes& zip, std::size_t at)
{
    return Get16(zip, at) | Get16(zip, at + 2) << 16;
}

// Archives made by the system's zip, as players and modders make them rather than our own writer.
class ZipMade : public ::testing::Test
{
protected:
    // Runs `zip options` over the files in a folder of the test's own and returns the archive's bytes.
    Bytes Zip(const std::string& options, const std::map<std::string, std::string>& files)
    {
        TempDir dir;
        std::string names;
        for (const auto& [name, content] : files)
        {
            dir.Write(name, content);
            names += " '" + name + "'";
        }
        const std::string command =
            "cd '" + dir.Path() + "' && zip -q " + options + " out.zip" + names + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command << " (scripts/setup.sh installs zip)";
        std::ifstream in(dir.Path() + "/out.zip", std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Where the first entry's data starts.
    static std::size_t FirstData(const Bytes& zip)
    {
        const std::size_t local = FindRecord(zip, kLocal);
        return local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
    }
};

TEST_F(ZipMade, ArchivesFromZipReadBackWhole)
{
    const std::string config = Content(30000, 7);
    const std::string model = Content(200000, 8);
    // Zip64 records (-fz) carry the sizes in an extra field and the directory's place in a Zip64 end record.
    for (const char* options : {"-0", "-6", "-9", "-fz", "-0 -fz"})
    {
        SCOPED_TRACE(options);
        LogCapture log(0);
        const kxPackageSource package(u"Data.KXP",
                                      Zip(options, {{"Misc/Config.GRS", config}, {"Models/Car.KXM", model}}));
        EXPECT_TRUE(log.Lines().empty());
        ASSERT_EQ(package.Index().size(), 2u);
        auto s = package.Open(u"Models\\Car.KXM");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Size(), 200000);
        EXPECT_EQ(ReadPackaged(*s), model);
        EXPECT_EQ(ReadAt(*s, 1000, 0, 10), model.substr(1000, 10));
        EXPECT_EQ(ReadAt(*s, -10, 2, 10), model.substr(199990, 10));
        EXPECT_FALSE(s->Failed());
        EXPECT_EQ(ReadPackaged(*package.Open(u"Misc\\Config.GRS")), config);
    }
}

TEST_F(ZipMade, EntriesInOtherCompressionMethodsAreRefused)
{
    LogCapture log;
    const kxPackageSource package(u"Data.KXP", Zip("-Z bzip2", {{"Misc/Config.GRS", Content(30000, 7)}}));
    EXPECT_FALSE(package.Exists(u"Misc\\Config.GRS"));
    EXPECT_EQ(package.Open(u"Misc\\Config.GRS"), nullptr);
    EXPECT_TRUE(log.Has(u"Package Data.KXP: MISC\\CONFIG.GRS uses a compression method other than stored or "
                        u"deflate and is skipped"));
}

TEST_F(ZipMade, DamagedDataFailsTheStreamWithALine)
{
    enum Damage
    {
        FlipByte,
        CutDeflate, // the compressed data ends early
        LongerSize  // the deflate stream ends properly, short of the size the headers give
    };
    const struct
    {
        const char* options;
        Damage damage;
        const char16_t* line; // null: either failure of the data will do
    } cases[] = {
        {"-0", FlipByte, u"Package Data.KXP: Misc\\Text.TXT does not match its CRC-32"},
        {"-6", FlipByte, nullptr},
        {"-0 -fz", FlipByte, u"Package Data.KXP: Misc\\Text.TXT does not match its CRC-32"},
        {"-6", CutDeflate, u"Package Data.KXP: Misc\\Text.TXT is damaged"},
        {"-6", LongerSize, u"Package Data.KXP: Misc\\Text.TXT ends before its size"},
    };
    const std::string text = Content(50000, 9);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.options) + " damage " + std::to_string(c.damage));
        Bytes zip = Zip(c.options, {{"Misc/Text.TXT", text}});
        const std::size_t local = FindRecord(zip, kLocal);
        const std::size_t central = FindRecord(zip, kCentral);
        if (c.damage == FlipByte)
        {
            zip[FirstData(zip) + 20000] ^= 0x55;
        }
        else if (c.damage == LongerSize)
        {
            Put32(zip, local + 22, 60000);
            Put32(zip, central + 24, 60000);
        }
        else
        {
            const std::uint32_t half = Get32(zip, local + 18) / 2;
            Put32(zip, local + 18, half);
            Put32(zip, central + 20, half);
        }
        LogCapture log;
        const kxPackageSource package(u"Data.KXP", zip);
        auto s = package.Open(u"Misc\\Text.TXT");
        ASSERT_NE(s, nullptr);
        ReadPackaged(*s);
        EXPECT_TRUE(s->Failed());
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Has(c.line != nullptr ? c.line : u"Package Data.KXP: Misc\\Text.TXT "));
    }
}

TEST(Package, NamesAreFoldedToUpperCaseAndBackslashes)
{
    PackageWriter writer;
    writer.Add("Misc/Config.GRS", "config", 6);
    writer.Add("MAPS/WORLD.KXW", "world", 0);
    writer.AddFolder("Textures/FX");
    const kxPackageSource package(u"Data.KXP", writer.Finish());

    EXPECT_TRUE(package.Exists(u"maps\\world.kxw"));
    EXPECT_FALSE(package.Exists(u"maps/world.kxw")); // only upper-cased, not otherwise normalised
    EXPECT_TRUE(package.Exists(u"Textures\\FX"));     // a folder entry, without its trailing slash
    EXPECT_FALSE(package.CanCreate(u"Misc\\Config.GRS"));
    auto stream = package.Open(u"misc\\config.grs");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Path(), u"misc\\config.grs");
    EXPECT_EQ(ReadPackaged(*stream), "config");
    EXPECT_EQ(package.Open(u"Misc\\Other.GRS"), nullptr);
}

TEST(Package, StoredAndDeflatedEntriesSeekBackAndForth)
{
    const std::string text = Content(200000, 1);
    for (int level : {0, 1, 9})
    {
        PackageWriter writer;
        writer.Add("Models/Car.KXM", text, level);
        const kxPackageSource package(u"Data.KXP", writer.Finish());
        auto s = package.Open(u"Models\\Car.KXM");
        ASSERT_NE(s, nullptr) << "level " << level;
        EXPECT_EQ(s->Size(), 200000);
        EXPECT_EQ(ReadPackaged(*s), text);
        EXPECT_EQ(s->Tell(), 200000);
        // Back to the start after reading to the end.
        EXPECT_EQ(ReadAt(*s, 0, 0, 100), text.substr(0, 100));
        EXPECT_EQ(ReadAt(*s, 150000, 0, 10), text.substr(150000, 10));
        EXPECT_EQ(ReadAt(*s, -149000, 1, 10), text.substr(1010, 10));
        EXPECT_EQ(ReadAt(*s, -2, 2, 2), text.substr(199998, 2));
        EXPECT_EQ(s->Tell(), 200000);
        EXPECT_EQ(s->Remaining(), 0);
        EXPECT_EQ(ReadAt(*s, -5, 0, 3), text.substr(0, 3)); // before the start: the start
        EXPECT_FALSE(s->Failed());
        s->Seek(300000, 0); // past the end: reads give nothing
        char c = 1;
        EXPECT_EQ(s->Read(&c, 1), 0);
    }
}

TEST(Package, EachStreamHasItsOwnHandle)
{
    PackageWriter writer;
    writer.Add("A.BIN", Content(50000, 2), 6);
    writer.Add("B.BIN", Content(50000, 3), 0);
    const kxPackageSource package(u"Data.KXP", writer.Finish());
    auto a = package.Open(u"A.BIN");
    auto b = package.Open(u"B.BIN");
    auto a2 = package.Open(u"a.bin");
    EXPECT_EQ(ReadAt(*a, 1000, 0, 20), Content(50000, 2).substr(1000, 20));
    EXPECT_EQ(ReadAt(*b, 40000, 0, 20), Content(50000, 3).substr(40000, 20));
    EXPECT_EQ(ReadAt(*a2, 0, 0, 20), Content(50000, 2).substr(0, 20));
    EXPECT_EQ(ReadAt(*a, 0, 1, 20), Content(50000, 2).substr(1020, 20));
}

TEST(Package, PatternsMatchFolderStemAndExtension)
{
    PackageWriter writer;
    for (const char* name :
         {"Misc/German.KXL", "Misc/E.KXL", "Misc/EN.KXL", "Misc/Sub/X.KXL", "Misc/Notes", "Misc/Config.GRS",
          "Top.KXL", "Misc/Sub/Y.KXL", "Misc/Sub/Deeper/Z.KXL", "Misc/SubB/W.KXL", "Misc/Sub.D/V.KXL"})
    {
        writer.Add(name, "", 0);
    }
    const kxPackageSource package(u"Data.KXP", writer.Finish());

    const struct
    {
        const char16_t* pattern;
        bool withFolder;
        std::vector<std::u16string> expected;
    } cases[] = {
        {u"misc\\*.kxl", false, {u"E.KXL", u"EN.KXL", u"GERMAN.KXL"}},
        {u"Misc\\*.KXL", true, {u"MISC\\E.KXL", u"MISC\\EN.KXL", u"MISC\\GERMAN.KXL"}},
        {u"Misc\\?.KX", false, {u"E.KXL"}}, // "?" one letter; a used-up extension pattern matches KXL
        {u"Misc\\*", false, {u"CONFIG.GRS", u"E.KXL", u"EN.KXL", u"GERMAN.KXL", u"NOTES"}},
        {u"Misc\\N???S", false, {u"NOTES"}},
        {u"Misc\\N??????", false, {u"NOTES"}}, // "?" also past the end of the name
        {u"*.KXL", false, {u"TOP.KXL"}},
        {u"Misc\\*.WAV", false, {}},
        // Folders come from the names below them, each once; a folder name with an extension is left out.
        {u"Misc\\*.", false, {u"SUB", u"SUBB"}},
        {u"misc\\sub*.", true, {u"MISC\\SUB", u"MISC\\SUBB"}},
        {u"Misc\\Sub\\*.", false, {u"DEEPER"}},
        {u"Top*.", false, {}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::u16string> names;
        EXPECT_EQ(package.FindFiles(names, c.pattern, c.withFolder, true), !c.expected.empty());
        EXPECT_EQ(names, c.expected) << platform::Utf8FromUtf16(c.pattern);
    }
}

TEST(Package, MissingGarbageAndTruncatedArchivesFailCleanly)
{
    LogCapture log;
    {
        // No package is no fault (the folder tree alone serves): a trace, below what "-W2" writes.
        const LogCapture warnings(2);
        const kxPackageSource missing(u"NoSuchFolder\\Data.KXP");
        EXPECT_TRUE(missing.Index().empty());
        EXPECT_TRUE(log.Has(u"Package NoSuchFolder\\Data.KXP not found"));
        EXPECT_TRUE(warnings.Lines().empty());
    }
    {
        const kxPackageSource garbage(u"Data.KXP", Bytes(3000, 0x50));
        EXPECT_TRUE(garbage.Index().empty());
        EXPECT_TRUE(log.Has(u"Package Data.KXP is not a readable archive"));
    }

    PackageWriter writer;
    for (int i = 0; i < 6; ++i)
    {
        writer.Add("Data/File" + std::to_string(i) + ".BIN", Content(3000, static_cast<std::uint32_t>(i)), i % 2 ? 6 : 0);
    }
    const Bytes whole = writer.Finish();
    // Cut anywhere: the index holds what could be read, and every entry it holds either reads back right
    // or fails on its own.
    for (std::size_t cut = 0; cut < whole.size(); cut += 97)
    {
        Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        const kxPackageSource package(u"Data.KXP", part);
        for (const auto& entry : package.Index())
        {
            if (auto stream = package.Open(entry.first))
            {
                ReadPackaged(*stream);
            }
        }
    }
    // Damaging the end of the central directory loses the entries after it, but not those before. (A new
    // capture: the cuts above spent what one file may log at once.)
    LogCapture damagedLog;
    Bytes damaged = whole;
    damaged[FindRecord(damaged, kCentral, 4)] = 'X';
    const kxPackageSource partial(u"Data.KXP", damaged);
    EXPECT_EQ(partial.Index().size(), 4u);
    EXPECT_TRUE(damagedLog.Has(u"Package Data.KXP is damaged after 4 entries"));
    EXPECT_EQ(ReadPackaged(*partial.Open(u"Data\\File3.BIN")), Content(3000, 3));
}

TEST(Package, EntriesWhoseHeadersLieFailOnTheirOwn)
{
    PackageWriter writer;
    writer.Add("Good.BIN", "good", 0);
    writer.Add("Deflated.BIN", Content(10000, 5), 6);
    writer.Add("Stored.BIN", Content(10000, 6), 0);
    const Bytes whole = writer.Finish();
    LogCapture log;

    // The central directory disagrees with the local header: the entry does not open.
    {
        Bytes zip = whole;
        Put32(zip, FindRecord(zip, kCentral, 1) + 24, 20000);
        const kxPackageSource package(u"Data.KXP", zip);
        EXPECT_EQ(package.Open(u"Deflated.BIN"), nullptr);
        EXPECT_TRUE(log.Has(u"Package Data.KXP: Deflated.BIN cannot be opened"));
        EXPECT_EQ(ReadPackaged(*package.Open(u"Good.BIN")), "good");
    }
    // Both headers claim more than the data holds: reading stops at the real end and the read fails.
    {
        Bytes zip = whole;
        Put32(zip, FindRecord(zip, kCentral, 1) + 24, 20000);
        Put32(zip, FindRecord(zip, kLocal, 1) + 22, 20000);
        const kxPackageSource package(u"Data.KXP", zip);
        auto stream = package.Open(u"Deflated.BIN");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->Size(), 20000);
        const std::string bytes = ReadPackaged(*stream);
        EXPECT_EQ(bytes.substr(0, 10000), Content(10000, 5));
        EXPECT_TRUE(stream->Failed());
    }
    // A stored entry claiming to run far past the archive's end.
    {
        Bytes zip = whole;
        for (std::size_t field : {20u, 24u})
        {
            Put32(zip, FindRecord(zip, kCentral, 2) + field, 0x7FFFFF00);
        }
        for (std::size_t field : {18u, 22u})
        {
            Put32(zip, FindRecord(zip, kLocal, 2) + field, 0x7FFFFF00);
        }
        const kxPackageSource package(u"Data.KXP", zip);
        auto stream = package.Open(u"Stored.BIN");
        ASSERT_NE(stream, nullptr);
        std::vector<char> buffer(1 << 16);
        std::int64_t total = 0;
        for (int i = 0; i < 100; ++i)
        {
            const std::int32_t got = stream->Read(buffer.data(), static_cast<std::int32_t>(buffer.size()));
            if (got <= 0)
            {
                break;
            }
            total += got;
        }
        EXPECT_LT(total, static_cast<std::int64_t>(whole.size()));
        EXPECT_TRUE(log.Has(u"Package Data.KXP: Stored.BIN is damaged"));
        // minizip refuses the whole buffer it cannot fill, so nothing at all comes through, also after
        // seeking back to the start.
        EXPECT_EQ(total, 0);
        EXPECT_EQ(ReadAt(*stream, 0, 0, 100), std::string(100, '\0'));
        EXPECT_EQ(stream->Tell(), 0);
    }
    // An entry marked as encrypted cannot be read without a password: it is left out.
    {
        Bytes zip = whole;
        zip[FindRecord(zip, kCentral, 0) + 8] |= 1;
        zip[FindRecord(zip, kLocal, 0) + 6] |= 1;
        const kxPackageSource package(u"Data.KXP", zip);
        EXPECT_FALSE(package.Exists(u"Good.BIN"));
        EXPECT_TRUE(package.Exists(u"Stored.BIN"));
        EXPECT_TRUE(log.Has(u"Package Data.KXP: GOOD.BIN is encrypted and is skipped"));
    }
}

TEST(Package, AnEntryClaimingMoreThanItsDataCanHoldIsDamagedAndNothingIsSizedByTheClaim)
{
    PackageWriter writer;
    writer.Add("Deflated.BIN", Content(30000, 7), 6);
    writer.Add("Stored.BIN", Content(10000, 8), 0);
    writer.Add("Good.BIN", "good", 6);
    const Bytes whole = writer.Finish();
    const std::uint32_t compressed = Get32(whole, FindRecord(whole, kCentral, 0) + 20);
    ASSERT_LT(compressed, 30000u);

    // Which entry (0 deflated, 1 stored), and what its central and local headers then claim.
    struct Case
    {
        const char* what;
        int entry;
        std::uint32_t size;
        std::uint32_t compressedSize; // 0: as written
        bool damaged;
    };
    const Case cases[] = {
        {"2 GB from a few kilobytes", 0, 0x7FFFFF00u, 0, true},
        {"1 GB from a few kilobytes", 0, 1u << 30, 0, true},
        {"past deflate's best ratio", 0, (compressed + 2) * 1032, 0, true},
        {"compressed bytes past the archive's end", 0, 30000, 0x7FFFFF00u, true},
        {"stored, one byte more than its data", 1, 10001, 0, true},
        {"stored, one byte fewer than its data", 1, 9999, 0, true},
        {"stored, data and size past the archive's end", 1, 0x7FFFFF00u, 0x7FFFFF00u, true},
        {"deflated, more than it holds but not beyond the ratio", 0, 5u << 20, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bytes zip = whole;
        Put32(zip, FindRecord(zip, kCentral, c.entry) + 24, c.size);
        Put32(zip, FindRecord(zip, kLocal, c.entry) + 22, c.size);
        if (c.compressedSize != 0)
        {
            Put32(zip, FindRecord(zip, kCentral, c.entry) + 20, c.compressedSize);
            Put32(zip, FindRecord(zip, kLocal, c.entry) + 18, c.compressedSize);
        }
        LogCapture log;
        const kxPackageSource package(u"Data.KXP", zip);
        const char16_t* name = c.entry == 0 ? u"Deflated.BIN" : u"Stored.BIN";
        EXPECT_EQ(log.Has(std::u16string(c.entry == 0 ? u"DEFLATED.BIN" : u"STORED.BIN")), c.damaged);
        EXPECT_EQ(log.Has(u"and is damaged"), c.damaged);
        auto stream = package.Open(name);
        ASSERT_NE(stream, nullptr) << "a damaged entry is still there, not replaced by a loose file's absence";
        // Never longer than the data could make.
        EXPECT_LE(stream->Size(), static_cast<std::int32_t>((compressed + 1) * 1032));
        // Even the first bytes of a damaged entry are not vouched for.
        stream->ReadInt32();
        EXPECT_EQ(stream->Failed(), c.damaged);
        stream->Seek(0, 0);
        std::string bytes;
        bool read = true;
        EXPECT_LT(LargestAllocationOf([&] { read = stream->ReadRest(bytes); }), 1u << 20);
        EXPECT_FALSE(read);
        EXPECT_TRUE(stream->Failed());
        // The rest of the package reads as ever.
        std::string good;
        EXPECT_TRUE(package.Open(u"Good.BIN")->ReadRest(good));
        EXPECT_EQ(good, "good");
    }
}

TEST(Package, AnEmptyArchiveIsEmptyAndARepeatedNameIsLogged)
{
    {
        PackageWriter writer;
        LogCapture log;
        const kxPackageSource empty(u"Data.KXP", writer.Finish());
        EXPECT_TRUE(empty.Index().empty());
        EXPECT_TRUE(log.Lines().empty()) << (log.Lines().empty() ? "" : platform::Utf8FromUtf16(log.Lines()[0]));
        std::vector<std::u16string> names;
        EXPECT_FALSE(empty.FindFiles(names, u"*.*", true, true));
    }
    PackageWriter writer;
    writer.Add("Misc/Twice.TXT", "first", 0);
    writer.Add("Misc/Once.TXT", "once", 6);
    writer.Add("misc\\twice.txt", "second", 6);
    LogCapture log;
    const kxPackageSource package(u"Data.KXP", writer.Finish());
    EXPECT_EQ(package.Index().size(), 2u);
    EXPECT_TRUE(log.Has(u"Package Data.KXP: MISC\\TWICE.TXT appears more than once; the later entry is used"));
    EXPECT_EQ(ReadPackaged(*package.Open(u"Misc\\Twice.TXT")), "second");
}

TEST(Package, OverlongNamesAreSkipped)
{
    PackageWriter writer;
    writer.Add(std::string(1024, 'A'), "longest", 0);
    writer.Add(std::string(1025, 'B'), "too long", 0);
    writer.Add("After.BIN", "after", 6);
    LogCapture log;
    const kxPackageSource package(u"Data.KXP", writer.Finish());
    EXPECT_EQ(package.Index().size(), 2u);
    EXPECT_TRUE(package.Exists(std::u16string(1024, u'A')));
    EXPECT_EQ(ReadPackaged(*package.Open(u"After.BIN")), "after");
    EXPECT_TRUE(log.Has(u"entry 2 has a name of 1025 bytes and is skipped"));
}

TEST(Package, ADamagedPackageLeavesTheFolderTreeWorking)
{
    TempDir dir;
    dir.Write("Misc/Config.GRS", "loose");
    dir.Write("Data.KXP", "PK\x05\x06 this is not an archive");
    LogCapture log;
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(dir.Path())));
    kxFileSystem::AddSource(std::make_unique<kxPackageSource>(platform::Utf16FromUtf8(dir.Path() + "/Data.KXP")));
    EXPECT_TRUE(log.Has(u"is not a readable archive"));
    EXPECT_EQ(ReadPackaged(*kxFileSystem::OpenRead(u"misc\\config.grs")), "loose");
    EXPECT_EQ(kxFileSystem::OpenRead(u"Misc\\Other.GRS")->Size(), -1);
    kxFileSystem::RemoveAllSources();
}

// A file the engine reads whole or record by record has a ceiling for its kind: a small package entry that
// really inflates to far more than a shader can be is refused with a line, and nothing is sized by it.
// Kinds played as streams have none; a reader of a kind of its own passes its ceiling.
TEST(Package, FilesLargerThanTheirKindMayBeAreNotRead)
{
    PackageWriter writer;
    const std::string big(8 << 20, ' ');
    writer.Add("Shaders/Big.KXS", big, 9);
    writer.Add("Audio/Long.OGG", big, 9);
    writer.Add("Scripts/Small.kxScript", "a script", 6);
    writer.Add("Misc/Moves.BIN", std::string(2 << 20, 'm'), 9);
    const Bytes zip = writer.Finish();
    ASSERT_LT(zip.size(), 64u << 10);
    kxFileSystem::AddSource(std::make_unique<kxPackageSource>(u"Data.KXP", zip));
    LogCapture log;
    std::unique_ptr<kxStream> shader;
    EXPECT_LT(LargestAllocationOf([&] { shader = kxFileSystem::OpenRead(u"Shaders\\Big.KXS"); }), 1u << 20);
    EXPECT_FALSE(shader->Exists());
    EXPECT_TRUE(log.Has(u"Shaders\\Big.KXS is 8388608 bytes, more than a file of its kind may be (4194304)"));
    EXPECT_EQ(kxFileSystem::OpenRead(u"Audio\\Long.OGG")->Size(), 8 << 20) << "streamed: no ceiling";
    std::string script;
    EXPECT_TRUE(kxFileSystem::OpenRead(u"Scripts\\Small.kxScript")->ReadWhole(script, 16 << 20, "script"));
    EXPECT_EQ(script, "a script");

    std::unique_ptr<kxStream> moves = kxFileSystem::OpenRead(u"Misc\\Moves.BIN");
    std::vector<std::uint8_t> bytes;
    EXPECT_LT(LargestAllocationOf([&] { EXPECT_FALSE(moves->ReadWhole(bytes, 1 << 20, "fighting-move")); }), 1u << 20);
    EXPECT_TRUE(moves->Failed());
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(log.Has(u"more than a fighting-move file may (1048576); it is not read"));
    kxFileSystem::RemoveAllSources();
}

// Names are found whatever their case, and so is their kind's ceiling: an entry named in lower or mixed case,
// or asked for so, is held to it as the upper-case name is.
TEST(Package, AKindsCeilingHoldsWhateverTheCaseOfTheName)
{
    const struct
    {
        const char* entry;
        const char16_t* asked;
    } cases[] = {{"Shaders/lower.kxs", u"Shaders\\lower.kxs"},
                 {"Shaders/Mixed.Kxs", u"shaders\\mixed.kxS"},
                 {"Shaders/UPPER.KXS", u"Shaders\\upper.kxs"},
                 {"Scripts/Big.kxScript", u"Scripts\\Big.kxScript"}};
    PackageWriter writer;
    const std::string big(17 << 20, ' ');
    for (const auto& c : cases)
    {
        writer.Add(c.entry, big, 9);
    }
    kxFileSystem::AddSource(std::make_unique<kxPackageSource>(u"Data.KXP", writer.Finish()));
    LogCapture log;
    for (const auto& c : cases)
    {
        const std::string name = platform::Utf8FromUtf16(c.asked);
        std::unique_ptr<kxStream> stream;
        EXPECT_LT(LargestAllocationOf([&] { stream = kxFileSystem::OpenRead(c.asked); }), 1u << 20) << name;
        EXPECT_FALSE(stream->Exists()) << name;
        EXPECT_TRUE(log.Has(std::u16string(c.asked) + u" is 17825792 bytes, more than a file of its kind may be"))
            << name;
    }
    // The table itself, for kinds too large to build here.
    for (const char16_t* name : {u"Textures\\Mixed.Kxt", u"world.kxw", u"Fonts\\Sans.ttf", u"Sounds\\hit.Wav"})
    {
        EXPECT_EQ(kxFileSystem::SizeCeiling(name), kxFileSystem::SizeCeiling(ToUpperCopy(name)))
            << platform::Utf8FromUtf16(name);
        EXPECT_LT(kxFileSystem::SizeCeiling(name), 0x7FFFFFFF) << platform::Utf8FromUtf16(name);
    }
    kxFileSystem::RemoveAllSources();
}

} // namespace
