/*
 * Runs scrolling lists whose rows all have the same height. The base turns row numbers into
 * rectangles, steps through rows by keys, detects double clicks and sends the messages; the text
 * list and the multi-column list box hold the rows and decide what may be selected. In a frame,
 * input first scrolls, then handles focus and keys, then tests the mouse against the rows, so the
 * tests use the scrolled position. The selection is a row index, -1 for none. Code that adds or
 * removes rows has to call RowsChanged, or the scroll range no longer fits them.
 */
#include "game/frontend/widgets/List.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/WideString.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Font.h"

namespace
{

constexpr int kListLeftButton = 255;
constexpr int kUpKey = 200;
constexpr int kDownKey = 208;
constexpr float kKeyDelay = 0.25f;
constexpr float kKeyInterval = 0.05f;
// Dragging across many rows would otherwise start a click sound for each; changes closer together
// than this stay silent.
constexpr float kSelectSoundPause = 0.25f;

bool Contains(const Rect& r, const Vec2& p)
{
    // The right and bottom edges are excluded, so a point on the border of two rows belongs to one
    // of them only. A rectangle whose bottom lies above its top contains no point, which RowRect
    // relies on.
    return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

// Draws the text at `at` in the viewport, leaving out the characters that start past the viewport's right
// edge `right`: a line far wider than the list sends no glyphs that cannot show. One character more than fits
// is drawn, for the outline its neighbour's quad reaches back with.
void DrawUpTo(kxGuiText& text, const Vec2& at, float right)
{
    kxFont* font = text.GetFont();
    const auto length = static_cast<std::int32_t>(text.text.size());
    // The width left from the text's own start to the edge: an edge at 200, `at` at 10 and an
    // offset of 5 leave 185.
    const float room = right - (at.x + text.offset.x);
    if (room <= 0.0f && font != nullptr)
    {
        return;
    }
    const std::int32_t shown = font != nullptr ? std::min(length, font->FindCharAtWidth(text.text, room, 0, length) + 2)
                                               : length;
    if (shown >= length)
    {
        text.Draw(at);
        return;
    }
    // The full string is set aside, a shortened one is drawn, and the full one is put back, so the
    // item's text is unchanged afterwards. Do not return between these steps.
    std::u16string whole = std::move(text.text);
    text.text = whole.substr(0, static_cast<std::size_t>(shown));
    text.Draw(at);
    text.text = std::move(whole);
}

} // namespace

void kxRowList::SetRowHeight(float height)
{
    // The scroll range is computed in RowsChanged, so set the height before adding rows or call
    // that afterwards.
    rowHeight = height;
}

void kxRowList::RowsChanged()
{
    SetContentHeight(static_cast<float>(RowCount()) * rowHeight);
}

void kxRowList::EnsureVisible(std::int32_t row)
{
    if (row < 0 || row >= RowCount())
    {
        return;
    }
    // A lambda because each scroll step moves contentOffset, so the row's place in the view has to
    // be computed afresh. Row 8 at height 20 and offset -100 stands at 60.
    const auto top = [&] { return contentOffset.y + static_cast<float>(row) * rowHeight; };
    while (top() < 0.0f)
    {
        const float before = contentOffset.y;
        ScrollUp();
        // At the end of the scroll range the offset no longer changes; without this test the loop
        // would never finish. The loop below needs it for the same reason.
        if (contentOffset.y == before)
        {
            break;
        }
    }
    // The row's lower edge counts here: row 8 at height 20 ends at 180, so in a view 100 high the
    // list scrolls until the offset is -80 or less.
    while (top() + rowHeight > ViewHeight())
    {
        const float before = contentOffset.y;
        ScrollDown();
        if (contentOffset.y == before)
        {
            break;
        }
    }
}

void kxRowList::StepByKeys(const kxWidgetContext& context)
{
    kxInputSystem* input = WidgetInput();
    // Only the list with the focus reacts to the arrow keys, so several lists can share a screen.
    if (input == nullptr || !context.IsTop(this))
    {
        return;
    }
    // Each key takes its step, Up first: both in one pass step back and then on again.
    bool keyed = false;
    if (input->WasPressedOrRepeated(kUpKey, kKeyDelay, kKeyInterval))
    {
        SelectPrevious();
        keyed = true;
    }
    if (input->WasPressedOrRepeated(kDownKey, kKeyDelay, kKeyInterval))
    {
        SelectNext();
        keyed = true;
    }
    if (keyed)
    {
        EnsureVisible(selected);
    }
}

void kxRowList::EndClick(bool selectedNow)
{
    area.clicked = 0;
    // The second click has to hit a selectable row, the same one as the click before, in time.
    // `selectedNow` keeps a click on empty space from counting when the old row is still selected.
    if (selected != -1 && lastClickedRow == selected && sinceClick < kDoubleClickTime && selectedNow)
    {
        SendDoubleClicked();
    }
    lastClickedRow = selected;
    // The timer restarts after a double click too, so a third quick click on the row sends another
    // one.
    sinceClick = 0.0f;
}

void kxRowList::SendStateChanged(std::int32_t row) const
{
    kxItemStateChangedPayload payload;
    payload.id = widgetId;
    payload.row = row;
    Send(kxItemStateChanged, payload);
}

void kxRowList::SendDoubleClicked() const
{
    kxItemPayload payload{widgetId};
    Send(kxItemDoubleClicked, payload);
}

float kxRowList::RowWidth() const
{
    // Rows end where the scroll bar begins, so a click on the bar does not also select a row.
    return scrollable != 0 ? placement.width - barWidth : placement.width;
}

Rect kxRowList::RowRect(std::int32_t row) const
{
    const Vec2 at = placement.GetAbsolutePosition();
    Rect r{at.x + contentOffset.x, at.y + contentOffset.y + static_cast<float>(row) * rowHeight, 0.0f, 0.0f};
    r.right = r.left + RowWidth();
    r.bottom = r.top + rowHeight;
    // Only the visible part of the row can be hit. For a row outside the view the edges cross:
    // with a clip from 100 to 200, a row from 220 to 240 gets top 220 and bottom 200, and Contains
    // finds nothing in it.
    r.top = std::max(r.top, clip.top);
    r.bottom = std::min(r.bottom, clip.bottom);
    return r;
}

void kxRowList::DrawFrame(const Vec2& at) const
{
    frame.Draw(Vec2{at.x - border, at.y - border},
               Vec2{placement.width + 2.0f * border, placement.height + 2.0f * border});
}

// The first row to draw and the one after the last, so long lists draw only what can show.
std::pair<std::int32_t, std::int32_t> kxRowList::RowsInView() const
{
    const std::int32_t count = RowCount();
    // Written as a negation so that a NaN height is caught along with zero and negative ones; each
    // would spoil the division below. All rows are then drawn.
    if (!(rowHeight > 0.0f))
    {
        return {0, count};
    }
    // The content's y at the top and the bottom of the clip rectangle, counted in rows.
    const double top = static_cast<double>(clipCut.y - contentOffset.y) / rowHeight;
    const double bottom = top + static_cast<double>(clip.bottom - clip.top) / rowHeight;
    const auto row = [count](double r) {
        // Clamped while still a double, because converting a value outside the integer's range is
        // undefined.
        return static_cast<std::int32_t>(std::clamp(r, 0.0, static_cast<double>(count)));
    };
    // One row above the view is included as well. With an uncut clip 100 high, row height 20 and
    // offset -50, top is 2.5 and bottom 7.5, which gives {1, 8}: rows 1 to 7.
    return {row(std::floor(top) - 1.0), row(std::ceil(bottom))};
}

kxTextList::kxTextList()
{
    frame.SetColour(0.0f, 1.0f, 1.0f, 1.0f);
    selection.SetColour(1.0f, 0.0f, 0.0f, 1.0f);
}

void kxTextList::InsertItem(kxTextListItem item, std::int32_t index)
{
    // Any index outside the existing items appends, so -1 can be used for "at the end".
    if (index < 0 || static_cast<std::size_t>(index) >= items.size())
    {
        items.push_back(std::move(item));
    }
    else
    {
        items.insert(items.begin() + index, std::move(item));
    }
    RowsChanged();
}

void kxTextList::Select(std::int32_t row, bool playSound)
{
    // Has to come before the assignment below, since the sound depends on the row being a
    // different one. No message is sent here; callers do that.
    if (playSound && !clickSound.empty() && IsEnabled() && IsVisible() && row != selected &&
        sinceSelectSound > kSelectSoundPause)
    {
        PlayWidgetSound(clickSound);
        sinceSelectSound = 0.0f;
    }
    selected = row >= 0 && row < RowCount() ? row : -1;
}

// Returns true when the search for a row is over and false when the row cannot be selected and the
// caller should try the next.
bool kxTextList::SelectWrapped(std::int32_t row)
{
    const std::int32_t count = RowCount();
    if (count == 0)
    {
        selected = -1;
        return true;
    }
    // Brings any index into range, also a negative one: with five rows, -1 becomes 4 and 5 becomes
    // 0.
    row = ((row % count) + count) % count;
    if (items[static_cast<std::size_t>(row)].selectable == 0)
    {
        return false;
    }
    // Coming back to the row already selected, as with a single selectable row, ends the search
    // without sound or message.
    if (row != selected)
    {
        Select(row, true);
        SendStateChanged(row);
    }
    return true;
}

void kxTextList::SelectNext()
{
    // Tries each row at most once, so a list without selectable rows ends the loop. From no
    // selection, -1 + 1 starts at row 0.
    for (std::int32_t k = 1; k <= RowCount(); ++k)
    {
        if (SelectWrapped(selected + k))
        {
            return;
        }
    }
}

void kxTextList::SelectPrevious()
{
    for (std::int32_t k = 1; k <= RowCount(); ++k)
    {
        if (SelectWrapped(selected - k))
        {
            return;
        }
    }
}

void kxTextList::HandleInput(kxWidgetContext& context)
{
    if (IsDisabled() || placement.IsParentDragging())
    {
        return;
    }
    // Scrolls first, because RowRect below depends on contentOffset.
    kxScrollPanel::HandleInput(context);
    sinceSelectSound += context.frameTime;
    sinceClick += context.frameTime;
    // A press outside gives the focus back but keeps the selected row, unlike in kxListBox.
    if (area.pressedOutside != 0 && context.IsTop(this))
    {
        context.Pop();
    }
    area.pressedOutside = 0;
    StepByKeys(context);
    const Vec2 mouse = WidgetMouse();
    const bool held = kxHotSpot::IsMouseDown();
    bool selectedNow = false;
    for (std::int32_t i = 0; i < RowCount(); ++i)
    {
        if (items[static_cast<std::size_t>(i)].selectable == 0 || !Contains(RowRect(i), mouse))
        {
            continue;
        }
        // The click and the held button each choose the row: the press frame reports it twice.
        for (const bool chosen : {area.clicked != 0, held})
        {
            if (chosen)
            {
                Select(i, true);
                SendStateChanged(i);
                selectedNow = true;
            }
        }
    }
    if (area.clicked != 0)
    {
        if (!context.IsTop(this))
        {
            context.Push(this);
        }
        // Runs after the row loop, which has set `selected` to the clicked row; the double-click
        // test compares that with the previous click.
        EndClick(selectedNow);
    }
}

void kxTextList::Draw(kxWidgetContext& context)
{
    if (IsHidden())
    {
        return;
    }
    DrawFrame(placement.GetDrawPosition());
    if (!BeginClip())
    {
        return;
    }
    kxScrollPanel::Draw(context);
    const Vec2 size{RowWidth(), rowHeight};
    const auto [first, last] = RowsInView();
    for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(last); ++i)
    {
        kxTextListItem& item = items[i];
        // Inside the clip, positions count from the clip's own corner, so the part cut off is
        // subtracted. This is also why DrawUpTo receives the clip's width as its right edge.
        const Vec2 at{contentOffset.x - clipCut.x,
                      contentOffset.y - clipCut.y + static_cast<float>(i) * rowHeight};
        // Painted from back to front: the selection bar, the item's picture, then the text. An
        // opaque picture therefore covers the bar.
        if (static_cast<std::int32_t>(i) == selected)
        {
            selection.Draw(at, size);
        }
        if (item.quad.GetTexture() != nullptr)
        {
            item.quad.Draw(at, size);
        }
        const Colour& c = item.selectable != 0 ? item.selectableColour : item.otherColour;
        item.text.SetColour(c.r, c.g, c.b, c.a);
        DrawUpTo(item.text, at, clip.right - clip.left);
    }
    EndClip();
}

