#pragma once
// What the taxi tests share: the on-foot tests' folder, null video, entities and physics world with its
// ground, the sample passenger type written into the folder on request, a running game as the taxi nodes
// see it (network role, messages, caption, player list, local car) and cars of a plain type whose door
// stands 13 to the right of its centre, a little ahead, and whose seat 5.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/anim/Skeleton.h"
#include "game/mission/core/MissionGame.h"
#include "game/mission/core/Trigger.h"
#include "game/mission/race/Checkpoint.h"
#include "game/mission/race/RaceTestSupport.h"
#include "game/taxi/Passenger.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/people/OnFootFixture.h"
#include "game/vehicles/people/PedType.h"
#include "platform/core/CodePage.h"
#include "tools/pedestrians/CharacterFiles.h"
#include "tools/pedestrians/SampleFigures.h"

// Bytes laid out by hand, field by field, as a file's or a message's table gives them: little-endian
// numbers, and strings as an int32 byte count followed by their 8-bit characters.
struct HandBytes
{
    HandBytes& Raw(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    HandBytes& U8(std::uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    HandBytes& I32(std::int32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
        {
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> shift));
        }
        return *this;
    }
    HandBytes& F32(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return I32(static_cast<std::int32_t>(bits));
    }
    HandBytes& Str(const std::string& text) { return I32(static_cast<std::int32_t>(text.size())).Raw(text); }

    std::vector<std::uint8_t> bytes;
};

// A screen point or a colour as expected, shown in full when not.
inline ::testing::AssertionResult Same(const Vec2& actual, const Vec2& expected)
{
    if (actual.x == expected.x && actual.y == expected.y)
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << "), not (" << expected.x << ", "
                                         << expected.y << ")";
}

inline ::testing::AssertionResult Same(const Colour& actual, const Colour& expected)
{
    if (actual.r == expected.r && actual.g == expected.g && actual.b == expected.b && actual.a == expected.a)
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
                                         << "), not (" << expected.r << ", " << expected.g << ", " << expected.b
                                         << ", " << expected.a << ")";
}

// What the HUD draws, in order: pictures (with their source rectangle) and texts, where and how.
class HudRecorder final : public kxSpriteRenderer
{
public:
    struct Drawn
    {
        kxTexture* texture = nullptr;
        std::u16string text;
        Rect source;
        std::int32_t element = 0;
        Vec2 at;
        std::int32_t screen = 0;
        Colour colour;
        kxShader* shader = nullptr;
        bool shadow = false;
    };

    using kxSpriteRenderer::kxSpriteRenderer;
    void DrawImageAnchored(kxTexture* texture, const Rect& source, std::int32_t element, const Vec2& at,
                           std::int32_t screen, const Colour& colour, kxShader* shader) override
    {
        drawn.push_back({texture, u"", source, element, at, screen, colour, shader, false});
    }
    void DrawStringAnchored(const std::u16string& text, kxFont*, const Vec2& at, std::int32_t screen,
                            const Colour& colour, kxShader* shader, bool shadow) override
    {
        drawn.push_back({nullptr, text, Rect{}, 0, at, screen, colour, shader, shadow});
    }
    // The first drawing of the picture, or of the text; null when there is none.
    const Drawn* Of(const kxTexture* texture) const
    {
        for (const Drawn& d : drawn)
        {
            if (texture != nullptr && d.texture == texture)
            {
                return &d;
            }
        }
        return nullptr;
    }
    const Drawn* Of(const std::u16string& text) const
    {
        for (const Drawn& d : drawn)
        {
            if (d.texture == nullptr && d.text == text)
            {
                return &d;
            }
        }
        return nullptr;
    }

    std::vector<Drawn> drawn;
};

// Records the subjects it is triggered with.
class TriggerProbe : public kxTrigger
{
    KX_DECLARE_TYPE(TriggerProbe)
    KX_DECLARE_HANDLERS(TriggerProbe, kxTrigger, kxOn<kxTriggerMessage, &TriggerProbe::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &TriggerProbe::GetTargets>)

public:
    void OnTrigger(const std::int32_t* subject) { subjects.push_back(*subject); }
    void GetTargets(kxTriggerTargets* targets)
    {
        ++asked;
        targets->insert(targets->end(), answer.begin(), answer.end());
    }

    int asked = 0;
    std::vector<std::int32_t> subjects;
    std::vector<std::int32_t> answer;
};

class TaxiFixture : public OnFootTest
{
protected:
    // Car speeds in units per second.
    static constexpr float kKmh = 1.0f / 0.36f;

    void SetUp() override
    {
        OnFootTest::SetUp();
        CarGame = &carGame;
        taxi.name = u"Taxi";
        taxi.skins.resize(1);
        taxi.mass = 1000.0f;
        taxi.chassisBox = Box{Vec3{0.0f, 7.0f, 0.0f}, Vec3{9.0f, 7.0f, 22.0f}};
        taxi.passengerStart = Vec3{13.0f, 9.0f, -4.0f};
        taxi.passengerEnd = Vec3{5.0f, 9.0f, 0.0f};
    }

    void TearDown() override
    {
        gEngine->overlay.reset();
        OnFootTest::TearDown();
        CarGame = nullptr;
    }

    // A recording overlay, the engine's for the rest of the test.
    HudRecorder& RecordHud()
    {
        auto recording = std::make_unique<HudRecorder>(gEngine->video.get());
        HudRecorder& overlay = *recording;
        gEngine->overlay = std::move(recording);
        return overlay;
    }

    // A car standing at the point, moving at the local velocity, and in the player list (human or not).
    kxCar* MakeCar(const Vec3& at, const Vec3& velocity = Vec3{}, bool player = true, bool human = true)
    {
        auto* car = new kxCar(&taxi, 0, true);
        car->Spawn(at, IdentityQuaternion, velocity, 0);
        if (player)
        {
            kxActivityPoint point;
            point.handle = car->id;
            point.active = human ? 1 : 0;
            game.points.push_back(point);
        }
        return car;
    }

    // The sample passenger type "PedMan" with its passenger files, in the test's folder.
    void WritePassengerType()
    {
        const std::u16string root = platform::Utf16FromUtf8(folder.Path()) + u"/";
        ASSERT_TRUE(WritePedestrianType(root, u"PedMan", 1));
        ASSERT_TRUE(WritePassengerFiles(root, u"PedMan", 1));
        ASSERT_TRUE(WriteOnFootShared(root));
    }

    // A passenger of the folder (missing files give an empty figure), standing at the point, bound for the
    // destination and registered.
    kxPassenger* MakePassenger(const Vec3& at, std::int32_t destination = 0,
                               const std::u16string& folderName = u"Pedestrians\\Nobody")
    {
        auto* passenger = new kxPassenger(folderName, 0);
        passenger->SetPosition(at);
        passenger->destination = destination;
        entities.Add(passenger);
        return passenger;
    }

    template <class Node> Node* Add(Node* node)
    {
        entities.Add(node);
        return node;
    }

    MissionGameScope scope;
    FakeMissionGame& game = scope.game;
    RaceCarGame carGame;
    kxCarType taxi;
};
