#pragma once
// Pedestrian types: everything one folder below "Pedestrians" supplies for a kind of walker (skeleton,
// body, animations, sound sets, body size and kind). The types are loaded once into a global table and
// shared: pedestrians keep a pointer to theirs and bind its animations to their own skeletons.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"
#include "engine/render/anim/Animation.h"

class kxSkeleton;
class kxMeshInstance;

// Every pedestrian and the character are drawn and sized at this uniform scale (one float step below 1.61).
constexpr float kPedScale = 1.6099999f;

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

    // Loads the folder's files; missing ones give empty models, animations and sound lists.
    explicit kxPedType(const std::u16string& folderName);
    ~kxPedType();
    kxPedType(const kxPedType&) = delete;
    kxPedType& operator=(const kxPedType&) = delete;

    // The body in its rest pose: scaled by kPedScale, placed by `matrix`, raised by the box height.
    void DrawPreview(const Matrix4& matrix, std::int32_t pass);

    std::u16string name;
    std::u16string skeletonPath;
    kxAnimation walk;
    kxAnimation run;
    kxAnimation jump;
    kxAnimation wave;
    kxAnimation hit;
    kxAnimation dieFront;
    kxAnimation dieBack;
    kxAnimation launch;
    kxAnimation show1;
    kxAnimation show2;
    kxAnimation idle;
    kxAnimation pray;
    kxAnimation standShoot;
    kxAnimation walkForwardShoot;
    kxAnimation runForwardShoot;
    kxAnimation walkLeftShoot;
    kxAnimation walkRightShoot;
    // The high attacks first, then the low ones; this list owns them.
    std::vector<std::unique_ptr<kxAnimation>> allAttacks;
    // One per entry of allAttacks: its path with ".WAV" for ".KXA".
    std::vector<std::u16string> attackSounds;
    std::vector<kxAnimation*> highAttacks;
    std::vector<kxAnimation*> lowAttacks;
    // Full paths "Pedestrians\<name>\<file>".
    std::vector<std::u16string> hitSounds;
    std::vector<std::u16string> dieSounds;
    std::vector<std::u16string> screamSounds;
    std::vector<std::u16string> shoutSounds;
    std::vector<std::u16string> gunSounds;
    std::vector<std::u16string> praySounds;
    // The body's bounding box turned half a turn about y: its centre and full size.
    Vec3 boxCentre;
    Vec3 boxSize;
    float walkSpeed = 20.0f;
    float runSpeed = 60.0f;
    float strafeSpeed = 20.0f;
    std::int32_t flags = 0;

private:
    std::unique_ptr<kxMeshInstance> previewModel;
    std::unique_ptr<kxSkeleton> previewSkeleton;
};

// The body model of a pedestrian or the character: skinned on the device when it processes vertices in
// hardware, else skinned on the processor; parented to the world's parameters.
std::unique_ptr<kxMeshInstance> LoadFigureModel(const std::u16string& fileName, const std::u16string& skin);
// The skin variants of a figure's folder (ending in a backslash): "_" and the name of each "C*.KXT" in it
// without its extension, the body's texture suffixes; a single empty variant when there is none.
std::vector<std::u16string> FigureSkins(const std::u16string& folder);
// The model's box; an empty box for a model without nodes (a missing or broken file), whose own box is
// the unfilled union.
Box FigureBox(const kxMeshInstance& model);
// Whether the video device processes vertices in hardware (false without a device).
bool HardwareVertexProcessing();

// Lists the folders "Pedestrians\*." and makes one type of each, in listing order, the first time in a run;
// later calls return at once, so the table and the passenger list never hold a folder twice and the types
// live pedestrians point at stay.
void LoadPedTypes();
// The first type (in table order) whose upper-cased name begins with the upper-cased `name`; otherwise
// logged and the first type; null when there are no types at all.
kxPedType* FindPedType(const std::u16string& name);

extern std::vector<std::unique_ptr<kxPedType>> PedTypes;
// The types whose folder name begins with "Ped" (case as written): the taxi mode's passengers.
extern std::vector<kxPedType*> PassengerPedTypes;
// Set by the first LoadPedTypes of the run.
extern bool PedTypesLoaded;
