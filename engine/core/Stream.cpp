/*
 * Reads and writes little-endian binary data over files and memory buffers. The typed readers are
 * built on each stream's own Read, Seek and Tell; a short read zero-fills the value and sets the
 * shared failed flag, which nothing here clears, so a caller may read a whole record and test the
 * flag once. Counts taken from the data are checked against the bytes left before memory is set
 * aside. Writers report success through their return values instead, and ReplaceFileContents swaps
 * in a whole file at once.
 */
#include "engine/core/Stream.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/ByteOrder.h"
#include "engine/core/Log.h"
#include "engine/core/OsPath.h"
#include "engine/core/WideString.h"

std::int32_t kxStream::Remaining()
{
    // A file stream that could not be opened keeps size -1, and so has nothing left to read.
    if (size < 0)
    {
        return 0;
    }
    const std::int32_t pos = Tell();
    return pos >= 0 && pos < size ? size - pos : 0;
}

bool kxStream::CountFits(std::int32_t count, std::int64_t recordBytes)
{
    // The product is taken in 64 bits: 0x10000000 records of 16 bytes make 2^32, which 32 bits
    // would wrap to 0 and let pass. A count that does not fit only gives false; failed is left as
    // it was.
    return !failed && count >= 0 && static_cast<std::int64_t>(count) * recordBytes <= Remaining();
}

bool kxStream::ReadExact(void* buffer, std::int32_t n)
{
    // A negative result from Read counts as no bytes, so the offset and length of the zero fill
    // stay within the buffer.
    const std::int32_t got = std::max<std::int32_t>(0, Read(buffer, n));
    if (got < n)
    {
        std::memset(static_cast<std::uint8_t*>(buffer) + got, 0, static_cast<std::size_t>(n - got));
        failed = true;
        return false;
    }
    return true;
}

void kxStream::Skip(std::int32_t n)
{
    // Origin 1 is the current position. Skipping past the end does not set failed; the next read
    // there does.
    Seek(n, 1);
}

std::int32_t kxStream::ReadBytes(void* buffer, std::int32_t n)
{
    if (n <= 0)
    {
        // A negative count is a failure, while zero is a valid request for nothing.
        if (n < 0)
        {
            failed = true;
        }
        return 0;
    }
    const std::int32_t got = std::max<std::int32_t>(0, Read(buffer, n));
    if (got < n)
    {
        std::memset(static_cast<std::uint8_t*>(buffer) + got, 0, static_cast<std::size_t>(n - got));
        failed = true;
    }
    // Unlike ReadExact, this tells the caller how many real bytes came before the zero fill.
    return got;
}

std::uint8_t kxStream::ReadByte()
{
    std::uint8_t b = 0;
    ReadExact(&b, 1);
    return b;
}

std::int16_t kxStream::ReadInt16()
{
    std::uint8_t b[2];
    ReadExact(b, 2);
    // The zero fill also defines a cut-off value: if only the byte 0x34 is left, the result is
    // 0x0034, with failed set.
    return static_cast<std::int16_t>(LoadLE16(b));
}

std::int32_t kxStream::ReadInt32()
{
    std::uint8_t b[4];
    ReadExact(b, 4);
    return LoadLE32(b);
}

std::uint32_t kxStream::ReadUInt32()
{
    return static_cast<std::uint32_t>(ReadInt32());
}

float kxStream::ReadFloat()
{
    const std::uint32_t bits = ReadUInt32();
    float f;
    // Copying the bits keeps the exact pattern, where a cast would convert the integer's value.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::u16string kxStream::ReadString()
{
    const std::int32_t count = ReadInt32();
    // Each character takes one byte, so a count above the bytes left is refused before the buffer
    // is allocated.
    if (failed || count < 0 || count > Remaining())
    {
        failed = true;
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    if (count > 0 && !ReadExact(bytes.data(), count))
    {
        return {};
    }
    std::u16string out(static_cast<std::size_t>(count), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        // Bytes are sign-extended: 0x41 stays 0x0041, but 0xE9 becomes 0xFFE9. WriteString keeps
        // the low byte, which turns 0xFFE9 back into 0xE9.
        out[i] = static_cast<char16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(bytes[i])));
    }
    return out;
}

