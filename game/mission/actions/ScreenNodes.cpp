/*
 * Mission nodes that show messages, cutscene bars, HUD marks and full-screen images. A trigger
 * mostly just records state, such as a shown flag, a timer or a loaded texture; the drawing
 * happens later in OnRender, which picks out its own pass by index. Bars and HUD marks are laid
 * out in an 800 by 600 virtual screen, while the full-screen image scales itself to the viewport.
 * The image node also runs on a clock: OnUpdate advances it, and Factor turns it into the opacity
 * and the sound level. The helpers return null when the engine or the mission is absent, and
 * callers then draw nothing.
 */
#include "game/mission/actions/ScreenNodes.h"

#include <algorithm>

#include "engine/core/EntityManager.h"
#include "engine/render/Font.h"
#include "engine/render/Shader.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/common/GameMessages.h"
#include "game/common/VolumeGroups.h"
#include "game/mission/core/Dump.h"
#include "game/mission/core/MissionGame.h"
#include "game/vehicles/cartypes/EntityCamera.h"

namespace
{

constexpr std::int32_t kOverlayPass = 30;
constexpr std::int32_t kScreenImagePass = 31;
constexpr std::int32_t kFromRight = 0x21;
// Compared with a squared distance, so the real limit is about 31,600 units.
constexpr float kFarthestArrowTarget = 1e9f;
const Colour kBlack{0.0f, 0.0f, 0.0f, 1.0f};

kxSpriteRenderer* Overlay()
{
    return gEngine != nullptr ? gEngine->overlay.get() : nullptr;
}

kxVideo* Video()
{
    return gEngine != nullptr ? gEngine->video.get() : nullptr;
}

kxFont* GameFont(std::int32_t size)
{
    return MissionGame != nullptr ? MissionGame->HudFont(size) : nullptr;
}

// The overlay in the 800 by 600 virtual screen while it lives.
class VirtualScreen
{
public:
    // Restoring the resolution in the destructor covers every early return of the drawing code;
    // otherwise later overlay drawing would still be scaled to 800 by 600.
    explicit VirtualScreen(kxSpriteRenderer& renderer) : overlay(renderer) { overlay.SetVirtualResolution(800, 600); }
    ~VirtualScreen() { overlay.ResetVirtualResolution(); }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

private:
    kxSpriteRenderer& overlay;
};

kxTexture* TextureOf(const std::u16string& name)
{
    kxVideo* video = Video();
    return video != nullptr && !name.empty() ? video->GetTexture(name) : nullptr;
}

// A remainder in 0 .. count - 1 also for negative stored values.
std::int32_t Wrap(std::int32_t value, std::int32_t count)
{
    // With count 3, a stored -1 gives -1 % 3 = -1, then (-1 + 3) % 3 = 2. A plain remainder would
    // stay negative and match no mode.
    return ((value % count) + count) % count;
}

} // namespace

// Greedy wrapping at spaces: each line takes as many whole words as fit the width. Measuring one
// unit per character at width 10, "hello big world" breaks at the space at index 9, because "hello
// big" measures 9 and the whole text 15; "world" is the second line. Empty text gives no lines.
std::vector<std::u16string> WrapSubtitle(const std::u16string& text, float width, const kxMeasureText& measure)
{
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = std::u16string::npos;
        // Tries each space as a break and remembers the last one whose text still fits. npos after
        // the loop means that not even the first word fitted, or that no space is left.
        for (std::size_t space = text.find(u' ', start); space != std::u16string::npos;
             space = text.find(u' ', space + 1))
        {
            if (measure(text, static_cast<std::int32_t>(start), static_cast<std::int32_t>(space - start)) > width)
            {
                break;
            }
            end = space;
        }
        const std::size_t firstSpace = text.find(u' ', start);
        // The rest becomes the last line when it fits, or when it has no space to break at,
        // however wide it is.
        if (firstSpace == std::u16string::npos ||
            measure(text, static_cast<std::int32_t>(start), static_cast<std::int32_t>(text.size() - start)) <= width)
        {
            lines.push_back(text.substr(start));
            break;
        }
        // A first word too wide for a line stands alone.
        if (end == std::u16string::npos)
        {
            end = firstSpace;
        }
        lines.push_back(text.substr(start, end - start));
        // Skips the space at the break. Since end is never before start, each round moves forward
        // and the loop ends.
        start = end + 1;
    }
    return lines;
}

