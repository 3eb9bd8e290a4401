#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/maths/Camera.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/Joint.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/render/anim/Animation.h"
#include "engine/render/anim/Skeleton.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/common/VolumeGroups.h"
#include "game/mission/core/MissionGame.h"
#include "game/mission/logic/KeyTimeTriggers.h"
#include "game/mission/race/Checkpoint.h"
#include "game/taxi/CharacterDescription.h"
#include "game/taxi/Passenger.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/people/Pedestrian.h"
#include "game/vehicles/people/PedType.h"
#include "platform/core/Rand.h"

namespace
{

constexpr std::uint32_t kBoxCategory = 4;
constexpr std::uint32_t kBoxCollides = 0x203;
constexpr std::uint32_t kLimbCategory = 0x400;
constexpr std::uint32_t kLimbCollides = 0x601;
constexpr std::uint32_t kLimbAtRest = 1;
constexpr std::uint32_t kCarCategory = 0x200;
constexpr std::uint32_t kStaticCategory = 1;
constexpr float kKnockDownKmh = 35.0f;
constexpr float kKmhPerUnit = 0.36f;
constexpr float kGravity = 98.1f;
constexpr float kFallNear = 100.0f;
constexpr float kFallFar = 1000.0f;
constexpr float kShadowDrop = 9.0f * kPassengerScale;
constexpr float kLimbFriction = 10.0f;
constexpr std::int32_t kBodyHudPass = 30;
constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;
// The HUD's faces: the first and the second HUD font.
constexpr std::int32_t kFirstHudFont = 15;
constexpr std::int32_t kSecondHudFont = 12;
const Colour kRed{1.0f, 0.0f, 0.0f, 1.0f};
const Colour kDestinationArrow{0.0f, 0.7686f, 0.0f, 1.0f};
const Colour kPassengerArrow{196.0f / 255.0f, 0.0f, 0.0f, 1.0f};
const Vec3 kUp{0.0f, 1.0f, 0.0f};

const char16_t* const kAnimationNames[kxPassenger::kAnimationCount] = {u"Wave", u"PassengerWalk", u"GetIn",
                                                                        u"GetOut"};
const char16_t* const kHudNames[4] = {u"hud1.KXT", u"hud2.KXT", u"Passenger.KXT", u"Passenger2.KXT"};

bool IsMainView(const kxCamera* camera)
{
    const auto* view = dynamic_cast<const kxEntityCamera*>(camera);
    return view != nullptr && view->mainView;
}

// Position and rotation of a transform whose rows may carry a uniform scale.
void Decompose(const Matrix4& m, Vec3& position, Quaternion& rotation)
{
    position = m.Row(3);
    Matrix4 r = IdentityMatrix;
    for (int i = 0; i < 3; ++i)
    {
        Vec3 row = m.Row(i);
        row.Normalize();
        r.m[i][0] = row.x;
        r.m[i][1] = row.y;
        r.m[i][2] = row.z;
    }
    rotation.SetFromMatrix(r);
}

Matrix4 BodyPlacement(const Quaternion& rotation, const Vec3& position)
{
    Matrix4 m = IdentityMatrix;
    m.SetRotationTranslation(rotation, position);
    return m;
}

// Puts each limb's body at its bone's rest frame in the figure, at rest.
void PlaceLimbsAtRest(std::vector<kxPassenger::Limb>& limbs, const Matrix4& figure)
{
    for (kxPassenger::Limb& limb : limbs)
    {
        if (limb.body == nullptr)
        {
            continue;
        }
        Decompose(limb.restFrame.Multiply(figure), limb.lastPosition, limb.lastOrientation);
        limb.body->SetPosition(limb.lastPosition);
        limb.body->SetRotation(limb.lastOrientation);
        limb.body->SetLinearVelocity(Vec3{});
        limb.body->SetAngularVelocity(Vec3{});
    }
}

} // namespace

kxDecalType& PassengerShadowType()
{
    static kxDecalType type;
    return type;
}

kxPassenger::Limb::Limb() = default;
kxPassenger::Limb::~Limb()
{
    // The hinge goes before the bodies it holds.
    joint.reset();
}
kxPassenger::Limb::Limb(Limb&&) noexcept = default;
kxPassenger::Limb& kxPassenger::Limb::operator=(Limb&&) noexcept = default;