// A negative count becomes zero; cast directly to an unsigned size it would ask for an enormous
// vector.
kxListRow::kxListRow(std::int32_t cellCount) : cells(static_cast<std::size_t>(std::max(cellCount, 0)))
{
    for (kxListCell& cell : cells)
    {
        cell.quad.SetColour(0.75f, 0.75f, 0.75f, 1.0f);
    }
}

kxListColumn::kxListColumn(std::int32_t index)
{
    quad.SetColour(0.0f, 1.0f, 1.0f, 1.0f);
    // Columns are numbered from 1 for display: index 0 reads "Header 1" until another text is set.
    header.SetText(FormatWide("Header %d", index + 1));
}

kxListBox::kxListBox(std::int32_t columnCount)
{
    frame.SetColour(1.0f, 0.0f, 1.0f, 1.0f);
    selection.SetColour(1.0f, 0.0f, 0.0f, 1.0f);
    header.SetColour(0.75f, 0.75f, 0.75f, 1.0f);
    for (std::int32_t i = 0; i < columnCount; ++i)
    {
        columns.emplace_back(i);
    }
}

void kxListBox::AddRow(kxListRow row)
{
    rows.push_back(std::move(row));
    RowsChanged();
}

void kxListBox::RemoveRow(std::int32_t index)
{
    if (index >= 0 && index < RowCount())
    {
        rows.erase(rows.begin() + index);
    }
    // Rows behind the removed one move up, so the old index could mean another row; the selection
    // is dropped instead.
    selected = -1;
    RowsChanged();
}

