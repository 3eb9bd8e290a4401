#pragma once
// kxSkeleton: the bone hierarchy of an animated, soft-skinned character, read from a ".KXSK" file. It
// keeps one matrix per bone (rest space to posed space), plays bound animations with fades and blending,
// takes the root's travel out as root motion for the owner to move the body by, and when drawn hands the
// bone matrices, times the world matrix, to its owner: as the owner's "WorldArray[i]" parameters for
// effects that skin on the device, and to the owner's Draw for skinning on the CPU.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"

class kxAnimation;
class kxMeshInstance;
class kxStream;

constexpr std::int32_t kSkeletonKind = 4;

struct kxBone
{
    std::u16string name;
    // Row of the bone's matrix.
    std::int32_t index = 0;
    Vec3 head;
    Vec3 tail;
    Vec3 thirdPoint;
    std::vector<std::unique_ptr<kxBone>> children;
    // Used in place of the midpoint when the switch is not zero; in the bone's direction frame.
    Vec3 segmentPoint;
    Vec3 segmentSwitch;
    // The rest segment frame (see kxSkeleton::RestFrame), worked out once at loading.
    Matrix4 restFrame;
    Vec3 restPoint;
    Quaternion restRotation = IdentityQuaternion;
};

// An animation bound to a skeleton: for each animation bone the skeleton bone of the same name, and for
// each skeleton bone index the animation bone driving it (-1 for none).
struct kxAnimationBinding
{
    kxAnimation* animation = nullptr;
    std::vector<kxBone*> boneMap;
    std::vector<std::int32_t> sampleOfBone;
};

struct kxPose
{
    Vec3 position;
    Quaternion orientation = IdentityQuaternion;
    Matrix4 matrix;
};

struct kxPlayback
{
    std::int32_t key = 0;
    float loopTime = 0.0f;
    float keyTime = 0.0f;
    float loopsDone = 0.0f;
    Vec3 rootTravel;
    Vec3 rootPosition;
    Vec3 rootReference;
    // -1: endless.
    std::int32_t loopsLeft = -1;
    kxAnimationBinding* binding = nullptr;
    std::vector<kxPose> poses;
    bool oneShot = false;
    bool frozen = false;
    float fadeInLeft = 0.0f;
    float fadeInTime = 0.0f;
    float fadeOutLeft = 0.0f;
    float fadeOutTime = 0.0f;
    float weight = 0.0f;
    float speed = 1.0f;
};

class kxSkeleton
{
public:
    kxSkeleton();
    ~kxSkeleton();
    kxSkeleton(const kxSkeleton&) = delete;
    kxSkeleton& operator=(const kxSkeleton&) = delete;

    // Registers "WorldArray[0]" to "WorldArray[99]" on the owner and reads the file. A bad file is logged
    // and leaves the skeleton empty; every operation is then a no-op.
    kxSkeleton& Load(const std::u16string& fileName, kxMeshInstance* owner);
    kxSkeleton& Load(kxStream& stream, kxMeshInstance* owner);
    // Depth-first below the search start (the first child of the last root), letter case ignored.
    kxBone* FindBone(const std::u16string& name) const;
    void BindAnimation(kxAnimation* animation);
    // By the bone's current matrix: the point with translation, the direction without. Nothing for no bone.
    void TransformByBone(const kxBone* bone, Vec3& point, Vec3& direction) const;
    void TransformPointByBone(const kxBone* bone, Vec3& point) const;
    // Hands the bone matrices times `world` to the owner and lets it draw, when its passes include `pass`.
    void Render(const Matrix4& world, std::int32_t pass, std::int32_t styleKey);
    void Clear();

    // Nothing happens unless the animation is bound here. loops -1 plays endlessly.
    void PlayAnimation(kxAnimation* animation, float start, std::int32_t loops, float fadeIn, float speed);
    void PlayAnimationOnce(kxAnimation* animation, float fadeIn, float fadeOut, float speed);
    void Update(float dt);
    // The horizontal root motion of the last update; later updates count from here.
    Vec3 TakeRootMotion();
    kxAnimation* GetLastAnimation() const;
    float GetLastAnimationTime() const;

    // The rest segment frame of a bone: its direction frame R (forward along tail - head) and the point p
    // it is placed by. Exposed for tests and tools that pose figures by hand.
    static void RestFrame(const kxBone& bone, Matrix4& r, Vec3& p);

    kxMeshInstance* owner = nullptr;
    std::int32_t parameterIds[100] = {};
    std::vector<std::unique_ptr<kxBone>> roots;
    std::vector<Matrix4> matrices;
    kxBone* searchStart = nullptr;
    std::vector<std::unique_ptr<kxAnimationBinding>> bindings;
    std::vector<kxPlayback> playbacks;
    Vec3 rootMotion;
    bool rootMotionMode = false;
    // The matrices handed to the owner: bone times world, transposed unless the owner asks otherwise.
    std::vector<Matrix4> worldMatrices;

private:
    bool ReadBone(kxStream& stream, std::int32_t version, std::int32_t depth, kxBone& bone);
    void AddPlayback(kxAnimationBinding* binding, std::int32_t loops, float fadeIn, float speed);
    void PoseBone(kxPlayback& playback, const kxBone& bone, const Matrix4* parent, bool root);
    void FinalMatrix(const kxBone& bone, const Vec3& position, const Quaternion& orientation);
    std::int32_t boneCount = 0;
    // Every bone, depth-first.
    std::vector<kxBone*> allBones;
    // Bones read from the file so far; numbers the bones of version 1 files.
    std::int32_t bonesRead = 0;
};
