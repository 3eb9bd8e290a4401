/*
 * Builds the table of pedestrian types from folder names, once per run, and a second list that
 * points at its passenger entries.
 */
#include "game/vehicles/PedType.h"

#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"

std::vector<std::unique_ptr<kxPedType>> PedTypes;
std::vector<kxPedType*> PassengerPedTypes;
bool PedTypesLoaded = false;

kxPedType::kxPedType(const std::u16string& folderName) : name(folderName)
{
    std::u16string upper = folderName;
    ToUpper(upper);
    const struct
    {
        const char16_t* prefix;
        std::int32_t flag;
    } kinds[] = {{u"TERRORIST", kTerrorist}, {u"HOOKER", kHooker}, {u"COP", kCop}, {u"SPECIAL", kSpecial}};
    for (const auto& kind : kinds)
    {
        if (upper.starts_with(kind.prefix))
        {
            flags |= kind.flag;
        }
    }
    // "Cop01" has matched by now and holds 4; "Ped01" matches no prefix and gets 8.
    if (flags == 0)
    {
        flags = kOrdinary;
    }
}

void LoadPedTypes()
{
    if (PedTypesLoaded)
    {
        return;
    }
    // Set before the search, so an empty listing is not retried.
    PedTypesLoaded = true;
    std::vector<std::u16string> names;
    kxFileSystem::FindFiles(names, u"Pedestrians\\*.", false, true);
    PedTypes.clear();
    PassengerPedTypes.clear();
    for (const std::u16string& name : names)
    {
        PedTypes.push_back(std::make_unique<kxPedType>(name));
        if (name.starts_with(u"Ped"))
        {
            // The pointer stays good as PedTypes grows, since only the unique_ptrs move.
            PassengerPedTypes.push_back(PedTypes.back().get());
        }
    }
}
