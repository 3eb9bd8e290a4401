#pragma once
// The serialisation dump in which mission scripts (".kxScript") are stored: a graph of objects written
// depth-first from a list of roots, each object once, referred to by its serial wherever it occurs again.
//
//   "KX2", int32 kind 0, int32 format 5, int32 data version, int32 root count, one reference per root
//   reference: int32 serial; for a serial not met before, int32 class identifier (0: null) and then the
//              object's fields as its class writes them
//
// The reader creates each object through the class factory's creators, registers it, lets it read its
// fields (kxSerializeLoad) and then tells it kxSceneAdd. A serial is known before the fields are read, so
// fields may refer back to the object itself: cycles need no special handling. Fields a class gained later
// are read only from files of a data version high enough; the writer always writes every field.
//
// A damaged file (cut short, a count larger than the bytes left, an unknown class, nesting too deep) ends
// the read: the file is named in the log and every object created from it is deleted again, so nothing
// half-read is ever triggered.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"

class kxEntityManager;
class kxMessageHandler;
class kxOutputStream;
class kxStream;
struct kxClassCreator;

class kxDumpReader
{
public:
    // Deep enough for any script the editor makes, shallow enough for the main thread's stack.
    static constexpr int kMaxDepth = 2048;
    // Why a read of objects nested deeper than kMaxDepth fails, in words for the user.
    static std::u16string TooDeepReason();

    kxDumpReader();
    kxDumpReader(const kxDumpReader&) = delete;
    kxDumpReader& operator=(const kxDumpReader&) = delete;

    // The first creator for a class identifier stays.
    void AddClassCreator(const kxClassCreator* creator);

    // Reads a whole file through the file system. A file shorter than 10 bytes or without "KX2" reads
    // nothing, silently; another failure is logged. On success `roots` holds the root handles (0 for a null
    // root); otherwise it is left as it was. Returns whether the objects were read.
    bool ReadDump(const std::u16string& fileName, std::vector<std::int32_t>& roots, std::uint8_t fullLoad);
    // The same from a stream the caller opened.
    bool ReadDump(kxStream& input, std::vector<std::int32_t>& roots, std::uint8_t fullLoad);

    // One object reference into `handle` (left alone when the class is unknown); returns the handle.
    std::int32_t ReadObject(std::int32_t& handle);
    // int32 count, then one byte per character, widened to 0-255.
    void ReadString(std::u16string& text);
    // int32 count, then one object reference each; a count the file cannot hold leaves the list empty.
    void ReadObjectList(std::vector<std::int32_t>& list);
    std::int32_t ReadInt32();
    float ReadFloat();
    std::uint8_t ReadByte();
    // Three floats; four floats x, y, z, w.
    Vec3 ReadVec3();
    Quaternion ReadQuaternion();
    // Whether `count` records of at least `recordBytes` each are still in the file; a count that does not
    // fit fails the read. Test it before sizing anything by a count.
    bool CountFits(std::int32_t count, std::int64_t recordBytes);
    // Sticky: set by the first read the file could not satisfy.
    bool Failed() const;
    // Why the last ReadDump read nothing, in words for the user ("it is cut short or damaged"); empty after
    // a read that succeeded.
    const std::u16string& FailureReason() const { return failureReason; }

    std::map<std::int32_t, const kxClassCreator*> classCreators;
    std::map<std::int32_t, std::int32_t> objectsBySerial;
    // 0 for a preview of the roots (a start trigger then reads no links), 1 for a full load.
    std::uint8_t fullLoad = 1;
    kxEntityManager* manager = nullptr;
    kxStream* stream = nullptr;
    std::int32_t version = 0;

private:
    // The first reason stays.
    void Fail(std::u16string reason = u"it is cut short or damaged");
    // Deletes what this read created, newest first.
    void DiscardCreated();

    bool failed = false;
    std::u16string failureReason;
    int depth = 0;
    struct Created
    {
        std::int32_t handle;
        kxMessageHandler* object;
    };
    std::vector<Created> created;
};

class kxDumpWriter
{
public:
    // Written into the header; the editor writes 41.
    static constexpr std::int32_t kEditorVersion = 41;

    kxDumpWriter();
    kxDumpWriter(const kxDumpWriter&) = delete;
    kxDumpWriter& operator=(const kxDumpWriter&) = delete;

    // Creates (or empties) the file and writes the roots; false, with a log line, when it cannot be created.
    bool WriteDump(const std::u16string& fileName, const std::vector<std::int32_t>& roots);
    bool WriteDumpOne(const std::u16string& fileName, std::int32_t root);
    // The same into a stream the caller made.
    void WriteDump(kxOutputStream& output, const std::vector<std::int32_t>& roots);

    // One object reference: a bare serial for an object written before, else a new serial and the object in
    // full, or class 0 for a handle that is 0 or not registered. Returns the handle.
    std::int32_t WriteObject(std::int32_t handle);
    // An object that no registry holds (a part a node owns) as a reference of its own: a new serial, its
    // class and its fields. The reader makes it through the class factory like any other object.
    void WriteOwnedObject(kxMessageHandler& object);
    // int32 count, then the low byte of each character.
    void WriteString(const std::u16string& text);
    // Whether WriteString and the reader give the text back as it is: the file keeps one byte of each
    // character and the reader takes a byte as the character of that code, so U+0000 to U+00FF only.
    static bool ReadsBack(const std::u16string& text);
    // int32 count, then one object reference each (null for a handle that is gone).
    void WriteObjectList(const std::vector<std::int32_t>& list);
    void WriteInt32(std::int32_t value);
    void WriteFloat(float value);
    void WriteByte(std::uint8_t value);
    void WriteVec3(const Vec3& value);
    void WriteQuaternion(const Quaternion& value);

    // How deep the objects written in full so far nest, counted as the reader counts them (an object
    // written at the top is 1). A dump deeper than kxDumpReader::kMaxDepth cannot be read back.
    int DeepestNesting() const { return deepest; }
    // A writer that only measures may stop descending below this depth (0: never stops); its stack then
    // stays bounded however deep the graph goes, and what it writes is not a whole dump.
    int stopDeeperThan = 0;

    std::map<std::int32_t, std::int32_t> serialsByHandle;
    std::int32_t nextSerial = 0;
    kxEntityManager* manager = nullptr;
    kxOutputStream* stream = nullptr;
    std::int32_t version = kEditorVersion;
    // When set, called with every text WriteString writes and the handle of the registered object whose
    // fields hold it (the texts of an object it owns count as its own).
    std::function<void(std::int32_t handle, const std::u16string& text)> textWritten;

private:
    void WriteFields(kxMessageHandler& object);

    // The registered object whose fields are being written.
    std::int32_t writing = 0;

    int depth = 0;
    int deepest = 0;
};
