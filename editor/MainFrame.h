#pragma once
// The editor's frames: the main frame with its toolbar and status bar (menu 128 while no mission is open),
// and the child frame of one mission's view (menu 129), shown as a tab of the main frame.
#include "platform/mfc/wx/Frame.h"

class CMainFrame final : public CMDIFrameWnd
{
public:
    // The framework's creation, then the toolbar (128) docked at the top and the status bar with its prompt
    // pane and the caps, num and scroll lock indicators; -1 when a bar cannot be made.
    int OnCreate() override;

    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
};

class CChildFrame final : public CMDIChildWnd
{
public:
    using CMDIChildWnd::CMDIChildWnd;
};
