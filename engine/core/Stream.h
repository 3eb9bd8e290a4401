#pragma once
// Streams: every file the engine reads comes as a kxStream (seek, tell, read) and every file it writes goes
// through a kxOutputStream. Numbers are little-endian without padding; a stored string is an int32 count
// followed by 8-bit characters (widened as signed bytes) or UTF-16 code units.
//
// Reading is forgiving but honest: a read the data cannot satisfy (too few bytes left, a negative count,
// a count larger than what remains) yields zeros or an empty string and sets a sticky failed flag, which
// format readers test after each record. Counts are checked before anything is allocated.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class kxStream
{
public:
    virtual ~kxStream() = default;

    // origin: 0 from the start, 1 from the current position, 2 from the end.
    virtual void Seek(std::int32_t offset, int origin) = 0;
    virtual std::int32_t Tell() = 0;
    // Returns the number of bytes read.
    virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;

    const std::u16string& Path() const { return path; }
    // -1 when the file does not exist.
    std::int32_t Size() const { return size; }
    bool Exists() const { return size >= 0; }
    bool Failed() const { return failed; }
    void ClearFailed() { failed = false; }
    // Bytes between the position and the end (0 for a missing file).
    std::int32_t Remaining();
    // Whether `count` records of at least `recordBytes` each can still be read: nothing has failed, the
    // count is not negative and the bytes left hold them. Test this before sizing anything by a count.
    bool CountFits(std::int32_t count, std::int64_t recordBytes);

    void Skip(std::int32_t n);
    std::int32_t ReadBytes(void* buffer, std::int32_t n);
    std::uint8_t ReadByte();
    std::int16_t ReadInt16();
    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    float ReadFloat();
    // int32 count, then count bytes, each widened as a signed 8-bit value (0xE9 -> 0xFFE9).
    std::u16string ReadString();
    // int32 count, then count UTF-16 code units.
    std::u16string ReadWideString();
    // `count` bytes into `out` (replaced), read in pieces into a buffer that grows with the bytes that
    // arrive: a count or a size that the data does not back costs no more memory than the data. False, and
    // failed, when the count is negative or more than the stream holds, or the data ends first.
    bool ReadInto(std::vector<std::uint8_t>& out, std::int32_t count);
    bool ReadInto(std::string& out, std::int32_t count);
    // Everything from the position to the end, the same way.
    template <typename Bytes>
    bool ReadRest(Bytes& out)
    {
        return ReadInto(out, Remaining());
    }
    // The same, refused (logged, failed, nothing read) when that is more than `ceiling` bytes, the most a
    // file of its kind (`kind`, for the line) can hold: a claim in a package's directory is no reason to
    // read gigabytes.
    bool ReadWhole(std::vector<std::uint8_t>& out, std::int32_t ceiling, const char* kind);
    bool ReadWhole(std::string& out, std::int32_t ceiling, const char* kind);

protected:
    kxStream(std::u16string streamPath, std::int32_t streamSize) : path(std::move(streamPath)), size(streamSize) {}

    std::u16string path;
    std::int32_t size;
    bool failed = false;

private:
    // Reads exactly n bytes or zero-fills the rest and fails.
    bool ReadExact(void* buffer, std::int32_t n);
    template <typename Bytes>
    bool ReadGrowing(Bytes& out, std::int32_t count);
    bool FitsCeiling(std::int32_t ceiling, const char* kind);
};

// A file from the folder tree, read with the C library.
class kxFileStream final : public kxStream
{
public:
    // `path` is the engine name; the file opened is its resolved operating-system path.
    explicit kxFileStream(const std::u16string& path);
    kxFileStream(const std::u16string& path, const std::string& osPath);
    ~kxFileStream() override;
    kxFileStream(const kxFileStream&) = delete;
    kxFileStream& operator=(const kxFileStream&) = delete;

    void Seek(std::int32_t offset, int origin) override;
    std::int32_t Tell() override;
    std::int32_t Read(void* buffer, std::int32_t count) override;

private:
    void Open(const std::string& osPath);

    std::FILE* file = nullptr;
};

// What the file system hands out when no source has the file: size -1, reads deliver zeros.
class kxEmptyStream final : public kxStream
{
public:
    explicit kxEmptyStream(std::u16string path) : kxStream(std::move(path), -1) {}

    void Seek(std::int32_t, int) override {}
    std::int32_t Tell() override { return 0; }
    std::int32_t Read(void* buffer, std::int32_t count) override;
};

// Bytes held in memory: package entries read whole, tests and fuzzers.
class kxMemoryStream final : public kxStream
{
public:
    kxMemoryStream(std::u16string path, std::vector<std::uint8_t> bytes);
    kxMemoryStream(std::u16string path, const void* bytes, std::size_t count);

    void Seek(std::int32_t offset, int origin) override;
    std::int32_t Tell() override { return position; }
    std::int32_t Read(void* buffer, std::int32_t count) override;

private:
    std::vector<std::uint8_t> data;
    std::int32_t position = 0;
};

// An output file ("wb": created or truncated). When the file cannot be created the stream stays closed
// and every write returns 0.
class kxOutputStream
{
public:
    explicit kxOutputStream(const std::u16string& path);
    virtual ~kxOutputStream();
    kxOutputStream(const kxOutputStream&) = delete;
    kxOutputStream& operator=(const kxOutputStream&) = delete;

    bool IsOpen() const { return file != nullptr; }
    const std::u16string& Path() const { return path; }

    virtual std::int32_t Tell();
    virtual void Seek(std::int32_t position);
    // Returns the number of bytes written.
    virtual std::size_t Write(const void* buffer, std::size_t count);
    virtual void Flush();

    // Typed writes return the count of items written (1, or 0 on failure).
    std::size_t WriteByte(std::int32_t value);
    std::size_t WriteInt16(std::int16_t value);
    std::size_t WriteInt32(std::int32_t value);
    std::size_t WriteUInt32(std::uint32_t value);
    std::size_t WriteFloat(float value);
    // int32 count (-1: the text's length), then the low 8 bits of each code unit. Characters past the
    // text's end are written as 0.
    std::size_t WriteString(const std::u16string& text, std::int32_t count = -1);
    // int32 count (-1: the text's length), then count UTF-16 code units.
    std::size_t WriteWideString(const std::u16string& text, std::int32_t count = -1);
    void SeekBy(std::int32_t delta) { Seek(Tell() + delta); }

protected:
    explicit kxOutputStream(std::u16string path, std::nullptr_t) : path(std::move(path)) {}

    std::u16string path;

private:
    std::FILE* file = nullptr;
};

// An output stream into memory, for tools and tests.
class kxMemoryOutputStream final : public kxOutputStream
{
public:
    explicit kxMemoryOutputStream(std::u16string path = u"memory") : kxOutputStream(std::move(path), nullptr) {}

    std::int32_t Tell() override { return static_cast<std::int32_t>(position); }
    void Seek(std::int32_t position) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    void Flush() override {}

    const std::vector<std::uint8_t>& Bytes() const { return data; }

private:
    std::vector<std::uint8_t> data;
    std::size_t position = 0;
};

// Writes the bytes to a temporary file beside `path` and renames it over `path`, so that a failed write (a
// full disk, a crash) leaves the old file as it was. False, with the temporary file removed, on failure.
bool ReplaceFileContents(const std::u16string& path, const std::vector<std::uint8_t>& bytes);
