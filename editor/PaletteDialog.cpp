#include "editor/PaletteDialog.h"

#include <memory>
#include <vector>

#include "engine/core/WideString.h"

namespace
{

using namespace kxdlg;

constexpr int kIconSize = 16;
// The zooms the view takes (it refuses 200 and beyond).
const char16_t* const kZoomChoices[] = {u"25", u"50", u"75", u"100", u"125", u"150", u"175"};

// The rows' buttons under a caption, five to a line.
kxControlTemplate ToolGroup(const char16_t* caption, std::vector<int> rows, std::vector<int> extraButtons = {})
{
    std::vector<int> commands;
    for (const int row : rows)
    {
        commands.push_back(PaletteTable[row].command);
    }
    commands.insert(commands.end(), extraButtons.begin(), extraButtons.end());
    std::vector<kxControlTemplate> lines;
    for (std::size_t i = 0; i < commands.size(); i += 5)
    {
        std::vector<kxControlTemplate> line;
        for (std::size_t j = i; j < commands.size() && j < i + 5; ++j)
        {
            line.push_back(IconCheck(commands[j]));
        }
        lines.push_back(Row(std::move(line)));
    }
    return caption != nullptr ? Group(caption, std::move(lines)) : Column(std::move(lines));
}

const kxDialogTemplate& PaletteResource()
{
    static const kxDialogTemplate resource = [] {
        BuildPaletteTable();
        kxControlTemplate view = Group(u"View:", {Combo(kxControlKind::ComboBox, CPaletteDialog::kZoomBox),
                                                  Row({IconCheck(CPaletteDialog::kZoomMore),
                                                       IconCheck(CPaletteDialog::kZoomLess)})});
        return kxDialogTemplate{
            157,
            u"Mission editor",
            {Row({Column({view, ToolGroup(u"Edit/Select:", {1, 2, 3, 4, 5}),
                          ToolGroup(u"Helpers:", {6}, {CPaletteDialog::kInertButton}),
                          ToolGroup(u"Basic", {7, 8, 9, 10, 11, 12, 14, 15, 16, 48}),
                          ToolGroup(u"Script:", {37, 38, 54}), ToolGroup(u"Entity:", {25, 28, 43, 57}),
                          ToolGroup(u"Car:", {17, 19, 20, 39, 40}), ToolGroup(u"Volume:", {13, 26, 27, 34, 36})}),
                  Column({ToolGroup(nullptr, {64, 65, 66, 67, 68, 69}), ToolGroup(u"Character:", {44, 45, 46}),
                          ToolGroup(u"HUD:", {22, 23, 24, 31, 33, 35, 41, 42, 47}), ToolGroup(u"Ped", {29, 30}),
                          ToolGroup(u"Player", {18, 61}), ToolGroup(u"Whatever", {21, 32, 59, 60, 62, 63}),
                          ToolGroup(u"Multiplayer", {55, 56, 58}), ToolGroup(u"Spawn", {49, 50, 51, 52, 53})})})},
            10,
            60};
    }();
    return resource;
}

std::unique_ptr<CPaletteDialog>& Instance()
{
    static std::unique_ptr<CPaletteDialog> palette;
    return palette;
}

} // namespace

CPaletteDialog::CPaletteDialog() : CDialog(PaletteResource())
{
    OnClicked(kZoomMore, [this] {
        if (view != nullptr)
        {
            view->ZoomIn();
        }
    });
    OnClicked(kZoomLess, [this] {
        if (view != nullptr)
        {
            view->ZoomOut();
        }
    });
    MapCommand(kZoomBox, CBN_EDITCHANGE, [this] {
        if (kxControlPeer* box = GetDlgItem(kZoomBox))
        {
            ZoomTo(box->GetText());
        }
    });
    MapCommand(kZoomBox, CBN_SELENDOK, [this] {
        if (kxControlPeer* box = GetDlgItem(kZoomBox))
        {
            ZoomTo(box->GetItemText(box->GetCurSel()));
        }
    });
    OnClicked(kInertButton, [this] { inertButton.SetCheck(BST_UNCHECKED); });
    for (const kxPaletteEntry& row : PaletteTable)
    {
        if (row.button != nullptr)
        {
            const std::int32_t index = row.index;
            // The check box has toggled itself already; the row becomes the tool.
            OnClicked(row.command, [this, index] { SetTool(index); });
            // Puts back the one pressed button that a click on the pressed one disturbed.
            MapCommand(row.command, kNotifyMouseMove, [this] { RefreshChecks(); });
        }
    }
}