template <typename Bytes>
bool kxStream::ReadGrowing(Bytes& out, std::int32_t count)
{
    out.clear();
    if (failed || count < 0 || count > Remaining())
    {
        failed = true;
        return false;
    }
    // The first piece is small; each later one as large as what has come so far.
    constexpr std::size_t kFirstPiece = 64 * 1024;
    const auto total = static_cast<std::size_t>(count);
    while (out.size() < total)
    {
        // For 200000 bytes the pieces are 65536, 65536 and 68928. Growth is tied to what has
        // arrived, so a stream that delivers less than its size promises does not cost the full
        // allocation.
        const std::size_t piece = std::min(total - out.size(), std::max(kFirstPiece, out.size()));
        const std::size_t at = out.size();
        out.resize(at + piece);
        const std::int32_t got = std::max<std::int32_t>(0, Read(out.data() + at, static_cast<std::int32_t>(piece)));
        // Cuts off the part that was not delivered, so after a failure the buffer holds just the
        // bytes read, without zero fill.
        out.resize(at + static_cast<std::size_t>(got));
        if (static_cast<std::size_t>(got) < piece)
        {
            failed = true;
            return false;
        }
    }
    return !failed;
}

bool kxStream::ReadInto(std::vector<std::uint8_t>& out, std::int32_t count)
{
    return ReadGrowing(out, count);
}

bool kxStream::ReadInto(std::string& out, std::int32_t count)
{
    return ReadGrowing(out, count);
}

bool kxStream::FitsCeiling(std::int32_t ceiling, const char* kind)
{
    // Measured from the current position, so bytes already read do not count against the ceiling.
    const std::int32_t left = Remaining();
    if (left <= ceiling)
    {
        return true;
    }
    const kxLogSourceScope source(kxLogSource::File(path));
    LogMessage(gLog, "%s holds %d bytes, more than a %hs file may (%d); it is not read", path.c_str(), left, kind,
               ceiling);
    failed = true;
    return false;
}

bool kxStream::ReadWhole(std::vector<std::uint8_t>& out, std::int32_t ceiling, const char* kind)
{
    out.clear();
    // The ceiling is tested first, so a refused stream leaves the buffer empty. A stream with
    // nothing left passes and gives an empty buffer, with true unless failed was already set.
    return FitsCeiling(ceiling, kind) && ReadGrowing(out, Remaining());
}

bool kxStream::ReadWhole(std::string& out, std::int32_t ceiling, const char* kind)
{
    out.clear();
    return FitsCeiling(ceiling, kind) && ReadGrowing(out, Remaining());
}

std::u16string kxStream::ReadWideString()
{
    const std::int32_t count = ReadInt32();
    // The count is in 16-bit units. Dividing the bytes left, instead of doubling the count, keeps
    // count * 2 below from overflowing.
    if (failed || count < 0 || count > Remaining() / 2)
    {
        failed = true;
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 2);
    if (count > 0 && !ReadExact(bytes.data(), count * 2))
    {
        return {};
    }
    std::u16string out(static_cast<std::size_t>(count), u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        out[i] = static_cast<char16_t>(LoadLE16(&bytes[2 * i]));
    }
    return out;
}

kxFileStream::kxFileStream(const std::u16string& path) : kxStream(path, -1)
{
    Open(OsPathFromWide(path));
}

kxFileStream::kxFileStream(const std::u16string& path, const std::string& osPath) : kxStream(path, -1)
{
    // The path is opened as given, without the case-insensitive search; the engine path is still
    // kept as the stream's name.
    Open(osPath);
}

void kxFileStream::Open(const std::string& osPath)
{
    file = std::fopen(osPath.c_str(), "rb");
    if (file == nullptr)
    {
        return;
    }
    // Files of 2 GiB or more do not fit the engine's 32-bit sizes: treat them as unreadable.
    if (std::fseek(file, 0, SEEK_END) != 0)
    {
        std::fclose(file);
        file = nullptr;
        return;
    }
    const long end = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (end < 0 || end > INT32_MAX)
    {
        std::fclose(file);
        file = nullptr;
        return;
    }
    // Set only once every check has passed; until then size is -1 and file is null after a
    // failure.
    size = static_cast<std::int32_t>(end);
}

