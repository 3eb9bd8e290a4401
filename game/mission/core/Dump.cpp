/*
 * Reads and writes mission scripts as a graph of objects. Each reference is a serial number; the
 * first time an object is met, its class identifier and fields follow, and later references are
 * the serial alone. The reader creates and registers each object, then sends it a load message
 * carrying the reader itself, so the object's own Load pulls its fields and may recurse into
 * ReadObject. The writer mirrors this with a save message. A failed read makes further values 0,
 * and ReadDump then deletes whatever it had created.
 */
#include "game/mission/core/Dump.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "game/mission/core/ClassFactory.h"
#include "game/mission/core/TriggerMessages.h"

namespace
{

constexpr std::int32_t kDumpFormat = 5;
constexpr std::int32_t kHeaderBytes = 10;
const char kMagic[3] = {'K', 'X', '2'};

} // namespace

kxDumpReader::kxDumpReader()
{
    KX_RECORD_ID_NAME(kxSerializeLoad);
}

// Only the pointer is kept, so the creator has to stay alive and in place for as long as this
// reader is used.
void kxDumpReader::AddClassCreator(const kxClassCreator* creator)
{
    classCreators.emplace(creator->classId, creator);
}

bool kxDumpReader::ReadDump(const std::u16string& fileName, std::vector<std::int32_t>& roots, std::uint8_t full)
{
    const std::unique_ptr<kxStream> input = kxFileSystem::OpenRead(fileName);
    return ReadDump(*input, roots, full);
}

bool kxDumpReader::ReadDump(kxStream& input, std::vector<std::int32_t>& roots, std::uint8_t full)
{
    // What the nodes of a script say while they are read are the file's lines.
    const kxLogSourceScope source(kxLogSource::File(input.Path()));
    fullLoad = full;
    stream = &input;
    failed = false;
    failureReason.clear();
    depth = 0;
    created.clear();
    objectsBySerial.clear();
    if (input.Size() < kHeaderBytes)
    {
        failureReason = !input.Exists()      ? u"it does not exist or cannot be read"
                        : input.Size() == 0 ? u"it is empty"
                                            : u"it is too short to be a script";
        stream = nullptr;
        return false;
    }
    char magic[3] = {};
    input.ReadBytes(magic, 3);
    if (std::memcmp(magic, kMagic, sizeof(kMagic)) != 0)
    {
        failureReason = u"it is not a mission script";
        stream = nullptr;
        return false;
    }
    // The writer puts 0 here; the value is read only to step over it.
    input.ReadInt32();
    const std::int32_t format = input.ReadInt32();
    version = input.ReadInt32();
    if (format != kDumpFormat)
    {
        LogMessage(gLog, "%s is not a serialisation dump", input.Path().c_str());
        failureReason = u"it is not a serialisation dump";
        stream = nullptr;
        return false;
    }
    const std::int32_t count = ReadInt32();
    std::vector<std::int32_t> read;
    // Every root reference takes at least its serial's four bytes.
    if (CountFits(count, 4))
    {
        read.assign(static_cast<std::size_t>(count), 0);
        for (std::size_t i = 0; i < read.size() && !Failed(); ++i)
        {
            ReadObject(read[i]);
        }
    }
    if (Failed())
    {
        // The stream can fail by itself without Fail having been called, so there may be no reason
        // yet.
        if (failureReason.empty())
        {
            Fail();
        }
        LogMessage(gLog, "%s is damaged: none of its objects are kept", input.Path().c_str());
        DiscardCreated();
        stream = nullptr;
        return false;
    }
    // The caller's list is replaced only on success; after a failure it still holds what it held
    // before. Clearing the created list lets go of the objects, which stay registered with the
    // manager.
    roots = std::move(read);
    created.clear();
    stream = nullptr;
    return true;
}

