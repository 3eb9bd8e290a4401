// Steps 7 and 8 of the world loader: the static and dynamic objects of the city. A dynamic object's name
// and properties text decide what else it gets: a collision box with its sound, a pickup, a light with its
// ground decal, or the lamp of a traffic light.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/maths/StreamValues.h"
#include "engine/net/NetNode.h"
#include "game/common/GameEntities.h"
#include "game/session/GameState.h"
#include "game/session/VisManager.h"
#include "game/session/world/CollisionSound.h"
#include "game/session/world/LightDecal.h"
#include "game/session/world/PathGraph.h"
#include "game/session/world/TrafficLight.h"
#include "game/session/world/World.h"
#include "game/session/world/WorldGeometry.h"
#include "game/session/world/WorldLoader.h"
#include "game/session/world/WorldLoading.h"
#include "game/session/world/WorldObject.h"
#include "game/vehicles/Bonus.h"

namespace
{

// The ceiling on records read in one call. Both loaders take a result equal to it as "there may be
// more" and report progress; a smaller one ends the step.
constexpr std::int32_t kObjectsPerCall = 1000;
// The fixed part of a record: 12 + 16 + 12 bytes for position, rotation and the skipped vector, 4
// for the model and 8 for the two words make 52; the other 8 fall to the two strings.
constexpr std::int64_t kStaticObjectBytes = 60;
// Counted the same way, with the 4 bytes of the collision kind in place of the two words. The box
// data is left out because a record of kind 0 has none.
constexpr std::int64_t kDynamicObjectBytes = 56;
constexpr std::int32_t kDynamicSpaceDepth = 8;
constexpr std::uint32_t kDynamicSpaceCategory = 8;
constexpr std::uint32_t kDynamicSpaceCollides = 1728;
constexpr std::uint32_t kSolidBoxCategory = 12;
constexpr std::uint32_t kLooseBoxCollides = 8;
constexpr float kBoxGrowth = 1.01f;
constexpr float kProbeLength = 100.0f;
constexpr std::uint32_t kPlacementProbeCategory = 16;
constexpr std::uint32_t kProbeCollides = 1;
// Lights closer than this crowd each other; one crowded by more than three loses its ground decal.
constexpr float kCrowdingDistanceSquared = 75.0f * 75.0f;
constexpr std::int32_t kMostNeighbours = 3;
// "TRAFFICLITE" and then the group's three letters.
constexpr std::size_t kGroupNameStart = 11;

// The collision sound set of a dynamic object, by the first name rule that matches.
std::int32_t SoundSetOf(const std::u16string& name)
{
    // Matching is case-sensitive, so the name must already be in capitals. No prefix here begins
    // another, but a longer one added beside a shorter one has to come first to be reached.
    const struct
    {
        const char16_t* prefix;
        std::int32_t set;
    } rules[] = {
        {u"DYNAMIC_BARREL_WOOD", kHitWood}, {u"PAAL_WOOD", kHitWood},    {u"DYNAMIC_PHONECELL", kHitPhone},
        {u"DYNAMIC_PARKMTRA", kHitPark},    {u"PION", kHitCone},         {u"BARRICADE", kHitMetal},
        {u"TRAFFICLITE", kHitTraffic},      {u"DYNAMIC_LEAF", kHitLeafs}};
    for (const auto& rule : rules)
    {
        if (name.starts_with(rule.prefix))
        {
            return rule.set;
        }
    }
    // A name no rule knows still needs a set, since the caller uses the result as an index into
    // CollisionSoundTable.
    return kHitLight;
}

// The pickup of a "BONUS" object, by the seventh character of its name.
kxBonus* MakeBonus(const std::u16string& name)
{
    // The sixth character is not looked at: "BONUS_E1" picks by its 'E'. Names shorter than seven
    // characters, and letters without a case such as 'D' and 'G', fall to the random pickup.
    switch (name.size() > 6 ? name[6] : u'\0')
    {
    case u'A':
        return new kxFuelBonus();
    case u'B':
        return new kxRepairBonus();
    case u'C':
        return new kxWeaponBonus(0);
    case u'E':
        return new kxEmptyBonus();
    case u'F':
        return new kxRockBonus();
    case u'H':
        return new kxWeaponBonus(1);
    case u'I':
        return new kxWeaponBonus(2);
    case u'J':
        return new kxWeaponBonus(3);
    case u'K':
        return new kxWeaponBonus(4);
    case u'L':
        // 'L' interrupts the run of weapon letters: C, H, I, J, K and M stand for weapon bonuses 0
        // to 5.
        return new kxExplosionBonus();
    case u'M':
        return new kxWeaponBonus(5);
    default:
        return new kxRandomBonus();
    }
}

// The integer value of up to `digits` characters at `at`, as the C library reads it: a sign, then digits
// up to the first other character; 0 when there are none.
std::int32_t NumberAt(const std::u16string& text, std::size_t at, std::size_t digits)
{
    // Besides giving 0 past the end, this keeps substr from throwing when the start lies beyond
    // the text.
    if (at >= text.size())
    {
        return 0;
    }
    std::string narrow;
    for (char16_t c : text.substr(at, digits))
    {
        // Cutting a wide character down to a byte could turn it into a digit (U+0135 would become
        // '5'), so anything outside ASCII becomes '?', which ends the number.
        narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return static_cast<std::int32_t>(std::strtol(narrow.c_str(), nullptr, 10));
}

// A place the physics can take: a finite position and a rotation that is one once normalised.
bool UsablePose(const Vec3& position, Quaternion& rotation)
{
    // An infinite or NaN component carries through to the squared length, so one test covers all
    // four. The lower bound refuses rotations shorter than about 0.001 before the division below.
    const float lengthSquared = rotation.Dot(rotation);
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) ||
        !std::isfinite(lengthSquared) || lengthSquared < 1e-6f)
    {
        return false;
    }
    const float scale = 1.0f / std::sqrt(lengthSquared);
    // The caller's rotation is changed only on success: (0, 0, 0, 2) has squared length 4 and
    // scale 0.5, and becomes (0, 0, 0, 1).
    rotation = Quaternion{rotation.x * scale, rotation.y * scale, rotation.z * scale, rotation.w * scale};
    return true;
}

} // namespace