// Keeps the usual top and spacing while the last line stays above the bottom margin. Otherwise it
// first moves the block up, and once the top reaches the bar's upper margin at 506 it squeezes the
// spacing. With five lines of height 20 the last top is 600 - 6 - 20 = 574, so from 506 the step
// is at most 68 / 4 = 17.
kxSubtitleLayout PlaceSubtitle(std::size_t lineCount, float lineHeight)
{
    constexpr float kBarTop = 500.0f;
    constexpr float kScreenBottom = 600.0f;
    constexpr float kMargin = 6.0f;
    kxSubtitleLayout layout{kxCutSceneBars::kSubtitleTop, kxCutSceneBars::kLineStep};
    // Fewer than two lines have no gaps, and returning here avoids a division by zero below.
    if (lineCount < 2)
    {
        return layout;
    }
    const auto gaps = static_cast<float>(lineCount - 1);
    const float lastTop = kScreenBottom - kMargin - lineHeight;
    if (layout.top + gaps * layout.step > lastTop)
    {
        layout.top = std::max(kBarTop + kMargin, lastTop - gaps * kxCutSceneBars::kLineStep);
        layout.step = std::min(kxCutSceneBars::kLineStep, (lastTop - layout.top) / gaps);
    }
    return layout;
}

void kxCreateTextMessage::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    if (MissionGame != nullptr)
    {
        MissionGame->ShowMessage(key);
    }
    ForwardTrigger(*subject, false);
}

void kxCreateTextMessage::Save(kxDumpWriter* writer)
{
    writer->WriteString(icon);
    writer->WriteInt32(key);
    writer->WriteByte(absolute);
    kxTrigger::Save(writer);
}

void kxCreateTextMessage::Load(kxDumpReader* reader)
{
    reader->ReadString(icon);
    key = reader->ReadInt32();
    absolute = reader->ReadByte();
    kxTrigger::Load(reader);
}

void kxCutSceneBars::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    shown = 1;
    FireOwnLinks(false);
}

void kxCutSceneBars::OnRender(const kxRenderPayload* payload)
{
    kxSpriteRenderer* overlay = Overlay();
    if (shown == 0 || payload->passIndex != kOverlayPass || overlay == nullptr)
    {
        return;
    }
    const VirtualScreen screen(*overlay);
    // The bars are drawn before the message is looked up, so they appear even when there is no
    // subtitle or font.
    kxShader* shader = kxSpriteRenderer::AlphaShader();
    overlay->FillRect(Rect{0.0f, 0.0f, 800.0f, 100.0f}, kBlack, shader);
    overlay->FillRect(Rect{0.0f, 500.0f, 800.0f, 600.0f}, kBlack, shader);
    std::u16string subtitle;
    kxFont* font = GameFont(14);
    if (font == nullptr || MissionGame == nullptr || !MissionGame->FirstMessage(subtitle))
    {
        return;
    }
    // Wrapped again on every draw, so a new first message shows at once. The lambda measures with
    // the same font that draws the lines.
    const std::vector<std::u16string> lines =
        WrapSubtitle(subtitle, kSubtitleWidth,
                     [font](const std::u16string& text, std::int32_t first, std::int32_t count)
                     { return font->MeasureText(text, first, count); });
    const kxSubtitleLayout layout = PlaceSubtitle(lines.size(), font->GetHeight());
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const Vec2 at{15.0f, layout.top + layout.step * static_cast<float>(i)};
        overlay->DrawStringAnchored(lines[i], font, at, kAnchorTopLeft, kWhite, shader, false);
    }
}

// The node owns its texture; OnTrigger deletes the old one in the same way before loading another.
kxHUDLink::~kxHUDLink()
{
    delete texture;
}

void kxHUDLink::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    shown = 1;
    delete texture;
    texture = TextureOf(imageName);
    // Load copies the target nodes into activeNodes. A node without any gathers the subjects of
    // its triggers instead.
    if (targetNodes.empty())
    {
        activeNodes.push_back(*subject);
    }
    FireOwnLinks(false);
}

// Writes the position of the closest living target and returns true, or returns false and leaves
// position untouched. Targets that do not answer or have zero health are passed over.
bool kxHUDLink::NearestTarget(const Vec3& from, Vec3& position) const
{
    float nearest = kFarthestArrowTarget;
    bool found = false;
    for (const std::int32_t node : activeNodes)
    {
        kxTriggerTargets targets;
        SendGetTriggerTarget(owner, node, targets);
        for (const std::int32_t target : targets)
        {
            kxTargetPayload answer;
            if (SendTargetMessage(owner, target, answer, 0) == 0 || answer.health == 0.0f)
            {
                continue;
            }
            const Vec3 d = answer.position.Subtract(from);
            // The square is enough for comparing and saves the root.
            const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
            if (distance < nearest)
            {
                nearest = distance;
                position = answer.position;
                found = true;
            }
        }
    }
    return found;
}

