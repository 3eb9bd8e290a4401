#pragma once
// The nodes that put things on the screen, drawn in an 800 by 600 virtual screen of the overlay: a language
// text posted as the game's message, letterbox bars with the current message as a wrapped subtitle, a HUD
// link that shows other nodes' texts, their targets on the mini-map or a HUD arrow toward the nearest, a
// full-screen image or colour that fades in and out (and can fade the game's sound effects with it), and
// a text note that is only a comment for the editor.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/maths/Maths.h"
#include "game/mission/core/Trigger.h"

class kxShader;
class kxTexture;

// Width of the characters [first, first + count) of the text.
using kxMeasureText = std::function<float(const std::u16string& text, std::int32_t first, std::int32_t count)>;

// Splits a subtitle at spaces into the longest runs of whole words no wider than `width`. A word wider than
// `width` stands on a line of its own; the words after it wrap as usual.
std::vector<std::u16string> WrapSubtitle(const std::u16string& text, float width, const kxMeasureText& measure);

// Where a subtitle's lines stand in the cut-scene's lower bar: the first line's top and the distance between
// lines. From y = 533.333, 32 apart, unless the last line would end below the screen: then the lines move up,
// and closer together only if they must, so that each one stays inside the bar.
struct kxSubtitleLayout
{
    float top;
    float step;
};
kxSubtitleLayout PlaceSubtitle(std::size_t lineCount, float lineHeight);

class kxCreateTextMessage : public kxTrigger
{
    KX_DECLARE_TYPE(kxCreateTextMessage)
    KX_DECLARE_HANDLERS(kxCreateTextMessage, kxTrigger, kxOn<kxTriggerMessage, &kxCreateTextMessage::OnTrigger>,
                        kxOn<kxSerializeLoad, &kxCreateTextMessage::Load>,
                        kxOn<kxSerializeSave, &kxCreateTextMessage::Save>)

public:
    void OnTrigger(const std::int32_t* subject);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    // Kept for the editor.
    std::u16string icon;
    // The language text.
    std::int32_t key = 0;
    std::uint8_t absolute = 1;
};

class kxCutSceneBars : public kxTrigger
{
    KX_DECLARE_TYPE(kxCutSceneBars)
    KX_DECLARE_HANDLERS(kxCutSceneBars, kxTrigger, kxOn<kxTriggerReset, &kxCutSceneBars::OnReset>,
                        kxOn<kxTriggerMessage, &kxCutSceneBars::OnTrigger>, kxOn<kxRender, &kxCutSceneBars::OnRender>)

public:
    static constexpr float kSubtitleWidth = 770.0f;
    static constexpr float kSubtitleTop = 533.333f;
    static constexpr float kLineStep = 32.0f;

    void OnReset() { shown = 0; }
    void OnTrigger(const std::int32_t* subject);
    void OnRender(const kxRenderPayload* payload);

    std::uint8_t shown = 0;
};

class kxHUDLink : public kxTrigger
{
    KX_DECLARE_TYPE(kxHUDLink)
    KX_DECLARE_HANDLERS(kxHUDLink, kxTrigger, kxOn<kxTriggerReset, &kxHUDLink::OnReset>,
                        kxOn<kxTriggerMessage, &kxHUDLink::OnTrigger>, kxOn<kxRender, &kxHUDLink::OnRender>,
                        kxOn<kxSerializeLoad, &kxHUDLink::Load>, kxOn<kxSerializeSave, &kxHUDLink::Save>)

public:
    enum Mode : std::int32_t
    {
        kSpace1,
        kSpace2,
        kMap,
        kWeapon,
        kArrow,
        kModeCount,
    };
    // Passed to the asked nodes: increment, decrement, "inc/max".
    static constexpr std::int32_t kTextKindCount = 3;

    ~kxHUDLink() override;

    void OnReset() { shown = 0; }
    // Without target nodes of its own the subject joins the shown nodes (once per trigger).
    void OnTrigger(const std::int32_t* subject);
    void OnRender(const kxRenderPayload* payload);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    // The nearest target of the shown nodes to the point that answers with health, within 10^9 squared
    // units; false when there is none.
    bool NearestTarget(const Vec3& from, Vec3& position) const;

    std::u16string imageName;
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t mode = kMap;
    std::int32_t textKind = 0;
    std::vector<std::int32_t> targetNodes;
    std::uint8_t shown = 0;
    kxTexture* texture = nullptr;
    std::vector<std::int32_t> activeNodes;

private:
    void DrawTexts(std::int32_t y);
    void DrawMapMarks();
};

class kxScreenImage : public kxTrigger
{
    KX_DECLARE_TYPE(kxScreenImage)
    KX_DECLARE_HANDLERS(kxScreenImage, kxTrigger, kxOn<kxTriggerReset, &kxScreenImage::OnReset>,
                        kxOn<kxTriggerMessage, &kxScreenImage::OnTrigger>, kxOn<kxUpdate, &kxScreenImage::OnUpdate>,
                        kxOn<kxRender, &kxScreenImage::OnRender>, kxOn<kxSerializeLoad, &kxScreenImage::Load>,
                        kxOn<kxSerializeSave, &kxScreenImage::Save>)

public:
    static constexpr std::int32_t kFadeSoundVersion = 14;

    ~kxScreenImage() override;

    // Jumps to the end of the wait (the fade-out starts on the next update); the links will not fire.
    void OnReset();
    void OnTrigger(const std::int32_t* subject);
    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    bool Running() const { return timer < fadeIn + wait + fadeOut; }
    // 0 to 1: the image's share of its colour's alpha at the current timer; 0 once over.
    float Factor() const;

    float fadeIn = 0.5f;
    float wait = 10000.0f;
    float fadeOut = 0.5f;
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::u16string imageName;
    std::u16string effectName = u"kxSprite_Alpha.KXS";
    // Kept for the editor: position, element and screen anchors.
    std::int32_t position[2] = {};
    std::int32_t elementAnchor = 18;
    std::int32_t screenAnchor = 18;
    // The game's sound effects fade out while the image fades in.
    std::uint8_t fadeSound = 1;
    float timer = 10001.0f;
    kxTexture* texture = nullptr;
    kxShader* effect = nullptr;
    std::uint8_t fireAtWaitEnd = 1;

private:
    void FreeResources();
};

class kxTextNote : public kxTrigger
{
    KX_DECLARE_TYPE(kxTextNote)
    KX_DECLARE_HANDLERS(kxTextNote, kxTrigger, kxOn<kxTriggerMessage, &kxTextNote::OnTrigger>,
                        kxOn<kxSerializeLoad, &kxTextNote::Load>, kxOn<kxSerializeSave, &kxTextNote::Save>)

public:
    void OnTrigger(const std::int32_t* subject);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    std::u16string text = u"Text";
};
