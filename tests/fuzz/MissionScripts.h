#pragma once
// What the mission-script fuzz targets share: the class factory with every node class the game builds,
// and the dump reader that creates nodes with all of its creators.
#include <cstdint>
#include <vector>

#include "engine/core/EntityManager.h"
#include "engine/core/Stream.h"
#include "game/mission/core/ClassFactory.h"
#include "game/mission/core/Dump.h"
#include "game/taxi/TaxiNodes.h"

inline void BuildEveryNodeClass()
{
    static const bool built = [] {
        InstallTaxiClassRows();
        BuildClassFactory();
        return true;
    }();
    (void)built;
}

inline bool ReadMission(kxEntityManager& manager, kxStream& stream, std::vector<std::int32_t>& roots)
{
    kxDumpReader reader;
    reader.manager = &manager;
    for (const kxClassCreator& creator : kxClassFactory)
    {
        reader.AddClassCreator(&creator);
    }
    return reader.ReadDump(stream, roots, 1);
}

// Deletes every entity still registered (deletions a running dispatch holds back wait for FlushDeletes).
inline void DeleteAll(kxEntityManager& manager)
{
    while (!manager.entities.empty())
    {
        manager.Delete(manager.entities.begin()->second);
    }
}
