/*
 * Loads a tree of bones, derives each bone's rest frame, binds animations to the bones by name and
 * hands the posed matrices to the owner for drawing. The roots own the tree, while allBones is a
 * flat list of pointers into it; matrices and the binding tables are indexed by a bone's index,
 * which loading checks once for all of them. Load must come before BindAnimation, because the
 * tables are sized by the bone count and loading drops earlier bindings. FinalMatrix writes the
 * matrices that Render and the transform methods read.
 */
#include "engine/render/anim/Skeleton.h"

#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/maths/StreamValues.h"
#include "engine/render/anim/Animation.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/render/mesh/SkinnedMesh.h"

namespace
{
// "WorldArray[i]" is a matrix local to the owner (kind 3).
constexpr std::int32_t kBoneParameterKind = 3;
// Name count and child count.
constexpr std::int64_t kMinBoneBytes = 8;

// Lists a parent before its children. The pointers stay good as long as the tree does, since each
// bone is a separate allocation.
void ListBones(const std::vector<std::unique_ptr<kxBone>>& bones, std::vector<kxBone*>& list)
{
    for (const auto& bone : bones)
    {
        list.push_back(bone.get());
        ListBones(bone->children, list);
    }
}

// The caller passes the name already in upper case, so only the bones' names are converted during
// the search. The starting bone itself can match.
const kxBone* FindBelow(const kxBone& bone, const std::u16string& upperName)
{
    if (ToUpperCopy(bone.name) == upperName)
    {
        return &bone;
    }
    for (const auto& child : bone.children)
    {
        if (const kxBone* found = FindBelow(*child, upperName))
        {
            return found;
        }
    }
    return nullptr;
}
} // namespace

kxSkeleton::kxSkeleton() = default;
kxSkeleton::~kxSkeleton() = default;

// Playbacks point at bindings, and bindings and allBones point at bones, so they are all dropped
// together. The owner, the parameter ids and the root motion fields keep their values.
void kxSkeleton::Clear()
{
    bindings.clear();
    playbacks.clear();
    matrices.clear();
    worldMatrices.clear();
    roots.clear();
    allBones.clear();
    searchStart = nullptr;
    boneCount = 0;
}

kxSkeleton& kxSkeleton::Load(const std::u16string& fileName, kxMeshInstance* newOwner)
{
    std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(fileName);
    return Load(*stream, newOwner);
}

