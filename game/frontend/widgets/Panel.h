#pragma once
// Panels of the widget set. kxScrollPanel is a widget with a clip rectangle, a content area that may be
// taller than its view and a vertical scroll bar on its right edge (arrows, track, thumb); the list widgets
// are scroll panels. kxNewPanel holds child widgets, hands them input, updates and drawing in the order they
// were added, clips them to its view, and receives the GUI messages of the widgets it owns through its own
// message receiver: every screen of the widget set is a kxNewPanel subclass with a handler table.
//
// A panel keeps plain pointers to its children and deletes none of them; widgets are members of the screens
// that build them.
#include <cstdint>
#include <vector>

#include "engine/core/Entity.h"
#include "game/frontend/widgets/Widget.h"

// One part of the scroll bar: a normal quad and, while the mouse is over it, a hover quad on top.
struct kxScrollBarPart
{
    void Draw(const Vec2& position, const Vec2& size) const;

    kxHotSpot hotSpot;
    std::uint8_t showHover = 1;
    kxGuiQuad normal;
    kxGuiQuad hover;
};

class kxScrollPanel : public kxWidget
{
public:
    // 800 x 600 at the origin, content of the view's size (not scrollable), a translucent white background.
    kxScrollPanel();

    void HandleInput(kxWidgetContext& context) override;
    void Draw(kxWidgetContext& context) override;
    // Both move the clip rectangle to the panel's screen rectangle.
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;

    // Scrollable when the content is higher than the view; otherwise its height becomes the view's.
    void SetContentSize(float width, float height);
    void SetContentHeight(float height) { SetContentSize(contentWidth, height); }
    Vec2 GetContentOffset() const { return contentOffset; }
    float GetContentHeight() const { return contentHeight; }
    // One step (50 pixels) toward the top or the bottom of the content.
    void ScrollUp();
    void ScrollDown();
    bool IsDraggingThumb() const { return draggingThumb != 0; }
    // The screen rectangle clamped into the parent's clip (the screen without a parent), and the cut.
    void ComputeClip();
    // The renderer draws into the clip rectangle; false when it is empty (then nothing is to be drawn).
    bool BeginClip();
    // Back to the parent's clip rectangle, or the whole screen.
    void EndClip() const;

    // The bar parts' rectangles in the panel's own coordinates.
    Rect UpArrowRect() const;
    Rect DownArrowRect() const;
    Rect TrackRect() const;
    Rect ThumbRect() const;

    kxHotSpot area;
    // 1: the background covers the view and stays; 0: it covers the content and scrolls with it.
    std::uint8_t backgroundFixed = 1;
    kxScrollBarPart thumb;
    kxScrollBarPart track;
    kxScrollBarPart upArrow;
    kxScrollBarPart downArrow;
    std::uint8_t hasArrows = 1;
    std::uint8_t scrollable = 0;
    // 0 at the top, 1 at the bottom.
    float scrollFraction = 0.0f;
    std::uint8_t draggingThumb = 0;
    float stepBase = 0.0f;
    // y is 0 or negative: how far the content is moved up.
    Vec2 contentOffset;
    float contentWidth = 0.0f;
    float contentHeight = 0.0f;
    float barWidth = 20.0f;
    float arrowHeight = 20.0f;
    float thumbWidth = 20.0f;
    float thumbHeight = 40.0f;
    // How far the clip rectangle's left and top were pushed in by the parent's clip.
    Vec2 clipCut;
    // Screen pixels.
    Rect clip;
    float dragMargin = 1.0e9f;
    // Used by the subclasses' drawing.
    std::uint8_t drawFrame = 1;

protected:
    // The part's rectangle in screen pixels, cut vertically to the clip rectangle.
    Rect OnScreen(const Rect& local) const;
    void OffsetFromFraction();
    void FractionFromOffset();
    float ViewHeight() const { return placement.height; }
};

class kxNewPanel : public kxScrollPanel, public kxEntity
{
    KX_DECLARE_TYPE(kxNewPanel)

public:
    // Screens take GUI messages from their own widgets, never from a network peer (the handlers' default).
    kxNewPanel();

    void HandleInput(kxWidgetContext& context) override;
    void Update(kxWidgetContext& context) override;
    void Draw(kxWidgetContext& context) override;
    // Builds or resets the screen; the host calls it when the screen becomes active.
    virtual void Activate() {}

    // Appends the child and makes this panel its parent; the owner is set apart.
    void AddWidget(kxWidget* widget);
    // Null out of range.
    kxWidget* GetChild(std::int32_t index) const;
    // The panel itself and each direct child.
    void SetChildrenEnabled(std::uint8_t on);
    void SetChildrenVisible(std::uint8_t on);

    // Not owned.
    std::vector<kxWidget*> children;
    kxGuiQuad frame;
    float border = 2.0f;
};