// ---- the lights' probe ----

void kxLightCallback::OnContact(const kxContactPayload* payload)
{
    // Of the contacts reported, the one whose normal points most upward wins, whatever its depth.
    // After a normal.y of 0.7, one of 1.0 replaces it, and a second 1.0 is ignored because ties
    // keep the earlier contact.
    if (hit != nullptr && payload->normal.y <= normal.y)
    {
        return;
    }
    hit = payload->other;
    depth = payload->depth;
    normal = payload->normal;
    // Moved along the normal by kDecalLift, so that the decal does not lie in the same plane as
    // the surface it is drawn on.
    decalPosition = payload->position + payload->normal * kDecalLift;
}

// Turns the kept normal into the decal's orientation, with the normal as the second row. The
// translation stays zero; the position travels separately in decalPosition. It has meaning only
// after a contact was recorded.
Matrix4 kxLightCallback::DecalTransform() const
{
    Matrix4 axes = IdentityMatrix;
    OrientToForwardY(normal, axes);
    const Vec3 a = axes.Row(0);
    const Vec3 b = axes.Row(1);
    Matrix4 m = IdentityMatrix;
    const Vec3 rows[3] = {-b, normal, a};
    for (int r = 0; r < 3; ++r)
    {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
    }
    return m;
}

// Looks straight down from a point, up to kProbeLength, for the city's collision mesh. On false,
// point and matrix are left untouched, so callers may use them only after true.
bool kxWorld::ProbeGround(const Vec3& from, Vec3& point, Matrix4& matrix)
{
    if (geometry == nullptr || !geometry->built)
    {
        return false;
    }
    kxCollisionRay ray(kProbeLength);
    ray.SetCategoryBits(kPlacementProbeCategory);
    ray.SetCollideBits(kProbeCollides);
    ray.flags |= kxCollisionGeom::kYielding | kxCollisionGeom::kProbe;
    ray.Set(from, Vec3{0.0f, -1.0f, 0.0f});
    kxLightCallback callback;
    // The contacts of the pair test reach the callback through the ray's owner, so this has to be
    // set before CollidePair. Both are locals, and the result is copied out before they go.
    ray.owner = &callback;
    physics.CollidePair(&ray, geometry);
    if (callback.hit == nullptr)
    {
        return false;
    }
    point = callback.decalPosition;
    matrix = callback.DecalTransform();
    return true;
}