kxPassenger::kxPassenger(const std::u16string& folder, std::int32_t skinSeed) : folderPath(folder)
{
    const std::vector<std::u16string> skins = FigureSkins(folderPath + u"\\");
    const auto count = static_cast<std::int64_t>(skins.size());
    skinIndex = static_cast<std::int32_t>(((static_cast<std::int64_t>(skinSeed) % count) + count) % count);

    body = LoadFigureModel(folderPath + u"\\Body.KXM", skins[static_cast<std::size_t>(skinIndex)]);
    skeleton = std::make_unique<kxSkeleton>();
    skeleton->Load(folderPath + u"\\Body.KXSK", body.get());
    for (std::int32_t i = 0; i < kAnimationCount; ++i)
    {
        animations[static_cast<std::size_t>(i)] =
            std::make_unique<kxAnimation>(folderPath + u"\\" + kAnimationNames[i] + u".KXA", true);
        skeleton->BindAnimation(animations[static_cast<std::size_t>(i)].get());
    }
    PlayAnimation(kWave, true);

    const Box figure = FigureBox(*body);
    boxCentre = figure.centre;
    boxHalfExtents = figure.halfExtents;
    box = std::make_unique<kxCollisionBox>(boxHalfExtents * kPassengerScale);
    box->owner = this;
    box->flags |= kxCollisionGeom::kProbe;
    box->SetCategoryBits(kBoxCategory);
    box->SetCollideBits(kBoxCollides);

    moneyModel = std::make_unique<kxMeshInstance>(u"Currency.KXM", u"");
    moneyModel->SetParent(GameWorldParameters);
    if (gVideo != nullptr)
    {
        for (int i = 0; i < 4; ++i)
        {
            hudTextures[i] = gVideo->GetTexture(kHudNames[i]);
        }
    }
    PrepareShadowType(PassengerShadowType());
    shadow.type = &PassengerShadowType();
    shadow.colour = kWhite;

    SetPosition(Vec3{});
    BuildRagdoll();

    kxFileSystem::FindFiles(fallSounds, folderPath + u"\\Fall*.WAV", true, true);
    if (fallSounds.empty())
    {
        fallSounds.push_back(folderPath + u"\\Fall.WAV");
    }
}

kxPassenger::~kxPassenger()
{
    for (Limb& limb : limbs)
    {
        limb.joint.reset();
    }
    limbs.clear();
    for (kxTexture*& texture : hudTextures)
    {
        delete texture;
        texture = nullptr;
    }
}

void kxPassenger::BuildRagdoll()
{
    std::vector<std::pair<const kxBone*, std::int32_t>> pending;
    for (auto it = skeleton->roots.rbegin(); it != skeleton->roots.rend(); ++it)
    {
        pending.emplace_back(it->get(), -1);
    }
    while (!pending.empty())
    {
        const auto [bone, parent] = pending.back();
        pending.pop_back();
        Limb limb;
        limb.bone = bone;
        limb.parent = parent;
        Matrix4 r;
        Vec3 p;
        kxSkeleton::RestFrame(*bone, r, p);
        const bool hasBox = bone->thirdPoint != Vec3{};
        if (!hasBox)
        {
            p = (bone->head + bone->tail) * 0.5f;
        }
        limb.restFrame = r;
        limb.restFrame.SetTranslation(p);
        if (GamePhysics != nullptr)
        {
            limb.body = std::make_unique<kxRigidBody>(GamePhysics);
            if (hasBox)
            {
                limb.geometry = std::make_unique<kxCollisionBox>(bone->thirdPoint * kPassengerScale);
                limb.geometry->owner = this;
                limb.geometry->SetCategoryBits(kLimbCategory);
                limb.geometry->SetCollideBits(kLimbAtRest);
                limb.geometry->SetBody(limb.body.get());
                limb.geometry->Disable();
            }
        }
        const auto index = static_cast<std::int32_t>(limbs.size());
        limbs.push_back(std::move(limb));
        for (auto child = bone->children.rbegin(); child != bone->children.rend(); ++child)
        {
            pending.emplace_back(child->get(), index);
        }
    }
    // The hinges are anchored where the bodies stand now: each body goes to its place in the figure first, so
    // that the two ends of every hinge meet at the child bone's start.
    PlaceLimbsAtRest(limbs, FigureMatrix());
    SyncLimbs(0.0f);

    CharacterDescription description;
    description.Load(folderPath + u".KXC");
    if (GamePhysics == nullptr)
    {
        return;
    }
    const Matrix4 figure = FigureMatrix();
    for (Limb& limb : limbs)
    {
        if (limb.parent < 0)
        {
            continue;
        }
        Limb& parent = limbs[static_cast<std::size_t>(limb.parent)];
        const RagdollJointRecord& record = description.JointRecord(parent.bone->name, limb.bone->name);
        // The bone's own half extents, not the drawn figure's.
        const float size = std::max(limb.bone->thirdPoint.Length(), 1.0f);
        limb.body->SetMass(record.mass);
        limb.body->SetSphereInertia(size);
        Vec3 parentDirection = (parent.bone->tail - parent.bone->head).TransformNormal(figure);
        Vec3 childDirection = (limb.bone->tail - limb.bone->head).TransformNormal(figure);
        Vec3 axis = parentDirection.Cross(childDirection);
        axis.Normalize();
        limb.joint = std::make_unique<kxHingeJoint>(GamePhysics);
        limb.joint->SetBodies(parent.body.get(), limb.body.get());
        limb.joint->Attach();
        limb.joint->SetAnchor(limb.bone->head.TransformCoord(figure));
        limb.joint->SetAxis(axis.x, axis.y, axis.z);
        limb.joint->SetLimits(kxJointLimits{record.limit1Enabled != 0, record.limit1Low * kRadiansPerDegree,
                                            record.limit1High * kRadiansPerDegree});
    }
}

