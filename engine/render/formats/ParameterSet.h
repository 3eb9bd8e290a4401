#pragma once
// Shader parameter sets: the named inputs of shaders (matrices, colours, textures, scalars) held by their
// users. A set passes what it does not hold to its parent, so a shader instance parented to a mesh
// instance parented to the world finds "World" on the mesh and "View" on the world. Names become small
// program-wide ids once; every later set and lookup goes by id. Sets keep pointers, not copies: the data
// must outlive its use by the set.
//
// Also here: the program's list of shader defines, which every effect technique starts from.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class kxParameterSet;
class kxTexture;
struct Matrix4;

// The value sizes the setters record (bits 0..29 of a slot's type bits).
constexpr std::uint32_t kParameterFloat = 4;
constexpr std::uint32_t kParameterMatrix = 64;
constexpr std::uint32_t kParameterTexture = 24;

constexpr std::uint32_t kParameterTypeMask = 0x3FFFFFFFu;

// How the bytes of a value read: floats, or 32-bit integers (bools as 0 and 1). The device converts them to
// whatever registers a program constant takes.
enum class kxValueKind : std::uint8_t
{
    Float,
    Int,
    Bool,
};
constexpr std::uint32_t kParameterLocal = 0x40000000u;
constexpr std::uint32_t kParameterPresent = 0x80000000u;

struct kxParameterSlot
{
    // The name as added, without a trailing "[0]".
    std::u16string name;
    std::int32_t id = -1;
    // The caller's choice; 0 means a float held in the slot, the others a pointer to the data.
    std::int32_t kind = 0;
    std::int32_t reserved = 0;
    // Incremented by every setter; the device skips uploads of unchanged slots by it.
    std::int32_t changeCount = 0;
    // The data as the last setter gave it: a value held here (SetFloat, SetInt, SetBool: its four bytes) or a
    // pointer (the others).
    float number = 0.0f;
    const void* pointer = nullptr;
    bool inPlace = false;
    // Set by SetTexture only: a value block of a texture's size is still bytes, never a texture.
    bool holdsTexture = false;
    std::uint32_t typeBits = kParameterPresent;
    kxValueKind valueKind = kxValueKind::Float;
    kxParameterSet* owner = nullptr;

    // The bytes of the value; null for a pointer slot that was never set.
    const void* Data() const { return inPlace ? static_cast<const void*>(&number) : pointer; }
    // The value's size in bytes.
    std::uint32_t Size() const { return typeBits & kParameterTypeMask; }
    bool IsLocal() const { return (typeBits & kParameterLocal) != 0; }
    // Null unless SetTexture filled the slot last: an effect file may bind a sampler to a matrix, a colour
    // or a stored value block.
    kxTexture* Texture() const
    {
        return holdsTexture ? static_cast<kxTexture*>(const_cast<void*>(pointer)) : nullptr;
    }
};

class kxParameterSet
{
public:
    kxParameterSet() = default;
    // Removes the slots one by one from the first.
    virtual ~kxParameterSet();
    kxParameterSet(const kxParameterSet&) = delete;
    kxParameterSet& operator=(const kxParameterSet&) = delete;

    virtual void SetParent(kxParameterSet* set) { parent = set; }

    // Registers the name (a trailing "[0]" dropped) and adds a slot unless the set has one; every call counts
    // one use of the name.
    std::int32_t AddParameter(const std::u16string& name, std::int32_t kind, bool local);
    // Gives the name's use back and removes the slot; nothing when the set has no slot with the id.
    void RemoveParameter(std::int32_t id);
    // This set, then its ancestors, local slots included; id -1 finds nothing.
    kxParameterSlot* FindSlot(std::int32_t id) const;

    // The setters take the first slot with the id on the way up, passing over local slots of other sets;
    // without one they do nothing.
    // `type` is the value's size in bytes; `kind` says how they read (int and bool arrays as int32 values).
    void SetValue(std::int32_t id, const void* value, std::uint32_t type, kxValueKind kind = kxValueKind::Float);
    void SetMatrix(std::int32_t id, const Matrix4* matrix);
    void SetTexture(std::int32_t id, kxTexture* texture);
    void SetFloat(std::int32_t id, float value);
    // Held in the slot, as SetFloat holds a float.
    void SetInt(std::int32_t id, std::int32_t value);
    void SetBool(std::int32_t id, bool value);

    kxParameterSet* parent = nullptr;
    std::vector<std::unique_ptr<kxParameterSlot>> slots;
    // Set by owners that multiply matrices on the CPU (skinned meshes): skeletons hand them bone matrices
    // as they are, not transposed for shader constants.
    bool noTranspose = false;

private:
    kxParameterSlot* SetterSlot(std::int32_t id);
    void SetPointer(std::int32_t id, const void* value, std::uint32_t type, bool texture, kxValueKind kind);
};

// The id of a name (a trailing "[0]" dropped), registered when new; -1 for an empty name.
std::int32_t ParameterId(const std::u16string& name);
// The name of an id; empty when no record has it.
std::u16string ParameterName(std::int32_t id);
// The number of uses a name's record counts; 0 when no record has the id.
std::int32_t ParameterUseCount(std::int32_t id);

struct kxShaderDefine
{
    std::u16string name;
    std::u16string value;

    bool operator==(const kxShaderDefine&) const = default;
};

void AddShaderDefine(const std::u16string& name, const std::u16string& value);
// A copy of the program's define list.
std::vector<kxShaderDefine> ShaderDefines();
