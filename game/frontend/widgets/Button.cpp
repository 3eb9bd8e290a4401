/*
 * Turns mouse movement and clicks into focus changes, sounds and messages for buttons, and draws
 * buttons and labels. A button puts itself on the focus stack when the mouse enters and takes
 * itself off when it leaves; a label never takes the focus but watches its buddies on that stack.
 * The pause between mouse-over sounds is shared by all buttons.
 */
#include "game/frontend/widgets/Button.h"

#include <cmath>

#include "engine/render/Font.h"

float MouseOverLimiter = 10.0f;

namespace
{

constexpr float kLineSpacing = 1.3f;

} // namespace

void kxButton::SetLine(std::int32_t index, const std::u16string& text)
{
    if (index >= 0 && static_cast<std::size_t>(index) < lines.size())
    {
        lines[static_cast<std::size_t>(index)].SetText(text);
        return;
    }
    kxGuiText line;
    line.SetText(text);
    lines.push_back(line);
}

void kxButton::HandleInput(kxWidgetContext& context)
{
    if (IsDisabled() || placement.IsParentDragging() || IsHidden())
    {
        return;
    }
    RunKeyList(context);
    // Read before the hot spot is updated, so the pulse follows a focus change on the next call.
    const std::uint8_t focused = context.IsTop(this) ? 1 : 0;
    caption.SetPulse(focused);
    for (kxGuiText& line : lines)
    {
        line.SetPulse(focused);
    }
    hotSpot.Update(placement.HitRect(), context.frameTime);
    // The stack check lets the push and the sound happen once on entry, not on each frame of
    // hovering.
    if (hotSpot.IsOver() && !context.IsTop(this))
    {
        context.Push(this);
        if (!mouseOverSound.empty() && IsEnabled() && IsVisible() && MouseOverLimiter > kMouseOverPause)
        {
            PlayWidgetSound(mouseOverSound);
            MouseOverLimiter = 0.0f;
        }
    }
    else if (!hotSpot.IsOver() && context.IsTop(this))
    {
        context.Pop();
    }
    if (hotSpot.clicked != 0)
    {
        // Cleared before the message goes out, so one click is reported once.
        hotSpot.clicked = 0;
        PlayWidgetSound(refuse != 0 ? refuseSound : clickSound);
        kxItemPayload payload{widgetId};
        Send(kxItemClicked, payload);
    }
}

void kxButton::Draw(kxWidgetContext& /*context*/)
{
    if (IsHidden())
    {
        return;
    }
    const Vec2 at = placement.GetDrawPosition();
    background.Draw(at, placement.GetSize());
    if (lines.empty())
    {
        caption.Draw(at);
        return;
    }
    float y = at.y;
    for (kxGuiText& line : lines)
    {
        line.SetColour(textColour.r, textColour.g, textColour.b, textColour.a);
        const float x = at.x + (placement.width * 0.5f - line.Width() * 0.5f);
        line.Draw(Vec2{x, y});
        // Without a font the height is 0 and the next line lands on the same y.
        const float height = line.GetFont() != nullptr ? line.GetFont()->GetHeight() : 0.0f;
        // Whole pixels keep the lines on the grid: a font height of 12 gives 15.6, cut to 15.
        y += std::trunc(height * kLineSpacing);
    }
}

void kxLabel::HandleInput(kxWidgetContext& context)
{
    RunKeyList(context);
    caption.SetPulse(0);
    hotSpot.Update(placement.HitRect(), context.frameTime);
    for (const kxWidget* buddy : buddies)
    {
        if (context.IsTop(buddy))
        {
            caption.SetPulse(1);
        }
    }
}

void kxLabel::Draw(kxWidgetContext& /*context*/)
{
    const Vec2 at = placement.GetDrawPosition();
    background.Draw(at, placement.GetSize());
    caption.Draw(at);
}
