// Stand-ins for what makes the city live (collision sounds, lights, traffic lights, decorative objects,
// ambient sounds): each keeps what the world loader gives it and does nothing with it yet.
#include "engine/core/Log.h"
#include "engine/core/VectorHelpers.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/session/world/AmbientSound.h"
#include "game/session/world/CollisionSound.h"
#include "game/session/world/DecoObject.h"
#include "game/session/world/LightDecal.h"
#include "game/session/world/TrafficLight.h"
#include "game/session/world/WorldObject.h"

std::vector<kxLightDecal*> LightList;
std::vector<kxTLGroup*> TrafficLightGroups;

namespace
{

// Once per class and run, so a city of lamps does not fill the log.
void NoteOnce(bool& noted, const char* line)
{
    if (!noted)
    {
        noted = true;
        LogMessage(gLog, "%hs", line);
    }
}

} // namespace

kxCollisionSound::kxCollisionSound(const std::u16string& setName) : kxObjectExtension(false), name(setName)
{
    // The flag is local to this constructor, so each class logs its own line once, whichever
    // instance comes first.
    static bool noted = false;
    NoteOnce(noted, "kxCollisionSound: stand-in, hits on world objects are silent");
}

kxLightDecal::kxLightDecal() : kxObjectExtension(true)
{
    static bool noted = false;
    NoteOnce(noted, "kxLightDecal: stand-in, lights neither glow nor light the ground");
}

kxLightDecal::~kxLightDecal()
{
    // The list holds plain pointers, so a light must leave it before its memory goes.
    EraseFirstValue(LightList, this);
}

void kxLightDecal::Attach(kxDynamicObject* object, bool withFlares)
{
    // Both fields are set before the object learns of the extension, so it never holds a light
    // without an owner.
    owner = object;
    flares = withFlares;
    object->AddExtension(this);
}

void kxLightDecal::PlaceDecal(const Vec3& point, const Matrix4& matrix)
{
    // Tells that the point and matrix below hold given values and not their initial ones.
    decalPlaced = true;
    decalPoint = point;
    decalMatrix = matrix;
}

kxTrafficLamp::kxTrafficLamp(kxDynamicObject* post, kxPathNode* pathNode)
    : kxObjectExtension(true), owner(post), node(pathNode)
{
    static bool noted = false;
    NoteOnce(noted, "kxTrafficLamp: stand-in, traffic lights do not cycle");
    Matrix4 turn = IdentityMatrix;
    turn.SetRotation(post->rotation);
    // The offset turns with the post, but the step between the lights does not, so they stack
    // along the world's y axis even on a tilted post. For an unrotated post at the origin, amber
    // is at (0, 1.3, -8), red at y = 6.8 and green at y = -4.2.
    const Vec3 base = post->position + Vec3{0.0f, 1.3f, -8.0f}.TransformNormal(turn);
    const Vec3 step{0.0f, 5.5f, 0.0f};
    lightPositions[kRed] = base + step;
    lightPositions[kAmber] = base;
    lightPositions[kGreen] = base - step;
    post->AddExtension(this);
}

kxTrafficLamp::~kxTrafficLamp()
{
    if (group != nullptr)
    {
        // A lamp does not record its phase, so all phases of the group are searched.
        for (std::vector<kxTrafficLamp*>& phase : group->phases)
        {
            EraseFirstValue(phase, this);
        }
    }
}

void kxTrafficLamp::PlaceDecals(const Vec3& point, const Matrix4& matrix)
{
    decalsPlaced = true;
    decalPoint = point;
    decalMatrix = matrix;
}

kxTLGroup::kxTLGroup() = default;

kxTLGroup::~kxTLGroup()
{
    EraseFirstValue(TrafficLightGroups, this);
    // The lamps are not deleted here. Clearing their back pointers keeps a lamp that outlives the
    // group from reaching into freed phases in its own destructor, so either may go first.
    for (std::vector<kxTrafficLamp*>& phase : phases)
    {
        for (kxTrafficLamp* lamp : phase)
        {
            lamp->group = nullptr;
        }
    }
}

void kxTLGroup::AddLamp(std::int32_t phase, kxTrafficLamp* lamp)
{
    // The phase must be a valid index into phases. Both links are set together because each
    // destructor follows one of them to undo the other; a lamp has a single group pointer and so
    // belongs to one group at a time.
    phases[static_cast<std::size_t>(phase)].push_back(lamp);
    lamp->group = this;
}

kxDecoObject::kxDecoObject()
{
    static bool noted = false;
    NoteOnce(noted, "kxDecoObject: stand-in, decorative objects stay where they start and are not drawn");
}

kxDecoObject::~kxDecoObject() = default;

kxAmbientSound::kxAmbientSound()
{
    static bool noted = false;
    NoteOnce(noted, "kxAmbientSound: stand-in, the city's ambient sounds are silent");
}

void kxAmbientSound::Load(const std::u16string& soundName)
{
    name = soundName;
}
