/*
 * Routes message boxes and beeps through one replaceable pair of function pointers, each tested
 * for null at its own call, so a backend may supply just one.
 */
#include "platform/mfc/Prompt.h"

#include <cstdio>

#include "platform/core/CodePage.h"

namespace
{

kxPromptBackend promptBackend;
std::u16string applicationName;

int FirstButton(std::uint32_t type)
{
    // MB_YESNO | MB_ICONQUESTION is 0x24, masked to 0x04, hence IDYES; every other button set,
    // MB_OKCANCEL included, gives IDOK.
    return (type & MB_BUTTONMASK) == MB_YESNO ? IDYES : IDOK;
}

} // namespace

kxPromptBackend SetPromptBackend(const kxPromptBackend& replacement)
{
    // Copied before the overwrite, so the caller can reinstall it later.
    const kxPromptBackend previous = promptBackend;
    promptBackend = replacement;
    return previous;
}

int MessageBox(CWnd* owner, const std::u16string& text, const std::u16string& caption, std::uint32_t type)
{
    if (promptBackend.messageBox != nullptr)
    {
        return promptBackend.messageBox(owner, text, caption, type);
    }
    std::fprintf(stderr, "%s: %s\n", platform::Utf8FromUtf16(caption).c_str(), platform::Utf8FromUtf16(text).c_str());
    return FirstButton(type);
}

int AfxMessageBox(const std::u16string& text, std::uint32_t type)
{
    // A box that names no icon of its own warns, as the framework's boxes do.
    const std::uint32_t buttons = type & MB_BUTTONMASK;
    // A plain MB_OKCANCEL (0x01) becomes 0x31; a plain MB_YESNO passes on without an icon.
    if ((type & MB_ICONMASK) == 0 && (buttons == MB_OK || buttons == MB_OKCANCEL))
    {
        type |= MB_ICONWARNING;
    }
    return MessageBox(nullptr, text, applicationName, type);
}

bool MessageBeep(std::uint32_t type)
{
    if (promptBackend.beep != nullptr)
    {
        promptBackend.beep(type);
    }
    return true;
}

void SetApplicationName(const std::u16string& name)
{
    applicationName = name;
}

// The reference is to the stored string itself, so a later SetApplicationName changes what its
// holder reads.
const std::u16string& ApplicationName()
{
    return applicationName;
}
