/*
 * Puts buttons on the fixture's root, moves a scripted mouse over them and checks what the widget
 * code records after a pass. Input set before Pass() takes effect in that pass, and its results
 * are read from root->messages, audio, focus and drawn. These records persist between passes, so a
 * test clears what it is about to count. The cases cover clicks and their sounds, the limited
 * mouse-over sound, caption lines, and a label that follows its buddy's focus.
 */
#include <gtest/gtest.h>

#include "game/frontend/FrontEndTestSupport.h"
#include "game/frontend/widgets/Button.h"

namespace
{

class ButtonTest : public WidgetFixture
{
protected:
    // A 100 x 30 button of the root at (x, 10).
    kxButton& Button(kxButton& button, float x)
    {
        button.SetPosition(x, 10.0f);
        button.SetSize(100.0f, 30.0f);
        return Add(button);
    }
};

TEST_F(ButtonTest, AClickIsReportedWithTheClickSoundOrWithTheRefuseSound)
{
    struct Case
    {
        std::uint8_t refuse;
        const char* sound;
    };
    for (const Case c : {Case{0, "CLICK.WAV"}, Case{1, "FALSE.WAV"}})
    {
        kxButton button;
        Button(button, 50.0f).refuse = c.refuse;
        root->messages.clear();
        audio->played.clear();
        PressAt(60, 20);
        Pass();
        EXPECT_EQ(root->messages, (std::vector<GuiMessage>{{"clicked", button.GetId(), 0, 0}})) << c.sound;
        EXPECT_EQ(audio->Count(c.sound), 1) << c.sound;
        EXPECT_EQ(focus.back(), &button) << "the hovered button has the focus";
        Release(255);
        input.cursorAt = IntPoint{700, 500};
        Pass();
        EXPECT_EQ(focus.size(), 1u) << "and gives it back when the mouse leaves";
        // The button ends with this turn of the loop, so the root has to let go of it first.
        root->children.clear();
    }
}

TEST_F(ButtonTest, TheMouseOverSoundPlaysOnceForThreeButtonsPassedWithinATenthOfASecond)
{
    kxButton buttons[3];
    for (int i = 0; i < 3; ++i)
    {
        Button(buttons[i], 10.0f + 110.0f * static_cast<float>(i));
    }
    // The limiter outlives a single test; starting far past the pause lets the first button sound.
    MouseOverLimiter = 10.0f;
    for (int i = 0; i < 3; ++i)
    {
        input.cursorAt = IntPoint{20 + 110 * i, 20};
        Pass(0.03f);
        // The select menu's update advances the limiter.
        MouseOverLimiter += 0.03f;
    }
    // The second and third buttons are entered only 0.03 and 0.06 seconds after the first.
    EXPECT_EQ(audio->Count("MOUSEOVER.WAV"), 1);
    input.cursorAt = IntPoint{700, 500};
    Pass(0.03f);
    MouseOverLimiter += 0.2f;
    input.cursorAt = IntPoint{20, 20};
    Pass(0.03f);
    EXPECT_EQ(audio->Count("MOUSEOVER.WAV"), 2) << "again once the pause is over";
}

TEST_F(ButtonTest, LinesAreCentredAndSpacedByTheirFontAndSettingAMissingLineAppendsOne)
{
    kxButton button;
    Button(button, 100.0f);
    button.SetLine(0, u"One");
    button.SetLine(1, u"Second");
    button.SetLine(5, u"Third");
    ASSERT_EQ(button.lines.size(), 3u);
    EXPECT_EQ(button.lines[2].GetText(), u"Third");
    button.SetLine(1, u"Two");
    EXPECT_EQ(button.lines[1].GetText(), u"Two");

    Draw();
    // Ten-pixel characters, 16 high: lines 20 apart, each centred in the 100 pixels.
    const OverlayRecord* one = drawn->Text(u"One");
    const OverlayRecord* third = drawn->Text(u"Third");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(one->rect.left, 100.0f + 50.0f - 15.0f);
    EXPECT_EQ(one->rect.top, 10.0f);
    EXPECT_EQ(third->rect.left, 100.0f + 50.0f - 25.0f);
    EXPECT_EQ(third->rect.top, 50.0f);
}

TEST_F(ButtonTest, ALabelPulsesWhileItsBuddyHasTheFocus)
{
    kxLabel label;
    kxButton buddy;
    Add(label).AddBuddy(&buddy);
    Button(buddy, 300.0f);
    input.cursorAt = IntPoint{310, 20};
    // Two passes let the focus change and the label notice it, whichever widget is updated first.
    Pass();
    Pass();
    EXPECT_EQ(label.caption.pulse, 1);
    input.cursorAt = IntPoint{700, 500};
    Pass();
    Pass();
    EXPECT_EQ(label.caption.pulse, 0);
}

} // namespace
