#pragma once
// The editor's resources: the main frame's menu, accelerators, toolbar and title (128), the mission
// document's template string and menu (129), the texts of the commands, the About box (100), and the
// pictures of the toolbar and the application icon, drawn rather than loaded.
#include "platform/mfc/wx/Frame.h"

class CDC;
struct kxDialogTemplate;

constexpr int IDR_MAINFRAME = 128;
constexpr int IDR_MISSIONTYPE = 129;
constexpr int IDD_ABOUTBOX = 100;
// The application icon.
constexpr int IDI_APPLICATION_ICON = 129;
// The view's commands.
constexpr int ID_RUN_MISSION = 32823;
constexpr int ID_RUN_SELECTION = 32824;
constexpr int ID_CAR_SETTINGS = 32825;
// Shows or hides the node palette.
constexpr int ID_VIEW_PALETTE = 32826;

const kxResourceSet& EditorResources();
const kxDialogTemplate& AboutBoxResource();

// The application icon (128 and 129), else the palette's icons.
bool PaintEditorIcon(int iconId, CDC& dc, int width, int height);
// The toolbar's picture of a command.
bool PaintToolbarButton(int command, CDC& dc, int width, int height);
