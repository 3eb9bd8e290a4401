// The editor's windows as a designer meets them on the X server, run with and without a window manager: the
// palette over the main frame whatever is clicked, shown or hidden from the View menu, never keeping the
// keyboard from the graph or the frame's keys, and over it again after every question and dialog; a modified
// mission that is closed or quit asks first, before any other closes, and a quit cancelled changes nothing; a
// file the reader refuses, or a recent file that has gone, is named with the reason and opens nothing; a save
// that cannot be written says why; a node a file places above the top can be seen, clicked and dragged back;
// the Window menu's commands and the titles of the windows; every dialog in view on a laptop's screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/aui/tabmdi.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/prntbase.h>
#include <wx/scrolwin.h>

#include "DialogScript.h"
#include "EditorGui.h"
#include "XServer.h"
#include "editor/EditorResources.h"
#include "editor/graph/EditNode.h"
#include "editor/graph/Palette.h"
#include "game/mission/logic/StartTrigger.h"
#include "platform/core/CodePage.h"
#include "support/LogCapture.h"

namespace
{

constexpr const char* kPaletteTitle = "Mission editor";
constexpr std::int32_t kTimeTriggerCommand = 1038;
constexpr std::int32_t kSelectArrowCommand = 1059;

// Cancels the file dialog once it is on the screen (the toolkit's file dialog tells the hook of its modal
// loop twice).
class FileDialogCancel final : public wxModalDialogHook
{
public:
    FileDialogCancel() { Register(); }
    ~FileDialogCancel() override { Unregister(); }