// Asks each active node for its text and draws it at height y. The caller must have checked the
// overlay and set the virtual screen, as OnRender does.
void kxHUDLink::DrawTexts(std::int32_t y)
{
    kxSpriteRenderer* overlay = Overlay();
    kxFont* font = GameFont(45);
    if (font == nullptr)
    {
        return;
    }
    KX_RECORD_ID_NAME(kxTriggerText);
    for (const std::int32_t node : activeNodes)
    {
        kxTriggerTextPayload answer;
        answer.mode = textKind;
        if (owner == nullptr || owner->HandleById(node, kxTriggerText, answer) == 0)
        {
            continue;
        }
        const float width = font->MeasureString(answer.text);
        // The offset grows with the text so that all ends line up: a width of 100 gives x = -118,
        // and x plus width is -18 for any text.
        overlay->DrawStringAnchored(answer.text, font, Vec2{-(width + 18.0f), static_cast<float>(y)}, kFromRight,
                                    kWhite, kxSpriteRenderer::AlphaShader(), false);
    }
}

// Positions are asked for on every draw, so the marks follow moving targets. The overlay is used
// without a check here because OnRender has already made one.
void kxHUDLink::DrawMapMarks()
{
    if (texture == nullptr || MissionGame == nullptr)
    {
        return;
    }
    for (const std::int32_t node : activeNodes)
    {
        kxTriggerTargets targets;
        SendGetTriggerTarget(owner, node, targets);
        for (const std::int32_t target : targets)
        {
            kxTargetPayload answer;
            if (SendTargetMessage(owner, target, answer, 0) != 0 && answer.health != 0.0f)
            {
                Overlay()->DrawImageAnchored(texture, texture->GetFullRect(), kAnchorCentre,
                                             MissionGame->WorldToRadar(answer.position), 0, colour,
                                             kxSpriteRenderer::AlphaShader());
            }
        }
    }
}

void kxHUDLink::OnRender(const kxRenderPayload* payload)
{
    if (shown == 0)
    {
        return;
    }
    // An arrow is handed to the mission rather than drawn here, so this case comes before the
    // tests for pass and overlay.
    if (mode == kArrow)
    {
        kxEntityCamera* camera = MissionGame != nullptr ? MissionGame->Camera() : nullptr;
        Vec3 target;
        if (camera != nullptr && NearestTarget(camera->Position(), target))
        {
            MissionGame->AddArrowTarget(target, colour);
        }
        return;
    }
    kxSpriteRenderer* overlay = Overlay();
    if (payload->passIndex != kOverlayPass || overlay == nullptr || mode == kWeapon)
    {
        return;
    }
    // Must be a named object: it has to live until the end of the function to cover the drawing
    // below.
    const VirtualScreen screen(*overlay);
    if (mode == kMap)
    {
        DrawMapMarks();
    }
    else
    {
        DrawTexts(mode == kSpace1 ? 40 : 90);
    }
}

void kxHUDLink::Save(kxDumpWriter* writer)
{
    writer->WriteString(imageName);
    for (const float part : {colour.r, colour.g, colour.b, colour.a})
    {
        writer->WriteFloat(part);
    }
    writer->WriteInt32(mode);
    writer->WriteInt32(textKind);
    writer->WriteObjectList(targetNodes);
    kxTrigger::Save(writer);
}

void kxHUDLink::Load(kxDumpReader* reader)
{
    reader->ReadString(imageName);
    for (float* part : {&colour.r, &colour.g, &colour.b, &colour.a})
    {
        *part = reader->ReadFloat();
    }
    // Wrapped on reading, so stored values outside the range still select an existing mode and
    // text kind.
    mode = Wrap(reader->ReadInt32(), kModeCount);
    textKind = Wrap(reader->ReadInt32(), kTextKindCount);
    reader->ReadObjectList(targetNodes);
    activeNodes = targetNodes;
    kxTrigger::Load(reader);
}

kxScreenImage::~kxScreenImage()
{
    FreeResources();
}

// Nulling the pointers makes repeated calls harmless; OnUpdate calls this on each update while the
// node is idle, and the destructor calls it once more.
void kxScreenImage::FreeResources()
{
    delete effect;
    effect = nullptr;
    delete texture;
    texture = nullptr;
}

// Opacity over the run: rising, full, falling, then zero. With fadeIn 1, wait 3 and fadeOut 2, a
// timer of 0.5 gives 0.5, 2 gives 1, and 5 gives 1 - 1 / 2 = 0.5. A fade of length 0 fails its own
// test, so it is never used as a divisor.
float kxScreenImage::Factor() const
{
    if (timer < fadeIn)
    {
        return timer / fadeIn;
    }
    if (timer - fadeIn < wait)
    {
        return 1.0f;
    }
    if (timer - fadeIn - wait < fadeOut)
    {
        return 1.0f - (timer - fadeIn - wait) / fadeOut;
    }
    return 0.0f;
}

// Ends the show early by jumping to just before the fade-out: with fadeIn 1 and wait 3, a timer of
// 0.5 becomes 3.999. An image already fading out carries on. Clearing the flag keeps the links
// from firing when the wait then ends.
void kxScreenImage::OnReset()
{
    if (timer < fadeIn + wait)
    {
        timer = std::max(timer, fadeIn + wait - 0.001f);
    }
    fireAtWaitEnd = 0;
}