Matrix4 kxPassenger::FigureMatrix() const
{
    return Matrix4::Scaling(Vec3{kPassengerScale, kPassengerScale, kPassengerScale})
        .Multiply(BodyPlacement(orientation, position));
}

void kxPassenger::PlaceBox()
{
    if (box == nullptr)
    {
        return;
    }
    box->SetRotation(boxRotation);
    box->SetPosition(boxFrame + (boxCentre * kPassengerScale).TransformNormal(boxRotation.ToMatrix()));
}

void kxPassenger::SetPosition(const Vec3& point)
{
    const Vec3 offset = Vec3{-boxCentre.x, boxHalfExtents.y - boxCentre.y, -boxCentre.z} * kPassengerScale;
    boxFrame = point + offset.TransformNormal(orientation.ToMatrix());
    PlaceBox();
    position = boxFrame;
}

void kxPassenger::SetOrientation(const Quaternion& rotation)
{
    boxRotation = rotation;
    PlaceBox();
    orientation = boxRotation;
}

void kxPassenger::OnOrientation(kxOrientationPayload* payload)
{
    payload->position = boxFrame;
    payload->rotation = boxRotation;
}

void kxPassenger::PlayAnimation(Animation which, bool looping)
{
    kxAnimation* animation = animations[static_cast<std::size_t>(which)].get();
    if (skeleton == nullptr || animation == nullptr || skeleton->GetLastAnimation() == animation)
    {
        return;
    }
    skeleton->PlayAnimation(animation, 0.0f, looping ? -1 : 1, 0.25f, 1.0f);
}

float kxPassenger::AnimationLength(Animation which) const
{
    const kxAnimation* animation = animations[static_cast<std::size_t>(which)].get();
    // An empty animation lasts a moment; a length of 0 would stop boarding for ever.
    return animation != nullptr ? std::max(animation->GetLength(false), 1e-5f) : 1e-5f;
}

void kxPassenger::KnockDown()
{
    if (fallTimeLeft <= 0.0f)
    {
        // Out of the camera's range the limbs were not posed: they fall from the figure's rest where it stands,
        // not from wherever they were last posed.
        if (!nearCamera)
        {
            PlaceLimbsAtRest(limbs, FigureMatrix());
        }
        for (Limb& limb : limbs)
        {
            if (limb.body != nullptr)
            {
                limb.body->Enable();
            }
        }
    }
    fallTimeLeft = kFallTime;
    syncTimeLeft = kSyncWindow;
}

void kxPassenger::PlayFallSound()
{
    if (fallSounds.empty() || gEngine == nullptr || gEngine->audio == nullptr)
    {
        return;
    }
    const std::u16string& sound = fallSounds[static_cast<std::size_t>(platform::Rand()) % fallSounds.size()];
    gEngine->audio->PlaySound3D(sound, position, kFallNear, kFallFar, WorldSoundGroup.GetEffectiveGain(), nullptr);
}

