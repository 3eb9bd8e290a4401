/*
 * Checks how panels turn content size, mouse input and focus into scrolling, drawing and message
 * handling. The scroll arithmetic is tested on free-standing scroll panels, while dragging, focus
 * and clipping need a child of the root and go through Pass() or Draw(). Scrolling is kept as a
 * fraction from 0 to 1, and the content offset runs from 0 down to minus the height that does not
 * fit. A new press needs Release() and a pass before it, or the button still counts as held.
 */
#include <gtest/gtest.h>

#include "game/frontend/FrontEndTestSupport.h"
#include "game/frontend/widgets/Button.h"
#include "game/frontend/widgets/Panel.h"

namespace
{

class PanelTest : public WidgetFixture
{
protected:
    // A panel of the root at (100, 100), 200 x `height`.
    kxNewPanel& Child(float height)
    {
        child.SetPosition(100.0f, 100.0f);
        child.SetSize(200.0f, height);
        return Add(child);
    }

    kxNewPanel child;
};

TEST_F(PanelTest, ContentHigherThanTheViewScrollsInStepsBetweenTheTopAndTheBottom)
{
    struct Case
    {
        float content;
        bool scrollable;
        float height;
        // Zero when nothing scrolls, otherwise 2% of the content height: 101 gives 2.02.
        float stepBase;
    };
    // Content shorter than the view is raised to the view's 100; exactly 100 still does not
    // scroll, and 101 is the first height here that does.
    const Case cases[] = {
        {50.0f, false, 100.0f, 0.0f}, {100.0f, false, 100.0f, 0.0f}, {101.0f, true, 101.0f, 2.02f}};
    for (const Case& c : cases)
    {
        kxScrollPanel panel;
        panel.SetSize(200.0f, 100.0f);
        panel.SetContentSize(200.0f, c.content);
        EXPECT_EQ(panel.scrollable != 0, c.scrollable) << c.content;
        EXPECT_EQ(panel.GetContentHeight(), c.height) << c.content;
        EXPECT_FLOAT_EQ(panel.stepBase, c.stepBase) << c.content;
    }

    kxScrollPanel panel;
    panel.SetSize(200.0f, 100.0f);
    panel.SetContentSize(200.0f, 300.0f);
    panel.ScrollUp();
    EXPECT_EQ(panel.GetContentOffset().y, 0.0f) << "the top stays the top";
    std::vector<float> offsets;
    for (int i = 0; i < 5; ++i)
    {
        panel.ScrollDown();
        offsets.push_back(panel.GetContentOffset().y);
    }
    // 300 of content in a view of 100 leaves 200 to scroll: four steps of 50 reach the end, and
    // the fifth changes nothing.
    EXPECT_EQ(offsets, (std::vector<float>{-50.0f, -100.0f, -150.0f, -200.0f, -200.0f}));
    EXPECT_EQ(panel.scrollFraction, 1.0f);
}

TEST_F(PanelTest, TheThumbRunsOverTheTrackBetweenTheArrowsOrTheWholeHeight)
{
    struct Case
    {
        std::uint8_t arrows;
        float fraction;
        float top;
    };
    // The thumb is 40 high. Without arrows it travels 200 - 40 = 160; with them the track loses 20
    // at both ends and the travel is 120, so half way is 20 + 60 = 80, the same as without.
    const Case cases[] = {{0, 0.0f, 0.0f}, {0, 0.5f, 80.0f}, {0, 1.0f, 160.0f},
                          {1, 0.0f, 20.0f}, {1, 0.5f, 80.0f}, {1, 1.0f, 140.0f}};
    for (const Case& c : cases)
    {
        kxScrollPanel panel;
        panel.SetSize(200.0f, 200.0f);
        panel.hasArrows = c.arrows;
        panel.scrollFraction = c.fraction;
        const Rect thumb = panel.ThumbRect();
        EXPECT_EQ(thumb.top, c.top) << int(c.arrows) << " " << c.fraction;
        EXPECT_EQ(thumb.bottom - thumb.top, 40.0f);
        EXPECT_EQ(thumb.left, 180.0f);
        EXPECT_EQ(panel.TrackRect().top, c.arrows != 0 ? 20.0f : 0.0f);
    }
}

TEST_F(PanelTest, APressOnTheTrackCentresTheThumbAndDragsItButAPressElsewhereDoesNot)
{
    kxNewPanel& panel = Child(200.0f);
    // Without arrows the track is the panel's full 200, which the fractions below rely on.
    panel.hasArrows = 0;
    panel.SetContentSize(200.0f, 400.0f);

    // The button held down from a press on another part of the screen.
    PressAt(150, 150);
    Pass();
    input.cursorAt = IntPoint{290, 250};
    Pass();
    // The mouse is now over the track with the button down, but a drag starts only from a press
    // made there.
    EXPECT_EQ(panel.draggingThumb, 0);
    EXPECT_EQ(panel.GetContentOffset().y, 0.0f);
    Release(255);
    Pass();

    // A press on the track: the thumb's middle goes to the mouse, (250 - 20 - 100) / (200 - 40).
    PressAt(290, 250);
    Pass();
    EXPECT_EQ(panel.draggingThumb, 1);
    EXPECT_FLOAT_EQ(panel.scrollFraction, 130.0f / 160.0f);
    // Content of 400 in a view of 200 leaves 200 to scroll, so the offset is -162.5.
    EXPECT_FLOAT_EQ(panel.GetContentOffset().y, -200.0f * 130.0f / 160.0f);
    // Dragged above the top: the fraction stops at 0; the drag ends outside the clip.
    input.cursorAt = IntPoint{290, 110};
    Pass();
    // Unclamped it would be (110 - 20 - 100) / 160, just below 0.
    EXPECT_EQ(panel.scrollFraction, 0.0f);
    input.cursorAt = IntPoint{290, 90};
    Pass();
    // The button is still held; y = 90 is above the panel's top at 100, and that alone ends the
    // drag.
    EXPECT_EQ(panel.draggingThumb, 0);
}

TEST_F(PanelTest, APressOutsideAFocusedNestedPanelGivesTheFocusBackButTheRootNeverPops)
{
    kxNewPanel& panel = Child(100.0f);
    // Pushed by hand, above the root that the fixture keeps at the bottom of the stack.
    focus.push_back(&panel);
    PressAt(150, 150);
    Pass();
    EXPECT_EQ(focus.size(), 2u) << "a press inside keeps it";
    Release(255);
    Pass();
    PressAt(500, 500);
    Pass();
    EXPECT_EQ(focus, (kxFocusStack{root.get()}));
    Release(255);
    Pass();
    PressAt(900, 900);
    Pass();
    // The root is the last entry, so a press that misses the panel has nothing left to pop.
    EXPECT_EQ(focus, (kxFocusStack{root.get()}));
}

TEST_F(PanelTest, APanelOutsideItsParentsViewDrawsItsFrameOnly)
{
    kxNewPanel& panel = Child(100.0f);
    kxButton button;
    button.caption.SetText(u"Inside");
    panel.AddWidget(&button);
    button.SetSize(50.0f, 20.0f);

    Draw();
    EXPECT_NE(drawn->Text(u"Inside"), nullptr);
    const std::size_t framesBefore = drawn->Of("fill").size();

    // The records add up over draws, so the second draw is looked at alone.
    drawn->records.clear();
    panel.SetPosition(900.0f, 100.0f);
    Draw();
    EXPECT_EQ(drawn->Text(u"Inside"), nullptr);
    ASSERT_FALSE(drawn->Of("fill").empty());
    EXPECT_EQ(drawn->Of("fill").back().rect.left, 898.0f) << "the frame, a border outside the panel";
    // The frame is still filled, but the fills from inside the panel are gone.
    EXPECT_LT(drawn->Of("fill").size(), framesBefore);
}

TEST_F(PanelTest, AMessageNoTableOfTheClassHoldsIsNotHandled)
{
    kxItemPayload payload{7};
    EXPECT_EQ(child.Handle(kxItemClicked.Id(), &payload, sizeof(payload), 0), 0) << "the plain panel's table is empty";
    EXPECT_EQ(root->Handle(kxItemClicked.Id(), &payload, sizeof(payload), 0), 1);
    EXPECT_EQ(root->Handle(kxItemClicked.Id(), &payload, sizeof(payload), 5), 0) << "no network peer reaches a screen";
    // Only the accepted call left a message; the one with sender 5 was refused before it reached
    // the handler.
    EXPECT_EQ(root->messages, (std::vector<GuiMessage>{{"clicked", 7, 0, 0}}));
}

} // namespace
