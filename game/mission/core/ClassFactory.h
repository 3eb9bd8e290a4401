#pragma once
// The class factory: a stored node names its class by the identifier of the class's type name, and the
// factory's creators turn that identifier back into a new node. BuildClassFactory fills the list once, row
// by row in a fixed order; the script loaders hand every creator to each dump reader they make.
#include <cstdint>
#include <vector>

#include "engine/core/TypeName.h"

class kxMessageHandler;

// A new object of one class, with default fields, enabled and not registered.
using kxCreateFunction = kxMessageHandler* (*)();

// A row's creator, as the dump reader takes it. The editor's node factories are creators too: they make
// editor objects under the runtime class's identifier.
struct kxClassCreator
{
    kxClassCreator() = default;
    kxClassCreator(std::int32_t id, kxCreateFunction function) : classId(id), create(function) {}
    virtual ~kxClassCreator() = default;

    virtual kxMessageHandler* Create() const { return create(); }

    std::int32_t classId = 0;
    kxCreateFunction create = nullptr;
};

// One row of the factory: where its class identifier comes from and how an object is made.
struct kxClassRow
{
    const kxTypeName& (*typeName)() = nullptr;
    kxCreateFunction create = nullptr;
};

template <typename Class>
constexpr kxClassRow ClassRowOf()
{
    return kxClassRow{&Class::StaticTypeName, []() -> kxMessageHandler* { return new Class(); }};
}

constexpr int kClassRowCount = 63;
constexpr int kFirstTaxiRow = 56;
constexpr int kTaxiRowCount = 7;

// Rows 56 to 62 belong to the taxi mode, built above the mission runtime: it fills these before the first
// script loads.
extern kxClassRow TaxiClassRows[kTaxiRowCount];

// The creators in row order; rows whose class is not part of the game yet have none.
extern std::vector<kxClassCreator> kxClassFactory;

// Fills kxClassFactory when it is empty; later calls leave it as it is.
void BuildClassFactory();
