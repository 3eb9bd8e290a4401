#pragma once
// The entity manager: the registry of live entities by identifier. It tells entities when they join or
// leave the scene (kxSceneAdd, kxSceneDel), broadcasts to every entity that accepts a message, defers
// deletions requested while it dispatches, and tells its listeners of every addition and removal. Message
// groups are listeners that keep the entities accepting chosen messages, so frequent messages reach only
// those. The manager is abstract: a derived manager (the network nodes) hands out the identifiers.
//
//     class kxLocalManager : public kxEntityManager
//     {
//     public:
//         kxLocalManager() { nextId = 1000; }
//         std::int32_t NewId() override { return nextId++; }
//     };
//
//     kxMessageGroup updateGroup;
//     updateGroup.AddMessageType(kxUpdate.id);
//     manager.AddListener(&updateGroup);
//     manager.Add(car);                                   // car gets an id and kxSceneAdd
//     float dt = 1.0f / 75.0f;
//     updateGroup.Broadcast(kxUpdate.id, &dt, 4, 0);       // every member that handles kxUpdate
//     manager.HandleById(carId, kxUpdate.id, &dt, 4, 0);   // one entity by identifier
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/MessageHandler.h"

class kxEntityListener;

// The lists of receivers that running dispatches deliver to, one per nesting level, kept between
// dispatches so that a broadcast allocates nothing once the lists have grown.
class kxDispatchLists
{
public:
    // An empty list for a new dispatch; it stays valid while further dispatches nest inside.
    std::vector<kxMessageHandler*>& Acquire();
    void Release() { --inUse; }

private:
    std::vector<std::unique_ptr<std::vector<kxMessageHandler*>>> lists;
    std::size_t inUse = 0;
};

class kxEntityManager
{
public:
    kxEntityManager() { Registered(); }
    kxEntityManager(const kxEntityManager&) = delete;
    kxEntityManager& operator=(const kxEntityManager&) = delete;
    // Frees the containers; the entities are neither deleted nor told, but those still registered here
    // forget this manager so that their own destruction later does not reach back into it.
    virtual ~kxEntityManager();

    // A fresh identifier, from `nextId` as the derived manager sees fit.
    virtual std::int32_t NewId() = 0;

    // Records the identifier and this manager in the entity, enters it (an identifier already present keeps
    // its first entity) and tells every listener.
    void Register(kxMessageHandler* entity, std::int32_t entityId);
    // How many taken identifiers FreeId passes over before it gives up looking for a free one.
    static constexpr int kMaxIdTries = 1 << 16;
    // The first identifier NewId gives that no entity holds (a network client registers the host's handles
    // ahead of the counter); the last one tried when kMaxIdTries were all taken.
    std::int32_t FreeId();
    // Register under NewId (the first it gives that is free) / the given identifier, then kxSceneAdd;
    // returns the entity's Handle result.
    int Add(kxMessageHandler* entity);
    int AddWithId(kxMessageHandler* entity, std::int32_t entityId);
    // kxSceneAdd to an entity without registering it.
    int SendSceneAdd(kxMessageHandler* entity);
    // kxSceneDel, the listeners told, the identifier erased, the owner cleared (a negative identifier
    // becomes 0). True when the entity was the one registered under its identifier.
    bool Remove(kxMessageHandler* entity);
    // The receiver's destructor: the listeners forget the entity and its identifier is erased; no message.
    void Unregister(kxMessageHandler* entity);
    // Removes and deletes the entity; while a dispatch runs, removes it now and deletes it when the
    // outermost dispatch ends.
    void Delete(kxMessageHandler* entity);
    void DeleteById(std::int32_t entityId);
    // Deletes what was requested during dispatches, last requested first.
    void FlushDeletes();

    kxMessageHandler* FindEntity(std::int32_t entityId) const;
    // Callers may hold no manager at all.
    static kxMessageHandler* FindEntity(const kxEntityManager* manager, std::int32_t entityId);
    // Delivers one message to the entity registered under the identifier; 0 when there is none.
    int HandleById(std::int32_t entityId, std::int32_t messageId, void* payload, std::int32_t size,
                   std::int32_t sender);
    // The typed forms: identifier from the message, size from the payload's type.
    template <typename Payload>
    int HandleById(std::int32_t entityId, const kxTypeName& message, Payload& payload, std::int32_t sender = 0)
    {
        return HandleById(entityId, message.Id(), &payload, static_cast<std::int32_t>(sizeof(Payload)), sender);
    }