    int shown = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (dynamic_cast<wxFileDialog*>(dialog) != nullptr && dialog != seen)
        {
            seen = dialog;
            ++shown;
            dialog->CallAfter(
                [dialog]
                {
                    EXPECT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
                    Quiet();
                    dialog->EndModal(wxID_CANCEL);
                });
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    wxDialog* seen = nullptr;
};

class EditorWindows : public EditorGui
{
protected:
    wxFrame& Frame() const { return *app.m_pMainWnd; }
    std::string FrameTitle() const { return Frame().GetTitle().utf8_string(); }
    // The main frame on the screen with its title and its view, at rest.
    void WaitForTheFrame(const std::string& title)
    {
        ASSERT_TRUE(PumpUntil(
            [&] { return FrameTitle() == title && View() != nullptr && View()->Canvas()->IsShownOnScreen(); }))
            << "the frame reads \"" << FrameTitle() << "\"";
        Quiet();
    }
    // The frame has the keyboard, which a window manager gives a new window in its own time: a key pressed
    // before that goes elsewhere. Without one the keyboard is where the pointer is, on the maximised frame.
    void WaitForTheKeyboard()
    {
        if (WindowManagerRuns())
        {
            ASSERT_TRUE(PumpUntil([&] { return Frame().IsActive(); })) << "the frame has no keyboard";
        }
    }
    // The palette on the screen again, at rest.
    void WaitForThePalette()
    {
        ASSERT_TRUE(PumpUntil([] { return ShownOnScreen(kPaletteTitle); }));
        Quiet();
    }
    void Send(int command) const
    {
        wxCommandEvent event(wxEVT_MENU, WxCommandId(command));
        Frame().GetEventHandler()->ProcessEvent(event);
    }
    // A left click where the graph is empty, and the window manager's answer to it.
    void ClickTheGraph(CPoint graph)
    {
        MoveTo(Screen(graph));
        Press();
        Release();
        WaitForTheKeyboard();
        Quiet();
    }
    wxDialog& Palette() const { return *static_cast<wxDialog*>(ThePaletteDialog().nativeWindow); }
    wxAuiNotebook& Tabs() const { return *dynamic_cast<wxAuiMDIParentFrame&>(Frame()).GetNotebook(); }
    std::vector<std::string> TabTexts() const
    {
        std::vector<std::string> texts;
        for (std::size_t page = 0; page < Tabs().GetPageCount(); ++page)
        {
            texts.push_back(Tabs().GetPageText(page).utf8_string());
        }
        return texts;
    }
    // A time trigger placed where the graph is empty, with the palette's tool and a click.
    void PlaceTimeTrigger(CPoint graph)
    {
        const std::size_t before = Doc()->nodes.size();
        ClickPalette(kTimeTriggerCommand);
        ASSERT_TRUE(PumpUntil([] { return ThePaletteDialog().GetTool() == 8; }));
        MoveTo(Screen(graph));
        input.MouseClick();
        ASSERT_TRUE(PumpUntil([&] { return Doc()->nodes.size() == before + 1; }));
    }
};

TEST_F(EditorWindows, ThePaletteStaysOverTheFrameAwayFromTheRootWhateverIsClicked)
{
    WriteSampleScript("Race", dir.File("Scripts/Race.kxScript"));
    ASSERT_TRUE(Start(u"-ME Scripts/Race.kxScript"));
    const std::string title = "Linkweave - Race.kxScript";
    WaitForTheFrame(title);
    ASSERT_TRUE(StackedAbove(kPaletteTitle, title)) << "at the start";
    // Where the mission begins, the palette does not cover it.
    const CRect root = Doc()->Root()->GetRect();
    const wxRect rootOnScreen(Screen(CPoint{root.left, root.top}), Screen(CPoint{root.right, root.bottom}));
    EXPECT_FALSE(Palette().GetScreenRect().Intersects(rootOnScreen));

    // A tool picked first thing, and the select arrow again.
    for (const auto& [command, tool] : {std::pair{kTimeTriggerCommand, 8}, std::pair{kSelectArrowCommand, kToolSelect}})
    {
        ClickPalette(command);
        ASSERT_TRUE(PumpUntil([wanted = tool] { return ThePaletteDialog().GetTool() == wanted; }));
        Quiet();
        EXPECT_TRUE(StackedAbove(kPaletteTitle, title)) << "after the tool " << tool << " is picked";
    }

    ClickTheGraph(CPoint{600, 700});
    EXPECT_TRUE(StackedAbove(kPaletteTitle, title)) << "after a click in the graph";

    FileDialogCancel chooser;
    Send(ID_FILE_OPEN);
    ASSERT_EQ(chooser.shown, 1);
    WaitForTheFrame(title);
    EXPECT_TRUE(StackedAbove(kPaletteTitle, title)) << "after the file dialog";
    ClickTheGraph(CPoint{600, 700});
    EXPECT_TRUE(StackedAbove(kPaletteTitle, title)) << "after the file dialog and a click";
}

// The palette is a tool window: it never keeps the keyboard from the graph, whose keys (Delete) then work
// after a tool is picked and after the palette is shown again.
TEST_F(EditorWindows, ThePaletteLeavesTheKeyboardWithTheGraph)
{
    ASSERT_TRUE(Start());
    WaitForTheFrame("Linkweave - Mission1");
    WaitForTheKeyboard();
    PlaceTimeTrigger(CPoint{500, 300});
    PlaceTimeTrigger(CPoint{500, 500});
    const auto deleteWithTheKey = [&](const char* after, const std::function<void()>& act)
    {
        SCOPED_TRACE(after);
        // The select arrow back with the right button, and the last node selected.
        const CPoint node{Doc()->nodes.back()->GetRect().left + 20, Doc()->nodes.back()->GetRect().top + 10};
        MoveTo(Screen(node));
        input.MouseClick(wxMOUSE_BTN_RIGHT);
        ASSERT_TRUE(PumpUntil([] { return ThePaletteDialog().GetTool() == kToolSelect; }));
        ClickTheGraph(node);
        const std::size_t before = Doc()->nodes.size();
        ASSERT_EQ(View()->Selection().SelectedNodes().size(), 1u);
        act();
        input.Char(WXK_DELETE);
        ASSERT_TRUE(PumpUntil([&] { return Doc()->nodes.size() == before - 1; })) << "the graph has no keyboard";
    };
    deleteWithTheKey("a tool picked",
                     [&]
                     {
                         ClickPalette(kTimeTriggerCommand);
                         ASSERT_TRUE(PumpUntil([] { return ThePaletteDialog().GetTool() == 8; }));
                     });
    deleteWithTheKey("the palette hidden and shown again",
                     [&]
                     {
                         input.Char('t', wxMOD_CONTROL);
                         ASSERT_TRUE(PumpUntil([&] { return !Palette().IsShown(); }));
                         input.Char('t', wxMOD_CONTROL);
                         WaitForThePalette();
                     });
}

// The frame's keys work with the keyboard in the palette: right after a tool is picked (a window manager
// gives the palette the keyboard with the click) and in its zoom box. A changed mission's tab and the
// frame's title carry "*" until it is saved; a save that cannot be written names the file and the reason.
TEST_F(EditorWindows, CtrlSRightAfterAPaletteToolIsPickedSaves)
{
    WriteSampleScript("Race", dir.File("Work/Race.kxScript"));
    ASSERT_TRUE(Start(u"-ME Work/Race.kxScript"));
    WaitForTheFrame("Linkweave - Race.kxScript");
    // The mission's node dragged down a little.
    const CRect root = Doc()->Root()->GetRect();
    Drag(Screen(CPoint{root.left + 20, root.top + 10}), Screen(CPoint{root.left + 20, root.top + 110}));
    ASSERT_TRUE(PumpUntil([&] { return FrameTitle() == "Linkweave - Race.kxScript*"; })) << FrameTitle();
    EXPECT_EQ(TabTexts(), std::vector<std::string>{"Race.kxScript*"});

    DialogScript user;
    ClickPalette(kTimeTriggerCommand);
    input.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return !user.boxes.empty(); })) << "Ctrl+S did nothing";
    Quiet();
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes.back().text, "Mission saved");
    ASSERT_TRUE(PumpUntil([&] { return FrameTitle() == "Linkweave - Race.kxScript"; })) << FrameTitle();
    EXPECT_EQ(TabTexts(), std::vector<std::string>{"Race.kxScript"});

    // The zoom box has the keyboard, as when the designer types a zoom.
    wxWindow* zoomBox = Palette().FindWindow(CPaletteDialog::kZoomBox);
    ASSERT_NE(zoomBox, nullptr);
    Palette().Raise();
    zoomBox->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return Palette().IsActive(); }));
    // The folder of the file is gone and a file stands in its place, which no one can write into, not even
    // the system's administrator.
    std::filesystem::remove_all(dir.File("Work"));
    std::ofstream(dir.File("Work")) << "not a folder";
    LogCapture log;
    input.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return user.boxes.size() > 1; })) << "Ctrl+S in the zoom box did nothing";
    Quiet();
    ASSERT_EQ(user.boxes.size(), 2u);
    const std::string file = dir.File("Work") + "/Race.kxScript";
    EXPECT_EQ(user.boxes.back().text, file + " could not be written: not a directory.");
    EXPECT_TRUE(log.Has(platform::Utf16FromUtf8(file + " cannot be written (Not a directory)")));
}

