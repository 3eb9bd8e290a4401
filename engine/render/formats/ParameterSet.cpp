/*
 * Keeps a program-wide registry that gives names ids, and the parameter sets whose slots are found
 * by those ids. AddParameter takes a name to the registry once; lookups and setters then compare
 * ids and walk up the parent chain without touching the registry. Every setter goes through
 * SetterSlot and updates the value, its type and the change count together. The registry's lock
 * covers names, ids, use counts and defines, but not the slots of a set, so threads sharing a set
 * must arrange their own order.
 */
#include "engine/render/formats/ParameterSet.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Lock.h"

namespace
{

struct ParameterRecord
{
    std::u16string name;
    std::int32_t id;
    std::int32_t useCount;
};

// Names are registered by whoever loads, which may be a loader thread.
struct Registry
{
    kxMutex lock;
    std::vector<ParameterRecord> records VR_GUARDED_BY(lock);
    // Counts up only, so the id of an erased record is not given to another name.
    std::int32_t nextId VR_GUARDED_BY(lock) = 0;
    std::vector<kxShaderDefine> defines VR_GUARDED_BY(lock);
};

Registry& TheRegistry()
{
    // Created on first use, which C++ makes safe between threads, and never deleted, so sets
    // destroyed during program exit can still give their uses back.
    static Registry* registry = new Registry;
    return *registry;
}

// "Lights[0]" becomes "Lights", so an array and its first element share one id; "Lights[1]" stays
// as it is.
std::u16string Normalise(const std::u16string& name)
{
    if (name.size() >= 3 && name.compare(name.size() - 3, 3, u"[0]") == 0)
    {
        return name.substr(0, name.size() - 3);
    }
    return name;
}

// The reference points into the record vector, so it holds only until the next record is added or
// erased; callers finish with it under the lock.
ParameterRecord& FindOrRegister(Registry& r, const std::u16string& name) VR_REQUIRES(r.lock)
{
    for (ParameterRecord& record : r.records)
    {
        if (record.name == name)
        {
            return record;
        }
    }
    r.records.push_back({name, r.nextId++, 1});
    return r.records.back();
}

// Null for an id never given out.
const ParameterRecord* FindById(const Registry& r, std::int32_t id) VR_REQUIRES(r.lock)
{
    for (const ParameterRecord& record : r.records)
    {
        if (record.id == id)
        {
            return &record;
        }
    }
    return nullptr;
}

} // namespace

kxParameterSet::~kxParameterSet()
{
    // RemoveParameter erases the slot, so the front changes on each pass and the loop ends when
    // none are left.
    while (!slots.empty())
    {
        RemoveParameter(slots.front()->id);
    }
}

std::int32_t kxParameterSet::AddParameter(const std::u16string& name, std::int32_t kind, bool local)
{
    const std::u16string normalised = Normalise(name);
    std::int32_t id;
    {
        // The inner block frees the lock before the set's slots are searched. A name new to the
        // registry leaves here with a count of 2; removing its slot brings that to 1, and the
        // record keeps its id.
        Registry& r = TheRegistry();
        kxMutexLock guard(r.lock);
        // A new record starts with the registry's own use; this call counts one more in any case.
        ParameterRecord& record = FindOrRegister(r, normalised);
        ++record.useCount;
        id = record.id;
    }
    for (const auto& slot : slots)
    {
        if (slot->id == id)
        {
            // An existing slot keeps its kind, local flag and value; the arguments of this call
            // are ignored.
            return id;
        }
    }
    auto slot = std::make_unique<kxParameterSlot>();
    slot->name = normalised;
    slot->id = id;
    slot->kind = kind;
    slot->inPlace = kind == 0;
    slot->typeBits = kParameterPresent | (local ? kParameterLocal : 0u);
    slot->owner = this;
    slots.push_back(std::move(slot));
    return id;
}

// The id is taken by value because the destructor passes it from the slot that is erased here.
void kxParameterSet::RemoveParameter(std::int32_t id)
{
    const auto found =
        std::find_if(slots.begin(), slots.end(), [id](const auto& slot) { return slot->id == id; });
    if (found == slots.end())
    {
        return;
    }
    {
        Registry& r = TheRegistry();
        kxMutexLock guard(r.lock);
        for (auto record = r.records.begin(); record != r.records.end(); ++record)
        {
            if (record->id == id)
            {
                if (--record->useCount <= 0)
                {
                    r.records.erase(record);
                }
                break;
            }
        }
    }
    slots.erase(found);
}

// The nearest set wins, so a slot here hides one with the same id in an ancestor.
kxParameterSlot* kxParameterSet::FindSlot(std::int32_t id) const
{
    // -1 is what ParameterId gives for an empty name, and also a slot's default id.
    if (id == -1)
    {
        return nullptr;
    }
    for (const kxParameterSet* set = this; set != nullptr; set = set->parent)
    {
        for (const auto& slot : set->slots)
        {
            if (slot->id == id)
            {
                return slot.get();
            }
        }
    }
    return nullptr;
}

