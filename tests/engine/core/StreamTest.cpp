/*
 * Pins down the byte format and the failure behaviour of the binary streams, over files, memory
 * buffers and a stream with no data. Strings are a four-byte count followed by one or two bytes
 * per character, low byte first. A read that runs short sets a lasting failed state and yields
 * zeros or empty text, so callers can read on and check Failed() at the end.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/Stream.h"
#include "platform/core/CodePage.h"
#include "support/TempDir.h"

namespace
{

std::u16string Wide(const std::string& s)
{
    return platform::Utf16FromUtf8(s);
}

kxMemoryStream Memory(const std::vector<std::uint8_t>& bytes)
{
    return kxMemoryStream(u"mem", bytes);
}

TEST(Stream, FileStreamSizeSeekAndTell)
{
    TempDir dir;
    const std::string file = dir.Write("ten.bin", "0123456789");
    kxFileStream s(Wide(file));
    EXPECT_EQ(s.Size(), 10);
    // Origin 2 counts from the end, as in fseek: 10 - 2 gives position 8, and reading one byte
    // there leaves 1 remaining.
    s.Seek(-2, 2);
    EXPECT_EQ(s.Tell(), 8);
    EXPECT_EQ(s.ReadByte(), '8');
    EXPECT_EQ(s.Remaining(), 1);
    EXPECT_FALSE(s.Failed());
}

TEST(Stream, MissingFileHasSizeMinusOneAndReadsZeros)
{
    TempDir dir;
    kxFileStream missing(Wide(dir.Path() + "/nothing.bin"));
    EXPECT_EQ(missing.Size(), -1);
    EXPECT_EQ(missing.ReadInt32(), 0);
    EXPECT_TRUE(missing.Failed());

    kxEmptyStream empty(u"Maps\\None.KXW");
    EXPECT_EQ(empty.Size(), -1);
    EXPECT_EQ(empty.Tell(), 0);
    // The buffer starts non-zero to prove that a failed read clears it; the OR below is 0 only if
    // all four bytes are.
    char buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(empty.Read(buffer, 4), 0);
    EXPECT_EQ(buffer[0] | buffer[1] | buffer[2] | buffer[3], 0);
    EXPECT_EQ(empty.ReadString(), u"");
    EXPECT_TRUE(empty.Failed());
}

TEST(Stream, EightBitStringsWidenAsSignedBytes)
{
    // The count is 3. Byte 0xE9 is -23 as a signed char, which widens to 0xFFE9 and not to 0x00E9.
    auto s = Memory({0x03, 0x00, 0x00, 0x00, 0x41, 0xE9, 0x42});
    const std::u16string text = s.ReadString();
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[0], 0x0041);
    EXPECT_EQ(text[1], 0xFFE9);
    EXPECT_EQ(text[2], 0x0042);
    EXPECT_FALSE(s.Failed());
}

TEST(Stream, TruncatedOrLyingDataFailsCleanly)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool wide;
    };
    // In the odd wide case the count of 2 needs four bytes and only three follow; the result is
    // empty text, not the one whole character.
    const Case cases[] = {
        {"count larger than the data", {0x10, 0, 0, 0, 'a', 'b'}, false},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, false},
        {"huge count", {0xFF, 0xFF, 0xFF, 0x7F}, false},
        {"truncated count", {0x01, 0x00}, false},
        {"odd wide payload", {0x02, 0, 0, 0, 'a', 0, 'b'}, true},
        {"negative wide count", {0x00, 0x00, 0x00, 0x80}, true},
    };
    for (const Case& c : cases)
    {
        auto s = Memory(c.bytes);
        EXPECT_EQ(c.wide ? s.ReadWideString() : s.ReadString(), u"") << c.what;
        EXPECT_TRUE(s.Failed()) << c.what;
    }

    auto s = Memory({0x01, 0x02, 0x03});
    EXPECT_EQ(s.ReadInt32(), 0x030201); // the missing top byte reads as zero
    EXPECT_TRUE(s.Failed());
    EXPECT_EQ(s.ReadInt16(), 0); // stays failed, keeps yielding zeros
    EXPECT_TRUE(s.Failed());
    std::uint8_t buffer[4] = {9, 9, 9, 9};
    auto t = Memory({7});
    EXPECT_EQ(t.ReadBytes(buffer, 4), 1);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(buffer[1] | buffer[2] | buffer[3], 0);
    EXPECT_TRUE(t.Failed());
}

TEST(Stream, WriteReadRoundTripThroughAFile)
{
    TempDir dir;
    const std::u16string path = Wide(dir.Path() + "/round.bin");
    {
        // The inner scope destroys the output stream, which closes the file before it is opened
        // again for reading.
        kxOutputStream out(path);
        ASSERT_TRUE(out.IsOpen());
        // Only the low byte is kept, so 0x1FF is read back as 0xFF.
        EXPECT_EQ(out.WriteByte(0x1FF), 1u);
        EXPECT_EQ(out.WriteInt16(-2), 1u);
        EXPECT_EQ(out.WriteInt32(-123456), 1u);
        EXPECT_EQ(out.WriteUInt32(0xDEADBEEF), 1u);
        EXPECT_EQ(out.WriteFloat(1.5f), 1u);
        out.WriteString(u"caf\u00e9");
        out.WriteWideString(u"\u20ac!");
        out.WriteString(u"");
        // The empty string just written is nothing but its four-byte count, so stepping back 4
        // lands on that count, and the zero written over it still reads as an empty string.
        out.SeekBy(-4);
        out.WriteInt32(0); // overwrite in place
    }
    kxFileStream in(path);
    EXPECT_EQ(in.ReadByte(), 0xFF);
    EXPECT_EQ(in.ReadInt16(), -2);
    EXPECT_EQ(in.ReadInt32(), -123456);
    EXPECT_EQ(in.ReadUInt32(), 0xDEADBEEFu);
    EXPECT_EQ(in.ReadFloat(), 1.5f);
    EXPECT_EQ(in.ReadString(), u"caf\uffe9"); // 0xE9 comes back widened as a signed byte
    EXPECT_EQ(in.ReadWideString(), u"\u20ac!");
    EXPECT_EQ(in.ReadString(), u"");
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(in.Remaining(), 0);
}

TEST(Stream, StringWritesAreExactBytes)
{
    kxMemoryOutputStream out;
    out.WriteString(u"");
    EXPECT_EQ(out.Bytes(), (std::vector<std::uint8_t>{0, 0, 0, 0}));

    kxMemoryOutputStream counted;
    counted.WriteString(u"ab", 4); // past the text: zeros, never a read beyond it
    // The explicit count limits the text: one character is written, as two bytes, and the rest is
    // left out.
    counted.WriteWideString(u"abc", 1);
    EXPECT_EQ(counted.Bytes(), (std::vector<std::uint8_t>{4, 0, 0, 0, 'a', 'b', 0, 0, 1, 0, 0, 0, 'a', 0}));
}

TEST(Stream, OutputToAnUncreatablePathStaysClosed)
{
    TempDir dir;
    // Opening does not create missing parent folders; the writes that follow report 0 and the
    // position stays at 0.
    kxOutputStream out(Wide(dir.Path() + "/no/such/folder/file.bin"));
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(out.WriteInt32(1), 0u);
    EXPECT_EQ(out.WriteString(u"abc"), 0u);
    EXPECT_EQ(out.Tell(), 0);
}

TEST(Stream, EngineNamesResolveWithoutRegardToCase)
{
    TempDir dir;
    dir.Write("Maps/World.KXW", "KX2world");
    kxFileStream s(Wide(dir.Path()) + u"\\MAPS\\world.kxw");
    EXPECT_EQ(s.Size(), 8);
    // The path keeps the spelling it was asked with, not the one found on disk.
    EXPECT_EQ(s.Path(), Wide(dir.Path()) + u"\\MAPS\\world.kxw");
}

} // namespace