// A text the file cannot keep is named before the saves the designer asks for, Ctrl+S and the one a quit
// offers; Cancel writes nothing, and the mission stays open and changed.
TEST_F(EditorWindows, ASaveNamesATextTheFileCannotKeepAndCancelWritesNothing)
{
    WriteSampleScript("Race", dir.File("Work/Race.kxScript"));
    const auto contents = [&] {
        std::ifstream in(dir.File("Work/Race.kxScript"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string before = contents();
    ASSERT_TRUE(Start(u"-ME Work/Race.kxScript"));
    WaitForTheFrame("Linkweave - Race.kxScript");
    CLinkweaveDoc* doc = Doc();
    auto* mission = dynamic_cast<kxStartTrigger*>(doc->Root()->GetRuntimeObject());
    ASSERT_NE(mission, nullptr);
    mission->imageName = u"\u0395\u03b9\u03ba\u03cc\u03bd\u03b1.png";
    doc->SetModifiedFlag(true);
    const CRect root = doc->Root()->GetRect();
    const std::string question =
        "These texts hold letters that a mission file cannot keep: they would come back as other letters.\n\n"
        "Mission at (" + std::to_string(root.left) + ", " + std::to_string(root.top) +
        "), Image Name: \"\u0395\u03b9\u03ba\u03cc\u03bd\u03b1.png\"\n\nSave anyway?";

    DialogScript user;
    user.Answer(wxID_CANCEL);
    input.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return !user.boxes.empty(); })) << "Ctrl+S did nothing";
    Quiet();
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, question);
    EXPECT_EQ(contents(), before);
    EXPECT_TRUE(doc->IsModified());

    user.Answer(wxID_YES);
    user.Answer(wxID_CANCEL);
    input.Char('q', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return user.boxes.size() >= 3; })) << "Ctrl+Q asked nothing";
    Quiet();
    ASSERT_EQ(user.boxes.size(), 3u);
    EXPECT_EQ(user.boxes[1].text, "Save changes to Race.kxScript?");
    EXPECT_EQ(user.boxes[2].text, question);
    EXPECT_NE(app.m_pMainWnd, nullptr) << "the quit went on";
    EXPECT_EQ(Doc(), doc);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(contents(), before);
}

TEST_F(EditorWindows, TheViewMenuAndItsKeyHideAndShowThePalette)
{
    ASSERT_TRUE(Start());
    WaitForTheFrame("Linkweave - Mission1");
    ClickTheGraph(CPoint{600, 400});
    ASSERT_TRUE(StackedAbove(kPaletteTitle, "Linkweave - Mission1"));
    wxMenuBar& menus = *Frame().GetMenuBar();
    menus.UpdateMenus();
    EXPECT_TRUE(menus.IsChecked(WxCommandId(ID_VIEW_PALETTE)));

    input.Char('t', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return !Palette().IsShown(); }));
    menus.UpdateMenus();
    EXPECT_FALSE(menus.IsChecked(WxCommandId(ID_VIEW_PALETTE)));

    Send(ID_VIEW_PALETTE);
    WaitForThePalette();
    ASSERT_TRUE(StackedAbove(kPaletteTitle, "Linkweave - Mission1"));

    // A close box that a window manager gives the palette hides it too.
    Palette().Close();
    ASSERT_TRUE(PumpUntil([&] { return !Palette().IsShown(); }));
    menus.UpdateMenus();
    EXPECT_FALSE(menus.IsChecked(WxCommandId(ID_VIEW_PALETTE)));
    Send(ID_VIEW_PALETTE);
    WaitForThePalette();
}

