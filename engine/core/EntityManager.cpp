#include "engine/core/EntityManager.h"

#include <algorithm>
#include <atomic>

#include "engine/core/EngineMessages.h"
#include "engine/core/Log.h"
#include "engine/core/VectorHelpers.h"

namespace
{
// kxSceneAdd and kxSceneDel carry one byte whose value means nothing.
int SendSceneAddTo(kxMessageHandler* entity)
{
    KX_RECORD_ID_NAME(kxSceneAdd);
    std::uint8_t scratch = 0;
    return kxSend(entity, kxSceneAdd, scratch);
}

void SendSceneDelTo(kxMessageHandler* entity)
{
    KX_RECORD_ID_NAME(kxSceneDel);
    std::uint8_t scratch = 0;
    kxSend(entity, kxSceneDel, scratch);
}
} // namespace

std::vector<kxMessageHandler*>& kxDispatchLists::Acquire()
{
    if (inUse == lists.size())
    {
        lists.push_back(std::make_unique<std::vector<kxMessageHandler*>>());
    }
    std::vector<kxMessageHandler*>& list = *lists[inUse++];
    list.clear();
    return list;
}

void kxEntityManager::Registered()
{
    static std::atomic<std::uint64_t> sequence{0};
    registrations = sequence.fetch_add(1, std::memory_order_relaxed) + 1;
}

kxEntityManager::~kxEntityManager()
{
    for (const auto& [entityId, entity] : entities)
    {
        if (entity->owner == this)
        {
            entity->owner = nullptr;
        }
    }
}

bool kxEntityManager::EraseEntry(kxMessageHandler* entity)
{
    const auto it = entities.find(entity->id);
    if (it == entities.end() || it->second != entity)
    {
        return false;
    }
    entities.erase(it);
    Registered();
    return true;
}

void kxEntityManager::Register(kxMessageHandler* entity, std::int32_t entityId)
{
    entity->id = entityId;
    entity->owner = this;
    entities.emplace(entityId, entity);
    Registered();
    for (kxEntityListener* listener : listeners)
    {
        listener->EntityAdded(entity);
    }
}

std::int32_t kxEntityManager::FreeId()
{
    std::int32_t entityId = NewId();
    for (int tries = 0; tries < kMaxIdTries && entities.count(entityId) != 0; ++tries)
    {
        entityId = NewId();
    }
    return entityId;
}

int kxEntityManager::Add(kxMessageHandler* entity)
{
    // The counter moves past identifiers taken ahead of it rather than leave the entity unlisted.
    Register(entity, FreeId());
    return SendSceneAddTo(entity);
}

int kxEntityManager::AddWithId(kxMessageHandler* entity, std::int32_t entityId)
{
    Register(entity, entityId);
    return SendSceneAddTo(entity);
}

int kxEntityManager::SendSceneAdd(kxMessageHandler* entity)
{
    return SendSceneAddTo(entity);
}

bool kxEntityManager::Remove(kxMessageHandler* entity)
{
    // A kxSceneDel handler may delete the entity; it stays alive until this call is done with it.
    BeginDispatch();
    SendSceneDelTo(entity);
    for (kxEntityListener* listener : listeners)
    {
        listener->EntityRemoved(entity);
    }
    const bool wasRegistered = EraseEntry(entity);
    entity->owner = nullptr;
    if (entity->id < 0)
    {
        entity->id = 0;
    }
    EndDispatch();
    return wasRegistered;
}

void kxEntityManager::Unregister(kxMessageHandler* entity)
{
    for (kxEntityListener* listener : listeners)
    {
        listener->Forget(entity);
    }
    EraseEntry(entity);
}

void kxEntityManager::Delete(kxMessageHandler* entity)
{
    if (std::find(pendingDeletes.begin(), pendingDeletes.end(), entity) != pendingDeletes.end())
    {
        return;
    }
    // Out of the scene and the groups now; alive until the outermost dispatch ends (at once when none
    // runs), because a running dispatch may still hold it. Marked first, so that a kxSceneDel handler
    // deleting its own entity asks for nothing more.
    BeginDispatch();
    pendingDeletes.push_back(entity);
    Remove(entity);
    entity->owner = this;
    EndDispatch();
}

void kxEntityManager::DeleteById(std::int32_t entityId)
{
    if (kxMessageHandler* entity = FindEntity(entityId))
    {
        Delete(entity);
    }
}

void kxEntityManager::FlushDeletes()
{
    while (!pendingDeletes.empty())
    {
        kxMessageHandler* entity = pendingDeletes.back();
        entity->owner = nullptr;
        pendingDeletes.pop_back();
        delete entity;
    }
}

kxMessageHandler* kxEntityManager::FindEntity(std::int32_t entityId) const
{
    if (entityId == 0)
    {
        return nullptr;
    }
    const auto it = entities.find(entityId);
    return it != entities.end() ? it->second : nullptr;
}

kxMessageHandler* kxEntityManager::FindEntity(const kxEntityManager* manager, std::int32_t entityId)
{
    return manager != nullptr ? manager->FindEntity(entityId) : nullptr;
}

