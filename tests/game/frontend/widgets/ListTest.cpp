#include <gtest/gtest.h>

#include <set>

#include "engine/core/WideString.h"
#include "game/frontend/FrontEndTestSupport.h"
#include "game/frontend/widgets/List.h"

namespace
{

class ListTest : public WidgetFixture
{
protected:
    // The list at (100, 100), 200 x 150, rows 30 high.
    template <typename List> List& Place(List& list)
    {
        list.SetPosition(100.0f, 100.0f);
        list.SetSize(200.0f, 150.0f);
        return Add(list);
    }
    static kxTextListItem Item(const std::u16string& text, std::uint8_t selectable = 1)
    {
        kxTextListItem item;
        item.text.SetText(text);
        item.selectable = selectable;
        return item;
    }
    static kxListRow Row(const std::u16string& value, std::int32_t key, std::uint8_t selectable = 1)
    {
        kxListRow row(2);
        row.cells[0].text.SetText(value);
        row.key = key;
        row.selectable = selectable;
        return row;
    }
    // Clicks the middle of row `row` and lets go.
    void Click(std::int32_t row, float dt)
    {
        PressAt(150, 115 + 30 * row);
        Pass(dt);
        Release(255);
        Pass(0.0f);
    }
};

TEST_F(ListTest, TwoClicksOnOneRowWithinAQuarterSecondAreADoubleClick)
{
    struct Case
    {
        const char* name;
        std::int32_t second;
        float gap;
        std::size_t doubles;
    };
    const Case cases[] = {{"0.2 s, same row", 0, 0.2f, 1}, {"0.3 s, same row", 0, 0.3f, 0}, {"other row", 1, 0.2f, 0}};
    for (const Case& c : cases)
    {
        kxTextList text;
        kxListBox box;
        Place(text);
        for (int i = 0; i < 3; ++i)
        {
            text.InsertItem(Item(u"row"), -1);
        }
        Click(0, 0.05f);
        Click(c.second, c.gap);
        EXPECT_EQ(root->Count("double"), c.doubles) << "text list, " << c.name;
        root->children.clear();
        root->messages.clear();
        focus.resize(1);

        Place(box);
        for (int i = 0; i < 3; ++i)
        {
            box.AddRow(Row(u"1", i));
        }
        Click(0, 0.05f);
        Click(c.second, c.gap);
        EXPECT_EQ(root->Count("double"), c.doubles) << "list box, " << c.name;
        root->children.clear();
        root->messages.clear();
        focus.resize(1);
    }
}

TEST_F(ListTest, AListBoxReportsTheRowUnderTheHeldButtonOnEveryPass)
{
    kxListBox box;
    Place(box);
    for (int i = 0; i < 3; ++i)
    {
        box.AddRow(Row(u"1", i, i == 2 ? 0 : 1));
    }
    PressAt(150, 145);
    Pass();
    Pass();
    input.cursorAt = IntPoint{150, 175};
    Pass();
    EXPECT_EQ(root->messages, (std::vector<GuiMessage>{{"state", box.GetId(), 1, 0}, {"state", box.GetId(), 1, 0}}))
        << "row 2 cannot be chosen";
    EXPECT_EQ(box.GetSelected(), 1);
    EXPECT_EQ(focus.back(), &box);
    // A press outside takes the focus away and clears the choice.
    Release(255);
    Pass();
    PressAt(600, 500);
    Pass();
    EXPECT_EQ(box.GetSelected(), -1);
    EXPECT_EQ(focus.size(), 1u);
}

TEST_F(ListTest, ArrowKeysSkipRowsThatCannotBeChosenAndWrap)
{
    kxTextList text;
    Place(text);
    for (int i = 0; i < 3; ++i)
    {
        text.InsertItem(Item(u"row", 0), -1);
    }
    focus.push_back(&text);
    input.pressed.insert(208);
    Pass();
    EXPECT_EQ(text.selected, -1) << "no row can be chosen";
    EXPECT_TRUE(root->messages.empty());

    kxListBox box;
    for (const std::uint8_t selectable : {1, 1, 0})
    {
        box.AddRow(Row(u"1", 0, selectable));
    }
    box.SetOwner(root.get());
    box.SetSelected(1);
    box.SelectNext();
    EXPECT_EQ(box.GetSelected(), 0) << "past the last row that can be chosen to the first";
    box.SelectPrevious();
    EXPECT_EQ(box.GetSelected(), 1) << "back over the end";
    EXPECT_EQ(root->Count("state"), 2u);
}

TEST_F(ListTest, SortingAColumnTwiceReversesItAndWholeRowsMove)
{
    kxListBox box;
    box.AddRow(Row(u"3", 30, 0));
    box.AddRow(Row(u"10", 100));
    box.AddRow(Row(u"2.5", 25));
    box.SortByColumn(0);
    const auto keys = [&box] {
        std::vector<std::int32_t> k;
        for (const kxListRow& row : box.rows)
        {
            k.push_back(row.key);
        }
        return k;
    };
    EXPECT_EQ(keys(), (std::vector<std::int32_t>{25, 30, 100})) << "numbers, not letters";
    EXPECT_EQ(box.GetRow(1)->selectable, 0) << "the row kept its flag";
    box.SortByColumn(0);
    EXPECT_EQ(keys(), (std::vector<std::int32_t>{100, 30, 25}));
    EXPECT_EQ(box.GetRow(3), nullptr);
    EXPECT_EQ(box.GetColumn(-1), nullptr);
}

TEST_F(ListTest, ASortableHeaderSortsOnAPressAndAHiddenHeaderNeitherDrawsNorSorts)
{
    for (const std::uint8_t shown : {1, 0})
    {
        kxListBox box;
        Place(box).showHeader = shown;
        box.columns[0].sortable = 1;
        box.columns[0].header.SetText(u"Time");
        box.AddRow(Row(u"2", 2));
        box.AddRow(Row(u"1", 1));
        drawn->records.clear();
        Draw();
        EXPECT_EQ(drawn->Text(u"Time") != nullptr, shown != 0);
        // The header stands above the list, as high as the first column's header.
        PressAt(150, 90);
        Pass();
        Release(255);
        EXPECT_EQ(box.rows[0].key, shown != 0 ? 1 : 2) << int(shown);
        root->children.clear();
    }
}

// A list draws the rows its view shows (and one more above, for text taller than its row), however many it
// holds, and of a row wider than the list the characters that reach into it: 200 rows of 106 characters cost
// what seven rows of 21 do. Scrolled to the top, the middle or the end, every row in view is drawn.
TEST_F(ListTest, AListDrawsTheRowsInViewNotEveryRow)
{
    for (const bool box : {false, true})
    {
        SCOPED_TRACE(box ? "list box" : "text list");
        kxTextList text;
        kxListBox table;
        kxRowList& list = box ? static_cast<kxRowList&>(Place(table)) : Place(text);
        constexpr std::int32_t kRows = 200;
        for (std::int32_t i = 0; i < kRows; ++i)
        {
            const std::u16string label = FormatWide("row %d ", i) + std::u16string(100, u'x');
            if (box)
            {
                table.AddRow(Row(label, i));
            }
            else
            {
                text.InsertItem(Item(label), -1);
            }
        }
        for (const std::int32_t shown : {0, kRows / 2, kRows - 1})
        {
            list.EnsureVisible(shown);
            drawn->records.clear();
            Draw();
            std::set<std::int32_t> rows;
            for (const OverlayRecord& r : drawn->Of("text"))
            {
                if (r.text.rfind(u"row ", 0) == 0)
                {
                    const auto row = static_cast<std::int32_t>(ToFloat(r.text.substr(4)));
                    rows.insert(row);
                    // Ten pixels a character in the test font: twenty fill the list's 200 pixels.
                    EXPECT_EQ(r.text, (FormatWide("row %d ", row) + std::u16string(100, u'x')).substr(0, 21));
                }
            }
            // The view is 150 high, rows 30: five rows, or six when one is cut at each edge.
            const float offset = list.GetContentOffset().y;
            std::size_t inView = 0;
            for (std::int32_t i = 0; i < kRows; ++i)
            {
                if (offset + 30.0f * static_cast<float>(i) < 150.0f && offset + 30.0f * static_cast<float>(i + 1) > 0.0f)
                {
                    ++inView;
                    EXPECT_EQ(rows.count(i), 1u) << "row " << i << " is in view, scrolled to " << shown;
                }
            }
            EXPECT_LE(rows.size(), inView + 2) << "scrolled to " << shown;
        }
        root->children.clear();
    }
}

TEST_F(ListTest, EnsureVisibleScrollsARowIntoViewAndEndsForARowHigherThanTheView)
{
    kxListBox box;
    Place(box);
    for (int i = 0; i < 10; ++i)
    {
        box.AddRow(Row(u"1", i));
    }
    box.EnsureVisible(9);
    EXPECT_EQ(box.GetContentOffset().y, -150.0f) << "rows 5 to 9 in view";
    box.EnsureVisible(0);
    EXPECT_EQ(box.GetContentOffset().y, 0.0f);

    // A new row height leaves the content as it is until the rows change.
    box.EnsureVisible(9);
    box.SetRowHeight(400.0f);
    EXPECT_EQ(box.GetContentOffset().y, -150.0f);
    EXPECT_EQ(box.GetContentHeight(), 300.0f);
    box.AddRow(Row(u"1", 10));
    EXPECT_EQ(box.GetContentHeight(), 4400.0f);
    box.EnsureVisible(0);
    box.EnsureVisible(1);
    EXPECT_LE(box.GetContentOffset().y, -400.0f + 150.0f) << "as far as it can go, and it returned";
    box.EnsureVisible(11);
}

// A press on a text list's row is a click and a held button at once: the row is reported for each; a
// held drag reports each row it passes.
TEST_F(ListTest, ATextListReportsAPressTwiceAndAHeldDragOnEveryPass)
{
    kxTextList text;
    Place(text);
    for (int i = 0; i < 3; ++i)
    {
        text.InsertItem(Item(u"row"), -1);
    }
    const std::int32_t id = text.GetId();
    PressAt(150, 115);
    Pass();
    EXPECT_EQ(root->messages, (std::vector<GuiMessage>{{"state", id, 0, 0}, {"state", id, 0, 0}}));
    root->messages.clear();
    input.cursorAt = IntPoint{150, 145};
    Pass();
    EXPECT_EQ(root->messages, (std::vector<GuiMessage>{{"state", id, 1, 0}}));
    EXPECT_EQ(text.selected, 1);
    root->messages.clear();
    Release(255);
    Pass();
    EXPECT_TRUE(root->messages.empty());
}

// Up and Down in one pass: each takes its step, Up first, so the choice steps back and on again and both
// steps are reported.
TEST_F(ListTest, UpAndDownInOnePassStepBackThenOn)
{
    kxTextList text;
    Place(text);
    for (int i = 0; i < 3; ++i)
    {
        text.InsertItem(Item(u"row"), -1);
    }
    text.Select(1, false);
    focus.push_back(&text);
    input.pressed = {200, 208};
    Pass();
    EXPECT_EQ(text.selected, 1);
    EXPECT_EQ(root->messages, (std::vector<GuiMessage>{{"state", text.GetId(), 0, 0}, {"state", text.GetId(), 1, 0}}));
    root->children.clear();
    root->messages.clear();
    focus.resize(1);

    kxListBox box;
    Place(box);
    for (int i = 0; i < 3; ++i)
    {
        box.AddRow(Row(u"1", i));
    }
    box.SetSelected(1);
    focus.push_back(&box);
    input.pressed = {200, 208};
    Pass();
    EXPECT_EQ(box.GetSelected(), 1);
    EXPECT_EQ(root->messages, (std::vector<GuiMessage>{{"state", box.GetId(), 0, 0}, {"state", box.GetId(), 1, 0}}));
}

} // namespace
