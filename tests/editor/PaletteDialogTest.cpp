/*
 * Exercises the one shared tool palette through its native window: which button is pressed, how
 * zoom requests reach the view, and whether the button pictures differ. The window is created once
 * for the suite and destroyed after it, while each test attaches its own recording view and
 * detaches it again. Clicks and box changes are made by setting the control and then sending the
 * event by hand, since setting a value from code does not notify the dialog. The tests share the
 * palette's state, including its current tool.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/tglbtn.h>

#include "editor/PaletteDialog.h"
#include "platform/core/CodePage.h"

namespace
{

// Stands in for the real view: an absolute zoom is recorded as given, a step in or out as +25 or
// -25. Recording does not change the zoom it reports, so a test sets that itself.
class ZoomRecorder final : public kxPaletteView
{
public:
    void SetZoom(std::int32_t zoom) override { zooms.push_back(zoom); }
    void ZoomIn() override { zooms.push_back(+25); }
    void ZoomOut() override { zooms.push_back(-25); }
    std::int32_t Zoom() const override { return zoom; }

    std::vector<std::int32_t> zooms;
    // 80 is not among the zooms the box offers, so showing it proves that the box takes the view's
    // value and not just a list entry.
    std::int32_t zoom = 80;
};

// The palette made once, as the first view makes it, serving a view that records its zoom requests.
class PaletteDialogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CPaletteDialog& palette = ThePaletteDialog();
        // MarkCreated answers false the first time and true from then on, which is how a later
        // view learns that the palette already exists.
        ASSERT_FALSE(palette.MarkCreated());
        ASSERT_TRUE(palette.Create(nullptr));
        palette.ShowWindow(true);
    }
    static void TearDownTestSuite() { DestroyPaletteDialog(); }

    void SetUp() override { palette.SetView(&view); }
    // The palette outlives the test's view, so it must let go of the pointer before the view is
    // destroyed.
    void TearDown() override { palette.SetView(nullptr); }

    wxDialog& Window() const { return *static_cast<wxDialog*>(palette.nativeWindow); }
    wxBitmapToggleButton* Button(int command) const
    {
        // Gives null when the command has no window or the window is no toggle button; Click
        // checks for that.
        return dynamic_cast<wxBitmapToggleButton*>(Window().FindWindow(command));
    }
    // A click on a push-like check box: it toggles, then tells the dialog.
    void Click(int command) const
    {
        wxBitmapToggleButton* button = Button(command);
        ASSERT_NE(button, nullptr) << command;
        button->SetValue(!button->GetValue());
        wxCommandEvent event(wxEVT_TOGGLEBUTTON, button->GetId());
        event.SetEventObject(button);
        event.SetInt(button->GetValue() ? 1 : 0);
        button->GetEventHandler()->ProcessEvent(event);
    }
    std::vector<int> Pressed() const
    {
        std::vector<int> rows;
        for (const kxPaletteEntry& row : PaletteTable)
        {
            // Rows without a button are skipped first, because there is no control to ask for its
            // value.
            if (row.button != nullptr && Button(row.command)->GetValue())
            {
                rows.push_back(row.index);
            }
        }
        return rows;
    }

    CPaletteDialog& palette = ThePaletteDialog();
    ZoomRecorder view;
};

} // namespace

TEST_F(PaletteDialogTest, OneButtonIsPressedTheCurrentToolsOne)
{
    EXPECT_TRUE(palette.MarkCreated());
    EXPECT_EQ(Window().GetTitle(), "Mission editor");
    EXPECT_EQ(Pressed(), std::vector<int>{kToolSelect});
    Click(1038);
    EXPECT_EQ(palette.GetTool(), 8);
    EXPECT_EQ(Pressed(), std::vector<int>{8});
    // The second click toggles the pressed button up, yet the tool stays 8: a tool is left by
    // choosing another, not by clicking it again.
    Click(1038);
    EXPECT_EQ(palette.GetTool(), 8);
    palette.SetTool(kToolSelect);
    EXPECT_EQ(Pressed(), std::vector<int>{kToolSelect});
    EXPECT_EQ(Button(1038)->GetToolTipText(), "Time Trigger");
    EXPECT_EQ(Button(CPaletteDialog::kInertButton)->GetToolTipText(), "This button does nothing...");
    Click(CPaletteDialog::kInertButton);
    // Click toggled it down, so the palette itself must have released it.
    EXPECT_FALSE(Button(CPaletteDialog::kInertButton)->GetValue());
}

// The box offers only the zooms the view takes, and shows the one it has.
TEST_F(PaletteDialogTest, TheZoomControlsGoToTheView)
{
    wxComboBox* box = dynamic_cast<wxComboBox*>(Window().FindWindow(CPaletteDialog::kZoomBox));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetStrings(), (wxArrayString{7, std::array<const char*, 7>{"25", "50", "75", "100", "125", "150",
                                                                            "175"}.data()}));
    EXPECT_EQ(box->GetValue(), "80");
    view.zoom = 105;
    palette.RefreshZoom();
    EXPECT_EQ(box->GetValue(), "105");
    // Entries 3 and 6 of the list are "100" and "175", the first two zooms recorded.
    for (const int index : {3, 6})
    {
        box->SetSelection(index);
        wxCommandEvent chosen(wxEVT_COMBOBOX, box->GetId());
        chosen.SetEventObject(box);
        chosen.SetInt(index);
        box->GetEventHandler()->ProcessEvent(chosen);
    }
    // ChangeValue sends no event, so the one sent below is the single notice. Text that is no
    // number reaches the view as 0.
    box->ChangeValue("wide");
    wxCommandEvent typed(wxEVT_TEXT, box->GetId());
    typed.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(typed);
    Click(CPaletteDialog::kZoomMore);
    Click(CPaletteDialog::kZoomLess);
    EXPECT_EQ(view.zooms, (std::vector<std::int32_t>{100, 175, 0, +25, -25}));
    palette.SetView(nullptr);
    Click(CPaletteDialog::kZoomMore);
    // Without a view the click is dropped, and the count stays at five.
    EXPECT_EQ(view.zooms.size(), 5u);
}

// Every tool can be told from every other by its picture, the link tools too (the Normal and the Alternate
// link tools share one icon identifier).
TEST_F(PaletteDialogTest, EveryToolShowsAPictureOfItsOwn)
{
    const auto pixels = [this](int command) {
        const wxImage image = Button(command)->GetBitmap().ConvertToImage();
        // Three bytes per pixel, red, green and blue, copied out because the image is local to
        // this call.
        return std::vector<unsigned char>(image.GetData(), image.GetData() + image.GetWidth() * image.GetHeight() * 3);
    };
    std::map<std::vector<unsigned char>, std::u16string> seen;
    for (const kxPaletteEntry& row : PaletteTable)
    {
        if (row.button == nullptr)
        {
            continue;
        }
        // For a picture already seen, emplace keeps the first entry and returns it, so the message
        // can name both tools.
        const auto [other, fresh] = seen.emplace(pixels(row.command), row.caption);
        EXPECT_TRUE(fresh) << platform::Utf8FromUtf16(row.caption) << " looks like "
                           << platform::Utf8FromUtf16(other->second);
    }
    // Also catches buttons missing from the table, which the loop alone would not notice.
    EXPECT_EQ(seen.size(), 69u);
}