int kxEntityManager::HandleById(std::int32_t entityId, std::int32_t messageId, void* payload, std::int32_t size,
                                std::int32_t sender)
{
    kxMessageHandler* entity = FindEntity(entityId);
    return entity != nullptr ? entity->Handle(messageId, payload, size, sender) : 0;
}

void kxEntityManager::EndDispatch()
{
    if (--dispatchDepth == 0)
    {
        FlushDeletes();
    }
}

int kxEntityManager::Broadcast(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t sender)
{
    BeginDispatch();
    std::vector<kxMessageHandler*>& accepting = dispatchLists.Acquire();
    CollectAccepting(messageId, accepting);
    int sum = 0;
    for (kxMessageHandler* entity : accepting)
    {
        sum += entity->Handle(messageId, payload, size, sender);
    }
    dispatchLists.Release();
    EndDispatch();
    return sum;
}

void kxEntityManager::CollectAccepting(std::int32_t messageId, std::vector<kxMessageHandler*>& out) const
{
    for (const auto& [entityId, entity] : entities)
    {
        if (entity->CanHandle(messageId))
        {
            out.push_back(entity);
        }
    }
}

void kxEntityManager::ChangeId(kxMessageHandler* entity, std::int32_t newId)
{
    EraseEntry(entity);
    entities.emplace(newId, entity);
    entity->id = newId;
    Registered();
}

void kxEntityManager::MoveAllTo(kxEntityManager& other)
{
    for (const auto& [entityId, entity] : entities)
    {
        other.Register(entity, entityId);
    }
    entities.clear();
    Registered();
    other.nextId = nextId;
    // The listeners belong to the other manager from now on: this one is usually deleted next, and a
    // group's broadcast holds its owner's deletions back.
    for (kxEntityListener* listener : listeners)
    {
        listener->owner = &other;
    }
    other.listeners = listeners;
    listeners.clear();
}

void kxEntityManager::AddListener(kxEntityListener* listener)
{
    listener->owner = this;
    listeners.push_back(listener);
    Replay(listener);
}

void kxEntityManager::Replay(kxEntityListener* listener)
{
    listener->Clear();
    for (const auto& [entityId, entity] : entities)
    {
        listener->EntityAdded(entity);
    }
}

void kxEntityManager::EntityDump() const
{
    LogMessage(gLog, "^1EntityDump list (%d entities active)", static_cast<int>(entities.size()));
    struct TypeCount
    {
        std::uint32_t typeId;
        std::u16string name;
        int count;
    };
    std::vector<TypeCount> types;
    for (const auto& [entityId, entity] : entities)
    {
        const std::uint32_t typeId = entity->GetTypeId();
        bool found = false;
        for (TypeCount& type : types)
        {
            if (type.typeId == typeId)
            {
                ++type.count;
                found = true;
                break;
            }
        }
        if (!found)
        {
            std::u16string name;
            types.push_back({typeId, entity->GetTypeName(name), 1});
        }
    }
    LogMessage(gLog, "^1EntityDump stats (%d types active)", static_cast<int>(types.size()));
    for (const TypeCount& type : types)
    {
        LogMessage(gLog, "EntityType: Name = %s", type.name.c_str());
        LogMessage(gLog, "EntityType: Count = %d", type.count);
        LogMessage(gLog, "");
    }
    LogMessage(gLog, "^1EntityDump complete (%d entities active) (%d types active)",
               static_cast<int>(entities.size()), static_cast<int>(types.size()));
}

int kxEntityListener::Broadcast(std::int32_t /*messageId*/, void* /*payload*/, std::int32_t /*size*/,
                                std::int32_t /*sender*/)
{
    return 0;
}

void kxEntityListener::AddMessageType(std::int32_t messageId)
{
    messageTypes.push_back(messageId);
    if (owner != nullptr)
    {
        owner->Replay(this);
    }
}

bool kxMessageGroup::Accepts(const kxMessageHandler* entity) const
{
    for (const std::int32_t messageId : messageTypes)
    {
        if (entity->CanHandle(messageId))
        {
            return true;
        }
    }
    return false;
}

void kxMessageGroup::EntityAdded(kxMessageHandler* entity)
{
    if (Accepts(entity))
    {
        members.push_back(entity);
    }
}

void kxMessageGroup::EntityRemoved(kxMessageHandler* entity)
{
    if (Accepts(entity))
    {
        EraseFirstValue(members, entity);
    }
}

void kxMessageGroup::Forget(kxMessageHandler* entity)
{
    EraseFirstValue(members, entity);
}

void kxMessageGroup::Clear()
{
    members.clear();
}

int kxMessageGroup::Broadcast(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t sender)
{
    // Handlers may add, remove or delete members: deliver to a copy, and let the manager hold deletions
    // back so that every pointer in the copy stays alive.
    kxEntityManager* manager = owner;
    if (manager != nullptr)
    {
        manager->BeginDispatch();
    }
    std::vector<kxMessageHandler*>& snapshot = dispatchLists.Acquire();
    snapshot.assign(members.begin(), members.end());
    int sum = 0;
    for (kxMessageHandler* entity : snapshot)
    {
        sum += entity->Handle(messageId, payload, size, sender);
    }
    dispatchLists.Release();
    if (manager != nullptr)
    {
        manager->EndDispatch();
    }
    return sum;
}