void kxPassenger::UpdateBody(float dt)
{
    if (nearCamera && skeleton != nullptr)
    {
        skeleton->Update(dt);
    }
    syncTimeLeft -= dt;
    if (syncTimeLeft > 0.0f)
    {
        syncAccumulator += dt;
        if (syncAccumulator > kSyncInterval && IsTaxiHost())
        {
            kxPassengerUpdatePayload update;
            update.position = boxFrame;
            update.orientation = boxRotation;
            update.fallTimeLeft = fallTimeLeft;
            SendAndForward(*this, kxPassengerUpdate, update);
            syncAccumulator = 0.0f;
        }
    }
    else
    {
        syncAccumulator = 0.0f;
    }
    moneyOrientation.Rotate(kUp, 4.0f * dt);
    SyncLimbs(dt);
    const bool wasFalling = fallTimeLeft > 0.0f;
    fallTimeLeft -= dt;
    if (fallTimeLeft > 0.0f)
    {
        if (box != nullptr)
        {
            box->Disable();
        }
        if (!limbs.empty() && limbs.front().body != nullptr)
        {
            position = limbs.front().body->GetPosition();
            // The box comes along, so that the fare gets up where it fell.
            boxFrame = position;
            PlaceBox();
        }
        return;
    }
    if (wasFalling)
    {
        for (Limb& limb : limbs)
        {
            if (limb.body != nullptr)
            {
                limb.body->Disable();
            }
        }
    }
    kxCar* carrying = Car();
    if (box != nullptr)
    {
        if (car == 0)
        {
            box->Enable();
        }
        else
        {
            box->Disable();
        }
    }
    if (car == 0)
    {
        if (nearCamera)
        {
            velocity.y -= kGravity * dt;
            boxFrame += velocity * dt;
            PlaceBox();
            position = LerpVec3(position, boxFrame, 5.0f * dt);
            orientation = orientation.Slerp(boxRotation, 5.0f * dt);
        }
    }
    else if (carrying != nullptr && carrying->carType != nullptr)
    {
        const kxCarType& type = *carrying->carType;
        // Seated in the body as it is drawn, leaned by the car's visual pitch and roll.
        SetPosition(LerpVec3(type.passengerStart, type.passengerEnd, boardingProgress)
                        .TransformCoord(carrying->GetTransform(true)));
        Quaternion seated = carrying->GetRotation();
        seated.PreRotate(kUp, 3.14159265f * 0.5f);
        SetOrientation(seated);
    }
}

void kxPassenger::SyncLimbs(float dt)
{
    const bool falling = fallTimeLeft > 0.0f;
    const Matrix4 figure = FigureMatrix();
    Matrix4 inverseFigure = IdentityMatrix;
    if (falling)
    {
        figure.Inverse(inverseFigure);
    }
    for (Limb& limb : limbs)
    {
        if (limb.geometry != nullptr)
        {
            if (falling)
            {
                limb.geometry->Enable();
            }
            else
            {
                limb.geometry->Disable();
            }
        }
        const auto bone = static_cast<std::size_t>(limb.bone->index);
        const bool posed = bone < skeleton->matrices.size();
        if (!falling)
        {
            if (!nearCamera || !posed || limb.body == nullptr)
            {
                continue;
            }
            Vec3 at;
            Quaternion turned;
            Decompose(limb.restFrame.Multiply(skeleton->matrices[bone]).Multiply(figure), at, turned);
            limb.body->SetLinearVelocity(dt > 0.0f ? (at - limb.lastPosition) * (1.0f / dt) : Vec3{});
            limb.body->SetAngularVelocity(Vec3{});
            limb.body->SetPosition(at);
            limb.body->SetRotation(turned);
            limb.lastPosition = at;
            limb.lastOrientation = turned;
            if (limb.geometry != nullptr)
            {
                limb.geometry->SetCategoryBits(kLimbCategory);
                limb.geometry->SetCollideBits(limb.collide ? kLimbCollides : kLimbAtRest);
            }
            continue;
        }
        if (limb.body == nullptr)
        {
            continue;
        }
        limb.lastPosition = LerpVec3(limb.lastPosition, limb.body->GetPosition(), 5.0f * dt);
        limb.lastOrientation = limb.lastOrientation.Slerp(limb.body->GetRotation(), 5.0f * dt);
        Matrix4 inverseRest = IdentityMatrix;
        limb.restFrame.Inverse(inverseRest);
        if (posed)
        {
            skeleton->matrices[bone] =
                inverseRest.Multiply(BodyPlacement(limb.lastOrientation, limb.lastPosition))
                    .Multiply(inverseFigure);
        }
        if (limb.geometry != nullptr)
        {
            limb.geometry->SetCategoryBits(kLimbCategory);
            limb.geometry->SetCollideBits(kLimbCollides);
        }
    }
}

