/*
 * Implements a clipped panel with a vertical scroll bar, and on top of it a panel that passes
 * input, updates and drawing to its children. The scroll position is held twice, as a pixel offset
 * and as a fraction from 0 to 1: steps move the offset and derive the fraction, while dragging
 * sets the fraction and derives the offset. Drawing computes the clip rectangle from the parent's,
 * so a parent has to open its clip before its children draw. Input then tests the mouse against
 * the clip left by the last drawing or placement.
 */
#include "game/frontend/widgets/Panel.h"

#include <algorithm>
#include <cmath>

#include "engine/input/InputSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/runtime/Engine.h"

namespace
{

constexpr float kScreenWidth = 800.0f;
constexpr float kScreenHeight = 600.0f;
const Rect kScreen{0.0f, 0.0f, kScreenWidth, kScreenHeight};

// The right and bottom edges are excluded, so a point on the border of two adjoining rectangles
// belongs to one of them. A rectangle cut down to nothing contains no point.
bool PanelContains(const Rect& r, const Vec2& p)
{
    return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

// Does nothing while the engine has no overlay renderer.
void SetViewport(const Rect& rect)
{
    if (kxSpriteRenderer* overlay = gEngine->overlay.get())
    {
        overlay->SetViewport(nullptr, rect, 0.0f, 1.0f);
    }
}

Vec2 Corner(const Rect& r, const Vec2& shift)
{
    return Vec2{r.left + shift.x, r.top + shift.y};
}

Vec2 Size(const Rect& r)
{
    return Vec2{r.right - r.left, r.bottom - r.top};
}

} // namespace

void kxScrollBarPart::Draw(const Vec2& position, const Vec2& size) const
{
    normal.Draw(position, size);
    if (showHover != 0 && hotSpot.IsOver())
    {
        hover.Draw(position, size);
    }
}

kxScrollPanel::kxScrollPanel()
{
    // Position and size come before the content size, because SetContentSize compares the content
    // with the view height set here.
    kxScrollPanel::SetPosition(0.0f, 0.0f);
    kxScrollPanel::SetSize(kScreenWidth, kScreenHeight);
    SetContentSize(kScreenWidth, kScreenHeight);
    background.SetColour(1.0f, 1.0f, 1.0f, 0.4f);
    thumb.normal.SetColour(0.0f, 0.0f, 1.0f, 1.0f);
    thumb.hover.SetColour(0.0f, 1.0f, 0.0f, 1.0f);
    track.normal.SetColour(1.0f, 1.0f, 0.0f, 1.0f);
    track.hover.SetColour(0.0f, 1.0f, 1.0f, 1.0f);
    for (kxScrollBarPart* arrow : {&upArrow, &downArrow})
    {
        arrow->normal.SetColour(0.0f, 0.0f, 0.0f, 1.0f);
        arrow->hover.SetColour(1.0f, 0.0f, 0.0f, 1.0f);
        arrow->hotSpot.autoRepeat = 1;
    }
}

void kxScrollPanel::SetPosition(float x, float y)
{
    placement.SetPosition(x, y);
    const Vec2 at = placement.GetAbsolutePosition();
    clip = Rect{at.x, at.y, at.x + placement.width, at.y + placement.height};
}

// Leaves the scroll state alone: after a change of height, SetContentSize has to run again to
// decide anew whether the content scrolls. The clip set here ignores the parent until ComputeClip
// runs.
void kxScrollPanel::SetSize(float width, float height)
{
    placement.SetSize(width, height);
    const Vec2 at = placement.GetAbsolutePosition();
    clip = Rect{at.x, at.y, at.x + width, at.y + height};
}

void kxScrollPanel::SetContentSize(float width, float height)
{
    contentWidth = width;
    contentHeight = height;
    scrollable = 0;
    if (ViewHeight() < height)
    {
        scrollable = 1;
        // Each call with content higher than the view goes back to the top, so a caller that wants
        // to keep its place has to restore it afterwards.
        contentOffset.y = 0.0f;
        scrollFraction = 0.0f;
        // Dividing the content height by this gives a step of 50 pixels at any height: for 1000 it
        // is 20, and 1000 / 20 = 50.
        stepBase = 0.02f * height;
    }
    else
    {
        contentHeight = ViewHeight();
    }
}

void kxScrollPanel::FractionFromOffset()
{
    const float range = contentHeight - ViewHeight();
    // The offset is zero or negative, hence the absolute value. With a view of 600 and content of
    // 1000 the range is 400, so an offset of -50 gives 0.125. Without a range the fraction is 0,
    // which avoids a division by zero.
    scrollFraction = range > 0.0f ? std::fabs(contentOffset.y / range) : 0.0f;
}

void kxScrollPanel::OffsetFromFraction()
{
    contentOffset.y = -(contentHeight - ViewHeight()) * scrollFraction;
}

void kxScrollPanel::ScrollUp()
{
    // stepBase stays 0 until the content has once been higher than the view; returning here avoids
    // dividing by it.
    if (!(stepBase > 0.0f))
    {
        return;
    }
    contentOffset.y = std::min(contentOffset.y + contentHeight / stepBase, 0.0f);
    FractionFromOffset();
}

void kxScrollPanel::ScrollDown()
{
    if (!(stepBase > 0.0f))
    {
        return;
    }
    // The lower limit puts the content's bottom edge on the view's bottom edge: 600 - 1000 = -400
    // is the furthest offset.
    contentOffset.y = std::max(contentOffset.y - contentHeight / stepBase, ViewHeight() - contentHeight);
    FractionFromOffset();
}

Rect kxScrollPanel::UpArrowRect() const
{
    const float x = placement.width - barWidth;
    return Rect{x, 0.0f, x + barWidth, arrowHeight};
}

Rect kxScrollPanel::DownArrowRect() const
{
    const float x = placement.width - barWidth;
    return Rect{x, placement.height - arrowHeight, x + barWidth, placement.height};
}

Rect kxScrollPanel::TrackRect() const
{
    const float x = placement.width - barWidth;
    if (hasArrows != 0)
    {
        return Rect{x, arrowHeight, x + barWidth, placement.height - arrowHeight};
    }
    return Rect{x, 0.0f, x + barWidth, placement.height};
}

Rect kxScrollPanel::ThumbRect() const
{
    const float x = placement.width - barWidth;
    const float arrows = hasArrows != 0 ? 2.0f * arrowHeight : 0.0f;
    // The thumb travels over what the arrows and its own height leave free. At height 600 with
    // arrows of 20 and a thumb of 40 that is 520, so a fraction of 0.125 puts it at 65 + 20 = 85.
    const float y = (placement.height - thumbHeight - arrows) * scrollFraction + (hasArrows != 0 ? arrowHeight : 0.0f);
    return Rect{x, y, x + thumbWidth, y + thumbHeight};
}

Rect kxScrollPanel::OnScreen(const Rect& local) const
{
    const Vec2 at = placement.GetAbsolutePosition();
    Rect r{local.left + at.x, local.top + at.y, local.right + at.x, local.bottom + at.y};
    // A part wholly above or below the clip ends up with its bottom above its top, so it covers no
    // point.
    r.top = std::max(r.top, clip.top);
    r.bottom = std::min(r.bottom, clip.bottom);
    return r;
}

void kxScrollPanel::ComputeClip()
{
    const Vec2 at = placement.GetAbsolutePosition();
    const Rect own{at.x, at.y, at.x + placement.width, at.y + placement.height};
    const Rect bounds = placement.parent != nullptr ? placement.parent->clip : kScreen;
    // Clamping both edges into the same bounds collapses a panel that lies outside its parent to
    // zero width or height, which BeginClip reports as nothing to draw.
    clip.left = Clamp(own.left, bounds.left, bounds.right);
    clip.right = Clamp(own.right, bounds.left, bounds.right);
    clip.top = Clamp(own.top, bounds.top, bounds.bottom);
    clip.bottom = Clamp(own.bottom, bounds.top, bounds.bottom);
    // With a left edge at -30 and a parent clip starting at 0, the cut is 30; Draw shifts by -30
    // so that the visible part keeps its place.
    clipCut = Vec2{clip.left - own.left, clip.top - own.top};
}

bool kxScrollPanel::BeginClip()
{
    ComputeClip();
    if (!(clip.right - clip.left > 0.0f && clip.bottom - clip.top > 0.0f))
    {
        return false;
    }
    SetViewport(clip);
    return true;
}

void kxScrollPanel::EndClip() const
{
    SetViewport(placement.parent != nullptr ? placement.parent->clip : kScreen);
}

void kxScrollPanel::HandleInput(kxWidgetContext& context)
{
    if (IsDisabled() || context.Empty() || placement.IsParentDragging())
    {
        return;
    }
    RunKeyList(context);
    const float dt = context.frameTime;
    // Updated before the scrollable test because kxNewPanel reads this hot spot's outside press
    // for panels that do not scroll as well.
    area.Update(clip, dt);
    if (scrollable == 0)
    {
        return;
    }
    kxInputSystem* input = WidgetInput();
    if (context.IsTop(this) && input != nullptr)
    {
        const float wheel = input->GetMouseMotion().z;
        if (wheel < 0.0f)
        {
            ScrollUp();
        }
        else if (wheel > 0.0f)
        {
            ScrollDown();
        }
    }
    track.hotSpot.Update(OnScreen(TrackRect()), dt);
    thumb.hotSpot.Update(OnScreen(ThumbRect()), dt);
    if (hasArrows != 0)
    {
        upArrow.hotSpot.Update(OnScreen(UpArrowRect()), dt);
        downArrow.hotSpot.Update(OnScreen(DownArrowRect()), dt);
        if (upArrow.hotSpot.clicked != 0)
        {
            // The click is used up here, so one click gives one step.
            upArrow.hotSpot.clicked = 0;
            ScrollUp();
        }
        if (downArrow.hotSpot.clicked != 0)
        {
            downArrow.hotSpot.clicked = 0;
            ScrollDown();
        }
    }
    const Vec2 mouse = WidgetMouse();
    const bool down = kxHotSpot::IsMouseDown();
    if (draggingThumb != 0)
    {
        Rect grown = OnScreen(ThumbRect());
        grown = Rect{grown.left - dragMargin, grown.top - dragMargin, grown.right + dragMargin,
                     grown.bottom + dragMargin};
        // Checked before the drag is continued below, so releasing the button or leaving the clip
        // vertically stops the scrolling in the same frame.
        if (!down || !PanelContains(grown, mouse) || mouse.y < clip.top || mouse.y > clip.bottom)
        {
            draggingThumb = 0;
        }
    }
    // A drag starts only from a press on the bar, never from a press elsewhere on the screen that the
    // button state alone would let in.
    if (track.hotSpot.clicked != 0 || draggingThumb != 0)
    {
        // A click whose button is already up moves the content once without starting a drag.
        if (down)
        {
            draggingThumb = 1;
        }
        const float arrow = hasArrows != 0 ? arrowHeight : 0.0f;
        const float travel = placement.height - thumbHeight - 2.0f * arrow;
        const float top = placement.GetAbsolutePosition().y;
        // The inverse of ThumbRect, with the thumb's middle under the mouse. For a panel at the
        // top of the screen, 600 high, mouse y 105 gives (105 - 20 - 20) / 520 = 0.125. The clamp
        // holds the thumb between the arrows.
        scrollFraction = travel > 0.0f ? Clamp((mouse.y - thumbHeight * 0.5f - arrow - top) / travel, 0.0f, 1.0f) : 0.0f;
        track.hotSpot.clicked = 0;
        OffsetFromFraction();
    }
}

void kxScrollPanel::Draw(kxWidgetContext& context)
{
    if (IsHidden() || context.Empty())
    {
        return;
    }
    // Positions here are relative to the viewport, whose origin is the clip's corner and not the
    // panel's, so the caller must have opened the clip with BeginClip.
    const Vec2 cut{-clipCut.x, -clipCut.y};
    if (backgroundFixed != 0)
    {
        background.Draw(cut, placement.GetSize());
    }
    else
    {
        background.Draw(Vec2{contentOffset.x + cut.x, contentOffset.y + cut.y},
                        Vec2{placement.width, contentHeight});
    }
    if (scrollable == 0)
    {
        return;
    }
    track.Draw(Corner(TrackRect(), cut), Size(TrackRect()));
    thumb.Draw(Corner(ThumbRect(), cut), Size(ThumbRect()));
    if (hasArrows != 0)
    {
        upArrow.Draw(Corner(UpArrowRect(), cut), Size(UpArrowRect()));
        downArrow.Draw(Corner(DownArrowRect(), cut), Size(DownArrowRect()));
    }
}

kxNewPanel::kxNewPanel()
{
    frame.SetColour(1.0f, 1.0f, 0.0f, 1.0f);
}

// There is no check for duplicates: a widget added twice is handled and drawn twice. It must
// outlive its use by this panel.
void kxNewPanel::AddWidget(kxWidget* widget)
{
    children.push_back(widget);
    widget->placement.parent = this;
}

kxWidget* kxNewPanel::GetChild(std::int32_t index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < children.size() ? children[static_cast<std::size_t>(index)]
                                                                            : nullptr;
}

// Overwrites each child's own flag, so a child disabled separately before is enabled again by a
// later call with 1.
void kxNewPanel::SetChildrenEnabled(std::uint8_t on)
{
    SetEnabled(on);
    for (kxWidget* child : children)
    {
        child->SetEnabled(on);
    }
}

void kxNewPanel::SetChildrenVisible(std::uint8_t on)
{
    SetVisible(on);
    for (kxWidget* child : children)
    {
        child->SetVisible(on);
    }
}

void kxNewPanel::HandleInput(kxWidgetContext& context)
{
    if (IsDisabled() || context.Empty() || placement.IsParentDragging())
    {
        return;
    }
    kxScrollPanel::HandleInput(context);
    // An outside press closes the topmost panel, but the last entry of the focus stack stays.
    if (area.pressedOutside != 0 && context.IsTop(this) && context.focus->size() > 1)
    {
        context.Pop();
    }
    // Cleared even when the panel was not on top, so an old press cannot close it later.
    area.pressedOutside = 0;
    // Indexing with a fresh size check keeps the loop valid if a child's handler adds widgets and
    // the vector reallocates. Disabled children are called too, unlike in Update.
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        children[i]->HandleInput(context);
    }
}

void kxNewPanel::Update(kxWidgetContext& context)
{
    if (IsDisabled() || context.Empty())
    {
        return;
    }
    kxScrollPanel::Update(context);
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        if (children[i]->IsEnabled())
        {
            children[i]->Update(context);
        }
    }
}

void kxNewPanel::Draw(kxWidgetContext& context)
{
    if (IsHidden() || context.Empty())
    {
        return;
    }
    // Drawn before BeginClip because the frame reaches past the panel's edges by the border and
    // would be cut off by its own viewport.
    if (drawFrame != 0)
    {
        const Vec2 at = placement.GetDrawPosition();
        frame.Draw(Vec2{at.x - border, at.y - border},
                   Vec2{placement.width + 2.0f * border, placement.height + 2.0f * border});
    }
    if (!BeginClip())
    {
        return;
    }
    kxScrollPanel::Draw(context);
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        if (children[i]->IsVisible())
        {
            // A child panel's EndClip puts this panel's clip back, so the next child draws in the
            // right viewport.
            children[i]->Draw(context);
        }
    }
    EndClip();
}
