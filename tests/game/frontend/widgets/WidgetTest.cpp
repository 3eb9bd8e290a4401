#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/frontend/FrontEndTestSupport.h"
#include "game/frontend/widgets/Button.h"
#include "game/frontend/widgets/List.h"
#include "game/frontend/widgets/TextEntry.h"
#include "game/frontend/widgets/Widget.h"

namespace
{

class WidgetTest : public WidgetFixture
{
};

// Takes every GUI message as the bytes that arrived, so that the test reads them by the table's offsets and
// not through the payload records the senders fill.
class BytePanel : public kxNewPanel
{
    KX_DECLARE_TYPE(BytePanel)
    KX_DECLARE_HANDLERS(BytePanel, kxNewPanel, kxOn<kxItemClicked, &BytePanel::OnClicked>,
                        kxOn<kxItemStateChanged, &BytePanel::OnStateChanged>,
                        kxOn<kxKeyUpMessage, &BytePanel::OnKeyUp>, kxOn<kxKeyDownMessage, &BytePanel::OnKeyDown>,
                        kxOn<kxKeyPressedMessage, &BytePanel::OnKeyPressed>)

public:
    struct Arrival
    {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::int32_t sender;
    };
    void OnClicked(void* p, std::int32_t size, std::int32_t sender) { Keep("clicked", p, size, sender); }
    void OnStateChanged(void* p, std::int32_t size, std::int32_t sender) { Keep("state", p, size, sender); }
    void OnKeyUp(void* p, std::int32_t size, std::int32_t sender) { Keep("up", p, size, sender); }
    void OnKeyDown(void* p, std::int32_t size, std::int32_t sender) { Keep("down", p, size, sender); }
    void OnKeyPressed(void* p, std::int32_t size, std::int32_t sender) { Keep("pressed", p, size, sender); }

    std::vector<Arrival> arrivals;

private:
    void Keep(const char* name, void* p, std::int32_t size, std::int32_t sender)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(p);
        arrivals.push_back({name, std::vector<std::uint8_t>(bytes, bytes + size), sender});
    }
};

// The int at a byte offset, in the machine's order (the messages never leave the process).
std::int32_t IntAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

const Rect kSpot{100.0f, 50.0f, 200.0f, 80.0f};

TEST_F(WidgetTest, AHotSpotHoldsItsLeftAndTopEdgesButNotItsRightAndBottom)
{
    struct Case
    {
        const char* name;
        int x;
        int y;
        bool inside;
    };
    const Case cases[] = {
        {"left edge", 100, 60, true},   {"top edge", 150, 50, true},     {"last pixel", 199, 79, true},
        {"right edge", 200, 60, false}, {"bottom edge", 150, 80, false},
    };
    for (const Case& c : cases)
    {
        kxHotSpot spot;
        PressAt(c.x, c.y);
        spot.Update(kSpot, 0.05f);
        EXPECT_EQ(spot.IsOver(), c.inside) << c.name;
        EXPECT_EQ(spot.clicked, c.inside ? 1 : 0) << c.name;
        EXPECT_EQ(spot.pressedOutside, c.inside ? 0 : 1) << c.name;
        Release(255);
        input.NextFrame();
    }
}

TEST_F(WidgetTest, HoldingTheButtonRepeatsTheClickAfterOneAndAHalfSecondsThenEveryTenthAndAHalf)
{
    kxHotSpot spot;
    spot.autoRepeat = 1;
    // A step that is exact in binary, so the times below are exact too.
    const float dt = 0.0625f;
    std::vector<float> clicks;
    PressAt(150, 60);
    for (int frame = 0; frame < 64; ++frame)
    {
        spot.Update(kSpot, dt);
        if (spot.clicked != 0)
        {
            clicks.push_back(static_cast<float>(frame) * dt);
            spot.clicked = 0;
        }
        input.NextFrame();
    }
    ASSERT_GE(clicks.size(), 4u);
    EXPECT_EQ(clicks[0], 0.0f) << "the press";
    EXPECT_EQ(clicks[1], 1.5f) << "the first frame held past 1.5 seconds";
    for (std::size_t i = 2; i < clicks.size(); ++i)
    {
        // The first whole number of steps past 0.15 seconds.
        EXPECT_EQ(clicks[i] - clicks[i - 1], 3 * dt) << "repeat " << i;
    }

    // Let go and press again: the delay starts afresh.
    Release(255);
    spot.Update(kSpot, dt);
    input.NextFrame();
    PressAt(150, 60);
    spot.Update(kSpot, dt);
    EXPECT_EQ(spot.clicked, 1);
    EXPECT_EQ(spot.holdTime, dt);
}

