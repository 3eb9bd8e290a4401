#pragma once
// The ANSI code page (Windows-1252) and UTF-8 conversions for text handed to the operating system.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform
{

// One byte of Windows-1252 as a UTF-16 code unit. The five unassigned bytes map to the same code points.
char16_t Cp1252ToUnicode(std::uint8_t byte);

// One UTF-16 code unit as a Windows-1252 byte; `fallback` when the code page has no such character.
std::uint8_t UnicodeToCp1252(char16_t unit, std::uint8_t fallback = '?');

std::string Utf8FromUtf16(std::u16string_view text);
std::u16string Utf16FromUtf8(std::string_view text);

} // namespace platform
