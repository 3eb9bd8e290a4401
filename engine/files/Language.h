#pragma once
// Language tables: every text the player reads is looked up by a numeric key in the active table, loaded
// from a ".KXL" file in "Misc". A key the table lacks yields a visible placeholder instead of failing.
//
// File: "KX2", two unused int32, int32 text format (0: 8-bit texts, 1: UTF-16 texts), int32 entry count,
// then per entry an int32 key and a stored string (int32 count, then the bytes or UTF-16 units).
//
// The stored texts are scrambled with a position-keyed XOR, character i of a text with:
//   8-bit texts:  key8(i) = (0x5A + 0x3B * i) mod 256, over the Windows-1252 byte of the character;
//   UTF-16 texts: key16(i) = (0x3CA5 + 0x0B3D * i) mod 65536, over the UTF-16 code unit.
// Each routine is its own inverse; the writer in tools/ scrambles with the same functions.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/TypeName.h"

class kxStream;

// `stored` as the stream reads an 8-bit string (bytes widened as signed); the result is widened through
// the ANSI code page.
std::u16string UnscrambleText(std::u16string_view stored);
// Each character through the ANSI code page ('?' when it has none), scrambled; one unit per byte (0-255),
// as kxOutputStream::WriteString writes them.
std::u16string ScrambleText(std::u16string_view text);
std::u16string UnscrambleWideText(std::u16string_view stored);
std::u16string ScrambleWideText(std::u16string_view text);

class kxLanguage
{
public:
    // `map` is the key-to-text table this language fills and reads; the engine owns one and every language
    // it loads shares it.
    explicit kxLanguage(kxIdNameMap* map);

    // Opens the path through the file system and reads it (see Read).
    static kxLanguage Load(const std::u16string& path, kxIdNameMap* map);
    // Reads a table; keys already in the map keep their text. A stream that is not a table, or one that
    // ends early, leaves the map as it was and yields a language named "None" (with a line in the log).
    static kxLanguage Read(kxStream& stream, kxIdNameMap* map);

    // A missing key is logged once and gets the text "Undefined key ^1<key>^7" from then on.
    const std::u16string* GetText(std::int32_t key);
    void Clear() { extraCharacters.clear(); }

    // Every distinct character of code 256 or more in the UTF-16 texts, in order of first appearance.
    std::u16string extraCharacters;
    kxIdNameMap* texts;
    std::u16string name;
};