TEST_F(WidgetTest, KeyListEntriesFireByKindAndAreSilentWhileAWidgetHoldsTheFocus)
{
    struct Case
    {
        const char* name;
        std::int32_t kind;
        std::set<int> MenuInput::*keys;
        const char* message;
        std::size_t twoPasses;
    };
    const Case cases[] = {
        {"released", 0, &MenuInput::released, "up", 1},
        {"pressed", 1, &MenuInput::pressed, "down", 1},
        {"held: every pass", 2, &MenuInput::held, "pressed", 2},
    };
    for (const Case& c : cases)
    {
        kxWidget widget;
        Add(widget).AddKey(c.kind, 57, u"click.wav");
        root->messages.clear();
        audio->played.clear();
        // Held keys stay held; presses and releases last one pass.
        (input.*c.keys).insert(57);
        Pass();
        Pass();
        input.held.clear();
        EXPECT_EQ(root->Count(c.message), c.twoPasses) << c.name;
        EXPECT_EQ(root->messages.front(), (GuiMessage{c.message, widget.GetId(), 57, 0})) << c.name;
        EXPECT_EQ(audio->Count("CLICK.WAV"), static_cast<int>(c.twoPasses)) << c.name;

        // A second element on the stack (a hovered button, a box being typed in) silences every key list.
        kxWidget other;
        focus.push_back(&other);
        root->messages.clear();
        (input.*c.keys).insert(57);
        Pass();
        input.held.clear();
        EXPECT_TRUE(root->messages.empty()) << c.name;
        focus.pop_back();
        root->children.clear();
    }

    kxWidget orphan;
    orphan.AddKey(1, 57);
    input.pressed.insert(57);
    kxWidgetContext context = Context();
    orphan.HandleInput(context);
    EXPECT_TRUE(root->messages.empty()) << "a widget without an owner sends nothing";
}

TEST_F(WidgetTest, AWidgetPartlyAboveItsParentsViewIsHitOnlyInItsVisiblePart)
{
    kxNewPanel panel;
    Add(panel);
    panel.SetPosition(100.0f, 100.0f);
    panel.SetSize(200.0f, 100.0f);
    kxButton above;
    kxButton below;
    for (kxButton* button : {&above, &below})
    {
        button->SetOwner(root.get());
        panel.AddWidget(button);
        button->SetSize(50.0f, 30.0f);
    }
    above.SetPosition(10.0f, -10.0f);
    below.SetPosition(10.0f, 120.0f);

    const Rect hit = above.placement.HitRect();
    EXPECT_EQ(hit.top, 100.0f) << "cut at the parent's clip top";
    EXPECT_EQ(hit.bottom, 120.0f) << "shorter by the hidden part";
    EXPECT_EQ(hit.left, 110.0f);
    EXPECT_EQ(hit.right, 160.0f) << "horizontally nothing is cut";

    // The part above the view and a widget below it take no hover.
    for (const IntPoint at : {IntPoint{120, 95}, IntPoint{120, 225}})
    {
        input.cursorAt = at;
        Pass();
        EXPECT_FALSE(above.hotSpot.IsOver());
        EXPECT_FALSE(below.hotSpot.IsOver());
    }
    input.cursorAt = IntPoint{120, 105};
    Pass();
    EXPECT_TRUE(above.hotSpot.IsOver());
}

TEST_F(WidgetTest, ATexturedQuadIgnoresItsColourAndPulseAndTextFadesUpToItsColour)
{
    gEngine->time = 0.3f;
    kxGuiQuad quad;
    quad.SetColour(1.0f, 0.0f, 0.0f, 1.0f);
    quad.SetPulse(1);
    quad.Draw(Vec2{10.0f, 20.0f}, Vec2{30.0f, 40.0f});
    quad.SetTexture(u"Picture.KXT");
    quad.Draw(Vec2{10.0f, 20.0f}, Vec2{30.0f, 40.0f});
    const std::vector<OverlayRecord> fills = drawn->Of("fill");
    const std::vector<OverlayRecord> pictures = drawn->Of("scaled");
    ASSERT_EQ(fills.size(), 1u);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_FLOAT_EQ(fills[0].colour.a, Clamp(std::fabs(std::sin(4.0f * 0.3f)), 0.3f, 1.0f)) << "the pulse";
    EXPECT_EQ(pictures[0].colour.r, 1.0f);
    EXPECT_EQ(pictures[0].colour.g, 1.0f) << "opaque white, not red";
    EXPECT_EQ(pictures[0].colour.a, 1.0f) << "no pulse";
    EXPECT_EQ(pictures[0].rect.right, 40.0f);
    EXPECT_EQ(pictures[0].rect.bottom, 60.0f);

    kxGuiText text;
    text.SetText(u"Fade");
    text.SetColour(1.0f, 1.0f, 1.0f, 0.2f);
    text.colour.a = 1.0f;
    gEngine->frameTime = 0.5f;
    std::vector<float> alphas;
    for (int frame = 0; frame < 4; ++frame)
    {
        drawn->records.clear();
        text.Draw(Vec2{});
        alphas.push_back(drawn->Text(u"Fade")->colour.a);
    }
    EXPECT_FLOAT_EQ(alphas[0], 0.45f);
    EXPECT_FLOAT_EQ(alphas[1], 0.7f);
    EXPECT_FLOAT_EQ(alphas[2], 0.95f);
    EXPECT_FLOAT_EQ(alphas[3], 1.0f) << "stops at the colour's alpha";
}

