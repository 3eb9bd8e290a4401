/*
 * Drives minizip's ZIP writer, which puts its output either into a growing byte vector or into a
 * named file. For the vector, the constructor hands minizip a table of callbacks and the
 * MemoryFile they work on. Add then opens, fills and closes one entry per call, and Finish closes
 * the archive and copies the bytes out. Once Finish has run the handle is null and Add returns
 * false.
 */
#include "tools/package/PackageWriter.h"

#include <algorithm>
#include <cstring>
#include <minizip/zip.h>

// The archive's bytes and the one cursor that reads, writes and seeks share. The cursor may lie
// past the end: a read there returns 0 bytes and a write fills the gap with zeros.
struct PackageWriter::MemoryFile
{
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
};

namespace
{

using MemoryFile = PackageWriter::MemoryFile;

// What is returned here comes back as `stream` in the other callbacks, so they receive the
// MemoryFile itself.
voidpf ZCALLBACK OpenMemory(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong ZCALLBACK ReadMemory(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* file = static_cast<MemoryFile*>(stream);
    const std::size_t n = file->at < file->bytes.size() ? std::min<std::size_t>(size, file->bytes.size() - file->at) : 0;
    std::memcpy(buffer, file->bytes.data() + file->at, n);
    file->at += n;
    return static_cast<uLong>(n);
}

uLong ZCALLBACK WriteMemory(voidpf, voidpf stream, const void* buffer, uLong size)
{
    auto* file = static_cast<MemoryFile*>(stream);
    // Grows only when the write passes the end. minizip seeks back to complete an entry's header,
    // and such a write must overwrite in place: 12 bytes at position 14 of 30 leave the size at
    // 30.
    if (file->bytes.size() < file->at + size)
    {
        file->bytes.resize(file->at + size);
    }
    std::memcpy(file->bytes.data() + file->at, buffer, size);
    file->at += size;
    return size;
}

ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf stream)
{
    return static_cast<MemoryFile*>(stream)->at;
}

long ZCALLBACK SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* file = static_cast<MemoryFile*>(stream);
    const std::size_t base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? file->at : file->bytes.size();
    file->at = base + static_cast<std::size_t>(offset);
    return 0;
}

// Nothing is released: the PackageWriter owns the MemoryFile, and Finish still reads its bytes
// after zipClose.
int ZCALLBACK CloseMemory(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK ErrorMemory(voidpf, voidpf)
{
    return 0;
}

} // namespace

PackageWriter::PackageWriter() : memory(std::make_unique<MemoryFile>())
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenMemory;
    functions.zread_file = ReadMemory;
    functions.zwrite_file = WriteMemory;
    functions.ztell64_file = TellMemory;
    functions.zseek64_file = SeekMemory;
    functions.zclose_file = CloseMemory;
    functions.zerror_file = ErrorMemory;
    // The MemoryFile must outlive the zip handle. It does, as the destructor's body runs Finish
    // before the members are destroyed.
    functions.opaque = memory.get();
    zip = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &functions);
}

// `memory` stays null here, which is how Finish knows to return an empty vector.
PackageWriter::PackageWriter(const std::string& fileName)
{
    zip = zipOpen64(fileName.c_str(), APPEND_STATUS_CREATE);
}

PackageWriter::~PackageWriter()
{
    Finish();
}

bool PackageWriter::Add(std::string_view name, std::string_view bytes, int level)
{
    if (zip == nullptr)
    {
        return false;
    }
    const std::string entry(name);
    // Zeroed, so no clock time gets into the entry.
    zip_fileinfo info{};
    if (zipOpenNewFileInZip64(zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, level > 0 ? Z_DEFLATED : 0,
                              level, 0) != ZIP_OK)
    {
        return false;
    }
    // The result is kept rather than returned at once, so that the entry is closed after a failed
    // write as well.
    const bool written = zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    return zipCloseFileInZip(zip) == ZIP_OK && written;
}

bool PackageWriter::AddFolder(std::string_view name)
{
    std::string folder(name);
    if (folder.empty() || folder.back() != '/')
    {
        folder += '/';
    }
    return Add(folder, {}, 0);
}

std::vector<std::uint8_t> PackageWriter::Finish()
{
    // A second call skips the closing and returns the same bytes again, so the destructor may
    // follow an explicit Finish.
    if (zip != nullptr)
    {
        zipClose(zip, nullptr);
        zip = nullptr;
    }
    return memory != nullptr ? memory->bytes : std::vector<std::uint8_t>();
}
