// The palette's icons, drawn rather than loaded: each is a small picture made of lines, boxes and a letter
// or two, in the colours the graph uses for what the tool makes.
#include <cstdint>
#include <string>

#include "editor/PaletteDialog.h"

void IconLine(CDC& dc, int x0, int y0, int x1, int y1)
{
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
}

void IconLabel(CDC& dc, const char16_t* text, int x, int y, int height, COLORREF colour)
{
    LOGFONT description;
    description.lfHeight = height;
    description.lfWeight = FW_BOLD;
    description.lfFaceName = u"Arial";
    const CFont font(description);
    const CFont* previous = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(colour);
    dc.TextOut(x, y, text);
    dc.SelectObject(previous);
}

namespace
{

enum class Picture
{
    Arrow,
    Link,
    Node,
    Magnifier,
    Dot,
};

struct PaletteIcon
{
    int id;
    Picture picture;
    COLORREF colour;
    const char16_t* label;
};

constexpr COLORREF kOrange = RGB(255, 155, 0);
constexpr COLORREF kBlue = RGB(0, 155, 255);
constexpr COLORREF kGreen = RGB(0, 160, 60);
constexpr COLORREF kPurple = RGB(150, 80, 200);
constexpr COLORREF kGrey = RGB(150, 150, 150);
constexpr COLORREF kRed = RGB(210, 40, 40);

const PaletteIcon kIcons[] = {
    {168, Picture::Magnifier, RGB(0, 0, 0), u"+"},
    {169, Picture::Magnifier, RGB(0, 0, 0), u"-"},
    {188, Picture::Dot, kGrey, u""},
    {170, Picture::Arrow, RGB(0, 0, 0), u""},
    {171, Picture::Link, RGB(0, 192, 0), u""},
    {172, Picture::Link, RGB(0, 0, 255), u""},
    {173, Picture::Link, RGB(0, 0, 0), u""},
    {174, Picture::Node, RGB(255, 255, 200), u"Tx"},
    {149, Picture::Node, kOrange, u"D"},
    {156, Picture::Node, kOrange, u"T"},
    {204, Picture::Node, kOrange, u"#"},
    {205, Picture::Node, kBlue, u"R"},
    {222, Picture::Node, kBlue, u"E"},
    {223, Picture::Node, kBlue, u"X"},
    {181, Picture::Node, kOrange, u"V"},
    {206, Picture::Node, kOrange, u"K"},
    {207, Picture::Node, kOrange, u"?"},
    {233, Picture::Node, kOrange, u"W"},
    {225, Picture::Node, kGreen, u"C"},
    {203, Picture::Node, kGreen, u"H"},
    {201, Picture::Node, kGreen, u"A"},
    {228, Picture::Node, kGreen, u"a"},
    {202, Picture::Node, kPurple, u"Cm"},
    {230, Picture::Node, kPurple, u"S"},
    {226, Picture::Node, kPurple, u"s"},
    {227, Picture::Node, kPurple, u"Tm"},
    {234, Picture::Node, kRed, u"x"},
    {229, Picture::Node, kBlue, u">"},
    {236, Picture::Node, kBlue, u"<"},
    {264, Picture::Node, kRed, u"!"},
    {261, Picture::Node, kGreen, u"P"},
    {278, Picture::Node, kGreen, u"p"},
    {239, Picture::Node, kPurple, u"I"},
    {240, Picture::Node, kBlue, u"+"},
    {265, Picture::Node, kPurple, u"Hd"},
    {266, Picture::Node, kBlue, u"N"},
    {267, Picture::Node, kPurple, u"Ts"},
    {268, Picture::Node, kBlue, u"Pc"},
    {269, Picture::Node, kGrey, u"Cl"},
    {270, Picture::Node, kGrey, u"Ln"},
    {263, Picture::Node, kGreen, u"G"},
    {271, Picture::Node, kGreen, u"Ci"},
    {272, Picture::Node, kPurple, u"M"},
    {273, Picture::Node, kPurple, u"="},
    {274, Picture::Node, kRed, u"Hu"},
    {275, Picture::Node, kGreen, u"Ch"},
    {276, Picture::Node, kGreen, u"ch"},
    {277, Picture::Node, kGreen, u"AI"},
    {231, Picture::Node, kRed, u"End"},
    {1113, Picture::Node, kOrange, u"=="},
    {279, Picture::Node, kGrey, u"Tr"},
    {280, Picture::Node, kGrey, u"Pd"},
    {281, Picture::Node, kGrey, u"S"},
    {282, Picture::Node, kGrey, u"M"},
    {283, Picture::Node, kRed, u"B"},
    // The tools whose icon another tool shows already get pictures of their own.
    {ToolPicture(5), Picture::Link, RGB(255, 128, 0), u""},
    {ToolPicture(54), Picture::Node, kGrey, u"Pm"},
    {ToolPicture(55), Picture::Node, kGreen, u"MC"},
    {ToolPicture(56), Picture::Node, kPurple, u"Sc"},
    {ToolPicture(57), Picture::Node, kRed, u"EC"},
    {ToolPicture(58), Picture::Node, kBlue, u"MA"},
    {ToolPicture(59), Picture::Node, kOrange, u"CP"},
    {ToolPicture(60), Picture::Node, kOrange, u"Fi"},
    {ToolPicture(61), Picture::Node, kGreen, u"RP"},
    {ToolPicture(62), Picture::Node, kRed, u"RE"},
    {ToolPicture(63), Picture::Node, kOrange, u"RS"},
    {ToolPicture(64), Picture::Node, kGreen, u"Ps"},
    {ToolPicture(65), Picture::Node, kBlue, u"Dr"},
    {ToolPicture(66), Picture::Node, kBlue, u"TE"},
    {ToolPicture(67), Picture::Node, kOrange, u"TM"},
    {ToolPicture(68), Picture::Node, kGreen, u"TD"},
    {ToolPicture(69), Picture::Node, kGreen, u"TC"},
};

void Paint(const PaletteIcon& icon, CDC& dc, int w, int h)
{
    const CPen pen(PS_SOLID, 1, icon.colour);
    const CPen* previous = dc.SelectObject(&pen);
    switch (icon.picture)
    {
    case Picture::Arrow:
        // A pointer: its tip at the top left.
        IconLine(dc, 3, 2, 3, h - 4);
        IconLine(dc, 3, 2, w - 5, h / 2 + 1);
        IconLine(dc, 3, h - 4, w / 2, h / 2 + 2);
        IconLine(dc, w / 2, h / 2 + 2, w - 5, h / 2 + 1);
        IconLine(dc, w / 2 - 1, h / 2 + 2, w - 4, h - 2);
        break;
    case Picture::Link:
    {
        // Two small boxes joined by an arrow in the link's colour.
        const CBrush box(RGB(200, 200, 0));
        dc.FillRect(CRect{1, 1, 6, 6}, box);
        dc.FillRect(CRect{w - 6, h - 6, w - 1, h - 1}, box);
        IconLine(dc, 5, 5, w - 6, h - 6);
        IconLine(dc, w - 6, h - 6, w - 10, h - 6);
        IconLine(dc, w - 6, h - 6, w - 6, h - 10);
        break;
    }
    case Picture::Node:
    {
        // A node's box: the title bar, then the body in the tool's colour, and the tool's letters.
        const CBrush title(RGB(0, 0, 100));
        const CBrush body(icon.colour);
        const CBrush edge(RGB(0, 0, 0));
        dc.FillRect(CRect{0, 1, w, h - 1}, edge);
        dc.FillRect(CRect{1, 2, w - 1, 5}, title);
        dc.FillRect(CRect{1, 5, w - 1, h - 2}, body);
        IconLabel(dc, icon.label, 2, 5, h - 7, RGB(0, 0, 0));
        break;
    }
    case Picture::Magnifier:
    {
        const CBrush glass(RGB(220, 235, 255));
        dc.SelectObject(&glass);
        dc.Rectangle(CRect{1, 1, 11, 11});
        IconLine(dc, 10, 10, w - 1, h - 1);
        IconLine(dc, 11, 10, w - 1, h - 2);
        IconLine(dc, 3, 6, 9, 6);
        if (icon.label[0] == u'+')
        {
            IconLine(dc, 6, 3, 6, 9);
        }
        break;
    }
    case Picture::Dot:
        dc.FillRect(CRect{w / 2 - 2, h / 2 - 2, w / 2 + 2, h / 2 + 2}, CBrush(icon.colour));
        break;
    }
    dc.SelectObject(previous);
}

} // namespace

int PaletteToolIcon(std::int32_t row)
{
    BuildPaletteTable();
    if (row < 0 || row >= kPaletteRowCount)
    {
        return 0;
    }
    for (std::int32_t earlier = 0; earlier < row; ++earlier)
    {
        if (PaletteTable[earlier].icon == PaletteTable[row].icon)
        {
            return ToolPicture(row);
        }
    }
    return PaletteTable[row].icon;
}

bool PaintPaletteIcon(int iconId, CDC& dc, int width, int height)
{
    for (const PaletteIcon& icon : kIcons)
    {
        if (icon.id == iconId)
        {
            const int saved = dc.SaveDC();
            Paint(icon, dc, width, height);
            dc.RestoreDC(saved);
            return true;
        }
    }
    return false;
}