// Reads one reference and gives its object's handle, creating the object at first sight. On
// failure it returns 0 and, unless the failure came while the new object's fields were being read,
// leaves the caller's handle untouched.
std::int32_t kxDumpReader::ReadObject(std::int32_t& handle)
{
    const std::int32_t serial = ReadInt32();
    if (Failed())
    {
        return 0;
    }
    if (const auto known = objectsBySerial.find(serial); known != objectsBySerial.end())
    {
        handle = known->second;
        return handle;
    }
    const std::int32_t classId = ReadInt32();
    if (Failed())
    {
        return 0;
    }
    // A null reference. Its serial is not recorded, as the writer spends a new serial on every
    // null and never refers back to it.
    if (classId == 0)
    {
        handle = 0;
        return 0;
    }
    const auto creator = classCreators.find(classId);
    if (creator == classCreators.end())
    {
        // The unknown object's fields cannot be skipped: nothing after them can be read.
        LogWarning(gLog, "Unknown ClassID while reading %s", stream->Path().c_str());
        Fail(u"it holds a node of a class that is not known");
        return 0;
    }
    if (manager == nullptr)
    {
        Fail();
        return 0;
    }
    // Checked before the level is entered: a root arrives with depth 0, and its direct references
    // arrive with depth 1. The limit keeps a long chain in a damaged script from exhausting the
    // call stack.
    if (depth >= kMaxDepth)
    {
        LogMessage(gLog, "%s: objects nested more than %d deep", stream->Path().c_str(), kMaxDepth);
        Fail(TooDeepReason());
        return 0;
    }
    const std::int32_t newHandle = manager->FreeId();
    // The identifier offered may already be in use, and registering over it would clash with the
    // object living there.
    if (manager->FindEntity(newHandle) != nullptr)
    {
        LogMessage(gLog, "%s: no free handle for a node", stream->Path().c_str());
        Fail(u"it holds more nodes than a script can have");
        return 0;
    }
    handle = newHandle;
    // Recorded before the fields are read, so that they can refer back to the object.
    objectsBySerial.emplace(serial, newHandle);
    kxMessageHandler* object = creator->second->Create();
    manager->Register(object, newHandle);
    // Listed before its fields are read, so that a failure inside them still gets this object
    // deleted.
    created.push_back(Created{newHandle, object});
    ++depth;
    object->Handle(kxSerializeLoad.Id(), this, static_cast<std::int32_t>(sizeof(*this)), 0);
    --depth;
    // A half-read object joins no scene: the whole read is discarded.
    if (!Failed())
    {
        // Nested objects were announced inside the load call above, so they join the scene before
        // the object that refers to them.
        manager->SendSceneAdd(object);
    }
    return newHandle;
}

std::u16string kxDumpReader::TooDeepReason()
{
    return FormatWide("its nodes are chained more than %d deep", kMaxDepth);
}

void kxDumpReader::ReadString(std::u16string& text)
{
    text.clear();
    const std::int32_t count = ReadInt32();
    if (!CountFits(count, 1) || count == 0)
    {
        return;
    }
    std::string bytes(static_cast<std::size_t>(count), '\0');
    stream->ReadBytes(bytes.data(), count);
    text.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        // Going through unsigned char keeps high bytes positive: 0xE9 becomes 0x00E9, where a
        // signed char would be extended to 0xFFE9.
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
    }
}

Vec3 kxDumpReader::ReadVec3()
{
    Vec3 value;
    for (float* part : {&value.x, &value.y, &value.z})
    {
        *part = ReadFloat();
    }
    return value;
}

Quaternion kxDumpReader::ReadQuaternion()
{
    Quaternion value;
    for (float* part : {&value.x, &value.y, &value.z, &value.w})
    {
        *part = ReadFloat();
    }
    return value;
}

void kxDumpReader::ReadObjectList(std::vector<std::int32_t>& list)
{
    list.clear();
    const std::int32_t count = ReadInt32();
    // Every reference takes at least its serial's four bytes.
    if (!CountFits(count, 4))
    {
        return;
    }
    list.assign(static_cast<std::size_t>(count), 0);
    for (std::size_t i = 0; i < list.size() && !Failed(); ++i)
    {
        std::int32_t handle = 0;
        ReadObject(handle);
        // Null references stay in the list as 0, so the positions match the stored ones.
        list[i] = handle;
    }
}

// Once the read has failed, every value is 0.
std::int32_t kxDumpReader::ReadInt32()
{
    return Failed() ? 0 : stream->ReadInt32();
}

float kxDumpReader::ReadFloat()
{
    return Failed() ? 0.0f : stream->ReadFloat();
}

std::uint8_t kxDumpReader::ReadByte()
{
    return Failed() ? 0 : stream->ReadByte();
}

// Checked before a list or string is sized, so that a damaged count fails the read and does not
// cause a huge allocation.
bool kxDumpReader::CountFits(std::int32_t count, std::int64_t recordBytes)
{
    if (stream == nullptr || !stream->CountFits(count, recordBytes))
    {
        Fail();
        return false;
    }
    return true;
}

// Without a stream this is true as well. ReadDump drops its stream on every return, so its result
// tells whether the read worked, not this.
bool kxDumpReader::Failed() const
{
    return failed || stream == nullptr || stream->Failed();
}

void kxDumpReader::Fail(std::u16string reason)
{
    // The first reason wins: later failures are usually only consequences of it.
    if (!failed)
    {
        failureReason = std::move(reason);
    }
    failed = true;
}