// ---- the objects' records ----

void kxWorld::ReadObjectStart(ObjectRecord& record)
{
    // The reads follow the order of the file and nothing is checked yet. A caller reads the rest
    // of its record first and then calls CheckObjectRecord, so that one check covers the whole
    // record.
    record.name = stream->ReadString();
    record.properties = stream->ReadString();
    record.position = ReadVec3(*stream);
    record.rotation = ReadQuaternion(*stream);
    // This vector is not used, but it must be read to bring the stream to the model index.
    ReadVec3(*stream);
    record.model = stream->ReadInt32();
}

// Has to succeed before PlaceObject, which indexes the model list without a test of its own. The
// read is checked first, since the fields mean nothing after a failed one. On success the record's
// rotation has been normalised.
bool kxWorld::CheckObjectRecord(ObjectRecord& record, const char* what)
{
    if (!CheckRead(what))
    {
        return false;
    }
    if (record.model < 0 || static_cast<std::size_t>(record.model) >= worldRender->models.size())
    {
        RejectFile((std::string(what) + " names a model outside the list").c_str());
        return false;
    }
    if (!UsablePose(record.position, record.rotation))
    {
        RejectFile((std::string(what) + " has no place the physics can take").c_str());
        return false;
    }
    return true;
}

void kxWorld::PlaceObject(kxWorldObject& object, const ObjectRecord& record)
{
    object.position = record.position;
    object.rotation = record.rotation;
    // The object keeps a pointer into the model list, so that list must not be resized while
    // placed objects still use it.
    object.model = &worldRender->models[static_cast<std::size_t>(record.model)];
    // Comes last because the transform and world box are built from the pose and model set above.
    object.RebuildTransform();
}

// ---- step 7 ----

float kxWorld::LoadStaticObjects(std::int32_t& cursor)
{
    if (stream == nullptr)
    {
        return 1.0f;
    }
    std::vector<kxWorldObject*>& objects = worldRender->staticObjects;
    // A call with cursor 0 only starts the list. The records are read on calls with a later
    // cursor, which take the list's size as the number of records and fill it by index.
    if (cursor == 0)
    {
        return StartList(cursor, objects, kStaticObjectBytes, "static objects");
    }
    const std::int32_t handled = ReadRecords(cursor, objects.size(), kObjectsPerCall,
                                             [&](std::size_t k)
                                             {
                                                 ObjectRecord record;
                                                 ReadObjectStart(record);
                                                 // Read ahead of the check so that a record cut short
                                                 // here is caught too. The object is created only
                                                 // after the check, so a rejected record leaves none
                                                 // behind.
                                                 std::int32_t words[2];
                                                 words[0] = stream->ReadInt32();
                                                 words[1] = stream->ReadInt32();
                                                 if (!CheckObjectRecord(record, "a static object"))
                                                 {
                                                     return false;
                                                 }
                                                 auto* object = new kxWorldObject();
                                                 const std::u16string upper = ToUpperCopy(record.name);
                                                 // The prefix is tested in capitals but the name
                                                 // keeps its own case: "Road_Main" is stored as
                                                 // "Main". A road is never hidden by its name, as the
                                                 // NOVIS test belongs to the other branch.
                                                 if (upper.starts_with(u"ROAD_"))
                                                 {
                                                     object->name = record.name.substr(5);
                                                 }
                                                 else
                                                 {
                                                     object->name = record.name;
                                                     object->hidden = upper.starts_with(u"NOVIS");
                                                 }
                                                 object->storedWords[0] = words[0];
                                                 object->storedWords[1] = words[1];
                                                 PlaceObject(*object, record);
                                                 AddLoaded(object);
                                                 objects[k] = object;
                                                 // Record 0 supplies the lower bound of the occluder
                                                 // ids, which relies on the objects loaded after it
                                                 // getting higher ones.
                                                 if (k == 0)
                                                 {
                                                     visManager->smallestOccluderId =
                                                         static_cast<std::uint32_t>(object->id);
                                                 }
                                                 return true;
                                             });
    if (handled == kObjectsPerCall)
    {
        return ListProgress(cursor, objects.size());
    }
    // Reached when the list ran out and also when a record was rejected, so 1 means that the step
    // is over, not that it succeeded.
    return 1.0f;
}

