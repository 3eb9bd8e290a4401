#include <gtest/gtest.h>

#include "game/frontend/FrontEndTestSupport.h"
#include "game/frontend/widgets/Button.h"
#include "game/frontend/widgets/TextEntry.h"

namespace
{

class TextEntryTest : public WidgetFixture
{
protected:
    // An edit box of the root at (100, 50), 300 x 30, its text 10 pixels in.
    kxEditBox& Box()
    {
        box.SetPosition(100.0f, 50.0f);
        box.SetSize(300.0f, 30.0f);
        box.caption.offset.x = 10.0f;
        box.caption.SetFont(gEngine->font.get());
        return Add(box);
    }
    // Clicks the box at x and lets go: the box is then editing.
    void ClickAt(int x)
    {
        PressAt(x, 60);
        Pass();
        Release(255);
        Pass();
    }

    kxEditBox box;
};

TEST_F(TextEntryTest, TypingInsertsAtTheCaretAndTheEditingKeysKeepToTheText)
{
    struct Case
    {
        const char* name;
        std::int32_t filter;
        std::int32_t caret;
        int key;
        std::u16string typed;
        std::u16string text;
        std::int32_t caretAfter;
        // What was typed and waits for the next pass.
        std::u16string waiting;
    };
    const Case cases[] = {
        {"typed in the middle", kAnyCharacter, 2, 0, u"XY", u"abXYcd", 4, u""},
        {"Backspace at the start", kAnyCharacter, 0, 14, u"", u"abcd", 0, u""},
        {"Backspace in the middle", kAnyCharacter, 2, 14, u"", u"acd", 1, u""},
        {"Backspace with a character typed: it waits", kAnyCharacter, 2, 14, u"x", u"acd", 1, u"x"},
        {"Delete at the end", kAnyCharacter, 4, 211, u"", u"abcd", 4, u""},
        {"Delete in the middle", kAnyCharacter, 1, 211, u"", u"acd", 1, u""},
        {"digits only", kDigitsOnly, 4, 0, u"a1b2", u"abcd12", 6, u""},
        {"Home", kAnyCharacter, 3, 199, u"", u"abcd", 0, u""},
    };
    for (const Case& c : cases)
    {
        Box().filter = c.filter;
        box.SetText(u"abcd");
        ClickAt(395);
        ASSERT_EQ(box.active, 1) << c.name;
        box.caret = c.caret;
        if (c.key != 0)
        {
            input.pressed.insert(c.key);
        }
        for (const char16_t character : c.typed)
        {
            input.OnChar(character);
        }
        Pass();
        EXPECT_EQ(box.GetText(), c.text) << c.name;
        EXPECT_EQ(box.caret, c.caretAfter) << c.name;
        EXPECT_EQ(box.typed.text, c.waiting) << c.name;
        // Enter ends the editing, confirmed, and gives the focus back.
        root->messages.clear();
        input.pressed.insert(28);
        Pass();
        EXPECT_EQ(root->messages, (std::vector<GuiMessage>{{"state", box.GetId(), 0, 1}})) << c.name;
        EXPECT_EQ(focus.size(), 1u) << c.name;
        EXPECT_TRUE(input.receivers.empty()) << c.name;
        root->children.clear();
    }
}

// On a slow frame a quick typist's keys arrive at once: every Backspace of the frame counts, and what was typed
// after them is kept when Enter comes in the same frame.
TEST_F(TextEntryTest, AFrameOfBackspacesTypingAndEnterLosesNoKey)
{
    Box().SetText(u"Player");
    ClickAt(395);
    ASSERT_EQ(box.active, 1);
    root->messages.clear();
    input.pressed = {14, 28};
    input.extraPresses[14] = 5;
    for (const char16_t character : std::u16string(u"Ann"))
    {
        input.OnChar(character);
    }
    Pass();
    EXPECT_EQ(box.GetText(), u"Ann");
    EXPECT_EQ(box.active, 0);
    EXPECT_EQ(root->messages, (std::vector<GuiMessage>{{"state", box.GetId(), 0, 1}}));
}

// Typed text stops short of the field's right edge by 14 pixels and at its maximum width (characters of 10).
TEST_F(TextEntryTest, TypedTextStopsShortOfTheFieldsEdgeAndAtItsMaximumWidth)
{
    struct Case
    {
        const char* name;
        bool editBox;
        float width;
        float maxWidth;
        std::size_t kept;
    };
    const Case cases[] = {
        {"a line 100 wide", false, 100.0f, 1024.0f, 8},
        {"a line at most 50 wide", false, 400.0f, 50.0f, 5},
        {"a box 300 wide, its text 10 in", true, 300.0f, 1024.0f, 27},
        {"a box at most 110 wide", true, 300.0f, 110.0f, 11},
    };
    for (const Case& c : cases)
    {
        kxTextEntry entry;
        if (c.editBox)
        {
            Box().maxWidth = c.maxWidth;
            ClickAt(395);
        }
        else
        {
            Add(entry).alwaysActive = 1;
            entry.SetSize(c.width, 20.0f);
            entry.maxWidth = c.maxWidth;
            entry.SetActive(1);
        }
        for (int i = 0; i < 30; ++i)
        {
            input.OnChar(u'a');
        }
        Pass();
        EXPECT_EQ((c.editBox ? box.GetText() : entry.GetText()).size(), c.kept) << c.name;
        box.SetText(u"");
        box.active = 0;
        input.receivers.clear();
        root->children.clear();
        focus.resize(1);
    }
}

TEST_F(TextEntryTest, AClickPutsTheCaretBeforeTheCharacterUnderTheMouseOrAtTheEnd)
{
    Box().SetText(u"abcdef");
    // The text starts at 110, ten pixels a character.
    struct Case
    {
        int x;
        std::int32_t caret;
    };
    for (const Case c : {Case{135, 2}, Case{110, 0}, Case{169, 5}, Case{250, 6}, Case{105, 6}})
    {
        ClickAt(c.x);
        EXPECT_EQ(box.caret, c.caret) << c.x;
    }
}

TEST_F(TextEntryTest, AnEditBoxThatLosesTheFocusReportsItUnconfirmed)
{
    Box();
    kxButton button;
    button.SetPosition(500.0f, 50.0f);
    button.SetSize(50.0f, 30.0f);
    Add(button);
    ClickAt(150);
    ASSERT_EQ(focus.back(), &box);
    root->messages.clear();
    // A hovered button takes the focus from it.
    input.cursorAt = IntPoint{510, 60};
    Pass();
    Pass();
    EXPECT_EQ(box.active, 0);
    EXPECT_EQ(root->messages, (std::vector<GuiMessage>{{"state", box.GetId(), 0, 0}}));
    EXPECT_TRUE(input.receivers.empty());
}

TEST_F(TextEntryTest, TheChatLineTakesEveryCharacterKeepsCapturingAfterEnterAndALockedLineKeepsItsText)
{
    kxTextEntry entry;
    Add(entry).alwaysActive = 1;
    entry.SetSize(400.0f, 20.0f);
    entry.SetActive(1);
    for (const char16_t c : std::u16string(u"hix"))
    {
        input.OnChar(c);
    }
    // The window's Backspace reaches the line's own string.
    input.OnChar(8);
    input.pressed.insert(28);
    Pass();
    EXPECT_EQ(entry.GetText(), u"hi");
    EXPECT_EQ(root->messages, (std::vector<GuiMessage>{{"state", entry.GetId(), 0, 1}}));
    EXPECT_EQ(input.receivers, (std::vector<kxTextReceiver*>{&entry.text})) << "still capturing";

    entry.SetLocked(1);
    input.OnChar(u'!');
    Pass();
    EXPECT_EQ(entry.GetText(), u"hi");

    entry.SetLocked(0);
    entry.filter = kLettersOnly;
    entry.maxLength = 4;
    for (const char16_t c : std::u16string(u"1abcde"))
    {
        input.OnChar(c);
    }
    Pass();
    EXPECT_EQ(entry.GetText(), u"hiab") << "letters only, four at most";
}

} // namespace