void CPaletteDialog::SetView(kxPaletteView* served)
{
    view = served;
    RefreshZoom();
}

void CPaletteDialog::RefreshZoom()
{
    kxControlPeer* box = GetDlgItem(kZoomBox);
    if (box == nullptr || view == nullptr)
    {
        return;
    }
    const std::int32_t zoom = view->Zoom();
    const std::u16string shown = box->GetText();
    if (shown.empty() || ToInt(shown) != zoom)
    {
        zoomText = FormatWide("%d", zoom);
        box->SetText(zoomText);
    }
}

void CPaletteDialog::SetTool(std::int32_t row)
{
    tool = row;
    RefreshChecks();
}

void CPaletteDialog::RefreshChecks()
{
    for (const kxPaletteEntry& row : PaletteTable)
    {
        if (row.button != nullptr)
        {
            row.button->SetCheck(row.index == tool ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

bool CPaletteDialog::MarkCreated()
{
    const bool was = created;
    created = true;
    return was;
}

bool CPaletteDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (kxControlPeer* box = GetDlgItem(kZoomBox))
    {
        for (const char16_t* choice : kZoomChoices)
        {
            box->AddString(choice);
        }
    }
    zoomMoreButton.SetIcon(168, kIconSize, kIconSize);
    zoomMoreButton.SetToolTip(u"Zoom More");
    zoomLessButton.SetIcon(169, kIconSize, kIconSize);
    zoomLessButton.SetToolTip(u"Zoom Less");
    inertButton.SetIcon(188, kIconSize, kIconSize);
    inertButton.SetToolTip(u"This button does nothing...");
    BuildPaletteTable();
    for (const kxPaletteEntry& row : PaletteTable)
    {
        if (row.button != nullptr)
        {
            row.button->SetIcon(PaletteToolIcon(row.index), kIconSize, kIconSize);
            row.button->SetToolTip(row.caption);
        }
    }
    RefreshChecks();
    return true;
}

void CPaletteDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_CBString(exchange, kZoomBox, zoomText);
    DDX_Control(exchange, kInertButton, inertButton);
    DDX_Control(exchange, kZoomMore, zoomMoreButton);
    DDX_Control(exchange, kZoomLess, zoomLessButton);
    BuildPaletteTable();
    for (const kxPaletteEntry& row : PaletteTable)
    {
        if (row.button != nullptr)
        {
            DDX_Control(exchange, row.command, *row.button);
        }
    }
}

void CPaletteDialog::ZoomTo(const std::u16string& text)
{
    if (view != nullptr)
    {
        view->SetZoom(ToInt(text));
    }
}

CPaletteDialog& ThePaletteDialog()
{
    std::unique_ptr<CPaletteDialog>& palette = Instance();
    if (palette == nullptr)
    {
        palette = std::make_unique<CPaletteDialog>();
    }
    return *palette;
}

void CreatePaletteWindow()
{
    CPaletteDialog& palette = ThePaletteDialog();
    if (!palette.MarkCreated())
    {
        palette.Create(nullptr);
        // A tool window: the graph keeps the keyboard.
        palette.ShowWindow(SW_SHOWNA);
    }
}

void DestroyPaletteDialog()
{
    Instance().reset();
}