// ---- step 8 ----

void kxWorld::PlaceLight(kxDynamicObject& object, bool decal, bool flare)
{
    auto* light = new kxLightDecal();
    kxLightDecal::LightEntry entry;
    // A flare keeps the entry's default offset, even together with a decal. A decal alone starts
    // 20 units above the object, and a plain bulb sits 8 below it and 4 back along z.
    if (!flare)
    {
        entry.offset = decal ? Vec3{0.0f, 20.0f, 0.0f} : Vec3{0.0f, -8.0f, -4.0f};
    }
    light->lights.push_back(entry);
    light->Attach(&object, flare || !decal);
    Vec3 point;
    Matrix4 matrix;
    // The offset is carried into the world by the object's transform, so the object must be placed
    // before its light. When the probe finds no ground the light stays, without a decal.
    if (decal && ProbeGround(entry.offset.TransformCoord(object.transform), point, matrix))
    {
        light->PlaceDecal(point, matrix);
        object.groundLight = true;
    }
    // Every light goes into the list, with or without a decal, and so counts in the crowding pass
    // that ends step 8.
    LightList.push_back(light);
}

void kxWorld::BindTrafficLight(kxDynamicObject& object, const std::u16string& properties)
{
    // BOX is searched for only behind STATE. From "STATE1 BOX025" come phase 1 and node number 25.
    // If either word is missing, the object stays an ordinary one without a lamp.
    const std::size_t state = properties.find(u"STATE");
    const std::size_t box = state == std::u16string::npos ? state : properties.find(u"BOX", state + 5);
    if (box == std::u16string::npos)
    {
        return;
    }
    const std::int32_t phase = NumberAt(properties, state + 5, 2);
    const std::int32_t nodeNumber = NumberAt(properties, box + 3, 3);
    // The phase becomes an index below, and NumberAt accepts a sign, so "STATE-1" has to stop
    // here.
    if (phase < 0)
    {
        LogMessage(gLog, "Could not bind TL %s to state %d", object.name.c_str(), phase);
        return;
    }
    // "TRAFFICLITEABC2" belongs to group "ABC". Names with nothing after the prefix all share one
    // group with an empty name.
    const std::u16string groupName =
        object.name.size() > kGroupNameStart ? object.name.substr(kGroupNameStart, 3) : std::u16string();
    kxTLGroup* group = nullptr;
    for (kxTLGroup* existing : TrafficLightGroups)
    {
        if (existing->name == groupName)
        {
            group = existing;
            break;
        }
    }
    if (group == nullptr)
    {
        group = new kxTLGroup();
        group->name = groupName;
        TrafficLightGroups.push_back(group);
        AddLoaded(group);
    }
    // Lamps may arrive in any order of phase: phase 3 first makes four entries, and 0 to 2 wait
    // for their own lamps. The list never shrinks.
    if (group->phases.size() < static_cast<std::size_t>(phase) + 1)
    {
        group->phases.resize(static_cast<std::size_t>(phase) + 1);
    }
    // Graph B's identifiers name the nodes of graph A, which has the same nodes in the same order.
    std::size_t node = 0;
    const auto found = std::find(PathNodeIds.begin(), PathNodeIds.end(), nodeNumber);
    if (found != PathNodeIds.end() &&
        static_cast<std::size_t>(found - PathNodeIds.begin()) < CarPathGraphA.nodes.size())
    {
        node = static_cast<std::size_t>(found - PathNodeIds.begin());
    }
    else
    {
        // The lamp is still made, bound to node 0, which node was set to before the search.
        LogMessage(gLog, "Could not find node %d for TL %s", nodeNumber, object.name.c_str());
    }
    auto* lamp = new kxTrafficLamp(&object, &CarPathGraphA.nodes[node]);
    group->AddLamp(phase, lamp);
    // Each light is probed on its own, so a lamp can have decals for some lights and none for
    // others; one hit is enough to mark the object.
    for (const Vec3& light : lamp->lightPositions)
    {
        Vec3 point;
        Matrix4 matrix;
        if (ProbeGround(light, point, matrix))
        {
            lamp->PlaceDecals(point, matrix);
            object.groundLight = true;
        }
    }
}

