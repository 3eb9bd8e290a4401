/*
 * Makes a taxi passenger each time the node is triggered and prices the ride by the length of the
 * road. The trigger handler settles a handle and a destination and sends both in a message; the
 * handler of that message chooses a body, fills in times, fares, happiness and event nodes, and
 * hands the passenger to the entity manager. Distances come from a best-first search over the car
 * path graph, whose working lists are kept per thread and reused. Save and Load have to keep the
 * same field order.
 */
#include "game/taxi/CreatePassenger.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/render/anim/Skeleton.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/common/GameMessages.h"
#include "game/mission/core/MissionGame.h"
#include "game/taxi/Passenger.h"
#include "game/taxi/TaxiNodes.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/people/PedType.h"
#include "platform/core/Rand.h"

namespace
{

// Edges count this much shorter while the search orders them; the result uses their true lengths.
constexpr float kEdgeBonus = 10.0f;
// A network game pays ten times the fare and sours faster.
constexpr float kNetworkFareFactor = 10.0f;
constexpr float kNetworkHappinessFactor = 2.5f;

// One step of a route. The parent is an index into the entries list, -1 at the start node, and the
// node is an index into the graph's nodes; g is the shortened length so far and h the straight
// line to the goal.
struct SearchEntry
{
    std::int32_t parent;
    std::int32_t node;
    float g;
    float h;
    float F() const { return g + h; }
};

// The search's working lists, kept between calls so that a search allocates nothing once they have grown.
struct RoadSearch
{
    // Only appended to during a search, so the parent indices stay valid; a replaced entry stays
    // here and merely leaves the open list.
    std::vector<SearchEntry> entries;
    // Entry indices, best last: the list runs by g + h descending, so the best comes off the back.
    std::vector<std::int32_t> open;
    // Per node: the search that last closed it, and the open entry holding it in that search (-1 for none).
    std::vector<std::uint32_t> closedIn;
    std::vector<std::uint32_t> openIn;
    std::vector<std::int32_t> openEntry;
    // The number of the current search. A node's mark counts only when it equals this, so marks of
    // earlier searches lapse without being cleared.
    std::uint32_t stamp = 0;

    void Begin(std::size_t nodes)
    {
        entries.clear();
        open.clear();
        // The marks are indexed by node, so a graph of another size needs new ones.
        if (closedIn.size() != nodes)
        {
            closedIn.assign(nodes, 0);
            openIn.assign(nodes, 0);
            openEntry.assign(nodes, -1);
            stamp = 0;
        }
        // 0 means "no search" in the marks. When the counter wraps round to it, old marks could
        // match again, so they are wiped and counting restarts at 1.
        if (++stamp == 0)
        {
            std::fill(closedIn.begin(), closedIn.end(), 0u);
            std::fill(openIn.begin(), openIn.end(), 0u);
            stamp = 1;
        }
    }

    // Before the first entry of greater g + h in the ascending order: after every greater one here.
    void Insert(std::int32_t entry)
    {
        // Needs the list already in descending order. With totals 50, 40, 40, 30 a new 40 goes in
        // at index 1, before its equals, so the older ones come off the back first.
        const float f = entries[static_cast<std::size_t>(entry)].F();
        const auto at = std::partition_point(open.begin(), open.end(), [&](std::int32_t other) {
            return entries[static_cast<std::size_t>(other)].F() > f;
        });
        open.insert(at, entry);
    }

    void Remove(std::int32_t entry)
    {
        // An entry's g and h don't change after it is added, so its total still leads to the right
        // run of equals; the loop below then steps along to the entry itself.
        const float f = entries[static_cast<std::size_t>(entry)].F();
        auto at = std::partition_point(open.begin(), open.end(), [&](std::int32_t other) {
            return entries[static_cast<std::size_t>(other)].F() > f;
        });
        while (at != open.end() && *at != entry)
        {
            ++at;
        }
        if (at != open.end())
        {
            open.erase(at);
        }
    }
};

// One set of lists per thread: threads don't disturb each other, but a second search begun inside
// a running one would overwrite its lists.
RoadSearch& Search()
{
    static thread_local RoadSearch search;
    return search;
}

Vec3 PositionOf(kxEntityManager* manager, std::int32_t entity, bool& answered)
{
    kxOrientationPayload placement;
    placement.position = Vec3{};
    answered = SendOrientation(manager, entity, placement, 0) != 0;
    return placement.position;
}

// The limits' n: the road distance in km/h terms, truncated. False where no integer holds it: a distance that
// is no number or infinite (a point the file placed at no number or past the float range) or beyond 2^31.
bool DistanceCount(float distance, std::int32_t& n)
{
    const float count = distance * 0.36f;
    // The negated test also turns away NaN, which would pass a plain check for values out of
    // range. The conversion below is undefined for anything that doesn't fit.
    if (!(count >= 0.0f && count < 2147483648.0f))
    {
        return false;
    }
    n = static_cast<std::int32_t>(count);
    return true;
}

} // namespace