// A text in a line stands a quarter of what the line is taller than its font lower, in whole pixels.
TEST_F(WidgetTest, ATextInALineStandsAQuarterOfTheSpareHeightLower)
{
    kxGuiText text;
    const struct
    {
        float lineHeight;
        float y;
    } cases[] = {{30.0f, 5.0f + 3.0f}, {31.0f, 5.0f + 3.0f}, {36.0f, 5.0f + 5.0f}};
    for (const auto& c : cases)
    {
        text.SetPositionInLine(Vec2{20.0f, 5.0f}, c.lineHeight);
        EXPECT_EQ(text.offset.x, 20.0f);
        EXPECT_EQ(text.offset.y, c.y) << "a line of " << c.lineHeight << " and the font of 16";
    }
}

// Each sender's message has the size of its row of the table: the id first, then the list's row at 4 or
// the key code at 4, and the text widgets' confirmed byte at 8 with the row left 0; all sent with sender 0.
TEST_F(WidgetTest, GuiMessagesArriveWithTheSizeAndOffsetsOfTheirLayout)
{
    BytePanel owner;
    kxButton button;
    button.SetPosition(10.0f, 10.0f);
    button.SetSize(50.0f, 30.0f);
    kxListBox box;
    box.SetPosition(100.0f, 100.0f);
    box.SetSize(200.0f, 150.0f);
    for (int i = 0; i < 3; ++i)
    {
        box.AddRow(kxListRow(2));
    }
    kxEditBox edit;
    edit.SetPosition(400.0f, 10.0f);
    edit.SetSize(200.0f, 30.0f);
    for (kxWidget* widget : std::initializer_list<kxWidget*>{&button, &box, &edit})
    {
        root->AddWidget(widget);
        widget->SetOwner(&owner);
    }
    root->SetOwner(&owner);
    root->AddKey(0, 57);
    root->AddKey(1, 57);
    root->AddKey(2, 57);

    PressAt(20, 20);
    Pass();
    Release(255);
    Pass();
    // The list box's row 2 under the held button.
    PressAt(150, 175);
    Pass();
    Release(255);
    Pass();
    // The edit box ends its editing with Enter.
    PressAt(450, 20);
    Pass();
    Release(255);
    Pass();
    input.pressed.insert(28);
    Pass();
    // Space goes down, is held, and comes up with only the root on the stack.
    input.cursorAt = IntPoint{700, 500};
    Pass();
    input.pressed.insert(57);
    input.held.insert(57);
    Pass();
    input.held.clear();
    input.released.insert(57);
    Pass();

    struct Expected
    {
        const char* name;
        std::int32_t size;
        std::int32_t id;
        // The int at offset 4, and the byte at offset 8 (-1: the message has none).
        std::int32_t at4;
        std::int32_t at8;
    };
    const Expected expected[] = {
        {"clicked", 4, button.GetId(), -1, -1}, {"state", 12, box.GetId(), 2, 0},
        {"state", 12, edit.GetId(), 0, 1},      {"down", 8, root->GetId(), 57, -1},
        {"pressed", 8, root->GetId(), 57, -1},  {"up", 8, root->GetId(), 57, -1},
    };
    ASSERT_EQ(owner.arrivals.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        const Expected& e = expected[i];
        const BytePanel::Arrival& got = owner.arrivals[i];
        EXPECT_EQ(got.name, e.name) << i;
        ASSERT_EQ(static_cast<std::int32_t>(got.bytes.size()), e.size) << e.name;
        EXPECT_EQ(IntAt(got.bytes, 0), e.id) << e.name;
        if (e.at4 >= 0)
        {
            EXPECT_EQ(IntAt(got.bytes, 4), e.at4) << e.name;
        }
        if (e.at8 >= 0)
        {
            EXPECT_EQ(got.bytes[8], e.at8) << e.name;
        }
        EXPECT_EQ(got.sender, 0) << e.name;
    }
}

} // namespace