bool kxWorld::ReadDynamicObject(std::size_t index)
{
    ObjectRecord record;
    ReadObjectStart(record);
    std::int32_t collisionKind = stream->ReadInt32();
    Vec3 halfExtents;
    std::int32_t bodyKind = kxDynamicObject::kResting;
    // A record of kind 0 ends with the kind itself. Reading these fields for it would eat into the
    // next record.
    if (collisionKind != 0)
    {
        // Skipped, but it stands in the file ahead of the half extents.
        ReadVec3(*stream);
        halfExtents = ReadVec3(*stream);
        bodyKind = stream->ReadInt32();
    }
    if (!CheckObjectRecord(record, "a dynamic object"))
    {
        return false;
    }
    const std::u16string name = ToUpperCopy(record.name);
    const std::u16string properties = ToUpperCopy(record.properties);
    // Loaded as the format reads any kind but 0 (a box that is solid only for kinds 1 and 3); the file is
    // named once, with a count of the rest at the end of the list.
    if ((collisionKind < 0 || collisionKind > 3) && unknownCollisionKinds++ == 0)
    {
        const kxLogSourceScope source(kxLogSource::File(fileName));
        LogWarning(gLog, "%s: dynamic object %s has an unknown collision kind %d", fileName.c_str(), name.c_str(),
                   collisionKind);
    }
    auto* object = new kxDynamicObject();
    worldRender->dynamicObjects[index] = object;
    object->name = name;
    PlaceObject(*object, record);
    AddLoaded(object);
    if (collisionKind != 0)
    {
        // Decided from the kinds as the file gives them, before the water rule below replaces
        // them.
        object->passThrough = (collisionKind == 1 && bodyKind == kxDynamicObject::kPushableLoose) ||
                              (collisionKind == 2 && bodyKind == kxDynamicObject::kPassable);
        if (name.starts_with(u"DYNAMIC_WATER"))
        {
            // Water overrides whatever the file says: kind 3 makes its box solid in the test
            // below, whichever kind was read.
            collisionKind = 3;
            bodyKind = kxDynamicObject::kWater;
        }
        object->bodyKind = bodyKind;
        kxCollisionBox& box = object->collisionBox;
        box.SetHalfExtents(halfExtents * kBoxGrowth);
        const bool solid = collisionKind == 1 || collisionKind == 3;
        // Kinds 1 and 3 get a category and collide with everything; the others have no category
        // bits and a collide mask of 8 alone.
        box.SetCategoryBits(solid ? kSolidBoxCategory : 0);
        box.SetCollideBits(solid ? ~0u : kLooseBoxCollides);
        // Depends on the model and transform that PlaceObject has set.
        object->PlaceCollisionBox();
        // The table keeps ownership, and objects with the same set share one extension, so an
        // object must not delete it.
        object->AddExtension(CollisionSoundTable[static_cast<std::size_t>(SoundSetOf(name))].get());
        DynamicObjectSpace->Add(&box);
        // Deleted in a collision pass, the box then waits for the pass to end.
        box.world = &physics;
    }
    object->hidden = name.starts_with(u"NOVIS");
    const bool decal = properties.find(u"-LIGHTDECAL") != std::u16string::npos;
    const bool flare = properties.find(u"-LIGHTFLARE") != std::u16string::npos;
    // The first matching branch wins. A "BONUS" object gets only its pickup even if its properties
    // ask for a light, and a "TRAFFICLITE" with "-LIGHTFLARE" gets a light but no lamp.
    if (name.starts_with(u"BONUS"))
    {
        kxBonus* bonus = MakeBonus(name);
        bonus->worldObject = object;
        AddLoaded(bonus);
    }
    else if (name.starts_with(u"BULB") || decal || flare)
    {
        PlaceLight(*object, decal, flare);
    }
    else if (name.starts_with(u"TRAFFICLITE"))
    {
        BindTrafficLight(*object, properties);
    }
    return true;
}

