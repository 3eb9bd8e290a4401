/*
 * Keeps a spawner's settings and tests whether a spot is free. Save and Load carry the settings in
 * one fixed field order, with the node base's fields last. Clear moves the clearance sphere to a
 * point and runs its query; OnCollisionCull counts overlaps in hits, which Clear zeroes beforehand
 * and reads afterwards.
 */
#include "game/mission/actions/Spawner.h"

#include "game/common/GameEntities.h"
#include "game/mission/core/Dump.h"

kxSpawner::kxSpawner(float outer, float inner, float keep, std::uint32_t clearanceCollides)
    : outerRadius(outer), innerRadius(inner), keepRadius(keep)
{
    clearance.flags |= kxCollisionGeom::kYielding | kxCollisionGeom::kProbe;
    clearance.SetCategoryBits(0);
    clearance.SetCollideBits(clearanceCollides);
    clearance.owner = this;
}

kxSpawner::~kxSpawner()
{
    // The sphere joins a space only in Clear, so a spawner that never tested a spot has nothing to
    // remove.
    if ((clearance.flags & kxCollisionGeom::kInSpace) != 0)
    {
        clearance.RemoveFromSpace(clearance.world);
    }
}

void kxSpawner::Save(kxDumpWriter* writer)
{
    writer->WriteObjectList(references);
    writer->WriteFloat(outerRadius);
    writer->WriteFloat(innerRadius);
    writer->WriteFloat(keepRadius);
    writer->WriteInt32(count);
    writer->WriteInt32(spareValue);
    writer->WriteByte(fillAtStart);
    writer->WriteByte(spareFlag);
    kxTrigger::Save(writer);
}

void kxSpawner::Load(kxDumpReader* reader)
{
    // Fields are read by position alone: a change to this order must be made in Save too.
    reader->ReadObjectList(references);
    outerRadius = reader->ReadFloat();
    innerRadius = reader->ReadFloat();
    keepRadius = reader->ReadFloat();
    count = reader->ReadInt32();
    spareValue = reader->ReadInt32();
    fillAtStart = reader->ReadByte();
    spareFlag = reader->ReadByte();
    kxTrigger::Load(reader);
}

void kxSpawner::OnCollisionCull(kxCollisionCullPayload* payload)
{
    // The overlap is refused as a collision and only counted.
    payload->collide = 0;
    ++hits;
}

bool kxSpawner::Clear(const Vec3& point, float radius)
{
    if ((clearance.flags & kxCollisionGeom::kInSpace) == 0 && GamePhysics != nullptr)
    {
        clearance.AddToSpace(GamePhysics);
        // Only the spawner's own queries test it.
        clearance.Disable();
    }
    hits = 0;
    clearance.SetRadius(radius);
    clearance.SetPosition(point);
    clearance.CollideWithSpace();
    return hits == 0;
}
