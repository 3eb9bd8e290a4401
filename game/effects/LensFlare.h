#pragma once
// The sun's lens flare: five sprites strung from the sun's point on the screen through the screen's centre,
// drawn additively on a 200 by 150 virtual screen in pass 28. An occlusion query on a box at the sun tells
// whether geometry hides it; the flare fades in (10 per second) while the sun is seen and out (5 per second)
// while it is hidden or outside the view. A device without occlusion queries never shows it.
//
// The game state makes one with the world and tells it where the sun is and which box to test with.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/render/Video.h"

class kxCamera;
class kxFrustum;
class kxMeshInstance;
class kxTexture;

class kxLensFlare : public kxEntity
{
    KX_DECLARE_TYPE(kxLensFlare)
    KX_DECLARE_HANDLERS(kxLensFlare, kxEntity, kxOn<kxUpdate, &kxLensFlare::OnUpdate>,
                        kxOn<kxRender, &kxLensFlare::OnRender>)

public:
    static constexpr std::int32_t kElementCount = 5;
    static constexpr std::int32_t kPass = 28;
    // Polls between the end of one query's answer and the next query.
    static constexpr std::int32_t kQueryInterval = 10;
    static constexpr float kFadeIn = 10.0f;
    static constexpr float kFadeOut = 5.0f;
    static constexpr float kSunDistance = 10000.0f;
    // A plane may have the sun this far behind it and still count it in view.
    static constexpr float kViewTolerance = 10.0f;
    // The occlusion query's box: 10 units wide, and at least this many pixels of the view.
    static constexpr float kQueryBoxSize = 10.0f;
    static constexpr float kQueryBoxPixels = 4.0f;
    static constexpr std::int32_t kVirtualWidth = 200;
    static constexpr std::int32_t kVirtualHeight = 150;

    // The width of the query's box at the sun's distance in the camera's view.
    static float QueryBoxSize(const kxCamera& camera);

    // Attaches its query to the current video and loads "vlare0.KXT" to "vlare4.KXT".
    kxLensFlare();
    ~kxLensFlare() override;
    kxLensFlare(const kxLensFlare&) = delete;
    kxLensFlare& operator=(const kxLensFlare&) = delete;

    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);

    // Where the five elements go on the virtual screen for the sun at `sun` there.
    static void ElementPositions(const Vec2& sun, Vec2 out[kElementCount]);
    // The point counts as in view unless it lies kViewTolerance or more behind one of the planes.
    static bool InView(const kxFrustum& frustum, const Vec3& point);

    // The sun's direction; false while there is no sky. Installed by the game state.
    std::function<bool(Vec3&)> sunDirection;
    // The box drawn at the sun for the query (the game's unit box); not owned.
    kxMeshInstance* queryBox = nullptr;

    // The last answer of the query.
    bool occluded = false;
    bool inView = false;
    float fade = 0.0f;

private:
    class Query : public kxOcclusionQuery
    {
    public:
        explicit Query(kxLensFlare& owner) : flare(owner) {}
        void OnResult(bool noPixelPassed) override;

        kxLensFlare& flare;
    };

    void Draw(const kxRenderPayload& payload, const Vec3& sun);

    Query query{*this};
    kxVideo* video = nullptr;
    std::unique_ptr<kxTexture> textures[kElementCount];
};
