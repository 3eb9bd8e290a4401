#pragma once
// The MFC-shaped layer over wxWidgets 3.2: message boxes and the beep, dialogs built from their templates
// (modal and modeless), and the device context over a wxDC. Needs a running wxApp: InstallWxBackend after
// the application's initialisation, before the first dialog.
//
// wxWidgets refuses window identifiers from 4999 to 5999 and from 0x7fff on: a template's identifiers in
// those ranges get identifiers of wx's own, and the commands still name them by the template's. OK and
// Cancel are wx's stock identifiers.
#include <cstdint>

class CDC;
class CWnd;

// Draws the program's icon of that identifier into a width by height area from (0, 0); false for an
// identifier the program has no icon for.
using kxIconPainter = bool (*)(int iconId, CDC& dc, int width, int height);

// Message boxes as wxMessageDialog, the beep as wxBell, dialogs as wxDialog; the end of every modal window
// puts the main frame's tool windows back over it.
void InstallWxBackend();
// Puts the defaults back (standard error, no dialogs).
void RemoveWxBackend();
void SetIconPainter(kxIconPainter painter);

// The wxWindow behind a CWnd that has one (a CWnd's nativeWindow holds a wxWindow*).
class wxWindow;
wxWindow* WxWindowOf(CWnd* window);
// Puts a top-level window above the others, leaving the keyboard where it is (wxWidgets' Raise activates it).
void RaiseWithoutFocus(wxWindow& window);
// The tool windows of the application's main frame over it again (every modal window's end does this).
void KeepToolWindowsOnTop();
// The program's icon of that identifier drawn on white at the size; not IsOk() when it has none.
class wxBitmap;
wxBitmap WxIconBitmap(int iconId, int width, int height);
// The same with another painter.
wxBitmap WxPaintedBitmap(kxIconPainter painter, int id, int width, int height);
