// The toolbar's pictures and the application icon, drawn in code: a few lines and boxes each, in the colours
// of the graph (orange and blue bodies, dark title bars, black links).
#include "editor/EditorResources.h"
#include "editor/PaletteDialog.h"
#include "editor/graph/EditNode.h"
#include "platform/mfc/Gdi.h"

namespace
{

void Box(CDC& dc, const CRect& area, COLORREF fill)
{
    const CBrush brush(fill);
    const CBrush* before = dc.SelectObject(&brush);
    dc.Rectangle(area);
    dc.SelectObject(before);
}

// A page with its top-right corner folded.
void Page(CDC& dc, int left, int top, int right, int bottom)
{
    Box(dc, CRect{left, top, right, bottom}, RGB(255, 255, 255));
    IconLine(dc, right - 4, top, right - 4, top + 3);
    IconLine(dc, right - 4, top + 3, right, top + 3);
}

// A right-pointing triangle filled line by line.
void Play(CDC& dc, int left, int top, int size, COLORREF colour)
{
    const CPen pen(PS_SOLID, 1, colour);
    const CPen* before = dc.SelectObject(&pen);
    for (int i = 0; i <= size / 2; ++i)
    {
        IconLine(dc, left + i * 2, top + i, left + i * 2, top + size - i);
        IconLine(dc, left + i * 2 + 1, top + i, left + i * 2 + 1, top + size - i);
    }
    dc.SelectObject(before);
}

void PaintButton(int command, CDC& dc, int w, int h)
{
    switch (command)
    {
    case ID_FILE_NEW:
        Page(dc, 3, 1, w - 3, h - 1);
        break;
    case ID_FILE_OPEN:
        Box(dc, CRect{1, 4, w - 2, h - 2}, RGB(240, 200, 60));
        Box(dc, CRect{1, 2, 7, 5}, RGB(240, 200, 60));
        break;
    case ID_FILE_SAVE:
        Box(dc, CRect{1, 1, w - 1, h - 1}, RGB(40, 60, 160));
        dc.FillRect(CRect{4, 2, w - 4, 7}, CBrush(RGB(255, 255, 255)));
        dc.FillRect(CRect{5, 9, w - 5, h - 2}, CBrush(RGB(180, 180, 180)));
        break;
    case ID_EDIT_CUT:
        // Scissors: two blades crossing over two rings.
        IconLine(dc, 4, 1, 10, 9);
        IconLine(dc, 11, 1, 5, 9);
        Box(dc, CRect{1, 9, 6, h - 1}, RGB(255, 255, 255));
        Box(dc, CRect{9, 9, 14, h - 1}, RGB(255, 255, 255));
        break;
    case ID_EDIT_COPY:
        Page(dc, 1, 1, 9, 10);
        Page(dc, 6, 5, w - 1, h - 1);
        break;
    case ID_EDIT_PASTE:
        Box(dc, CRect{1, 2, 11, h - 1}, RGB(200, 150, 90));
        Box(dc, CRect{4, 1, 8, 4}, RGB(160, 160, 160));
        Page(dc, 7, 6, w - 1, h - 1);
        break;
    case ID_RUN_MISSION:
        Play(dc, 4, 2, h - 4, RGB(0, 150, 0));
        break;
    case ID_RUN_SELECTION:
        // Running only what is selected: the play sign beside a selected (yellow) node.
        Box(dc, CRect{0, 4, 7, 11}, RGB(255, 255, 0));
        Play(dc, 8, 3, 8, RGB(0, 150, 0));
        break;
    case ID_APP_ABOUT:
        Box(dc, CRect{2, 1, w - 2, h - 1}, RGB(255, 255, 220));
        IconLabel(dc, u"?", 5, 1, h - 3, RGB(0, 0, 160));
        break;
    default:
        break;
    }
}

// Two nodes of a graph, an orange one linked to a blue one.
void PaintApplicationIcon(CDC& dc, int w, int h)
{
    const CRect first{1, 1, w * 9 / 16, h * 7 / 16};
    const CRect second{w * 7 / 16, h * 9 / 16, w - 1, h - 1};
    for (const auto& [box, body] : {std::pair{first, kOrangeSelected}, std::pair{second, kBlueSelected}})
    {
        Box(dc, box, body);
        dc.FillRect(CRect{box.left + 1, box.top + 1, box.right - 1, box.top + 1 + (box.Height()) / 3},
                    CBrush(RGB(0, 0, 100)));
    }
    const CPen link(PS_SOLID, 2, RGB(0, 0, 0));
    const CPen* before = dc.SelectObject(&link);
    IconLine(dc, first.left + first.Width() / 3, first.bottom, first.left + first.Width() / 3,
             (second.top + second.bottom) / 2);
    IconLine(dc, first.left + first.Width() / 3, (second.top + second.bottom) / 2, second.left,
             (second.top + second.bottom) / 2);
    dc.SelectObject(before);
}

} // namespace

bool PaintToolbarButton(int command, CDC& dc, int width, int height)
{
    const int saved = dc.SaveDC();
    PaintButton(command, dc, width, height);
    dc.RestoreDC(saved);
    return true;
}

bool PaintEditorIcon(int iconId, CDC& dc, int width, int height)
{
    if (iconId == IDR_MAINFRAME || iconId == IDI_APPLICATION_ICON)
    {
        const int saved = dc.SaveDC();
        PaintApplicationIcon(dc, width, height);
        dc.RestoreDC(saved);
        return true;
    }
    return PaintPaletteIcon(iconId, dc, width, height);
}
