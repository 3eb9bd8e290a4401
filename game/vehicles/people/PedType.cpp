/*
 * Builds the table of walker kinds from the folders on disk and answers lookups by name.
 * LoadPedTypes makes one entry per folder, and each constructor reads the body for its size, then
 * the animations, attacks and sound lists. The figure helpers hold no state of their own and also
 * serve the code that builds single figures. The table belongs to the video device: closing it
 * empties the table, and the next LoadPedTypes fills it again.
 */
#include "game/vehicles/people/PedType.h"

#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/render/Video.h"
#include "engine/render/anim/Skeleton.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/render/mesh/SkinnedMesh.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"

std::vector<std::unique_ptr<kxPedType>> PedTypes;
// Borrowed pointers into PedTypes. Growth of that table moves its unique_ptrs but not the types
// themselves, so these stay good until the table is cleared.
std::vector<kxPedType*> PassengerPedTypes;
bool PedTypesLoaded = false;

namespace
{

// The entries of the type's folder matching the file pattern, each as "Pedestrians\<type>\<entry>". A loose
// file and its packed copy are one entry: the loose one is what would be read for both.
std::vector<std::u16string> FolderFiles(const std::u16string& folder, const char16_t* pattern)
{
    std::vector<std::u16string> names;
    kxFileSystem::FindFiles(names, folder + pattern, false, true);
    for (std::u16string& name : names)
    {
        name = folder + name;
    }
    return names;
}

} // namespace

bool HardwareVertexProcessing()
{
    const kxVideo* video = gEngine->video.get();
    return video != nullptr && (video->deviceFlags & kVideoHardwareShaders) != 0;
}

std::unique_ptr<kxMeshInstance> LoadFigureModel(const std::u16string& fileName, const std::u16string& skin)
{
    std::unique_ptr<kxMeshInstance> model;
    if (HardwareVertexProcessing())
    {
        model = std::make_unique<kxMeshInstance>(fileName, skin);
    }
    else
    {
        model = std::make_unique<kxSkinnedMeshInstance>(fileName, skin);
    }
    model->SetParent(GameWorldParameters);
    return model;
}

std::vector<std::u16string> FigureSkins(const std::u16string& folder)
{
    std::vector<std::u16string> skins;
    kxFileSystem::FindFiles(skins, folder + u"C*.KXT", false, true);
    for (std::u16string& name : skins)
    {
        // Cuts the four characters of ".KXT": "C01.KXT" gives "_C01". A shorter name gives just
        // "_" instead of wrapping the unsigned length.
        name = u"_" + name.substr(0, name.size() >= 4 ? name.size() - 4 : 0);
    }
    if (skins.empty())
    {
        // Keeps the result non-empty, so a caller may clamp an index to size - 1 and use it.
        skins.emplace_back();
    }
    return skins;
}

Box FigureBox(const kxMeshInstance& model)
{
    return model.nodes.empty() ? Box{} : model.box;
}

kxPedType::kxPedType(const std::u16string& folderName)
    : name(folderName), skeletonPath(u"Pedestrians\\" + folderName + u"\\Body.KXSK")
{
    const std::u16string folder = u"Pedestrians\\" + folderName + u"\\";
    {
        // Loaded so that the model factory holds the shared meshes when pedestrians come.
        const std::unique_ptr<kxMeshInstance> body = LoadFigureModel(folder + u"Body.KXM", u"");
        std::unique_ptr<kxMeshInstance> second;
        if (kxFileSystem::Exists(folder + u"Body2.KXM"))
        {
            second = LoadFigureModel(folder + u"Body2.KXM", u"");
        }
        // The half turn negates x and z of the centre and keeps y: (1, 9, 2) becomes about (-1, 9,
        // -2). The extents stay the same.
        const Box turned = TransformBox(FigureBox(*body), Matrix4::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, kPi, Vec3{}));
        boxCentre = turned.centre;
        boxSize = turned.halfExtents * 2.0f;
    }

    const std::u16string upper = ToUpperCopy(folderName);
    const struct
    {
        const char16_t* prefix;
        std::int32_t flag;
    } kinds[] = {{u"TERRORIST", kTerrorist}, {u"HOOKER", kHooker}, {u"COP", kCop}, {u"SPECIAL", kSpecial}};
    // No prefix begins another, so at most one bit is set here, and the fallback below makes it
    // exactly one.
    for (const auto& kind : kinds)
    {
        if (upper.starts_with(kind.prefix))
        {
            flags |= kind.flag;
        }
    }
    if (flags == 0)
    {
        flags = kOrdinary;
    }

    const struct
    {
        kxAnimation* animation;
        const char16_t* file;
        bool report;
    } animations[] = {
        {&walk, u"Walk.KXA", true},
        {&jump, u"Jump.KXA", true},
        {&run, u"Run.KXA", true},
        {&dieFront, u"die_front.KXA", true},
        {&dieBack, u"die_back.KXA", true},
        {&hit, u"Hit.KXA", true},
        {&launch, u"Launch.KXA", false},
        {&show1, u"Show1.KXA", false},
        {&show2, u"Show2.KXA", false},
        {&standShoot, u"StandShoot.KXA", false},
        {&walkForwardShoot, u"WalkFShoot.KXA", false},
        {&runForwardShoot, u"RunFShoot.KXA", false},
        {&walkLeftShoot, u"WalkLShoot.KXA", false},
        {&walkRightShoot, u"WalkRShoot.KXA", false},
        {&wave, u"Wave.KXA", false},
        {&idle, u"Idle.KXA", false},
        {&pray, u"Pray.KXA", false},
    };
    for (const auto& entry : animations)
    {
        entry.animation->Load(folder + entry.file, entry.report);
    }

    // The high pattern runs first, which fixes the order of allAttacks. The sound is pushed in the
    // same pass as the animation, so one index serves both lists.
    for (const auto& [pattern, list] : {std::pair{u"AttackH*.KXA", &highAttacks}, std::pair{u"AttackL*.KXA", &lowAttacks}})
    {
        for (const std::u16string& path : FolderFiles(folder, pattern))
        {
            allAttacks.push_back(std::make_unique<kxAnimation>(path, true));
            list->push_back(allAttacks.back().get());
            // The pattern ends in a four-character extension, so "AttackH1.KXA" becomes
            // "AttackH1.WAV". The sound's existence is not checked.
            attackSounds.push_back(path.substr(0, path.size() - 4) + u".WAV");
        }
    }

    hitSounds = FolderFiles(folder, u"Hit*.WAV");
    dieSounds = FolderFiles(folder, u"Die*.WAV");
    screamSounds = FolderFiles(folder, u"Scream*.WAV");
    shoutSounds = FolderFiles(folder, u"Shout*.WAV");
    gunSounds = FolderFiles(folder, u"gun_fire*.WAV");
    praySounds = FolderFiles(folder, u"Pray*.WAV");
}