// Quitting asks about every changed mission before any tab closes: Cancel leaves all of them as they were,
// also one answered Don't Save before, which is still marked and asked about when it closes.
TEST_F(EditorWindows, QuittingAsksBeforeAnyTabClosesAndCancelLeavesThemAll)
{
    ASSERT_TRUE(Start());
    WaitForTheFrame("Linkweave - Mission1");
    WaitForTheKeyboard();
    PlaceTimeTrigger(CPoint{500, 300});
    CLinkweaveDoc* first = Doc();
    input.Char('n', wxMOD_CONTROL);
    WaitForTheFrame("Linkweave - Mission2");
    input.Char('n', wxMOD_CONTROL);
    WaitForTheFrame("Linkweave - Mission3");
    PlaceTimeTrigger(CPoint{500, 300});
    const std::vector<std::string> changed{"Mission1*", "Mission2", "Mission3*"};
    ASSERT_TRUE(PumpUntil([&] { return TabTexts() == changed; }));

    DialogScript user;
    std::size_t tabsWhenAsked = 0;
    user.whenBoxShown = [&] { tabsWhenAsked = Tabs().GetPageCount(); };
    user.Answer(wxID_NO);
    user.Answer(wxID_CANCEL);
    input.Char('q', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return user.boxes.size() == 2; })) << "not asked about both";
    Quiet();
    ASSERT_EQ(user.boxes.size(), 2u);
    EXPECT_EQ(user.boxes[0].text, "Save changes to Mission1?");
    EXPECT_EQ(user.boxes[1].text, "Save changes to Mission3?");
    EXPECT_EQ(tabsWhenAsked, 3u);
    EXPECT_EQ(TabTexts(), changed);
    EXPECT_EQ(app.DocManager()->GetDocumentsVector().size(), 3u);
    EXPECT_TRUE(first->IsModified()) << "Don't Save forgot the change of a quit that was cancelled";

    // The first mission's tab closed: asked again.
    Tabs().SetSelection(0);
    ASSERT_TRUE(PumpUntil([&] { return FrameTitle() == "Linkweave - Mission1*"; })) << FrameTitle();
    user.Answer(wxID_CANCEL);
    input.Char('w', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return user.boxes.size() == 3; })) << "closed without a question";
    EXPECT_EQ(user.boxes[2].text, "Save changes to Mission1?");
    Quiet();
    EXPECT_EQ(TabTexts(), changed);

    // Don't Save for both: the run ends, each asked once.
    user.Answer(wxID_NO);
    user.Answer(wxID_NO);
    input.Char('q', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return app.m_pMainWnd == nullptr; }));
    EXPECT_EQ(user.boxes.size(), 5u);
}

// Every way out of a mission with a change in it asks first; Cancel keeps everything, Don't Save goes on.
TEST_F(EditorWindows, ClosingOrQuittingAChangedMissionAsksFirst)
{
    ASSERT_TRUE(Start());
    WaitForTheFrame("Linkweave - Mission1");
    CLinkweaveDoc* doc = Doc();
    EXPECT_FALSE(doc->IsModified());
    ClickPalette(kTimeTriggerCommand);
    ASSERT_TRUE(PumpUntil([] { return ThePaletteDialog().GetTool() == 8; }));
    MoveTo(Screen(CPoint{600, 400}));
    input.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return doc->nodes.size() == 2; }));
    EXPECT_TRUE(doc->IsModified());

    // The close box of the mission's tab.
    auto& parent = dynamic_cast<wxAuiMDIParentFrame&>(Frame());
    wxAuiTabCtrl* tabs = parent.GetNotebook()->GetActiveTabCtrl();
    ASSERT_NE(tabs, nullptr);
    const wxRect strip = tabs->GetClientRect();
    wxPoint closeBox(-1, -1);
    for (int x = strip.GetRight(); x >= strip.x && closeBox.x < 0; --x)
    {
        wxAuiTabContainerButton* button = nullptr;
        if (tabs->ButtonHitTest(x, strip.y + strip.height / 2, &button) && button->id == wxAUI_BUTTON_CLOSE)
        {
            closeBox = tabs->ClientToScreen(wxPoint(x - 3, strip.y + strip.height / 2));
        }
    }
    ASSERT_GE(closeBox.x, 0) << "no close box on the tab";

    DialogScript user;
    struct Way
    {
        const char* name;
        std::function<void()> act;
    };
    const Way ways[] = {
        {"the tab's close box",
         [&]
         {
             MoveTo(closeBox);
             input.MouseClick();
         }},
        {"Ctrl+W", [&] { input.Char('w', wxMOD_CONTROL); }},
        {"Ctrl+F4", [&] { input.Char(WXK_F4, wxMOD_CONTROL); }},
        {"Exit", [&] { Send(ID_APP_EXIT); }},
        {"Ctrl+Q", [&] { input.Char('q', wxMOD_CONTROL); }},
    };
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.name);
        const std::size_t asked = user.boxes.size();
        user.Answer(wxID_CANCEL);
        way.act();
        ASSERT_TRUE(PumpUntil([&] { return user.boxes.size() > asked; })) << "no question";
        Quiet();
        ASSERT_EQ(user.boxes.size(), asked + 1);
        EXPECT_EQ(user.boxes.back().text, "Save changes to Mission1?");
        ASSERT_EQ(Doc(), doc) << "cancelled, the mission stays open";
        EXPECT_TRUE(doc->IsModified());
        EXPECT_NE(app.m_pMainWnd, nullptr);
    }

    // Don't Save: the run ends.
    user.Answer(wxID_NO);
    Send(ID_APP_EXIT);
    ASSERT_TRUE(PumpUntil([&] { return app.m_pMainWnd == nullptr; }));
    EXPECT_EQ(user.boxes.size(), std::size(ways) + 1);
}