kxFileStream::~kxFileStream()
{
    if (file != nullptr)
    {
        std::fclose(file);
    }
}

void kxFileStream::Seek(std::int32_t offset, int origin)
{
    if (file != nullptr)
    {
        // Origin 0 counts from the start, 1 from the current position, and any other value from
        // the end.
        std::fseek(file, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
    }
}

std::int32_t kxFileStream::Tell()
{
    return file != nullptr ? static_cast<std::int32_t>(std::ftell(file)) : 0;
}

std::int32_t kxFileStream::Read(void* buffer, std::int32_t count)
{
    if (file == nullptr || count <= 0)
    {
        if (count > 0)
        {
            std::memset(buffer, 0, static_cast<std::size_t>(count));
        }
        return 0;
    }
    // A short read leaves the tail of the buffer untouched; ReadExact and ReadBytes are what clear
    // it.
    return static_cast<std::int32_t>(std::fread(buffer, 1, static_cast<std::size_t>(count), file));
}

std::int32_t kxEmptyStream::Read(void* buffer, std::int32_t count)
{
    if (count > 0)
    {
        std::memset(buffer, 0, static_cast<std::size_t>(count));
    }
    return 0;
}

kxMemoryStream::kxMemoryStream(std::u16string path, std::vector<std::uint8_t> bytes)
    : kxStream(std::move(path), 0), data(std::move(bytes))
{
    // The length comes from the member, because the parameter has already been moved from. Bytes
    // past INT32_MAX are kept but cannot be read.
    size = static_cast<std::int32_t>(std::min<std::size_t>(data.size(), INT32_MAX));
}

// Copies the bytes, so the caller's buffer need not outlive the stream.
kxMemoryStream::kxMemoryStream(std::u16string path, const void* bytes, std::size_t count)
    : kxMemoryStream(std::move(path), std::vector<std::uint8_t>(static_cast<const std::uint8_t*>(bytes),
                                                                static_cast<const std::uint8_t*>(bytes) + count))
{
}

void kxMemoryStream::Seek(std::int32_t offset, int origin)
{
    // The sum is formed in 64 bits so it cannot overflow. A target out of range leaves the
    // position alone: from 10, an offset of -20 stays at 10.
    const std::int64_t base = origin == 0 ? 0 : origin == 1 ? position : size;
    const std::int64_t target = base + offset;
    // Like a file, a memory stream may be positioned past its end; reads there deliver nothing.
    if (target >= 0 && target <= INT32_MAX)
    {
        position = static_cast<std::int32_t>(target);
    }
}

std::int32_t kxMemoryStream::Read(void* buffer, std::int32_t count)
{
    if (count <= 0)
    {
        return 0;
    }
    // A position past the end would make the difference negative, so it counts as nothing
    // available.
    const std::int32_t available = position < size ? size - position : 0;
    const std::int32_t n = std::min(count, available);
    if (n > 0)
    {
        std::memcpy(buffer, data.data() + position, static_cast<std::size_t>(n));
        position += n;
    }
    return n;
}

kxOutputStream::kxOutputStream(const std::u16string& streamPath) : path(streamPath)
{
    // Mode "wb" empties an existing file at once. If opening fails, file stays null and later
    // writes return 0.
    file = std::fopen(OsPathFromWide(streamPath).c_str(), "wb");
}

kxOutputStream::~kxOutputStream()
{
    if (file != nullptr)
    {
        std::fclose(file);
    }
}

std::int32_t kxOutputStream::Tell()
{
    return file != nullptr ? static_cast<std::int32_t>(std::ftell(file)) : 0;
}

void kxOutputStream::Seek(std::int32_t position)
{
    if (file != nullptr)
    {
        std::fseek(file, position, SEEK_SET);
    }
}

std::size_t kxOutputStream::Write(const void* buffer, std::size_t count)
{
    if (file == nullptr || count == 0)
    {
        return 0;
    }
    return std::fwrite(buffer, 1, count, file);
}

void kxOutputStream::Flush()
{
    if (file != nullptr)
    {
        std::fflush(file);
    }
}

std::size_t kxOutputStream::WriteByte(std::int32_t value)
{
    const auto b = static_cast<std::uint8_t>(value);
    return Write(&b, 1);
}

std::size_t kxOutputStream::WriteInt16(std::int16_t value)
{
    std::uint8_t b[2];
    StoreLE16(b, static_cast<std::uint16_t>(value));
    // Returns the number of values written, 1 or 0, not the number of bytes; the 32-bit writers do
    // the same.
    return Write(b, 2) == 2 ? 1 : 0;
}

std::size_t kxOutputStream::WriteInt32(std::int32_t value)
{
    return WriteUInt32(static_cast<std::uint32_t>(value));
}

std::size_t kxOutputStream::WriteUInt32(std::uint32_t value)
{
    std::uint8_t b[4];
    StoreLE32(b, static_cast<std::int32_t>(value));
    return Write(b, 4) == 4 ? 1 : 0;
}

std::size_t kxOutputStream::WriteFloat(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteUInt32(bits);
}

std::size_t kxOutputStream::WriteString(const std::u16string& text, std::int32_t count)
{
    if (count < 0)
    {
        count = static_cast<std::int32_t>(text.size());
    }
    std::size_t written = WriteInt32(count);
    if (text.empty() || count == 0)
    {
        return written;
    }
    // The body has exactly count bytes, cut or padded with zeros: "AB" with count 4 gives 04 00 00
    // 00 41 42 00 00.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count), 0);
    for (std::size_t i = 0; i < bytes.size() && i < text.size(); ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(text[i]);
    }
    // Success is the 1 from writing the count; a short body turns it into 0.
    return Write(bytes.data(), bytes.size()) == bytes.size() ? written : 0;
}

std::size_t kxOutputStream::WriteWideString(const std::u16string& text, std::int32_t count)
{
    if (count < 0)
    {
        count = static_cast<std::int32_t>(text.size());
    }
    std::size_t written = WriteInt32(count);
    if (text.empty() || count == 0)
    {
        return written;
    }
    // Here count is in 16-bit units: "AB" with count 3 gives 03 00 00 00 41 00 42 00 00 00.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 2, 0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count) && i < text.size(); ++i)
    {
        StoreLE16(&bytes[2 * i], static_cast<std::uint16_t>(text[i]));
    }
    return Write(bytes.data(), bytes.size()) == bytes.size() ? written : 0;
}

void kxMemoryOutputStream::Seek(std::int32_t newPosition)
{
    // A position past the end is allowed and does not grow the data by itself; negative ones are
    // ignored.
    if (newPosition >= 0)
    {
        position = static_cast<std::size_t>(newPosition);
    }
}

std::size_t kxMemoryOutputStream::Write(const void* buffer, std::size_t count)
{
    if (count == 0)
    {
        return 0;
    }
    // Grows only when the write passes the end, and zeroes any gap: 2 bytes at position 6 of a
    // 4-byte buffer make 8, with bytes 4 and 5 zero.
    if (position + count > data.size())
    {
        data.resize(position + count, 0);
    }
    std::memcpy(data.data() + position, buffer, count);
    position += count;
    return count;
}

bool ReplaceFileContents(const std::u16string& path, const std::vector<std::uint8_t>& bytes)
{
    const std::string target = OsPathFromWide(path);
    // The temporary file sits beside the target, because rename cannot move a file between file
    // systems.
    const std::string temporary = target + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
    {
        return false;
    }
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The call stands before "&& written" so that it runs even after an earlier failure; for
    // fclose below this also means the file is closed on every path.
    written = std::fflush(file) == 0 && written;
    // The bytes reach the disk before the name moves, or a crash could leave an empty file behind it.
    written = ::fsync(fileno(file)) == 0 && written;
    written = std::fclose(file) == 0 && written;
    // rename replaces the target in one step, so a reader sees either the old contents or the new.
    // On failure the old file is still in place and only the temporary one is removed.
    if (!written || std::rename(temporary.c_str(), target.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
