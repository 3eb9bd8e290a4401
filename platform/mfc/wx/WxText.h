#pragma once
// Texts between the layer's UTF-16 strings and wxWidgets' strings, for the backend's own sources.
#include <string>

#include <wx/string.h>

#include "platform/core/CodePage.h"

inline wxString WxText(const std::u16string& text)
{
    return wxString::FromUTF8(platform::Utf8FromUtf16(text));
}

inline std::u16string TextOf(const wxString& text)
{
    return platform::Utf16FromUtf8(text.utf8_string());
}