// A mission of a root and a chain of `length` time triggers, each the one link of the one before.
kxScript Chain(int length)
{
    kxScript script;
    script.nodes.push_back(kxScriptNode{"kxStartTrigger", {}, {40, 40, 190, 80}, {1}});
    for (int i = 1; i <= length; ++i)
    {
        script.nodes.push_back(
            kxScriptNode{"kxTimeTrigger", {}, {40, 40 + 60 * i, 190, 90 + 60 * i}, {i < length ? i + 1 : -1}});
    }
    script.roots = {0};
    return script;
}

TEST_F(EditorWindows, AFileTheReaderRefusesIsNamedWithItsReasonAndOpensNothing)
{
    WriteSampleScript("Autoload", dir.File("Autoload.kxScript"));
    std::ifstream in(dir.File("Autoload.kxScript"), std::ios::binary);
    const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(sample.size(), 1500u);
    std::mt19937 random(62);
    std::string noise(3000, '\0');
    for (char& c : noise)
    {
        c = static_cast<char>(random());
    }
    const std::vector<std::uint8_t> deep = WriteScript(Chain(2100));
    struct Case
    {
        std::string file;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"cut100.kxScript", sample.substr(0, 100), "it is cut short or damaged"},
        {"cut1500.kxScript", sample.substr(0, 1500), "it is cut short or damaged"},
        {"noise.kxScript", noise, "it is not a mission script"},
        {"empty.kxScript", "", "it is empty"},
        {"absent.kxScript", "", "it does not exist or cannot be read"},
        {"deep.kxScript", std::string(deep.begin(), deep.end()), "its nodes are chained more than 2048 deep"},
    };
    for (const Case& c : cases)
    {
        if (c.file != "absent.kxScript")
        {
            std::ofstream(dir.File(c.file), std::ios::binary) << c.bytes;
        }
    }
    ASSERT_TRUE(Start());
    WaitForTheFrame("Linkweave - Mission1");
    DialogScript user;
    std::size_t tabsWhenTold = 0;
    user.whenBoxShown = [&] { tabsWhenTold = Tabs().GetPageCount(); };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        user.boxes.clear();
        LogCapture log;
        EXPECT_EQ(app.OpenDocumentFile(platform::Utf16FromUtf8(dir.File(c.file))), nullptr);
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_EQ(user.boxes.front().text, dir.File(c.file) + " cannot be opened: " + c.reason + ".");
        EXPECT_EQ(tabsWhenTold, 1u) << "a tab stood for the refused file";
        EXPECT_TRUE(log.Has(platform::Utf16FromUtf8(dir.File(c.file) + " cannot be opened: " + c.reason)));
        EXPECT_EQ(app.DocManager()->GetDocumentsVector().size(), 1u) << "no empty mission stands in";
        EXPECT_EQ(FrameTitle(), "Linkweave - Mission1");
    }

    // A file of the recent-file list that has gone since it was opened: refused alike, and off the list.
    SCOPED_TRACE("a recent file that has gone");
    const std::string gone = dir.File("gone.kxScript");
    WriteSampleScript("Autoload", gone);
    ASSERT_NE(app.OpenDocumentFile(platform::Utf16FromUtf8(gone)), nullptr);
    Send(SC_CLOSE);
    ASSERT_TRUE(PumpUntil([&] { return app.DocManager()->GetDocumentsVector().size() == 1; }));
    ASSERT_EQ(app.DocManager()->GetHistoryFilesCount(), 1u);
    std::filesystem::remove(gone);
    user.boxes.clear();
    LogCapture log;
    Send(ID_FILE_MRU_FILE1);
    ASSERT_TRUE(PumpUntil([&] { return !user.boxes.empty(); })) << "nothing said";
    Quiet();
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes.front().text, gone + " cannot be opened: it does not exist or cannot be read.");
    EXPECT_TRUE(log.Has(platform::Utf16FromUtf8(gone + " cannot be opened: it does not exist or cannot be read")));
    EXPECT_EQ(app.DocManager()->GetDocumentsVector().size(), 1u);
    EXPECT_EQ(app.DocManager()->GetHistoryFilesCount(), 0u);
}

