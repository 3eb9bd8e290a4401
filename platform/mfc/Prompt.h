#pragma once
// Message boxes and the warning beep, as the Windows interface names them. What shows them is a backend
// (platform/mfc/wx installs the one over wxWidgets); without one a message box is written to standard
// error and answered with its first button, and a beep is dropped, so code that prompts runs anywhere.
#include <cstdint>
#include <string>

class CWnd;

// Buttons and icons of a message box, and the sounds of MessageBeep.
constexpr std::uint32_t MB_OK = 0x00;
constexpr std::uint32_t MB_OKCANCEL = 0x01;
constexpr std::uint32_t MB_YESNO = 0x04;
constexpr std::uint32_t MB_ICONERROR = 0x10;
constexpr std::uint32_t MB_ICONQUESTION = 0x20;
constexpr std::uint32_t MB_ICONWARNING = 0x30;
constexpr std::uint32_t MB_ICONINFORMATION = 0x40;
constexpr std::uint32_t MB_BUTTONMASK = 0x0F;
constexpr std::uint32_t MB_ICONMASK = 0xF0;

// Answers of message boxes and results of dialogs.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct kxPromptBackend
{
    int (*messageBox)(CWnd* owner, const std::u16string& text, const std::u16string& caption,
                      std::uint32_t type) = nullptr;
    void (*beep)(std::uint32_t type) = nullptr;
};

// Installs the backend and returns the one it replaces; a backend of nulls brings the default back.
kxPromptBackend SetPromptBackend(const kxPromptBackend& backend);

// A modal message box over the owner window (none: over the application); returns the button pressed.
int MessageBox(CWnd* owner, const std::u16string& text, const std::u16string& caption, std::uint32_t type);
// A message box with the application's name as caption.
int AfxMessageBox(const std::u16string& text, std::uint32_t type = MB_OK);
// The system sound of the type (MB_ICONWARNING and its sisters); always true.
bool MessageBeep(std::uint32_t type);

// The caption AfxMessageBox gives its boxes.
void SetApplicationName(const std::u16string& name);
const std::u16string& ApplicationName();