// Length of the way from one point to the other along the graph: to the nearest node, along the
// edges, and from the last node to the target. Falls back to the straight line when there is no
// node near either end, when both ends share a node, or when no route connects them.
float RoadDistance(const kxPathGraph& graph, const Vec3& from, const Vec3& to)
{
    const float straight = (to - from).Length();
    const std::int32_t goal = graph.FindNearestNode(to, false);
    const std::int32_t start = graph.FindNearestNode(from, false);
    if (goal < 0 || start < 0 || goal == start)
    {
        return straight;
    }
    const std::vector<kxPathNode>& nodes = graph.nodes;
    const Vec3& goalPoint = nodes[static_cast<std::size_t>(goal)].position;
    RoadSearch& search = Search();
    search.Begin(nodes.size());
    const std::uint32_t stamp = search.stamp;
    search.entries.push_back(
        SearchEntry{-1, start, 0.0f, (goalPoint - nodes[static_cast<std::size_t>(start)].position).Length()});
    search.Insert(0);
    search.openIn[static_cast<std::size_t>(start)] = stamp;
    search.openEntry[static_cast<std::size_t>(start)] = 0;
    std::int32_t last = -1;
    while (!search.open.empty() && last < 0)
    {
        const std::int32_t current = search.open.back();
        search.open.pop_back();
        // Copied, not referenced, because the push_back in the loop below may move the entries.
        const SearchEntry entry = search.entries[static_cast<std::size_t>(current)];
        // Off the open list and closed in one step; a closed node is not opened again in this
        // search.
        search.openIn[static_cast<std::size_t>(entry.node)] = 0;
        search.closedIn[static_cast<std::size_t>(entry.node)] = stamp;
        const kxPathNode& node = nodes[static_cast<std::size_t>(entry.node)];
        for (const kxPathNode* next : node.neighbours)
        {
            // The index comes from pointer arithmetic, so neighbours must point into this same
            // graph's node vector.
            const auto index = static_cast<std::int32_t>(next - nodes.data());
            const auto slot = static_cast<std::size_t>(index);
            if (search.closedIn[slot] == stamp)
            {
                continue;
            }
            // The search ends as soon as the goal turns up as a neighbour, without comparing other
            // ways in. The goal gets no entry of its own; the node before it is remembered
            // instead.
            if (index == goal)
            {
                last = current;
                break;
            }
            // An edge of 25 adds only 15, and one shorter than 10 lowers g. Routes of many short
            // edges are therefore favoured over routes of few long ones.
            const float g = (next->position - node.position).Length() - kEdgeBonus + entry.g;
            const float h = (next->position - goalPoint).Length();
            if (search.openIn[slot] == stamp)
            {
                const std::int32_t held = search.openEntry[slot];
                // An equal total keeps the entry already held; only a strictly better one replaces
                // it. The old entry can't be a parent yet, since only entries taken off the open
                // list become one.
                if (!(search.entries[static_cast<std::size_t>(held)].F() > g + h))
                {
                    continue;
                }
                search.Remove(held);
            }
            const auto added = static_cast<std::int32_t>(search.entries.size());
            search.entries.push_back(SearchEntry{current, index, g, h});
            search.Insert(added);
            search.openIn[slot] = stamp;
            search.openEntry[slot] = added;
        }
    }
    // The open list ran dry, so the goal can't be reached from the start node.
    if (last < 0)
    {
        return straight;
    }
    // Goal, then back along the parents to the start.
    float length = (to - goalPoint).Length();
    Vec3 previous = goalPoint;
    // The start entry's parent of -1 ends the walk.
    for (std::int32_t at = last; at >= 0; at = search.entries[static_cast<std::size_t>(at)].parent)
    {
        const Vec3& point = nodes[static_cast<std::size_t>(search.entries[static_cast<std::size_t>(at)].node)].position;
        length += (previous - point).Length();
        previous = point;
    }
    // Adds the stretch from the starting point to the first node. With 5 at the goal end, edges of
    // 60 and 40, and 3 here, the result is 108; the search's bonus has no part in it.
    return length + (previous - from).Length();
}