// A file may place a node above the graph's top (as the sample missions once did): the view reaches up to
// it, the node is drawn and can be dragged back down.
TEST_F(EditorWindows, ANodeAboveTheTopIsDrawnAndCanBeDraggedBack)
{
    kxScript script = Chain(1);
    script.nodes[1].box = {520, -40, 670, 13};
    const std::vector<std::uint8_t> bytes = WriteScript(script);
    std::ofstream(dir.File("Above.kxScript"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(Start(u"-ME Above.kxScript"));
    WaitForTheFrame("Linkweave - Above.kxScript");
    kxEditNode* above = nullptr;
    for (kxEditNode* node : Doc()->nodes)
    {
        above = node->GetRect().top < 0 ? node : above;
    }
    ASSERT_NE(above, nullptr);
    EXPECT_LT(View()->GraphOrigin().y, -40);
    EXPECT_EQ(View()->GetDeviceScrollPosition().y, 0);

    const wxImage screen = ScreenShot(dir.File("above.png"));
    ASSERT_TRUE(screen.IsOk());
    const CRect box = above->GetRect();
    EXPECT_EQ(PixelAt(screen, Screen(CPoint{box.left + 60, box.bottom - 4})), wxColour(255, 155, 155))
        << "the body of the node above the top";

    Drag(Screen(CPoint{box.left + 60, box.top + 30}), Screen(CPoint{box.left + 60, box.top + 130}));
    ASSERT_TRUE(PumpUntil([&] { return above->GetRect().top == 60; })) << above->GetRect().top;
    EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(EditorWindows, TheWindowMenuOpensAnotherViewAndArrangesTheTabs)
{
    ASSERT_TRUE(Start());
    WaitForTheFrame("Linkweave - Mission1");
    CLinkweaveDoc* doc = Doc();
    auto& parent = dynamic_cast<wxAuiMDIParentFrame&>(Frame());
    wxAuiNotebook& tabs = *parent.GetNotebook();
    wxMenuBar& menus = *Frame().GetMenuBar();
    menus.UpdateMenus();
    for (const int command : {ID_WINDOW_NEW, ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE})
    {
        EXPECT_TRUE(menus.IsEnabled(WxCommandId(command))) << command;
    }

    Send(ID_WINDOW_NEW);
    ASSERT_EQ(tabs.GetPageCount(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return View() != nullptr && View()->Canvas()->IsShownOnScreen(); }));
    EXPECT_EQ(Doc(), doc) << "the same mission";
    EXPECT_EQ(doc->nodes.size(), 1u);
    // Each window of the mission carries its name and its number.
    ASSERT_TRUE(PumpUntil([&] { return FrameTitle() == "Linkweave - Mission1:2"; })) << FrameTitle();
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"Mission1:1", "Mission1:2"}));

    // Tile: the two tabs side by side, one under the other; Cascade: both in one group again.
    Send(ID_WINDOW_TILE_HORZ);
    Settle();
    const wxWindow* first = tabs.GetPage(0);
    const wxWindow* second = tabs.GetPage(1);
    ASSERT_TRUE(PumpUntil([&] { return first->IsShownOnScreen() && second->IsShownOnScreen(); }));
    EXPECT_LE(first->GetScreenRect().GetBottom(), second->GetScreenRect().GetTop());
    Send(ID_WINDOW_CASCADE);
    ASSERT_TRUE(PumpUntil([&] { return first->IsShownOnScreen() != second->IsShownOnScreen(); }));

    // A view of a mission that another view still shows goes without a question, even when changed.
    doc->SetModifiedFlag(true);
    ASSERT_TRUE(PumpUntil([&] { return TabTexts() == std::vector<std::string>{"Mission1:1*", "Mission1:2*"}; }));
    DialogScript user;
    Send(SC_CLOSE);
    ASSERT_TRUE(PumpUntil([&] { return tabs.GetPageCount() == 1; }));
    EXPECT_TRUE(user.boxes.empty());
    EXPECT_EQ(Doc(), doc);
    ASSERT_TRUE(PumpUntil([&] { return FrameTitle() == "Linkweave - Mission1*"; })) << FrameTitle();
}