void kxListBox::RemoveRowByKey(std::int32_t key)
{
    const auto found = std::find_if(rows.begin(), rows.end(), [key](const kxListRow& r) { return r.key == key; });
    if (found != rows.end())
    {
        RemoveRow(static_cast<std::int32_t>(found - rows.begin()));
    }
}

void kxListBox::Clear()
{
    rows.clear();
    selected = -1;
    RowsChanged();
}

// The pointer leads into the vector and is invalid once rows are added, removed or sorted.
kxListRow* kxListBox::GetRow(std::int32_t index)
{
    return index >= 0 && index < RowCount() ? &rows[static_cast<std::size_t>(index)] : nullptr;
}

kxListColumn* kxListBox::GetColumn(std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < columns.size() ? &columns[static_cast<std::size_t>(index)]
                                                                           : nullptr;
}

kxListRow* kxListBox::FindRowByKey(std::int32_t key)
{
    const auto found = std::find_if(rows.begin(), rows.end(), [key](const kxListRow& r) { return r.key == key; });
    return found != rows.end() ? &*found : nullptr;
}

void kxListBox::SetSelected(std::int32_t row)
{
    selected = row >= 0 && row < RowCount() ? row : -1;
}

void kxListBox::SortByColumn(std::int32_t column)
{
    // Each call reverses the direction, which all columns share, so sorting another column also
    // turns it round.
    sortAscending = sortAscending != 0 ? 0 : 1;
    if (rows.size() < 2)
    {
        return;
    }
    // Cells are compared as numbers read from their text; a row without that cell counts as 0.
    const auto value = [column](const kxListRow& row) {
        return column >= 0 && static_cast<std::size_t>(column) < row.cells.size()
                   ? ToFloat(row.cells[static_cast<std::size_t>(column)].text.GetText())
                   : 0.0f;
    };
    bool swapped = true;
    while (swapped)
    {
        swapped = false;
        for (std::size_t i = 1; i < rows.size(); ++i)
        {
            const float before = value(rows[i - 1]);
            const float after = value(rows[i]);
            // Strict comparisons leave equal rows in their order and let the loop end. Ascending,
            // 30, 10, 20 becomes 10, 20, 30 in the first pass, and a second pass without swaps
            // finishes.
            if (sortAscending != 0 ? before > after : before < after)
            {
                std::swap(rows[i - 1], rows[i]);
                swapped = true;
            }
        }
    }
}