void kxPassenger::OnContact(kxContactPayload* payload)
{
    const std::uint32_t other = payload->other != nullptr ? payload->other->GetCategoryBits() : 0;
    if (payload->self != box.get())
    {
        if ((other & kCarCategory) != 0)
        {
            const bool wasFalling = fallTimeLeft > 0.0f;
            KnockDown();
            if (!wasFalling)
            {
                PlayFallSound();
            }
        }
        const kxRigidBody* otherBody = payload->other != nullptr ? payload->other->GetRigidBody() : nullptr;
        if (payload->otherOwner == this && payload->selfBody != nullptr && otherBody != nullptr &&
            payload->selfBody->IsConnectedTo(otherBody))
        {
            payload->use = 0;
        }
        payload->friction = kLimbFriction;
        return;
    }
    payload->use = 0;
    if ((other & kCarCategory) != 0)
    {
        syncTimeLeft = kSyncWindow;
        const auto* hitter = dynamic_cast<const kxCar*>(payload->otherOwner);
        if (hitter != nullptr && hitter->GetLinearVelocity().Length() * kKmhPerUnit > kKnockDownKmh)
        {
            const bool wasFalling = fallTimeLeft > 0.0f;
            KnockDown();
            if (!wasFalling)
            {
                PlayFallSound();
            }
        }
    }
    if (fallTimeLeft > 0.0f)
    {
        return;
    }
    boxFrame += payload->normal * payload->depth;
    PlaceBox();
    if ((other & kStaticCategory) != 0)
    {
        velocity = Vec3{};
    }
    else
    {
        position = boxFrame;
    }
}