bool kxCreatePassenger::AcceptsPeerMessage(kxMessageHandler* /*receiver*/, std::int32_t messageId, std::int32_t size,
                                          std::int32_t sender)
{
    // Not even the host's relayed triggers: the host sends the passenger it made instead.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxCreatePassengerMessage, kxPeerFrom::Host, sizeof(kxCreatePassengerPayload),
         sizeof(kxCreatePassengerPayload)},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender);
}

kxCreatePassenger::kxCreatePassenger()
{
    for (std::int32_t kind = 0; kind < kPassengerEventCount; ++kind)
    {
        PassengerEventRecord& record = events.records[static_cast<std::size_t>(kind)];
        record.captionId = kFirstEventCaption + kind;
        // Each kind draws from a block of ten ids of its own: kind 3 gets the first id plus 30 to
        // 39, so two kinds can't share a message.
        record.messageId = kFirstEventMessage + 10 * kind + static_cast<std::int32_t>(platform::Rand() % 10);
        record.soundPattern = kPassengerEventSounds[kind];
    }
}

kxCreatePassenger::~kxCreatePassenger() = default;

float kxCreatePassenger::RoadDistanceTo(const Vec3& target) const
{
    return RoadDistance(CarPathGraphA, pickupPosition, target);
}

// Suggests times for the node's own destination. On false neither output has been written. A
// distance of 10000 gives n = 3600, so 3600 / 70 = 51 and 3600 / 40 = 90 seconds, both rounded
// down.
bool kxCreatePassenger::CalculateTimes(std::int32_t& minSeconds, std::int32_t& maxSeconds) const
{
    bool answered = false;
    const Vec3 target = PositionOf(owner, destination, answered);
    std::int32_t n = 0;
    if (!answered)
    {
        return false;
    }
    if (!DistanceCount(RoadDistanceTo(target), n))
    {
        LogWarning(gLog,
                   "kxCreatePassenger %d: the road to destination %d cannot be measured; the times stay", id,
                   destination);
        return false;
    }
    minSeconds = n / 70;
    maxSeconds = n / 40;
    return true;
}

void kxCreatePassenger::OnTrigger(const std::int32_t*)
{
    if (enabled == 0 || owner == nullptr || !kxNestedDelivery::MayCreate(*this))
    {
        return;
    }
    kxTriggerTargets list;
    // The destination may be a node that answers with targets of its own, and it is asked again
    // while its last target lies too close to the pickup. When the attempts run out, the last
    // answer stands even if it is near.
    for (int attempt = 1; attempt <= kDestinationAttempts; ++attempt)
    {
        list.clear();
        kxMessageHandler* node = kxEntityManager::FindEntity(owner, destination);
        if (node == nullptr || !node->CanHandle(kxGetTriggerTarget.Id()))
        {
            break;
        }
        SendGetTriggerTarget(owner, destination, list);
        if (list.empty())
        {
            break;
        }
        bool answered = false;
        const Vec3 at = PositionOf(owner, list.back(), answered);
        if ((at - pickupPosition).LengthSquared() > kNearDestinationSquared)
        {
            break;
        }
    }
    // A destination that gives no targets is used as the destination itself.
    if (list.empty())
    {
        list.push_back(destination);
    }
    kxCreatePassengerPayload create;
    // The handle is chosen once and travels in the message, so whoever handles it makes the
    // passenger under the same one.
    create.passengerId = owner->FreeId();
    create.destination = list.back();
    SendAndForward(*this, kxCreatePassengerMessage, create);
    // The destination may lead back here: its trigger nests in the cascade.
    const kxNestedDelivery delivery(u"triggers");
    kxMessageHandler* target = kxEntityManager::FindEntity(owner, create.destination);
    if (target != nullptr && delivery.allowed)
    {
        SendTrigger(target, kxTriggerMessage, id);
    }
}