kxSkeleton& kxSkeleton::Load(kxStream& stream, kxMeshInstance* newOwner)
{
    Clear();
    owner = newOwner;
    if (owner != nullptr)
    {
        // Registered before the file is checked, so a bad file leaves the parameters on the owner
        // too. kMaxBones must not exceed the size of parameterIds.
        for (std::int32_t i = 0; i < kMaxBones; ++i)
        {
            parameterIds[i] = owner->AddParameter(FormatWide("WorldArray[%d]", i), kBoneParameterKind, true);
        }
    }
    const std::u16string& path = stream.Path();
    char magic[3] = {};
    if (stream.Size() < 10 || stream.ReadBytes(magic, 3) != 3 || std::memcmp(magic, "KX2", 3) != 0)
    {
        LogWarning(gLog, "%s is not a valid skeleton", path.c_str());
        return *this;
    }
    stream.ReadInt32();
    const std::int32_t kind = stream.ReadInt32();
    const std::int32_t version = stream.ReadInt32();
    if (kind != kSkeletonKind)
    {
        LogWarning(gLog, "%s is not a skeleton", path.c_str());
        return *this;
    }
    bonesRead = 0;
    if (version > 1)
    {
        stream.ReadInt32();
    }
    const std::int32_t rootCount = stream.ReadInt32();
    // Ten roots need at least 80 bytes left in the stream; testing this first keeps a corrupt
    // count from sizing the list.
    bool valid = !stream.Failed() && rootCount >= 0 && rootCount <= kMaxBones &&
                 rootCount * kMinBoneBytes <= stream.Remaining();
    if (valid)
    {
        // Counts the roots before any is read; ReadBone adds children to the same total.
        boneCount = rootCount;
        roots.resize(static_cast<std::size_t>(rootCount));
        for (auto& root : roots)
        {
            root = std::make_unique<kxBone>();
            if (!ReadBone(stream, version, 0, *root))
            {
                valid = false;
                break;
            }
            // Each root overwrites this, so the last one decides. If it has no children, FindBone
            // finds nothing, even when earlier roots have some.
            searchStart = root->children.empty() ? nullptr : root->children.front().get();
        }
    }
    // Every bone's matrix row must exist: the rows are as many as the bones. (A read that failed leaves
    // bones unmade, so only a whole hierarchy is walked.)
    if (valid)
    {
        ListBones(roots, allBones);
    }
    // After this check the index is used without further tests on matrices, byIndex and
    // sampleOfBone.
    for (kxBone* bone : allBones)
    {
        valid = valid && bone->index >= 0 && bone->index < boneCount;
    }
    if (!valid)
    {
        LogWarning(gLog, "%s is not a valid skeleton", path.c_str());
        Clear();
        return *this;
    }
    // Two bones on one index share a matrix row (and leave another unposed): the file is loaded as it is, and
    // the first such pair is named, with a count of the rest.
    std::vector<const kxBone*> byIndex(static_cast<std::size_t>(boneCount), nullptr);
    std::int32_t shared = 0;
    for (const kxBone* bone : allBones)
    {
        // A reference to the slot, so assigning it records the bone. With three bones on index 5,
        // the first takes the slot, the second is named in the warning and the third is reported
        // as one more.
        const kxBone*& holder = byIndex[static_cast<std::size_t>(bone->index)];
        if (holder == nullptr)
        {
            holder = bone;
        }
        else if (++shared == 1)
        {
            LogWarning(gLog, "%s: bones \"%s\" and \"%s\" have the same index %d", path.c_str(), holder->name.c_str(),
                       bone->name.c_str(), bone->index);
        }
    }
    if (shared > 1)
    {
        LogWarning(gLog, "%s: %d more bones share an index", path.c_str(), shared - 1);
    }
    // Done once here because FinalMatrix needs the rest point and rest rotation every time it
    // poses a bone.
    for (kxBone* bone : allBones)
    {
        RestFrame(*bone, bone->restFrame, bone->restPoint);
        bone->restRotation.SetFromMatrix(bone->restFrame);
    }
    // The matrices lead from rest space to posed space, so identity shows the rest pose until
    // something is played.
    matrices.assign(static_cast<std::size_t>(boneCount), IdentityMatrix);
    rootMotionMode = true;
    return *this;
}

// Reads a bone and then, recursively, its children. Version 2 adds head, tail and a stored index,
// version 3 the third point, version 4 the segment fields; fields an older file lacks keep their
// defaults. On false, some children may still be null, so the tree must not be walked.
bool kxSkeleton::ReadBone(kxStream& stream, std::int32_t version, std::int32_t depth, kxBone& bone)
{
    bone.name = stream.ReadString();
    if (version < 2)
    {
        // Numbers bones in file order: the first root is 0, its first child 1, that child's first
        // child 2.
        bone.index = bonesRead++;
        LogMessage(gLog, "Update your AM exporter");
    }
    else
    {
        bone.head = ReadVec3(stream);
        bone.tail = ReadVec3(stream);
        if (version < 3)
        {
            LogMessage(gLog, "Update your AM exporter");
        }
        else
        {
            bone.thirdPoint = ReadVec3(stream);
        }
        bone.index = stream.ReadInt32();
        if (version < 4)
        {
            LogMessage(gLog, "Update your AM exporter");
        }
        else
        {
            bone.segmentPoint = ReadVec3(stream);
            bone.segmentSwitch = ReadVec3(stream);
        }
    }
    // The count is compared with the room left, kMaxBones - boneCount, rather than added first, so
    // a huge value cannot overflow the sum.
    const std::int32_t childCount = stream.ReadInt32();
    // The bone limit also bounds the depth of the recursion.
    if (stream.Failed() || childCount < 0 || childCount > kMaxBones - boneCount ||
        childCount * kMinBoneBytes > stream.Remaining() || depth >= kMaxBones)
    {
        return false;
    }
    // Counted before the children are read, so bones announced higher up already use up the limit
    // for those below: one root with three children makes 4 before the first child is read.
    boneCount += childCount;
    bone.children.resize(static_cast<std::size_t>(childCount));
    for (auto& child : bone.children)
    {
        child = std::make_unique<kxBone>();
        if (!ReadBone(stream, version, depth + 1, *child))
        {
            return false;
        }
    }
    return true;
}