void kxScreenImage::OnTrigger(const std::int32_t* subject)
{
    fireAtWaitEnd = 1;
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    // Frees what an earlier run still holds before its pointers are overwritten.
    FreeResources();
    texture = TextureOf(imageName);
    if (kxVideo* video = Video())
    {
        effect = video->CreateShader(effectName);
        if (effect != nullptr && Overlay() != nullptr)
        {
            effect->SetParent(Overlay());
        }
    }
    // Starts the run; the links fire later, from OnUpdate.
    timer = 0.0f;
}

void kxScreenImage::OnUpdate(const float* dt)
{
    if (!Running())
    {
        FreeResources();
        return;
    }
    // Sampled before the timer advances, so the end of the wait is noticed in the one update that
    // crosses it, however long the frame.
    const bool waiting = timer < fadeIn + wait;
    timer += *dt;
    if (fadeSound != 0)
    {
        const float f = std::clamp(Factor(), 0.0f, 1.0f);
        // The world sounds fade against the image: a factor of 0.25 leaves 75 percent of the
        // player's volume. The update that ends the run restores the full volume, as later ones
        // return early.
        WorldSoundGroup.SetGain(Running() ? (1.0f - f) * SoundVolumeOption.value : SoundVolumeOption.value);
    }
    if (waiting && timer >= fadeIn + wait && fireAtWaitEnd != 0)
    {
        FireOwnLinks(false);
    }
}

void kxScreenImage::OnRender(const kxRenderPayload* payload)
{
    kxSpriteRenderer* overlay = Overlay();
    kxVideo* video = Video();
    if (payload->passIndex != kScreenImagePass || !Running() || overlay == nullptr || video == nullptr)
    {
        return;
    }
    Colour shade = colour;
    shade.a *= std::clamp(Factor(), 0.0f, 1.0f);
    const float width = static_cast<float>(video->viewportWidth);
    const float height = static_cast<float>(video->viewportHeight);
    kxShader* shader = effect != nullptr ? effect : kxSpriteRenderer::AlphaShader();
    if (texture != nullptr)
    {
        const Rect source = texture->GetFullRect();
        // Texture sizes are meant for an 800 by 600 screen: a 400 by 300 image on a 1600 by 1200
        // viewport covers 800 by 600 pixels.
        const Rect destination{0.0f, 0.0f, source.right * width / 800.0f, source.bottom * height / 600.0f};
        overlay->DrawImageScaled(texture, source, destination, shade, shader);
    }
    else
    {
        // Without an image the node tints the whole viewport with its colour, which gives plain
        // fades.
        overlay->FillRectAnchored(Rect{0.0f, 0.0f, width, height}, kAnchorTopLeft, shade, shader);
    }
}

void kxScreenImage::Save(kxDumpWriter* writer)
{
    for (const float value : {fadeIn, wait, fadeOut, colour.r, colour.g, colour.b, colour.a})
    {
        writer->WriteFloat(value);
    }
    writer->WriteString(imageName);
    writer->WriteString(effectName);
    writer->WriteInt32(position[0]);
    writer->WriteInt32(position[1]);
    writer->WriteInt32(elementAnchor);
    writer->WriteInt32(screenAnchor);
    writer->WriteByte(fadeSound);
    kxTrigger::Save(writer);
}

void kxScreenImage::Load(kxDumpReader* reader)
{
    for (float* value : {&fadeIn, &wait, &fadeOut, &colour.r, &colour.g, &colour.b, &colour.a})
    {
        *value = reader->ReadFloat();
    }
    reader->ReadString(imageName);
    reader->ReadString(effectName);
    // Data version 1 alone lacks the placement.
    if (reader->version != 1)
    {
        position[0] = reader->ReadInt32();
        position[1] = reader->ReadInt32();
        elementAnchor = reader->ReadInt32();
        screenAnchor = reader->ReadInt32();
    }
    // For older data the flag keeps the value the node already has.
    if (reader->version >= kFadeSoundVersion)
    {
        fadeSound = reader->ReadByte();
    }
    // Puts the clock at the end of the run, so a loaded image stays hidden until a trigger sets
    // the timer to 0.
    timer = fadeIn + wait + fadeOut;
    kxTrigger::Load(reader);
}

// Passes the trigger on with its subject unchanged; the text plays no part in it.
void kxTextNote::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    ForwardTrigger(*subject, false);
}

void kxTextNote::Save(kxDumpWriter* writer)
{
    writer->WriteString(text);
    kxTrigger::Save(writer);
}

void kxTextNote::Load(kxDumpReader* reader)
{
    LoadWithString(*reader, text);
}