void kxListBox::Step(std::int32_t direction)
{
    const std::int32_t count = RowCount();
    std::int32_t row = selected;
    // At most one round through the list, skipping rows that cannot be selected. From -1, a step
    // forward reaches row 0 and a step back the last row.
    for (std::int32_t k = 0; k < count; ++k)
    {
        row += direction;
        if (row < 0)
        {
            row = count - 1;
        }
        else if (row >= count)
        {
            row = 0;
        }
        selected = row;
        if (rows[static_cast<std::size_t>(row)].selectable != 0)
        {
            // Sent even when the round ends on the row it started from, where kxTextList stays
            // silent.
            SendStateChanged(row);
            return;
        }
    }
}

void kxListBox::SelectNext()
{
    Step(1);
}

void kxListBox::SelectPrevious()
{
    Step(-1);
}

Rect kxListBox::HeaderRect(std::size_t column) const
{
    const Vec2 at = placement.GetAbsolutePosition();
    float left = at.x;
    // A column starts after the widths before it: with widths 100 and 50, column 2 starts at 150.
    for (std::size_t i = 0; i < column; ++i)
    {
        left += columns[i].width;
    }
    const float bottom = at.y + contentOffset.y;
    // All headers take the first column's height, so the list must have columns; HandleInput
    // checks that before calling.
    Rect r{left, bottom - columns.front().headerHeight, left + columns[column].width, bottom};
    // The header stands above the list's own clip, so it is limited to the parent's, or to 0 to
    // 600 without a parent.
    const float low = placement.parent != nullptr ? placement.parent->clip.top : 0.0f;
    const float high = placement.parent != nullptr ? placement.parent->clip.bottom : 600.0f;
    r.top = Clamp(r.top, low, high);
    r.bottom = Clamp(r.bottom, low, high);
    return r;
}

