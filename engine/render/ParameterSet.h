#pragma once
// Named shader parameters. Only what the video device reads is here: the slot record (its value, size and
// change count drive constant uploads) and the parent link of a set. The registry, the setters and the
// lookups come with the effect system.
#include <cstdint>
#include <string>
#include <vector>

class kxParameterSet;

struct kxParameterSlot
{
    // The value as uploaded: the float held in the slot (kind 0) or the memory the slot points to.
    const void* Data() const { return kind == 0 ? static_cast<const void*>(&value.number) : value.pointer; }
    // Bits 0..29 of the type: the value's size in bytes for constant uploads.
    std::uint32_t Size() const { return typeBits & 0x3FFFFFFFu; }

    std::u16string name;
    std::int32_t id = -1;
    std::int32_t kind = 0;
    std::int32_t reserved = 0;
    std::int32_t changeCount = 0;
    union
    {
        float number;
        const void* pointer;
    } value{};
    std::uint32_t typeBits = 0x80000000u;
    kxParameterSet* owner = nullptr;
};

class kxParameterSet
{
public:
    virtual ~kxParameterSet() = default;
    virtual void SetParent(kxParameterSet* set) { parent = set; }

    kxParameterSet* parent = nullptr;
    std::vector<kxParameterSlot*> slots;
};
