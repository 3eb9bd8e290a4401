/*
 * Loads scrambled text tables into a key-to-text map and answers lookups from it. Load opens the
 * file, and Read checks the header, unscrambles each entry into a local list and moves the list
 * into the map only once the whole table has been read. The map belongs to the caller and may be
 * shared by several languages, so what one load or lookup adds is seen by the others.
 */
#include "engine/files/Language.h"

#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "platform/core/CodePage.h"

namespace
{

// The key depends only on the position and starts again with each text. The sum is cut to its low
// byte: for i = 3 it is 0x10B, which gives 0x0B.
std::uint8_t Key8(std::size_t i)
{
    return static_cast<std::uint8_t>(0x5Au + 0x3Bu * static_cast<std::uint32_t>(i));
}

// Cut to 16 bits in the same way, first at i = 18, where 67311 becomes 1775.
char16_t Key16(std::size_t i)
{
    return static_cast<char16_t>(0x3CA5u + 0x0B3Du * static_cast<std::uint32_t>(i));
}

// Smallest stored entry: the key and an empty string's count.
constexpr std::int32_t kMinEntryBytes = 8;

} // namespace

std::u16string UnscrambleText(std::u16string_view stored)
{
    std::u16string out(stored.size(), u'\0');
    for (std::size_t i = 0; i < stored.size(); ++i)
    {
        // Bytes arrive widened as signed, so 0xE9 comes in as 0xFFE9 and is masked back to 0xE9.
        // The XOR has to come before the code page conversion: a stored 0x1B at position 0 gives
        // 0x41, the letter A.
        out[i] = platform::Cp1252ToUnicode(static_cast<std::uint8_t>((stored[i] & 0xFFu) ^ Key8(i)));
    }
    return out;
}

std::u16string ScrambleText(std::u16string_view text)
{
    std::u16string out(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // The reverse order of UnscrambleText: first the code page byte, then the XOR, so the
        // result stays within 0 to 255.
        out[i] = static_cast<char16_t>(platform::UnicodeToCp1252(text[i]) ^ Key8(i));
    }
    return out;
}

std::u16string UnscrambleWideText(std::u16string_view stored)
{
    std::u16string out(stored.size(), u'\0');
    for (std::size_t i = 0; i < stored.size(); ++i)
    {
        out[i] = static_cast<char16_t>(stored[i] ^ Key16(i));
    }
    return out;
}

std::u16string ScrambleWideText(std::u16string_view text)
{
    return UnscrambleWideText(text);
}

// The name "None" stays until Read has succeeded, which lets a caller recognise a failed load.
kxLanguage::kxLanguage(kxIdNameMap* map) : texts(map), name(u"None") {}

kxLanguage kxLanguage::Read(kxStream& stream, kxIdNameMap* map)
{
    kxLanguage result(map);
    const std::u16string& path = stream.Path();
    if (!stream.Exists())
    {
        LogMessage(gLog, "%s not found", path.c_str());
        return result;
    }
    for (const char magic : {'K', 'X', '2'})
    {
        if (stream.ReadByte() != static_cast<std::uint8_t>(magic))
        {
            LogMessage(gLog, "%s is NOT a KXL File", path.c_str());
            return result;
        }
    }
    stream.ReadInt32();
    stream.ReadInt32();
    const std::int32_t format = stream.ReadInt32();
    const std::int32_t count = stream.ReadInt32();
    if (format != 0 && format != 1)
    {
        return result;
    }
    // Everything is read before the shared map is touched, so a damaged table changes nothing.
    std::vector<std::pair<std::int32_t, std::u16string>> entries;
    std::u16string extra;
    // The count is checked against the bytes left before anything is reserved, so a damaged count
    // cannot ask for a huge allocation. With 80 bytes left, at most 10 entries are believed.
    bool damaged = stream.Failed() || count < 0 || count > stream.Remaining() / kMinEntryBytes;
    if (!damaged)
    {
        entries.reserve(static_cast<std::size_t>(count));
    }
    for (std::int32_t i = 0; !damaged && i < count; ++i)
    {
        const std::int32_t key = stream.ReadInt32();
        std::u16string text = format == 0 ? UnscrambleText(stream.ReadString()) : UnscrambleWideText(stream.ReadWideString());
        if (stream.Failed())
        {
            damaged = true;
            break;
        }
        if (format == 1)
        {
            for (const char16_t c : text)
            {
                // Collected from UTF-16 texts only; an 8-bit text can also yield such a character,
                // as byte 0x80 is the euro sign U+20AC, but it is not listed.
                if (c >= 256 && extra.find(c) == std::u16string::npos)
                {
                    extra.push_back(c);
                }
            }
        }
        entries.emplace_back(key, TrimRight(text));
    }
    if (damaged)
    {
        LogMessage(gLog, "%s is a damaged KXL File", path.c_str());
        return result;
    }
    if (map != nullptr)
    {
        for (auto& [key, text] : entries)
        {
            // emplace does not overwrite, so a placeholder that GetText stored earlier also
            // outlives a table that has the key.
            map->emplace(key, std::move(text));
        }
    }
    result.extraCharacters = std::move(extra);
    result.name = path;
    return result;
}

kxLanguage kxLanguage::Load(const std::u16string& path, kxIdNameMap* map)
{
    const std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(path);
    return Read(*stream, map);
}

// `texts` must not be null here, although Read accepts a null map. The pointer returned refers to
// the map's own string, not to a copy.
const std::u16string* kxLanguage::GetText(std::int32_t key)
{
    auto it = texts->find(key);
    if (it == texts->end())
    {
        LogNotice(gLog, "kxEngine: Requested key %d is not in language", key);
        // Stored in the map so that the next request finds it and logs nothing; key 42 gives
        // "Undefined key ^142^7".
        InsertIdName(*texts, key, FormatWide("Undefined key ^1%d^7", key));
        it = texts->find(key);
    }
    return &it->second;
}