bool kxCreatePassenger::ChooseBody(std::u16string& type, std::int32_t& seed) const
{
    if (!meshName.empty())
    {
        // The type names a folder below "Pedestrians" and nothing outside it.
        if (!kxFileSystem::IsInsideGameFolder(meshName))
        {
            const kxLogSourceScope source(MissionFileSource());
            LogWarning(gLog, "kxCreatePassenger %d: \"%s\" is not a pedestrian folder; nobody is made", id,
                       meshName.c_str());
            return false;
        }
        // The seed is worked out in 64 bits because the lowest int has no positive counterpart in
        // 32. The remainder keeps it in range: -5 gives 5, and -2147483648 gives 1.
        type = meshName;
        // A negative colour seeds by its size.
        seed = static_cast<std::int32_t>(std::llabs(static_cast<long long>(colour)) % 0x7FFFFFFFLL);
        return true;
    }
    // An empty list has to be caught here, as the choice below takes a remainder by its size.
    if (PassengerPedTypes.empty())
    {
        const kxLogSourceScope source(MissionFileSource());
        LogWarning(gLog, "kxCreatePassenger %d: no pedestrian type begins with \"Ped\"; nobody is made", id);
        return false;
    }
    type = PassengerPedTypes[static_cast<std::size_t>(platform::Rand()) % PassengerPedTypes.size()]->name;
    seed = static_cast<std::int32_t>(platform::Rand());
    return true;
}

void kxCreatePassenger::OnCreatePassenger(void* payload, std::int32_t size, std::int32_t)
{
    kxCreatePassengerPayload create;
    if (owner == nullptr || !ReadFrame(*this, payload, size, create))
    {
        return;
    }
    // The handle comes from the message, so it is checked again here before anything is allocated.
    if (create.passengerId <= 0 || owner->FindEntity(create.passengerId) != nullptr)
    {
        const kxLogSourceScope source(MissionFileSource());
        LogWarning(gLog, "kxCreatePassenger %d: handle %d is not free; no passenger made", id, create.passengerId);
        return;
    }
    std::u16string type;
    std::int32_t seed = 0;
    if (!ChooseBody(type, seed))
    {
        return;
    }
    // A bare allocation until AddWithId hands it to the manager, which is why the checks that can
    // refuse come first.
    auto* passenger = new kxPassenger(u"Pedestrians\\" + type, seed);
    passenger->SetOrientation(orientation);
    passenger->SetPosition(pickupPosition);
    passenger->destination = create.destination;
    passenger->records = events.records;
    passenger->startingHappiness = happiness;
    passenger->happiness = happiness;
    passenger->happinessScale = happinessScale;
    std::int32_t n = 0;
    bool perKilometre = false;
    if (autoCalculate != 0)
    {
        bool answered = false;
        // Measures to the destination in the message, which may be a target of the node's
        // destination and not that node itself.
        const Vec3 target = PositionOf(owner, create.destination, answered);
        perKilometre = DistanceCount(RoadDistanceTo(target), n);
        // Told once a node: every trigger of it would say the same.
        if (!perKilometre && !unmeasuredRouteTold)
        {
            unmeasuredRouteTold = true;
            const kxLogSourceScope source(MissionFileSource());
            LogWarning(
                gLog,
                "kxCreatePassenger %d: the road to destination %d cannot be measured; its passengers take "
                "the node's times and fares as they stand",
                id, create.destination);
        }
    }
    if (!perKilometre)
    {
        passenger->minTime = minTime;
        passenger->maxTime = maxTime;
        passenger->minFare = minFare;
        passenger->maxFare = maxFare;
    }
    else
    {
        // Here the node's times and fares act as factors on whole numbers. With n = 3600 a minimum
        // time of 1.5 becomes 51 * 1.5 = 76.5. Short rides round down hard: n = 60 gives a = 0 and
        // b = 1, so both minimums are 0.
        const auto a = static_cast<float>(n / 70);
        const auto b = static_cast<float>(n / 40);
        passenger->minTime = a * minTime;
        passenger->maxTime = b * maxTime;
        passenger->minFare = a * minFare;
        passenger->maxFare = b * maxFare;
    }
    // Applied after either branch, so measured and fixed fares are raised alike.
    if (IsTaxiNetworkGame())
    {
        passenger->happinessScale *= kNetworkHappinessFactor;
        passenger->minFare *= kNetworkFareFactor;
        passenger->maxFare *= kNetworkFareFactor;
    }
    for (const std::int32_t link : links)
    {
        // A link may lead to nothing or to an entity of another type; the cast then gives null and
        // the link is passed over.
        const auto* event = dynamic_cast<const kxTaxiEvent*>(kxEntityManager::FindEntity(owner, link));
        // The editor offers the twelve kinds only; another is ignored.
        if (event != nullptr && event->kind >= 0 && event->kind < kPassengerEventCount)
        {
            passenger->records[static_cast<std::size_t>(event->kind)].eventNodes.push_back(link);
        }
    }
    // Added last, so the manager receives a passenger whose destination, fares and event nodes are
    // already set.
    owner->AddWithId(passenger, create.passengerId);
    createdPassengers.push_back(create.passengerId);
}