// Defined here because the header only forward-declares the model and skeleton, and unique_ptr
// needs the complete types to delete them.
kxPedType::~kxPedType() = default;

void kxPedType::DrawPreview(const Matrix4& matrix, std::int32_t pass)
{
    // The preview figure is made on the first draw and kept, so types that are never previewed
    // don't pay for it.
    if (previewSkeleton == nullptr)
    {
        previewModel = std::make_unique<kxMeshInstance>(u"Pedestrians\\" + name + u"\\Body.KXM", u"");
        previewModel->SetParent(GameWorldParameters);
        previewSkeleton = std::make_unique<kxSkeleton>();
        previewSkeleton->Load(skeletonPath, previewModel.get());
    }
    // Raised by twice the box height.
    const Vec3 raise{0.0f, (boxCentre.y + 10.0f) * kPedScale, 0.0f};
    // Scaling comes first, in model space, so the translation in matrix is not scaled with it. For
    // a box centre at y 0 the two raises below add 2 * 16.1 = 32.2.
    Matrix4 draw = Matrix4::Scaling(Vec3{kPedScale, kPedScale, kPedScale}).Multiply(matrix);
    draw.PostTranslate(raise).PostTranslate(raise);
    previewSkeleton->Render(draw, pass, 0);
}

void LoadPedTypes()
{
    if (PedTypesLoaded)
    {
        return;
    }
    // Set ahead of the loading, so a further call returns at once even if no folder is found.
    PedTypesLoaded = true;
    // The types' figures are the video device's: they go as it closes, and the next device loads them anew.
    if (gVideo != nullptr)
    {
        // Clearing the flag along with the lists is what lets the next LoadPedTypes run.
        // Pedestrians hold raw pointers to these types and must not use them after this.
        gVideo->AtClose([] {
            PassengerPedTypes.clear();
            PedTypes.clear();
            PedTypesLoaded = false;
        });
    }
    std::vector<std::u16string> names;
    // "*." matches names without an extension, which picks out the folders.
    kxFileSystem::FindFiles(names, u"Pedestrians\\*.", false, true);
    PedTypes.clear();
    PassengerPedTypes.clear();
    for (const std::u16string& name : names)
    {
        PedTypes.push_back(std::make_unique<kxPedType>(name));
        if (name.starts_with(u"Ped"))
        {
            PassengerPedTypes.push_back(PedTypes.back().get());
        }
    }
}

kxPedType* FindPedType(const std::u16string& name)
{
    const std::u16string wanted = ToUpperCopy(name);
    for (const auto& type : PedTypes)
    {
        // A prefix match: "cop" finds "Cop2", and an empty name matches the first type. Where
        // several types share the prefix, listing order decides.
        if (ToUpperCopy(type->name).starts_with(wanted))
        {
            return type.get();
        }
    }
    LogMessage(gLog, "Unable to find Ped: %s", name.c_str());
    return PedTypes.empty() ? nullptr : PedTypes.front().get();
}
