/*
 * Builds the editor's fixed tables in code: menus, keys, toolbar, command texts and the About box.
 * MakeResources assembles one kxResourceSet keyed by resource ID, with the File, View and Help
 * menus coming from helper functions that both menu bars share. EditorResources and
 * AboutBoxResource each build their table on the first call and hand out a reference to that same
 * constant object afterwards. The command IDs tie the tables together: one ID can have a menu
 * entry, a key, a toolbar picture and a text.
 */
#include "editor/EditorResources.h"

#include <wx/defs.h>

#include "editor/PaletteDialog.h"
#include "game/session/ProgramEntry.h"
#include "platform/mfc/Dialog.h"

namespace
{

using namespace kxmenu;

// The flag picks the menu bar: false gives the main frame's File menu, true the mission
// document's, which adds saving and printing. Print Setup, the recent file entry and Exit close
// both.
std::vector<kxMenuTemplate> FileMenu(bool document)
{
    // In a menu text, & marks the mnemonic letter and the part after the tab is the key shown at
    // the right.
    std::vector<kxMenuTemplate> items{Item(u"&New\tCtrl+N", ID_FILE_NEW),
                                      Item(u"&Open...\tCtrl+O", ID_FILE_OPEN)};
    if (document)
    {
        items.push_back(Item(u"&Save\tCtrl+S", ID_FILE_SAVE));
        items.push_back(Item(u"Save &As...", ID_FILE_SAVE_AS));
        items.push_back(Separator());
        items.push_back(Item(u"&Print...\tCtrl+P", ID_FILE_PRINT));
        items.push_back(Item(u"Print Pre&view", ID_FILE_PRINT_PREVIEW));
    }
    else
    {
        // Without a document this separator alone stands between Open and Print Setup; with one,
        // Print Setup joins the print entries directly.
        items.push_back(Separator());
    }
    items.push_back(Item(u"P&rint Setup...", ID_FILE_PRINT_SETUP));
    items.push_back(Separator());
    items.push_back(Item(u"Recent File", ID_FILE_MRU_FILE1));
    items.push_back(Separator());
    items.push_back(Item(u"E&xit", ID_APP_EXIT));
    return items;
}

// Both menu bars take this menu, so an entry added here appears in the two of them.
kxMenuTemplate ViewMenu()
{
    return Popup(u"&View", {Item(u"&Toolbar", ID_VIEW_TOOLBAR), Item(u"&Status Bar", ID_VIEW_STATUS_BAR),
                            Item(u"&Palette\tCtrl+T", ID_VIEW_PALETTE)});
}

kxMenuTemplate HelpMenu()
{
    return Popup(u"&Help", {Item(u"&About Linkweave...", ID_APP_ABOUT)});
}

kxResourceSet MakeResources()
{
    kxResourceSet set;
    set.menus[IDR_MAINFRAME] = Popup(u"", {Popup(u"&File", FileMenu(false)), ViewMenu(), HelpMenu()});
    // The outer popup has no text and just holds the bar's titles. Misc sits in the document's bar
    // alone, as its command is handled by the view.
    set.menus[IDR_MISSIONTYPE] = Popup(
        u"",
        {Popup(u"&File", FileMenu(true)),
         Popup(u"&Edit",
               {Item(u"&Undo\tCtrl+Z", ID_EDIT_UNDO), Separator(), Item(u"Cu&t\tCtrl+X", ID_EDIT_CUT),
                Item(u"&Copy\tCtrl+C", ID_EDIT_COPY), Item(u"&Paste\tCtrl+V", ID_EDIT_PASTE)}),
         ViewMenu(), Popup(u"Misc", {Item(u"Car Settings", ID_CAR_SETTINGS)}),
         Popup(u"&Window", {Item(u"&New Window", ID_WINDOW_NEW), Item(u"&Cascade", ID_WINDOW_CASCADE),
                            Item(u"&Tile", ID_WINDOW_TILE_HORZ), Item(u"&Arrange Icons", ID_WINDOW_ARRANGE)}),
         HelpMenu()});
    // The key in a menu text is written separately from this table, so changing a key means
    // changing both. Some commands have two entries: Copy answers Ctrl+C and Ctrl+Insert.
    set.accelerators[IDR_MAINFRAME] = {
        {wxACCEL_CTRL, 'C', ID_EDIT_COPY},        {wxACCEL_CTRL, WXK_INSERT, ID_EDIT_COPY},
        {wxACCEL_SHIFT, WXK_DELETE, ID_EDIT_CUT}, {wxACCEL_CTRL, 'X', ID_EDIT_CUT},
        {wxACCEL_CTRL, 'V', ID_EDIT_PASTE},       {wxACCEL_SHIFT, WXK_INSERT, ID_EDIT_PASTE},
        {wxACCEL_ALT, WXK_BACK, ID_EDIT_UNDO},    {wxACCEL_CTRL, 'Z', ID_EDIT_UNDO},
        {wxACCEL_CTRL, 'N', ID_FILE_NEW},         {wxACCEL_CTRL, 'O', ID_FILE_OPEN},
        {wxACCEL_CTRL, 'R', ID_RUN_MISSION},      {wxACCEL_CTRL, 'S', ID_FILE_SAVE},
        {wxACCEL_NORMAL, WXK_F6, ID_NEXT_PANE},   {wxACCEL_SHIFT, WXK_F6, ID_PREV_PANE},
        // A tab closes as a child frame does; Ctrl+W is the toolkit's usual key for it.
        {wxACCEL_CTRL, WXK_F4, SC_CLOSE},         {wxACCEL_CTRL, 'W', SC_CLOSE},
        {wxACCEL_CTRL, 'T', ID_VIEW_PALETTE},
    };
    // The document's frames answer the same keys.
    set.accelerators[IDR_MISSIONTYPE] = set.accelerators[IDR_MAINFRAME];
    // Buttons appear in this order. PaintToolbarButton draws each picture by command ID, so a new
    // button also needs a case in PaintButton, or its picture stays blank.
    set.toolbars[IDR_MAINFRAME] = {16,
                                   15,
                                   {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR, ID_EDIT_CUT,
                                    ID_EDIT_COPY, ID_EDIT_PASTE, ID_SEPARATOR, ID_RUN_MISSION, ID_SEPARATOR,
                                    ID_RUN_SELECTION, ID_APP_ABOUT},
                                   &PaintToolbarButton};
    // For a command, the text before the line break is the status bar prompt and the text after it
    // the tooltip. The mission type's string is split by position instead, so its empty first
    // field must keep its line break.
    set.strings = {
        {IDR_MAINFRAME, u"Linkweave"},
        {IDR_MISSIONTYPE,
         u"\nMission\nMission\nMission files (*.kxScript)\n.kxScript\naaaa\nMission files\n"},
        {AFX_IDS_APP_TITLE, u"Linkweave"},
        {AFX_IDS_IDLEMESSAGE, u"Ready"},
        {ID_FILE_NEW, u"Create a new document\nNew"},
        {ID_FILE_OPEN, u"Open an existing document\nOpen"},
        {ID_FILE_SAVE, u"Save the active document\nSave"},
        {ID_FILE_SAVE_AS, u"Save the active document with a new name\nSave As"},
        {ID_FILE_PRINT_SETUP, u"Change the printer and printing options\nPrint Setup"},
        {ID_FILE_PRINT, u"Run the active script\nRun"},
        {ID_FILE_PRINT_PREVIEW, u"Display full pages\nPrint Preview"},
        {ID_FILE_MRU_FILE1, u"Open this document"},
        {ID_APP_ABOUT, u"Display program information, version number and copyright\nAbout"},
        {ID_APP_EXIT, u"Quit the application; prompts to save documents\nExit"},
        {ID_EDIT_UNDO, u"Undo the last action\nUndo"},
        {ID_EDIT_CUT, u"Cut the selection and put it on the Clipboard\nCut"},
        {ID_EDIT_COPY, u"Copy the selection and put it on the Clipboard\nCopy"},
        {ID_EDIT_PASTE, u"Insert Clipboard contents\nPaste"},
        {ID_VIEW_TOOLBAR, u"Show or hide the toolbar\nToggle ToolBar"},
        {ID_VIEW_STATUS_BAR, u"Show or hide the status bar\nToggle StatusBar"},
        {ID_VIEW_PALETTE, u"Show or hide the node palette\nToggle Palette"},
        {ID_WINDOW_NEW, u"Open another window for the active document\nNew Window"},
        {ID_WINDOW_CASCADE, u"Arrange windows so they overlap\nCascade Windows"},
        {ID_WINDOW_TILE_HORZ, u"Arrange windows as non-overlapping tiles\nTile Windows"},
        {ID_WINDOW_ARRANGE, u"Arrange icons at the bottom of the window\nArrange Icons"},
        {ID_NEXT_PANE, u"Switch to the next window pane\nNext Pane"},
        {ID_PREV_PANE, u"Switch back to the previous window pane\nPrevious Pane"},
    };
    set.checkedCommands = {ID_VIEW_PALETTE};
    // Nothing carries these out (the views have no panes to switch between).
    set.unhandledCommands = {ID_FILE_PRINT_SETUP, ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY,
                             ID_EDIT_PASTE,       ID_NEXT_PANE, ID_PREV_PANE};
    return set;
}

} // namespace

// The set is built on the first call and lives until the program ends, so callers may keep the
// reference.
const kxResourceSet& EditorResources()
{
    static const kxResourceSet resources = MakeResources();
    return resources;
}

const kxDialogTemplate& AboutBoxResource()
{
    using namespace kxdlg;
    // The version label is chosen once, on the first call: if VersionText is empty then, the build
    // label stays even when VersionText is filled later.
    static const kxDialogTemplate resource{
        IDD_ABOUTBOX,
        u"About Granite Run Editor",
        {Row({Icon(IDI_APPLICATION_ICON), Column({Label(u"Linkweave, the mission editor of Velvet Run"),
                                                  Label(VersionText.empty() ? u"Build 457" : VersionText)})}),
         Button(IDOK, u"OK")}};
    return resource;
}