// Differs from FindSlot in that an ancestor's local slot is skipped and the search goes on above
// it, so a child cannot write its parent's private value.
kxParameterSlot* kxParameterSet::SetterSlot(std::int32_t id)
{
    for (kxParameterSet* set = this; set != nullptr; set = set->parent)
    {
        for (const auto& slot : set->slots)
        {
            if (slot->id == id && (!slot->IsLocal() || set == this))
            {
                return slot.get();
            }
        }
    }
    return nullptr;
}

void kxParameterSet::SetPointer(std::int32_t id, const void* value, std::uint32_t type, bool texture,
                                kxValueKind kind)
{
    if (kxParameterSlot* slot = SetterSlot(id))
    {
        slot->pointer = value;
        slot->inPlace = false;
        slot->holdsTexture = texture;
        // Replaces the size bits alone; the local and present flags in the top two bits must
        // survive each set.
        slot->typeBits = (slot->typeBits & ~kParameterTypeMask) | (type & kParameterTypeMask);
        slot->valueKind = kind;
        ++slot->changeCount;
    }
}

void kxParameterSet::SetValue(std::int32_t id, const void* value, std::uint32_t type, kxValueKind kind)
{
    SetPointer(id, value, type, false, kind);
}

void kxParameterSet::SetMatrix(std::int32_t id, const Matrix4* matrix)
{
    SetPointer(id, matrix, kParameterMatrix, false, kxValueKind::Float);
}

void kxParameterSet::SetTexture(std::int32_t id, kxTexture* texture)
{
    SetPointer(id, texture, kParameterTexture, true, kxValueKind::Float);
}

void kxParameterSet::SetFloat(std::int32_t id, float value)
{
    if (kxParameterSlot* slot = SetterSlot(id))
    {
        // Held in the slot whatever its kind, so a float never stands in for a pointer.
        slot->number = value;
        slot->inPlace = true;
        slot->holdsTexture = false;
        slot->typeBits = (slot->typeBits & ~kParameterTypeMask) | kParameterFloat;
        slot->valueKind = kxValueKind::Float;
        ++slot->changeCount;
    }
}

namespace
{

// Copies the integer's bits into the float member without converting: 1 is stored as the integer
// 1, not as 1.0f. Readers need valueKind to tell them apart. The recorded size is that of a float,
// as both take four bytes.
void HoldInteger(kxParameterSlot* slot, std::int32_t value, kxValueKind kind)
{
    std::memcpy(&slot->number, &value, sizeof value);
    slot->inPlace = true;
    slot->holdsTexture = false;
    slot->typeBits = (slot->typeBits & ~kParameterTypeMask) | kParameterFloat;
    slot->valueKind = kind;
    ++slot->changeCount;
}

} // namespace

void kxParameterSet::SetInt(std::int32_t id, std::int32_t value)
{
    if (kxParameterSlot* slot = SetterSlot(id))
    {
        HoldInteger(slot, value, kxValueKind::Int);
    }
}

void kxParameterSet::SetBool(std::int32_t id, bool value)
{
    if (kxParameterSlot* slot = SetterSlot(id))
    {
        HoldInteger(slot, value ? 1 : 0, kxValueKind::Bool);
    }
}

// Asking for an id registers an unknown name, so a file may refer to a parameter before any set
// adds it and both get the same id. An existing record's use count stays unchanged.
std::int32_t ParameterId(const std::u16string& name)
{
    if (name.empty())
    {
        return -1;
    }
    Registry& r = TheRegistry();
    kxMutexLock guard(r.lock);
    return FindOrRegister(r, Normalise(name)).id;
}

std::u16string ParameterName(std::int32_t id)
{
    Registry& r = TheRegistry();
    kxMutexLock guard(r.lock);
    const ParameterRecord* record = FindById(r, id);
    // The name is copied before the guard releases the lock; the record pointer must not be used
    // after that.
    return record ? record->name : std::u16string();
}

std::int32_t ParameterUseCount(std::int32_t id)
{
    Registry& r = TheRegistry();
    kxMutexLock guard(r.lock);
    const ParameterRecord* record = FindById(r, id);
    return record ? record->useCount : 0;
}

void AddShaderDefine(const std::u16string& name, const std::u16string& value)
{
    Registry& r = TheRegistry();
    kxMutexLock guard(r.lock);
    // Appended without a search, so adding a name twice keeps both entries in order.
    r.defines.push_back({name, value});
}

std::vector<kxShaderDefine> ShaderDefines()
{
    Registry& r = TheRegistry();
    kxMutexLock guard(r.lock);
    // Copied under the lock, so the caller can walk the result while other threads add defines.
    return r.defines;
}
