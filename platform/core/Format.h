#pragma once
// printf-style formatting over UTF-16 text, shaped after the Windows C runtime's wide functions:
// "%s" and "%c" take wide (char16_t) arguments, "%hs"/"%S" and "%hc"/"%C" narrow ones, "%ls"/"%ws"
// wide ones. "%n" is accepted and ignored: nothing is ever written through an argument.
#include <cstdarg>
#include <cstddef>
#include <string>

namespace platform
{

// Appends the formatted text to `out`. Returns false, with `out` holding a partial result, as soon as the
// formatted text would exceed `maxLength` code units; returns true otherwise.
bool FormatU16V(std::u16string& out, const char16_t* format, va_list args, std::size_t maxLength);

} // namespace platform