kxBone* kxSkeleton::FindBone(const std::u16string& name) const
{
    if (searchStart == nullptr)
    {
        return nullptr;
    }
    return const_cast<kxBone*>(FindBelow(*searchStart, ToUpperCopy(name)));
}

// Builds lookups both ways: if sample 4 drives the bone with index 7, boneMap[4] is that bone and
// sampleOfBone[7] is 4. Names must match in letter case here, unlike in the skeleton's own
// FindBone. If several bones share a name, all get the sample but boneMap keeps the last. The
// animation is not owned and must outlive the binding.
void kxSkeleton::BindAnimation(kxAnimation* animation)
{
    if (animation == nullptr)
    {
        return;
    }
    auto binding = std::make_unique<kxAnimationBinding>();
    binding->animation = animation;
    binding->boneMap.assign(animation->boneNames.size(), nullptr);
    binding->sampleOfBone.assign(static_cast<std::size_t>(boneCount), -1);
    for (kxBone* bone : allBones)
    {
        const std::int32_t sample = animation->FindBone(bone->name);
        if (sample >= 0)
        {
            binding->boneMap[static_cast<std::size_t>(sample)] = bone;
            binding->sampleOfBone[static_cast<std::size_t>(bone->index)] = sample;
        }
    }
    bindings.push_back(std::move(binding));
}

// The point and direction are expected in rest space, and the bone must belong to this skeleton,
// as its index is not checked.
void kxSkeleton::TransformByBone(const kxBone* bone, Vec3& point, Vec3& direction) const
{
    if (bone != nullptr)
    {
        const Matrix4& m = matrices[static_cast<std::size_t>(bone->index)];
        point = point.TransformCoord(m);
        direction = direction.TransformNormal(m);
    }
}

void kxSkeleton::TransformPointByBone(const kxBone* bone, Vec3& point) const
{
    if (bone != nullptr)
    {
        point = point.TransformCoord(matrices[static_cast<std::size_t>(bone->index)]);
    }
}

void kxSkeleton::Render(const Matrix4& world, std::int32_t pass, std::int32_t styleKey)
{
    // The mask holds one bit per pass, so pass 3 tests the value 8; the range test keeps the shift
    // within 32 bits.
    if (owner == nullptr || pass < 0 || pass > 31 || (owner->UpdatePassMask(styleKey) & static_cast<std::int32_t>(1u << pass)) == 0)
    {
        return;
    }
    // Sized before the loop so that the addresses given to SetMatrix stay valid through the Draw
    // call.
    worldMatrices.resize(matrices.size());
    for (std::size_t i = 0; i < matrices.size(); ++i)
    {
        // The bone matrix comes first: rest space to posed space, then to the world.
        const Matrix4 placed = matrices[i].Multiply(world);
        worldMatrices[i] = owner->noTranspose ? placed : placed.Transpose();
        owner->SetMatrix(parameterIds[i], &worldMatrices[i]);
    }
    owner->Draw(worldMatrices.data(), static_cast<std::int32_t>(worldMatrices.size()), pass, styleKey);
}

void kxSkeleton::RestFrame(const kxBone& bone, Matrix4& r, Vec3& p)
{
    Vec3 direction = bone.tail - bone.head;
    direction.Normalize();
    r.Identity();
    OrientToForward(direction, UpAxis, r);
    // A zero switch, as in files before version 4, places the bone by its midpoint: head (0,0,0)
    // and tail (0,2,0) give (0,1,0). Otherwise r must already be oriented, because it carries the
    // segment point over.
    p = bone.segmentSwitch == Vec3{} ? (bone.head + bone.tail) * 0.5f : bone.segmentPoint.TransformCoord(r);
}

// Undoes the rest rotation and applies the new one, so posing a bone at its own rest point and
// rest rotation gives the identity.
void kxSkeleton::FinalMatrix(const kxBone& bone, const Vec3& position, const Quaternion& orientation)
{
    // Maps the bone's rest segment frame onto the posed one.
    const Quaternion rotation = bone.restRotation.Conjugate().Multiply(orientation);
    Matrix4& m = matrices[static_cast<std::size_t>(bone.index)];
    m.Identity();
    m.SetRotation(rotation);
    // Chosen so that the rest point lands exactly on position: without rotation, rest point
    // (0,1,0) and position (0,3,0) give a translation of (0,2,0). The rotation must be set first,
    // since it turns the rest point here.
    m.SetTranslation(position - bone.restPoint.TransformNormal(m));
}
