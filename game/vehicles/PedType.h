#pragma once
// Pedestrian types: one per folder below "Pedestrians", named after the folder. This minimal table keeps
// each type's name and kind flags; the models, animations and sounds come with the pedestrians.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class kxPedType
{
public:
    enum Flags : std::int32_t
    {
        kTerrorist = 1,
        kHooker = 2,
        kCop = 4,
        kOrdinary = 8,
        kSpecial = 16,
    };

    // The kind flags come from the upper-cased folder name's prefix.
    explicit kxPedType(const std::u16string& folderName);

    std::u16string name;
    std::int32_t flags = 0;
};

// Lists the folders "Pedestrians\*." and makes one type of each, in listing order, the first time in a run;
// later calls return at once.
void LoadPedTypes();

extern std::vector<std::unique_ptr<kxPedType>> PedTypes;
// The types whose folder name begins with "Ped" (case as written): the taxi mode's passengers.
extern std::vector<kxPedType*> PassengerPedTypes;
// Set by the first LoadPedTypes of the run.
extern bool PedTypesLoaded;