void kxCreatePassenger::GetTargets(kxTriggerTargets* targets)
{
    AnswerCreated(owner, createdPassengers, *targets);
}

void kxCreatePassenger::OnTriggerRender(const kxTriggerRenderPayload* payload)
{
    // The model and skeleton are loaded on the first draw and kept. A node without a mesh name
    // draws nothing, since its body is picked at random only when a passenger is made.
    if (previewBody == nullptr)
    {
        if (meshName.empty() || !kxFileSystem::IsInsideGameFolder(meshName))
        {
            return;
        }
        const std::u16string folder = u"Pedestrians\\" + meshName;
        previewBody = LoadFigureModel(folder + u"\\Body.KXM", u"");
        previewSkeleton = std::make_unique<kxSkeleton>();
        previewSkeleton->Load(folder + u"\\Body.KXSK", previewBody.get());
    }
    Matrix4 placement = IdentityMatrix;
    placement.SetRotationTranslation(orientation, pickupPosition);
    previewSkeleton->Render(placement, payload->layer, 0);
}

// The order and widths here are the file format: Load reads the same sequence, and the base
// class's part comes last in both.
void kxCreatePassenger::Save(kxDumpWriter* writer)
{
    writer->WriteVec3(pickupPosition);
    writer->WriteQuaternion(orientation);
    writer->WriteString(meshName);
    writer->WriteInt32(colour);
    writer->WriteByte(autoCalculate);
    writer->WriteFloat(minTime);
    writer->WriteFloat(maxTime);
    writer->WriteFloat(minFare);
    writer->WriteFloat(maxFare);
    writer->WriteOwnedObject(events);
    writer->WriteFloat(happiness);
    writer->WriteFloat(happinessScale);
    writer->WriteObject(destination);
    kxTrigger::Save(writer);
}

void kxCreatePassenger::Load(kxDumpReader* reader)
{
    pickupPosition = reader->ReadVec3();
    orientation = reader->ReadQuaternion();
    reader->ReadString(meshName);
    // Older files don't hold the colour, so nothing may be read for it, or every field after it
    // would be out of step.
    colour = reader->version >= kColourVersion ? reader->ReadInt32() : 0;
    autoCalculate = reader->ReadByte();
    minTime = reader->ReadFloat();
    maxTime = reader->ReadFloat();
    minFare = reader->ReadFloat();
    maxFare = reader->ReadFloat();
    // The records come as an object of their own: the stored ones are taken, the captions stay this node's.
    std::int32_t stored = 0;
    reader->ReadObject(stored);
    if (auto* read = dynamic_cast<kxPassengerEvents*>(kxEntityManager::FindEntity(reader->manager, stored)))
    {
        // Files from before the start record have nothing to offer at index 0, which keeps the
        // values the constructor gave it.
        const std::size_t first = reader->version >= kxPassengerEvents::kStartRecordVersion ? 0 : 1;
        for (std::size_t kind = first; kind < events.records.size(); ++kind)
        {
            events.records[kind].messageId = read->records[kind].messageId;
            events.records[kind].soundPattern = read->records[kind].soundPattern;
        }
        // The object read was only a carrier for the records, so it is removed from the manager
        // once they are taken over.
        reader->manager->Delete(read);
    }
    happiness = reader->ReadFloat();
    happinessScale = reader->ReadFloat();
    destination = 0;
    reader->ReadObject(destination);
    kxTrigger::Load(reader);
}
