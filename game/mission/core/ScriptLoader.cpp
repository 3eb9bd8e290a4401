/*
 * Turns a script into live objects in an entity manager and sets it going. The file overload opens
 * the stream, the stream overload runs a dump reader over it, and the handles of the roots come
 * back to the caller. StartScript then passes them to TriggerRoots, while LoadScript stops at a
 * preview.
 */
#include "game/mission/core/ScriptLoader.h"

#include <memory>

#include "engine/core/EntityManager.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "game/common/GameEntities.h"
#include "game/mission/core/ClassFactory.h"
#include "game/mission/core/Dump.h"
#include "game/mission/core/Trigger.h"

bool ReadScript(kxEntityManager* manager, const std::u16string& fileName, std::vector<std::int32_t>& roots,
                std::uint8_t fullLoad)
{
    BuildClassFactory();
    if (manager == nullptr || !kxFileSystem::Exists(fileName))
    {
        return false;
    }
    const std::unique_ptr<kxStream> input = kxFileSystem::OpenRead(fileName);
    return ReadScript(manager, *input, roots, fullLoad);
}

bool ReadScript(kxEntityManager* manager, kxStream& input, std::vector<std::int32_t>& roots,
                std::uint8_t fullLoad)
{
    BuildClassFactory();
    if (manager == nullptr)
    {
        return false;
    }
    // A new reader for each script: its serial map and failure state belong to one read.
    kxDumpReader reader;
    reader.manager = manager;
    for (const kxClassCreator& creator : kxClassFactory)
    {
        reader.AddClassCreator(&creator);
    }
    return reader.ReadDump(input, roots, fullLoad);
}

void TriggerRoots(kxEntityManager* manager, const std::vector<std::int32_t>& roots)
{
    KX_RECORD_ID_NAME(kxTriggerMessage);
    // One cascade for all the roots.
    const kxNestedDelivery delivery(u"triggers");
    for (const std::int32_t root : roots)
    {
        // Looked up just before its own trigger, so a root that an earlier root's cascade removed
        // is skipped.
        if (kxMessageHandler* node = kxEntityManager::FindEntity(manager, root))
        {
            SendTrigger(node, kxTriggerMessage, 0);
        }
    }
}

std::vector<std::int32_t> LoadScript(const std::u16string& fileName)
{
    std::vector<std::int32_t> roots;
    // The result can go unused: a failed read leaves the list empty.
    ReadScript(GameEntities, fileName, roots, 0);
    return roots;
}

void StartScript(const std::u16string& fileName)
{
    StartScript(fileName, GameEntities);
}

void StartScript(const std::u16string& fileName, kxEntityManager* manager)
{
    std::vector<std::int32_t> roots;
    if (ReadScript(manager, fileName, roots, 1))
    {
        TriggerRoots(manager, roots);
    }
}