// Two views of a mission one under the other: a node dragged in one is where it now lies in the other once
// that one is exposed (the pixels a view keeps for exposes stand only while nothing changed since).
TEST_F(EditorWindows, AnExposedViewShowsTheGraphAsItIsNow)
{
    ASSERT_TRUE(Start());
    WaitForTheFrame("Linkweave - Mission1");
    CLinkweaveView* first = View();
    Send(ID_WINDOW_NEW);
    Send(ID_WINDOW_TILE_HORZ);
    ASSERT_TRUE(PumpUntil([&] { return View() != first && first->Canvas()->IsShownOnScreen() && View()->Canvas()->IsShownOnScreen(); }));
    Quiet();
    // A graph point in the first view, on the screen.
    const auto inFirst = [&](CPoint graph)
    {
        return first->Canvas()->ClientToScreen(wxPoint(graph.x * first->Zoom() / 100, graph.y * first->Zoom() / 100));
    };
    const CRect before = Doc()->Root()->GetRect();
    const wxPoint oldBody = inFirst(CPoint{before.left + 60, before.bottom - 4});
    const wxImage shown = ScreenShot(dir.File("before.png"));
    ASSERT_TRUE(shown.IsOk());
    ASSERT_NE(PixelAt(shown, oldBody), *wxWHITE) << "the root in the first view";

    Drag(Screen(CPoint{before.left + 20, before.top + 10}), Screen(CPoint{before.left + 20, before.top + 150}));
    ASSERT_TRUE(PumpUntil([&] { return Doc()->Root()->GetRect().top == before.top + 140; }));
    Quiet();
    ASSERT_TRUE(ExposeWindow(FrameTitle()));
    const wxImage exposed = ScreenShot(dir.File("exposed.png"));
    ASSERT_TRUE(exposed.IsOk());
    const CRect after = Doc()->Root()->GetRect();
    EXPECT_EQ(PixelAt(exposed, oldBody), *wxWHITE) << "the root where it was";
    EXPECT_NE(PixelAt(exposed, inFirst(CPoint{after.left + 60, after.bottom - 4})), *wxWHITE) << "the root where it is";
}

// Whether the window's button lies within the window and the screen's work area, outside any area that
// scrolls: in view whatever the window's contents are scrolled to.
::testing::AssertionResult ButtonInView(const wxWindow& window, int id)
{
    const wxWindow* button = window.FindWindow(id);
    if (button == nullptr)
    {
        return ::testing::AssertionFailure() << "no button " << id;
    }
    for (const wxWindow* parent = button->GetParent(); parent != nullptr && parent != &window;
         parent = parent->GetParent())
    {
        if (dynamic_cast<const wxScrollHelper*>(parent) != nullptr)
        {
            return ::testing::AssertionFailure() << "button " << id << " scrolls with the contents";
        }
    }
    const wxRect rect = button->GetScreenRect();
    if (!window.GetScreenRect().Contains(rect) || !wxGetClientDisplayRect().Contains(rect))
    {
        return ::testing::AssertionFailure() << "button " << id << " at " << rect.x << "," << rect.y << " lies outside";
    }
    return ::testing::AssertionSuccess();
}

// Every dialog fits the screen, a laptop's too, with OK and Cancel in view below what scrolls: the settings of
// every node (the mission root's is taller than many screens and scrolls), the About box; and the preview of
// the printed page, with its buttons.
TEST_F(EditorWindows, EveryDialogFitsTheScreenWithItsButtonsInView)
{
    ASSERT_TRUE(Start());
    WaitForTheFrame("Linkweave - Mission1");
    const wxRect screen = wxGetClientDisplayRect();
    DialogScript user;
    bool missionScrolls = false;
    const auto inView = [&](wxDialog& dialog)
    {
        SCOPED_TRACE(dialog.GetTitle().utf8_string());
        EXPECT_TRUE(PumpUntil([&] { return dialog.IsShownOnScreen(); }));
        Quiet();
        EXPECT_TRUE(screen.Contains(dialog.GetScreenRect()));
        EXPECT_TRUE(ButtonInView(dialog, wxID_OK));
        const bool cancels = dialog.FindWindow(wxID_CANCEL) != nullptr;
        if (cancels)
        {
            EXPECT_TRUE(ButtonInView(dialog, wxID_CANCEL));
        }
        for (const wxWindow* child : dialog.GetChildren())
        {
            if (const auto* pane = dynamic_cast<const wxScrolledWindow*>(child); pane != nullptr)
            {
                // Only as high as the screen leaves room for: the controls keep their whole width, their
                // labels shown from the left edge.
                EXPECT_EQ(pane->GetViewStart().x, 0);
                EXPECT_GE(pane->GetClientSize().x, pane->GetVirtualSize().x);
                missionScrolls = missionScrolls ||
                                 (dialog.GetTitle() == "Mission" && pane->GetVirtualSize().y > pane->GetClientSize().y);
            }
        }
        ::Click(dialog, cancels ? IDCANCEL : IDOK);
    };

    // The root's with a double click, as the designer opens it; then every other node's.
    user.Then(inView);
    MoveTo(Screen(CPoint{Doc()->Root()->GetRect().left + 20, Doc()->Root()->GetRect().top + 10}));
    ASSERT_TRUE(DoubleClick());
    ASSERT_TRUE(PumpUntil([&] { return user.captions.size() == 1; }));
    EXPECT_TRUE(missionScrolls) << "the mission dialog is taller than the room the screen leaves";
    BuildPaletteTable();
    for (const kxPaletteEntry& row : PaletteTable)
    {
        if (row.factory != nullptr)
        {
            const std::unique_ptr<kxEditNode> node(row.factory->CreateDetached());
            user.Then(inView);
            node->EditSettings(nullptr);
        }
    }
    EXPECT_GT(user.captions.size(), 40u);
    const std::size_t shown = user.captions.size();
    user.Then(inView);
    Send(ID_APP_ABOUT);
    EXPECT_EQ(user.captions.size(), shown + 1) << "no About box";

    Send(ID_FILE_PRINT_PREVIEW);
    wxWindow* preview = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            for (wxWindow* window : wxTopLevelWindows)
            {
                preview = dynamic_cast<wxPreviewFrame*>(window) != nullptr ? window : preview;
            }
            return preview != nullptr && preview->IsShownOnScreen();
        }))
        << "no preview";
    Quiet();
    EXPECT_TRUE(screen.Contains(preview->GetScreenRect()))
        << preview->GetScreenRect().y << "+" << preview->GetScreenRect().height;
    EXPECT_TRUE(ButtonInView(*preview, wxID_PREVIEW_CLOSE));
    preview->Close();
    ASSERT_TRUE(PumpUntil([] { return !ShownOnScreen("Print Preview"); }));
}