void kxDumpReader::DiscardCreated()
{
    // Only what is still registered under its own handle is this read's to delete.
    for (auto it = created.rbegin(); it != created.rend(); ++it)
    {
        if (manager->FindEntity(it->handle) == it->object)
        {
            manager->Delete(it->object);
        }
    }
    created.clear();
}

kxDumpWriter::kxDumpWriter()
{
    KX_RECORD_ID_NAME(kxSerializeSave);
}

bool kxDumpWriter::WriteDump(const std::u16string& fileName, const std::vector<std::int32_t>& roots)
{
    kxOutputStream output(fileName);
    if (!output.IsOpen())
    {
        LogMessage(gLog, "%s cannot be written", fileName.c_str());
        return false;
    }
    WriteDump(output, roots);
    return true;
}

bool kxDumpWriter::WriteDumpOne(const std::u16string& fileName, std::int32_t root)
{
    return WriteDump(fileName, std::vector<std::int32_t>{root});
}

void kxDumpWriter::WriteDump(kxOutputStream& output, const std::vector<std::int32_t>& roots)
{
    stream = &output;
    output.Write(kMagic, sizeof(kMagic));
    output.WriteInt32(0);
    output.WriteInt32(kDumpFormat);
    output.WriteInt32(version);
    output.WriteInt32(static_cast<std::int32_t>(roots.size()));
    for (const std::int32_t root : roots)
    {
        WriteObject(root);
    }
    output.Flush();
    stream = nullptr;
}

// Example: with 5 as the next serial, an object without references, a missing handle and the same
// object again give 5, class identifier and fields; then 6 and 0; then 5 alone.
std::int32_t kxDumpWriter::WriteObject(std::int32_t handle)
{
    if (const auto known = serialsByHandle.find(handle); known != serialsByHandle.end())
    {
        WriteInt32(known->second);
        return handle;
    }
    WriteInt32(nextSerial++);
    kxMessageHandler* object = kxEntityManager::FindEntity(manager, handle);
    if (object == nullptr)
    {
        WriteInt32(0);
        return handle;
    }
    // Recorded before the fields are written, so that a cycle back to this object ends in a bare
    // serial and not in endless recursion.
    serialsByHandle.emplace(handle, nextSerial - 1);
    // Remembers whose text is being written for textWritten; the outer handle returns once the
    // nested object is done.
    const std::int32_t outer = std::exchange(writing, handle);
    WriteFields(*object);
    writing = outer;
    return handle;
}

// The object is written without a handle, so nothing can refer back to its serial and each call
// writes it in full. Its strings are reported under the object that encloses it.
void kxDumpWriter::WriteOwnedObject(kxMessageHandler& object)
{
    WriteInt32(nextSerial++);
    WriteFields(object);
}

void kxDumpWriter::WriteFields(kxMessageHandler& object)
{
    WriteInt32(static_cast<std::int32_t>(object.GetTypeId()));
    // The references among the fields nest one deeper, as the reader will meet them.
    deepest = std::max(deepest, ++depth);
    // Zero means no limit. With a limit of 3, an object at depth 4 still gets its class identifier
    // and raises deepest to 4, but its fields are left out and nothing below it is visited.
    if (stopDeeperThan == 0 || depth <= stopDeeperThan)
    {
        object.Handle(kxSerializeSave.Id(), this, static_cast<std::int32_t>(sizeof(*this)), 0);
    }
    --depth;
}

void kxDumpWriter::WriteString(const std::u16string& text)
{
    if (textWritten)
    {
        textWritten(writing, text);
    }
    stream->WriteString(text);
}

// ReadString makes one character from each byte, so only characters up to 0xFF can come back:
// 0x00E9 does, 0x0416 does not.
bool kxDumpWriter::ReadsBack(const std::u16string& text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; });
}

void kxDumpWriter::WriteVec3(const Vec3& value)
{
    for (const float part : {value.x, value.y, value.z})
    {
        WriteFloat(part);
    }
}

void kxDumpWriter::WriteQuaternion(const Quaternion& value)
{
    for (const float part : {value.x, value.y, value.z, value.w})
    {
        WriteFloat(part);
    }
}

void kxDumpWriter::WriteObjectList(const std::vector<std::int32_t>& list)
{
    // Handles without an object count too: each is written as a null reference, so the count
    // matches what follows.
    WriteInt32(static_cast<std::int32_t>(list.size()));
    for (const std::int32_t handle : list)
    {
        WriteObject(handle);
    }
}

void kxDumpWriter::WriteInt32(std::int32_t value)
{
    stream->WriteInt32(value);
}

void kxDumpWriter::WriteFloat(float value)
{
    stream->WriteFloat(value);
}

void kxDumpWriter::WriteByte(std::uint8_t value)
{
    stream->WriteByte(value);
}