void kxListBox::HandleInput(kxWidgetContext& context)
{
    if (IsDisabled() || placement.IsParentDragging())
    {
        return;
    }
    kxScrollPanel::HandleInput(context);
    sinceClick += context.frameTime;
    if (area.clicked != 0 && !context.IsTop(this))
    {
        // Taking the focus before StepByKeys lets the arrow keys work in the same frame as the
        // click.
        context.Push(this);
    }
    if (area.pressedOutside != 0 && context.IsTop(this))
    {
        context.Pop();
        selected = -1;
    }
    area.pressedOutside = 0;
    StepByKeys(context);
    const Vec2 mouse = WidgetMouse();
    kxInputSystem* input = WidgetInput();
    // The header lies above the rows, so its clicks are read from the input system instead of from
    // `area`. Sorting comes before the row test, which then sees the new order.
    if (showHeader != 0 && !columns.empty() && input != nullptr && input->WasPressed(kListLeftButton))
    {
        for (std::size_t c = 0; c < columns.size(); ++c)
        {
            if (columns[c].sortable != 0 && Contains(HeaderRect(c), mouse))
            {
                SortByColumn(static_cast<std::int32_t>(c));
                break;
            }
        }
    }
    bool selectedNow = false;
    // The held button selects, so the selection follows a drag, and the message is repeated on
    // each frame over a selectable row.
    if (kxHotSpot::IsMouseDown())
    {
        for (std::int32_t i = 0; i < RowCount(); ++i)
        {
            if (rows[static_cast<std::size_t>(i)].selectable != 0 && Contains(RowRect(i), mouse))
            {
                selected = i;
                SendStateChanged(i);
                selectedNow = true;
            }
        }
    }
    if (area.clicked != 0)
    {
        EndClick(selectedNow);
    }
}

void kxListBox::Draw(kxWidgetContext& context)
{
    if (IsHidden())
    {
        return;
    }
    const Vec2 at = placement.GetDrawPosition();
    DrawFrame(at);
    // Drawn before BeginClip, since the clip would cut off what lies above the list.
    if (showHeader != 0 && !columns.empty())
    {
        const float h = columns.front().headerHeight;
        const Vec2 top{at.x, at.y - h};
        DrawFrame(top);
        header.Draw(top, Vec2{placement.width, h});
        float left = 0.0f;
        for (kxListColumn& column : columns)
        {
            column.header.Draw(Vec2{top.x + left + column.headerOffset.x, top.y + column.headerOffset.y});
            left += column.width;
        }
    }
    if (!BeginClip())
    {
        return;
    }
    kxScrollPanel::Draw(context);
    const auto [first, last] = RowsInView();
    for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(last); ++i)
    {
        const float y = contentOffset.y - clipCut.y + static_cast<float>(i) * rowHeight;
        if (static_cast<std::int32_t>(i) == selected)
        {
            selection.Draw(Vec2{contentOffset.x - clipCut.x, y}, Vec2{RowWidth(), rowHeight});
        }
        float left = contentOffset.x - clipCut.x;
        for (std::size_t c = 0; c < rows[i].cells.size(); ++c)
        {
            DrawUpTo(rows[i].cells[c].text, Vec2{left, y}, clip.right - clip.left);
            // A cell beyond the last column adds no width; the test also keeps the column index in
            // range.
            left += c < columns.size() ? columns[c].width : 0.0f;
        }
    }
    EndClip();
}
