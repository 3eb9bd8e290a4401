#pragma once
// Writes language tables (".KXL") in the engine's format, with the texts scrambled as the engine's reader
// expects, and reads their text source: one entry per line, "key<TAB>text", UTF-8; empty lines and lines
// starting with '#' are skipped; in the text "\n", "\t" and "\\" stand for a line feed, a tab and a
// backslash.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class kxOutputStream;

struct kxLanguageEntry
{
    std::int32_t key = 0;
    std::u16string text;
};

// format 0: 8-bit texts (through the ANSI code page); format 1: UTF-16 texts.
bool WriteLanguage(kxOutputStream& out, const std::vector<kxLanguageEntry>& entries, std::int32_t format);

// False with `error` naming the line when a line is not "key<TAB>text" with a decimal key.
bool ParseLanguageSource(std::string_view utf8, std::vector<kxLanguageEntry>& entries, std::string& error);