float kxWorld::LoadDynamicObjects(std::int32_t& cursor)
{
    if (stream == nullptr)
    {
        return 1.0f;
    }
    std::vector<kxDynamicObject*>& objects = worldRender->dynamicObjects;
    if (cursor == 0)
    {
        delete DynamicObjectSpace;
        DynamicObjectSpace = new kxSpaceGeom(worldBox.centre, worldBox.halfExtents, kDynamicSpaceDepth);
        DynamicObjectSpace->SetCategoryBits(kDynamicSpaceCategory);
        DynamicObjectSpace->SetCollideBits(kDynamicSpaceCollides);
        DynamicObjectSpace->owner = worldRender;
        // A second pointer to the same space, renewed here because the space of an earlier load
        // has just been deleted.
        GameDynamicObjects = DynamicObjectSpace;
        unknownCollisionKinds = 0;
        return StartList(cursor, objects, kDynamicObjectBytes, "dynamic objects");
    }
    const std::int32_t handled = ReadRecords(cursor, objects.size(), kObjectsPerCall,
                                             [&](std::size_t index) { return ReadDynamicObject(index); });
    // A rejected record ends the step at once: the crowding pass is skipped and the space is not
    // added to the physics.
    if (handled < 0)
    {
        return 1.0f;
    }
    if (handled == kObjectsPerCall)
    {
        DynamicObjectSpace->Clean();
        return ListProgress(cursor + 1, objects.size());
    }
    // The first one was named when it was read, so five unknown kinds are reported here as 4 more.
    if (unknownCollisionKinds > 1)
    {
        const kxLogSourceScope source(kxLogSource::File(fileName));
        LogWarning(gLog, "%s: %d more dynamic objects have an unknown collision kind", fileName.c_str(),
                   unknownCollisionKinds - 1);
    }
    for (std::size_t i = 0; i < LightList.size(); ++i)
    {
        // Starting at i + 1 meets each pair once, and both sides are counted. Distance is taken
        // between the owners, not the decals, and lights exactly 75 units apart do not crowd each
        // other.
        for (std::size_t j = i + 1; j < LightList.size(); ++j)
        {
            kxLightDecal& a = *LightList[i];
            kxLightDecal& b = *LightList[j];
            if (a.owner != nullptr && b.owner != nullptr &&
                (a.owner->position - b.owner->position).LengthSquared() < kCrowdingDistanceSquared)
            {
                ++a.neighbours;
                ++b.neighbours;
            }
        }
    }
    // Runs after all pairs are counted, so the order of the list has no effect. Five lights close
    // together have 4 neighbours each and all lose their decals; four have 3 each and keep them.
    for (kxLightDecal* light : LightList)
    {
        if (light->neighbours > kMostNeighbours)
        {
            light->decalPlaced = false;
        }
    }
    // Left until the whole list is read, so the physics gets the space only once it is filled.
    DynamicObjectSpace->AddToSpace(&physics);
    if (GameState != nullptr && GameState->entities != nullptr)
    {
        GameState->entities->Add(worldRender);
    }
    return 1.0f;
}
