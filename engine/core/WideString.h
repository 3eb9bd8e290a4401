#pragma once
// Helpers on the engine's wide (UTF-16) strings: bounded printf-style formatting, searching, cutting,
// trimming, case, numbers and conversion to and from the ANSI code page. A blank is the space character.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

// Formatting: the result is empty when the formatted text would need more than 1023 characters; when it
// fits, it is the text up to its first NUL. "%s" takes a wide (const char16_t*) string.
std::u16string FormatWideWV(const char16_t* format, va_list args);
std::u16string FormatWideW(const char16_t* format, ...);
// The 8-bit format is widened first, so "%s" and "%c" in it still take wide arguments.
std::u16string FormatWideV(const char* format, va_list args);
std::u16string FormatWide(const char* format, ...);

constexpr std::size_t kFormatLimit = 1023;

bool StartsWith(std::u16string_view text, std::u16string_view prefix);
bool EndsWith(std::u16string_view text, std::u16string_view suffix);
// Index of the n-th occurrence (n from 1); the text's length when there are fewer.
std::int32_t FindChar(std::u16string_view text, char16_t c, std::int32_t n = 1);
// Index of the n-th occurrence counted from the end; -1 when there are fewer.
std::int32_t FindLastChar(std::u16string_view text, char16_t c, std::int32_t n = 1);
// Occurrences may overlap. The text's length when there are fewer, or when the text is empty.
std::int32_t FindSubstring(std::u16string_view text, std::u16string_view what, std::int32_t n = 1);
// -1 when there are fewer, or when the text is empty.
std::int32_t FindLastSubstring(std::u16string_view text, std::u16string_view what, std::int32_t n = 1);
bool Equals(std::u16string_view a, std::u16string_view b);
bool NotEquals(std::u16string_view a, std::u16string_view b);
std::int32_t LengthToNul(std::u16string_view text);

std::u16string SubString(std::u16string_view text, std::int32_t start, std::int32_t count);
std::u16string SubStringFrom(std::u16string_view text, std::int32_t start);
// Trimming removes blanks and NUL characters.
std::u16string TrimLeft(std::u16string_view text);
std::u16string TrimRight(std::u16string_view text);
std::u16string Trim(std::u16string_view text);
// Every caret doubled, so text typed by a person shows as typed where "^" and a character would be read
// as a colour code.
std::u16string EscapeColourCodes(std::u16string_view text);

// In place; only a to z change.
void ToUpper(std::u16string& text);
// The same on a copy.
std::u16string ToUpperCopy(std::u16string_view text);
// Decimal integer from `start` on: leading white space skipped, 0 when there is no number.
std::int32_t ToInt(std::u16string_view text, std::int32_t start = 0);
float ToFloat(std::u16string_view text, std::int32_t start = 0);

// One code unit per byte through the ANSI code page; length -1 reads up to the NUL.
std::u16string AnsiToWide(const char* text, std::int32_t length = -1);
// One byte per code unit; characters outside the code page become '?'.
std::string WideToAnsi(std::u16string_view text);