void kxPassenger::OnVisTest(kxVisTestPayload* payload)
{
    if (payload->camera == nullptr)
    {
        return;
    }
    const bool near = (position - payload->camera->Position()).LengthSquared() <= kNearCameraSquared;
    bool visible = false;
    if (near)
    {
        visible = fallTimeLeft > 0.0f ||
                  payload->camera->frustum.IntersectsBox(TransformBox(Box{boxCentre, boxHalfExtents}, FigureMatrix()));
    }
    if (visible && car == 0 && fallTimeLeft <= 0.0f && shadow.type != nullptr)
    {
        static const Vec3 kCorners[4] = {{-10.0f, -kShadowDrop, -10.0f},
                                         {-10.0f, -kShadowDrop, 10.0f},
                                         {10.0f, -kShadowDrop, -10.0f},
                                         {10.0f, -kShadowDrop, 10.0f}};
        static const Vec2 kTexCoords[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
        for (int i = 0; i < 4; ++i)
        {
            shadow.corners[i] = position + kCorners[i];
            shadow.texCoords[i] = kTexCoords[i];
        }
        shadow.Queue();
    }
    if (IsMainView(payload->camera))
    {
        inView = visible;
        nearCamera = near;
        // Drawn also out of view: the HUD panel and the marks are its own.
        payload->visible = true;
        return;
    }
    payload->visible = payload->visible || visible;
}

bool kxPassenger::BodyShown() const
{
    if (car == 0)
    {
        return true;
    }
    // A fare that has got in sits inside the cab's closed body, where the standing figure would show through
    // the roof: it is drawn only on its way in and out.
    const kxCar* carrying = Car();
    const bool seated = boardingState == kStill && boardingProgress >= 1.0f;
    return !seated && (carrying == nullptr || carrying->showPassenger != 0);
}

void kxPassenger::OnRender(const kxRenderPayload* payload)
{
    if (inView && skeleton != nullptr && BodyShown())
    {
        skeleton->Render(FigureMatrix(), payload->passIndex, payload->styleKey);
    }
    if (!active)
    {
        return;
    }
    const std::int32_t localId = LocalCarId();
    const kxCar* local = FindCar(owner, localId);
    const bool localIsFree = local != nullptr && local->passengerId == 0;
    if (inView && localIsFree && moneyModel != nullptr)
    {
        moneyModel->Render(BodyPlacement(moneyOrientation, position + Vec3{0.0f, 17.5f, 0.0f}),
                           payload->passIndex, payload->styleKey);
    }
    if (MissionGame == nullptr || !MissionGame->HudVisible())
    {
        return;
    }
    const bool carriedByLocal = car != 0 && car == localId;
    if (carriedByLocal)
    {
        kxOrientationPayload target;
        SendOrientation(owner, destination, target, 0);
        MissionGame->AddArrowTarget(target.position, kDestinationArrow);
    }
    else if (localIsFree && payload->passIndex == kBodyHudPass)
    {
        MissionGame->AddArrowTarget(position, kPassengerArrow);
        kxSpriteRenderer* overlay = gEngine != nullptr ? gEngine->overlay.get() : nullptr;
        kxTexture* marker = hudTextures[car != 0 ? 3 : 2];
        if (overlay != nullptr && marker != nullptr)
        {
            overlay->SetVirtualResolution(800, 600);
            overlay->DrawImageAnchored(marker, marker->GetFullRect(), kAnchorCentre, MissionGame->WorldToRadar(position),
                                       kAnchorTopLeft, kWhite, kxSpriteRenderer::AlphaShader());
            overlay->ResetVirtualResolution();
        }
    }
    if (carriedByLocal && payload->passIndex == kBodyHudPass)
    {
        DrawHud(*payload);
    }
}

void kxPassenger::DrawHud(const kxRenderPayload&)
{
    kxSpriteRenderer* overlay = gEngine != nullptr ? gEngine->overlay.get() : nullptr;
    if (overlay == nullptr)
    {
        return;
    }
    constexpr std::int32_t kTopRight = kAnchorFullX | 0x1;
    overlay->SetVirtualResolution(800, 600);
    if (kxTexture* panel = hudTextures[0])
    {
        overlay->DrawImageAnchored(panel, panel->GetFullRect(), kTopRight, Vec2{0.0f, 0.0f}, kTopRight, kWhite,
                                   kxSpriteRenderer::AlphaShader());
    }
    if (kxTexture* bar = hudTextures[1])
    {
        const Rect full = bar->GetFullRect();
        const float height = full.bottom - full.top;
        const Rect filled{full.left, full.top + height * (1.0f - std::clamp(Satisfaction(), 0.0f, 1.0f)), full.right,
                          full.bottom};
        overlay->DrawImageAnchored(bar, filled, kAnchorBottomLeft, Vec2{-52.0f, 87.0f}, kTopRight, kWhite,
                                   kxSpriteRenderer::AlphaShader());
    }
    if (kxFont* font = MissionGame->HudFont(kFirstHudFont))
    {
        const std::u16string time = FormatMinutesSeconds(maxTime - rideTime);
        overlay->DrawStringAnchored(time, font, Vec2{-102.0f - 0.5f * font->MeasureString(time), 16.0f}, kTopRight,
                                    TimeFactor() > 0.25f ? kWhite : kRed, kxSpriteRenderer::AlphaShader(), false);
        const std::u16string fare = WithNumber(99041, static_cast<double>(FareEstimate()));
        overlay->DrawStringAnchored(fare, font, Vec2{-63.0f - font->MeasureString(fare), 55.0f}, kTopRight, kWhite,
                                    kxSpriteRenderer::AlphaShader(), false);
    }
    if (kxFont* font = MissionGame->HudFont(kSecondHudFont))
    {
        kxGetNamePayload name;
        SendGetName(owner, destination, name, 0);
        overlay->DrawStringAnchored(name.name, font, Vec2{-310.0f, -38.0f}, kAnchorBottomRight, kWhite,
                                    kxSpriteRenderer::AlphaShader(), false);
    }
    overlay->ResetVirtualResolution();
}

void kxPassenger::OnPassengerUpdate(void* payload, std::int32_t size, std::int32_t)
{
    kxPassengerUpdatePayload update;
    if (!ReadFrame(*this, payload, size, update))
    {
        return;
    }
    if (!IsFinite(update.position) || !IsFinite(update.orientation) || !std::isfinite(update.fallTimeLeft))
    {
        LogWarning(gLog, "kxPassenger %d: an update with a place that is not a number; dropped", id);
        return;
    }
    fallTimeLeft = update.fallTimeLeft;
    boxFrame = update.position;
    boxRotation = update.orientation;
    PlaceBox();
    position = boxFrame;
    orientation = boxRotation;
    SyncLimbs(0.0f);
}
