/*
 * Covers both steps of building a language table: ParseLanguageSource turns the text source into
 * entries, and WriteLanguage stores them scrambled. Entries keep their source order, and a
 * repeated key is kept as a further entry.
 */
#include "tools/language/LanguageWriter.h"

#include <charconv>

#include "engine/core/Stream.h"
#include "engine/files/Language.h"
#include "platform/core/CodePage.h"

bool WriteLanguage(kxOutputStream& out, const std::vector<kxLanguageEntry>& entries, std::int32_t format)
{
    bool ok = out.Write("KX2", 3) == 3;
    // After the first failed write, ok stays false and the && chains skip the writes that follow.
    ok = ok && out.WriteInt32(0) == 1 && out.WriteInt32(0) == 1;
    ok = ok && out.WriteInt32(format) == 1 && out.WriteInt32(static_cast<std::int32_t>(entries.size())) == 1;
    for (const kxLanguageEntry& entry : entries)
    {
        if (!ok)
        {
            break;
        }
        ok = out.WriteInt32(entry.key) == 1;
        if (format == 0)
        {
            ok = ok && out.WriteString(ScrambleText(entry.text)) == 1;
        }
        else
        {
            ok = ok && out.WriteWideString(ScrambleWideText(entry.text)) == 1;
        }
    }
    out.Flush();
    return ok;
}

namespace
{

// A backslash before another character, or at the very end, stays as it is. Taking both characters
// of a pair at once makes two backslashes and an n into one backslash and an n, not a line feed.
std::string Unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 1 < text.size())
        {
            const char next = text[i + 1];
            if (next == 'n' || next == 't' || next == '\\')
            {
                out += next == 'n' ? '\n' : (next == 't' ? '\t' : '\\');
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

bool ParseLanguageSource(std::string_view utf8, std::vector<kxLanguageEntry>& entries, std::string& error)
{
    std::size_t lineNumber = 0;
    while (!utf8.empty())
    {
        // Counted before blank and '#' lines are skipped, so an error names the line as an editor
        // shows it.
        ++lineNumber;
        const std::size_t end = utf8.find('\n');
        std::string_view line = utf8.substr(0, end);
        utf8 = end == std::string_view::npos ? std::string_view() : utf8.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#')
        {
            continue;
        }
        const std::size_t tab = line.find('\t');
        kxLanguageEntry entry;
        const char* keyEnd = line.data() + (tab == std::string_view::npos ? line.size() : tab);
        const auto parsed = std::from_chars(line.data(), keyEnd, entry.key);
        // The number must end exactly at the tab: "12a" and "12 " fail, as does a key too large
        // for 32 bits. Entries read before the bad line stay in the list.
        if (tab == std::string_view::npos || parsed.ec != std::errc() || parsed.ptr != keyEnd)
        {
            error = "line " + std::to_string(lineNumber) + ": expected a decimal key, a tab and the text";
            return false;
        }
        // The first tab ends the key, so further tabs belong to the text.
        entry.text = platform::Utf16FromUtf8(Unescape(line.substr(tab + 1)));
        entries.push_back(std::move(entry));
    }
    return true;
}
