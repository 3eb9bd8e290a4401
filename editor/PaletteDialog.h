#pragma once
// The node palette: a modeless tool window of icon buttons, one per row of the palette table, of which the
// current tool's alone is pressed, and the zoom box and zoom buttons of the view it serves. The first view
// creates it (MarkCreated, Create, ShowWindow); it lives until the program ends. It has no close box of its
// own; one a window manager adds hides it, as View > Palette does. It never keeps the keyboard: shown, it
// leaves it with the graph, a click on a button gives it back, and the frame's keys work while it has it.
#include <cstdint>
#include <string>

#include "editor/graph/Palette.h"
#include "platform/mfc/Dialog.h"

// What the palette asks of the view it serves.
class kxPaletteView
{
public:
    virtual ~kxPaletteView() = default;

    // Taken only between 5 and 200, both excluded.
    virtual void SetZoom(std::int32_t zoom) = 0;
    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;
    virtual std::int32_t Zoom() const = 0;
};

class CPaletteDialog final : public CDialog
{
public:
    static constexpr int kZoomBox = 1060;
    static constexpr int kZoomMore = 1055;
    static constexpr int kZoomLess = 1057;
    static constexpr int kInertButton = 1067;

    CPaletteDialog();

    std::int32_t GetTool() const { return tool; }
    void SetTool(std::int32_t row);
    // Every row's button pressed when it is the current tool's, released otherwise.
    void RefreshChecks();
    // The zoom box shows the view's zoom.
    void SetView(kxPaletteView* served);
    kxPaletteView* View() const { return view; }
    // The zoom box shows the zoom of the view it serves, unless it holds that number already (as typed).
    void RefreshZoom();
    // Whether it was marked before; marks it.
    bool MarkCreated();

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;

    CPaletteButton inertButton;
    CPaletteButton zoomMoreButton;
    CPaletteButton zoomLessButton;
    std::u16string zoomText;

private:
    void ZoomTo(const std::u16string& text);

    kxPaletteView* view = nullptr;
    std::int32_t tool = kToolSelect;
    bool created = false;
};

// The program's one palette, made on first use.
CPaletteDialog& ThePaletteDialog();
// Its window made and shown, unless that was done before.
void CreatePaletteWindow();
// Its window goes (at the application's exit, before the window system does).
void DestroyPaletteDialog();

// The picture a tool's button shows: the row's icon, or, when an earlier row shows that icon already, a
// picture of the tool's own (ToolPicture), so that every tool can be told apart.
constexpr int ToolPicture(std::int32_t row)
{
    return 0x10000 + row;
}
int PaletteToolIcon(std::int32_t row);
// The pictures of the palette's icons and tools, drawn at the size asked; false for an identifier that has
// none.
bool PaintPaletteIcon(int iconId, CDC& dc, int width, int height);
// What the icons are drawn with: a line in the current pen, and a bold Arial text on a clear background.
void IconLine(CDC& dc, int x0, int y0, int x1, int y1);
void IconLabel(CDC& dc, const char16_t* text, int x, int y, int height, COLORREF colour);