    // Delivers to every entity that accepts the message, in identifier order; the accepting entities are
    // collected before any handler runs. Returns the sum of the Handle results.
    int Broadcast(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t sender);
    template <typename Payload>
    int Broadcast(const kxTypeName& message, Payload& payload, std::int32_t sender = 0)
    {
        return Broadcast(message.Id(), &payload, static_cast<std::int32_t>(sizeof(Payload)), sender);
    }
    // Appends, in identifier order, every entity that accepts the message.
    void CollectAccepting(std::int32_t messageId, std::vector<kxMessageHandler*>& out) const;
    void ChangeId(kxMessageHandler* entity, std::int32_t newId);
    // Hands every entity, its identifier, `nextId` and the listener list to the other manager.
    void MoveAllTo(kxEntityManager& other);

    // Sets the listener's owner, appends it and replays every entity to it.
    void AddListener(kxEntityListener* listener);
    // The "ENTITYDUMP" report through the log.
    void EntityDump() const;

    // A dispatch outside Broadcast (a message group's) holds deletions back the same way.
    void BeginDispatch() { ++dispatchDepth; }
    void EndDispatch();

    // Moves on (to a number no manager has had) whenever an identifier gains or loses its entity: what a
    // caller keeps from lookups holds while it stays the same.
    std::uint64_t Registrations() const { return registrations; }

    std::map<std::int32_t, kxMessageHandler*> entities;
    std::vector<kxEntityListener*> listeners;
    std::vector<kxMessageHandler*> pendingDeletes;
    int dispatchDepth = 0;
    std::int32_t nextId = 0;
    // The receiver for the network's reserved targets.
    kxMessageHandler* defaultHandler = nullptr;

private:
    friend class kxEntityListener;
    void Registered();

    kxDispatchLists dispatchLists;
    std::uint64_t registrations = 0;
    // Clear, then EntityAdded for every entity in identifier order.
    void Replay(kxEntityListener* listener);
    // Erases the entity's identifier when the entity is the one registered under it.
    bool EraseEntry(kxMessageHandler* entity);
};

// An observer of an entity manager, told of every entity added and removed.
class kxEntityListener
{
public:
    kxEntityListener() = default;
    kxEntityListener(const kxEntityListener&) = delete;
    kxEntityListener& operator=(const kxEntityListener&) = delete;
    virtual ~kxEntityListener() = default;

    virtual void EntityAdded(kxMessageHandler* entity) = 0;
    virtual void EntityRemoved(kxMessageHandler* entity) = 0;
    // The entity is being destroyed: it can no longer be asked anything.
    virtual void Forget(kxMessageHandler* entity) = 0;
    virtual void Clear() {}
    virtual int Broadcast(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t sender);
    // The typed form: identifier from the message, size from the payload's type.
    template <typename Payload>
    int Broadcast(const kxTypeName& message, Payload& payload, std::int32_t sender = 0)
    {
        return Broadcast(message.Id(), &payload, static_cast<std::int32_t>(sizeof(Payload)), sender);
    }

    // Adds a message of interest; a listener that has a manager is rebuilt with it.
    void AddMessageType(std::int32_t messageId);

    kxEntityManager* owner = nullptr;
    std::vector<std::int32_t> messageTypes;
};

// The entities that accept at least one of the chosen messages, in the order they were added.
class kxMessageGroup : public kxEntityListener
{
public:
    void EntityAdded(kxMessageHandler* entity) override;
    void EntityRemoved(kxMessageHandler* entity) override;
    void Forget(kxMessageHandler* entity) override;
    void Clear() override;
    // Handle on every member in order; returns the sum. The members are taken as they are when the
    // broadcast starts, and the manager holds deletions back until it ends.
    int Broadcast(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t sender) override;
    using kxEntityListener::Broadcast;

    std::vector<kxMessageHandler*> members;

private:
    kxDispatchLists dispatchLists;
    bool Accepts(const kxMessageHandler* entity) const;
};
