#pragma once
// The scrolling lists of the widget set: kxTextList, one column of text rows (the lobby's chat), and
// kxListBox, a table with a header of columns, rows of cells, selection by mouse and arrow keys, double
// clicks and sorting by a column's numbers. Both are scroll panels; they report a new selection with
// kxItemStateChanged {id, row} and a second click on the same row within 0.25 seconds with
// kxItemDoubleClicked.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/frontend/widgets/Panel.h"

// Two clicks on one row closer than this are a double click.
constexpr float kDoubleClickTime = 0.25f;

struct kxTextListItem
{
    // Drawn behind the row only when it has a texture.
    kxGuiQuad quad;
    kxGuiText text;
    // Carried for the screens; the list does not use it.
    Vec2 offset;
    std::uint8_t selectable = 1;
    Colour otherColour{1.0f, 1.0f, 1.0f, 1.0f};
    Colour selectableColour{1.0f, 1.0f, 1.0f, 1.0f};
};

// The scrolling helpers both lists share.
class kxRowList : public kxScrollPanel
{
public:
    // Scrolls by steps until the row lies inside the view; a step that moves nothing ends it, so a row
    // higher than the view cannot keep it going. Rows out of range are ignored.
    void EnsureVisible(std::int32_t row);
    // The content height follows at the next change of the rows.
    void SetRowHeight(float height);

    void SendStateChanged(std::int32_t row) const;
    void SendDoubleClicked() const;
    // The next or previous row that can be chosen, each list by its own rule.
    virtual void SelectNext() = 0;
    virtual void SelectPrevious() = 0;

    kxGuiQuad frame;
    kxGuiQuad selection;
    float border = 2.0f;
    float sinceClick = 100.0f;
    std::int32_t lastClickedRow = -1;
    std::int32_t selected = -1;
    float rowHeight = 30.0f;

protected:
    virtual std::int32_t RowCount() const = 0;
    // The content height follows the rows.
    void RowsChanged();
    // Row i on the screen, cut vertically to the clip rectangle.
    Rect RowRect(std::int32_t row) const;
    float RowWidth() const;
    // The frame quad round the list in its parent's viewport.
    void DrawFrame(const Vec2& at) const;
    // The rows [first, last) that can show in the clip rectangle of the last BeginClip, and one more above
    // for text taller than its row: what Draw draws, however many rows the list holds.
    std::pair<std::int32_t, std::int32_t> RowsInView() const;
    // Up and Down (with repeat) while the list has the focus, and the chosen row scrolled into view.
    void StepByKeys(const kxWidgetContext& context);
    // A click on the list is over: a second click on the row chosen now within the double-click time is a
    // double click; the row and the time are kept for the next click.
    void EndClick(bool selectedNow);
};

class kxTextList : public kxRowList
{
public:
    kxTextList();

    void HandleInput(kxWidgetContext& context) override;
    void Draw(kxWidgetContext& context) override;

    // Index -1 or past the end appends.
    void InsertItem(kxTextListItem item, std::int32_t index);
    // Plays the click sound when asked, for a new row, at most every 0.25 seconds; -1 for a row out of range.
    void Select(std::int32_t row, bool playSound);
    // The row modulo the count: false for a row that cannot be selected; a new row is selected and reported.
    bool SelectWrapped(std::int32_t row);
    void SelectNext() override;
    void SelectPrevious() override;

    std::u16string clickSound = u"click.wav";
    std::vector<kxTextListItem> items;
    float sinceSelectSound = 1.0f;

protected:
    std::int32_t RowCount() const override { return static_cast<std::int32_t>(items.size()); }
};

struct kxListCell
{
    // Not drawn by the list box.
    kxGuiQuad quad;
    kxGuiText text;
    Vec2 offset;
};

struct kxListRow
{
    kxListRow() = default;
    explicit kxListRow(std::int32_t cellCount);

    std::vector<kxListCell> cells;
    std::uint8_t selectable = 1;
    // The owning screen's number to find the row again.
    std::int32_t key = 0;
};

struct kxListColumn
{
    // "Header <n>", n from 1.
    explicit kxListColumn(std::int32_t index);

    // Not drawn by the list box.
    kxGuiQuad quad;
    kxGuiText header;
    Vec2 headerOffset;
    float width = 100.0f;
    float headerHeight = 20.0f;
    std::uint8_t sortable = 0;
};

class kxListBox : public kxRowList
{
public:
    explicit kxListBox(std::int32_t columnCount = 2);

    void HandleInput(kxWidgetContext& context) override;
    void Draw(kxWidgetContext& context) override;

    void AddRow(kxListRow row);
    void RemoveRow(std::int32_t index);
    void RemoveRowByKey(std::int32_t key);
    void Clear();
    // Null out of range.
    kxListRow* GetRow(std::int32_t index);
    kxListColumn* GetColumn(std::int32_t index);
    kxListRow* FindRowByKey(std::int32_t key);
    std::int32_t GetSelected() const { return selected; }
    // -1 for a row out of range.
    void SetSelected(std::int32_t row);
    // Toggles the order, then sorts the rows by the numbers of the column's cells (whole rows move).
    void SortByColumn(std::int32_t column);
    // From the selection one row at a time, wrapping; the first selectable row reached is reported.
    void SelectNext() override;
    void SelectPrevious() override;

    kxGuiQuad header;
    std::uint8_t sortAscending = 0;
    std::uint8_t showHeader = 1;
    std::vector<kxListRow> rows;
    std::vector<kxListColumn> columns;

protected:
    std::int32_t RowCount() const override { return static_cast<std::int32_t>(rows.size()); }

private:
    void Step(std::int32_t direction);
    // Column c's header cell on the screen, clamped into the parent's clip.
    Rect HeaderRect(std::size_t column) const;
};