// Answers each modal window of the editor with a key, as a user who clicks into it and presses the key, once
// it is on the screen at rest, and counts them. The toolkit's file chooser tells of its modal loop twice.
class AnswerOnScreen final : public wxModalDialogHook
{
public:
    AnswerOnScreen() { Register(); }
    ~AnswerOnScreen() override { Unregister(); }

    XKey key = XKey::Escape;
    int answered = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (dialog == seen)
        {
            return wxID_NONE;
        }
        seen = dialog;
        // The title its window carries on the screen.
        std::string title = dialog->GetTitle().utf8_string();
        if (const auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        {
            title = box->GetCaption().utf8_string();
        }
        else if (const auto* chooser = dynamic_cast<wxFileDialog*>(dialog))
        {
            title = chooser->GetMessage().utf8_string();
        }
        wxTheApp->CallAfter(
            [this, title, pressed = key]
            {
                EXPECT_TRUE(PumpUntil([&] { return ShownOnScreen(title); })) << title << " is not on the screen";
                Quiet();
                EXPECT_TRUE(PressKeyIn(title, pressed)) << title;
                ++answered;
            });
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        seen = dialog == seen ? nullptr : seen;
    }

private:
    wxDialog* seen = nullptr;
};

// Whatever question, message or dialog the editor shows, the palette is over the main frame once it is
// answered: the toolkit's message box brings the frame to the front, and without a window manager nothing
// puts the palette back.
TEST_F(EditorWindows, EveryQuestionAndDialogLeavesThePaletteOverTheFrame)
{
    WriteSampleScript("Race", dir.File("Race.kxScript"));
    ASSERT_TRUE(Start(u"-ME Race.kxScript"));
    WaitForTheFrame("Linkweave - Race.kxScript");
    PlaceTimeTrigger(CPoint{600, 700});
    ASSERT_TRUE(PumpUntil([&] { return FrameTitle() == "Linkweave - Race.kxScript*"; }));
    AnswerOnScreen user;
    struct Case
    {
        const char* name;
        XKey key;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"the question of a tab's close", XKey::Escape, [&] { Send(SC_CLOSE); }},
        {"the question of a quit", XKey::Escape, [&] { Send(ID_APP_EXIT); }},
        {"a node's dialog", XKey::Escape, [&] { Doc()->Root()->EditSettings(View()); }},
        {"the About box", XKey::Return, [&] { Send(ID_APP_ABOUT); }},
        {"the file chooser", XKey::Escape, [&] { Send(ID_FILE_OPEN); }},
        // Whether to save without the node that is not linked, then "Mission saved".
        {"the message boxes of a save", XKey::Return, [&] { Send(ID_FILE_SAVE); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int answered = user.answered;
        user.key = c.key;
        c.open();
        EXPECT_GT(user.answered, answered) << "nothing was shown";
        Quiet();
        ASSERT_NE(app.m_pMainWnd, nullptr);
        EXPECT_TRUE(StackedAbove(kPaletteTitle, FrameTitle()));
    }
    EXPECT_EQ(FrameTitle(), "Linkweave - Race.kxScript") << "saved";

    Send(ID_FILE_PRINT_PREVIEW);
    ASSERT_TRUE(PumpUntil([] { return ShownOnScreen("Print Preview"); }));
    Quiet();
    ASSERT_TRUE(PressKeyIn("Print Preview", XKey::Escape));
    ASSERT_TRUE(PumpUntil([] { return !ShownOnScreen("Print Preview"); })) << "Escape did not close the preview";
    Quiet();
    EXPECT_TRUE(StackedAbove(kPaletteTitle, FrameTitle())) << "after the preview";
}

} // namespace
