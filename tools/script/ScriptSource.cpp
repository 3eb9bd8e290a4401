/*
 * Turns the text form into a kxScript in two passes. The first goes line by line: it splits each
 * line into words, makes the nodes, parses plain values straight into them and sets every label
 * aside with its line number. The second, run once all labels have an index, resolves links, then
 * reference fields, then roots. One quote-aware splitter serves every level, from words down to
 * lists inside records, because it leaves the quotes in place for the next level. The first error
 * ends the parse and leaves the script partly filled.
 */
#include "tools/script/ScriptSource.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <map>
#include <vector>

#include "platform/core/CodePage.h"

namespace
{

// Splits at `separator` where it stands outside double quotes; quotes stay in the parts.
std::vector<std::string> SplitOutsideQuotes(std::string_view text, char separator)
{
    // Starting with one part means that empty text yields a single empty part, not none; callers
    // for which it means an empty list test for it first. Split at commas, `a,"b,c",` gives `a`,
    // `"b,c"` and an empty part.
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // An escaped pair is copied whole, so that \" inside quotes doesn't end them; ParseString
        // removes the backslash later.
        if (c == '\\' && quoted && i + 1 < text.size())
        {
            parts.back() += c;
            parts.back() += text[++i];
            continue;
        }
        if (c == '"')
        {
            quoted = !quoted;
        }
        if (!quoted && c == separator)
        {
            parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    return parts;
}

// Runs of spaces and tabs leave empty parts, which are dropped, so every word has at least one
// character. The second split can start as unquoted because the first cuts only outside quotes.
std::vector<std::string> SplitWords(std::string_view line)
{
    std::vector<std::string> words;
    for (std::string& part : SplitOutsideQuotes(line, ' '))
    {
        for (std::string& word : SplitOutsideQuotes(part, '\t'))
        {
            if (!word.empty())
            {
                words.push_back(std::move(word));
            }
        }
    }
    return words;
}

// A bare word is taken as it stands and must hold no quote; empty text is an empty string. A
// quoted one must end in a quote, and a backslash inside yields the character after it: "a\"b"
// gives a"b, and \n gives a plain n.
bool ParseString(std::string_view text, std::u16string& out)
{
    if (text.empty() || text.front() != '"')
    {
        out = platform::Utf16FromUtf8(text);
        return text.find('"') == std::string_view::npos;
    }
    if (text.size() < 2 || text.back() != '"')
    {
        return false;
    }
    std::string bytes;
    for (std::size_t i = 1; i + 1 < text.size(); ++i)
    {
        // The bound keeps the skip from landing on the closing quote.
        if (text[i] == '\\' && i + 2 < text.size())
        {
            ++i;
        }
        else if (text[i] == '"')
        {
            return false;
        }
        bytes += text[i];
    }
    out = platform::Utf16FromUtf8(bytes);
    return true;
}

// The whole text must be a decimal number from low to high; `out` stays as it was on failure. The
// bounds must lie within 32 bits, or the cast below would lose part of the value.
bool ParseInt(std::string_view text, std::int64_t low, std::int64_t high, std::int32_t& out)
{
    const std::string copy(text);
    // strtoll would read empty text as 0 with nothing left over, and it would pass.
    if (copy.empty())
    {
        return false;
    }
    char* end = nullptr;
    // strtoll sets errno on overflow but doesn't clear it on success, so an older error would
    // count against this number.
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high)
    {
        return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

bool ParseInt32(std::string_view text, std::int32_t& out)
{
    return ParseInt(text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), out);
}

// Stores the variant type that the writer later asks for by kind; with another one its std::get
// would throw. On failure `value` may already be overwritten.
bool ParseValue(kxScriptFieldKind kind, std::string_view text, kxScriptValue& value)
{
    switch (kind)
    {
    case kxScriptFieldKind::Byte:
    case kxScriptFieldKind::Int32:
    {
        std::int32_t number = 0;
        const bool ok = kind == kxScriptFieldKind::Byte ? ParseInt(text, 0, 255, number) : ParseInt32(text, number);
        value = number;
        return ok;
    }
    case kxScriptFieldKind::Float:
    {
        const std::string copy(text);
        char* end = nullptr;
        const float number = std::strtof(copy.c_str(), &end);
        value = number;
        return !copy.empty() && *end == '\0';
    }
    case kxScriptFieldKind::String:
    {
        std::u16string s;
        const bool ok = ParseString(text, s);
        value = std::move(s);
        return ok;
    }
    case kxScriptFieldKind::Int32List:
    case kxScriptFieldKind::PassengerEvents:
    {
        std::vector<std::int32_t> list;
        // Without this test the split's single empty part would be refused as a number, and an
        // empty list couldn't be written.
        if (!text.empty())
        {
            for (const std::string& item : SplitOutsideQuotes(text, ','))
            {
                list.emplace_back();
                if (!ParseInt32(item, list.back()))
                {
                    return false;
                }
            }
        }
        value = std::move(list);
        return true;
    }
    case kxScriptFieldKind::StringList:
    {
        std::vector<std::u16string> list;
        // Here the empty part would pass as a string, giving a list of one empty string in place
        // of an empty list.
        if (!text.empty())
        {
            for (const std::string& item : SplitOutsideQuotes(text, ','))
            {
                if (!ParseString(item, list.emplace_back()))
                {
                    return false;
                }
            }
        }
        value = std::move(list);
        return true;
    }
    case kxScriptFieldKind::Teams:
    {
        // Cut on three levels: records at semicolons, three parts at colons, cars at commas.
        // `1:5:A,B;2:6:` gives team 1 with name 5 and two cars, and team 2 with name 6 and none.
        // Empty text fails, being one record of one part.
        std::vector<kxScriptTeam> teams;
        for (const std::string& record : SplitOutsideQuotes(text, ';'))
        {
            const std::vector<std::string> parts = SplitOutsideQuotes(record, ':');
            if (parts.size() != 3)
            {
                return false;
            }
            kxScriptTeam& team = teams.emplace_back();
            if (!ParseInt32(parts[0], team.team) || !ParseInt32(parts[1], team.name))
            {
                return false;
            }
            if (!parts[2].empty())
            {
                for (const std::string& car : SplitOutsideQuotes(parts[2], ','))
                {
                    if (!ParseString(car, team.cars.emplace_back()))
                    {
                        return false;
                    }
                }
            }
        }
        value = std::move(teams);
        return true;
    }
    case kxScriptFieldKind::ForcedCars:
    {
        std::vector<kxScriptForcedCar> cars;
        for (const std::string& pair : SplitOutsideQuotes(text, ','))
        {
            const std::vector<std::string> parts = SplitOutsideQuotes(pair, ':');
            kxScriptForcedCar& car = cars.emplace_back();
            if (parts.size() != 2 || !ParseString(parts[0], car.carType) || !ParseInt32(parts[1], car.colour))
            {
                return false;
            }
        }
        // The writer stores exactly four pairs, so a fifth would be lost.
        const bool fits = cars.size() <= 4;
        value = std::move(cars);
        return fits;
    }
    // Named nodes are resolved once the whole script is read; the box is the node's own.
    case kxScriptFieldKind::Reference:
    case kxScriptFieldKind::ReferenceList:
    case kxScriptFieldKind::Box:
        return false;
    }
    return false;
}

// Labels as written, with the line they came from, so that an error found after the last line can
// still name the right one.
struct PendingLinks
{
    std::size_t line;
    std::vector<std::string> labels;
};

// A field that names nodes.
struct PendingReference
{
    // An index, since a pointer would go stale when the node list grows.
    std::size_t node;
    std::string field;
    bool list;
    PendingLinks labels;
};

} // namespace

bool ParseScriptSource(std::string_view utf8, kxScript& script, std::string& error)
{
    script = kxScript{};
    std::map<std::string, std::int32_t> labels;
    // Links and roots name nodes that may come later: resolved at the end.
    std::vector<PendingLinks> nodeLinks;
    PendingLinks roots{0, {}};
    std::vector<PendingReference> references;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    // Returns false so that callers can return its result directly. It reports `lineNumber`, which
    // errors found after the loop must set first.
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    while (start <= utf8.size())
    {
        std::size_t end = utf8.find('\n', start);
        if (end == std::string_view::npos)
        {
            end = utf8.size();
        }
        std::string_view line = utf8.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        const std::vector<std::string> words = SplitWords(line);
        // Words are never empty, so the first character exists. The mark counts only at the first
        // word; later in a line it is ordinary text.
        if (words.empty() || words[0][0] == '#')
        {
            continue;
        }
        if (words[0] == "version")
        {
            if (words.size() != 2 || !ParseInt32(words[1], script.version) || script.version < 0)
            {
                return fail("version takes one number from 0");
            }
        }
        else if (words[0] == "root")
        {
            // Several root lines add up in order; a bad label in any of them is reported at the
            // last one.
            roots.line = lineNumber;
            roots.labels.insert(roots.labels.end(), words.begin() + 1, words.end());
        }
        else if (words[0] == "node")
        {
            if (words.size() < 3)
            {
                return fail("node takes a label and a class");
            }
            const kxScriptClass* type = FindScriptClass(words[2]);
            if (type == nullptr)
            {
                return fail("unknown class " + words[2]);
            }
            // The label maps to the index the node is about to get, so this has to run before the
            // node is added. "-" is kept for null.
            if (words[1] == "-" || !labels.emplace(words[1], static_cast<std::int32_t>(script.nodes.size())).second)
            {
                return fail("label " + words[1] + " is used twice or reserved");
            }
            kxScriptNode& node = script.nodes.emplace_back();
            node.className = words[2];
            // One entry per node, even without links, so that nodeLinks[i] belongs to
            // script.nodes[i] when they are resolved.
            PendingLinks& links = nodeLinks.emplace_back(PendingLinks{lineNumber, {}});
            for (std::size_t i = 3; i < words.size(); ++i)
            {
                const std::size_t equals = words[i].find('=');
                if (equals == std::string::npos)
                {
                    return fail("expected <field>=<value>: " + words[i]);
                }
                const std::string name = words[i].substr(0, equals);
                const std::string_view text = std::string_view(words[i]).substr(equals + 1);
                if (name == "links")
                {
                    links.labels = SplitOutsideQuotes(text, ',');
                    if (text.empty())
                    {
                        links.labels.clear();
                    }
                    continue;
                }
                if (name == "box")
                {
                    const std::vector<std::string> sides = SplitOutsideQuotes(text, ',');
                    for (std::size_t s = 0; s < 4; ++s)
                    {
                        if (sides.size() != 4 || !ParseInt32(sides[s], node.box[s]))
                        {
                            return fail("box takes four numbers");
                        }
                    }
                    continue;
                }
                const kxScriptFieldSpec* field = nullptr;
                // A field is accepted whatever the script's version, which a later line may still
                // change; the writer leaves out what the version doesn't hold.
                for (const kxScriptFieldSpec& candidate : type->fields)
                {
                    if (candidate.name == name)
                    {
                        field = &candidate;
                    }
                }
                if (field == nullptr)
                {
                    return fail(node.className + " has no field " + name);
                }
                if (field->kind == kxScriptFieldKind::Reference || field->kind == kxScriptFieldKind::ReferenceList)
                {
                    const bool list = field->kind == kxScriptFieldKind::ReferenceList;
                    PendingLinks named{lineNumber, {}};
                    if (!text.empty())
                    {
                        named.labels = SplitOutsideQuotes(text, ',');
                    }
                    // Exactly one label, "-" included; the `indices.front()` at the end relies on
                    // it.
                    if (!list && named.labels.size() != 1)
                    {
                        return fail(name + " names one node");
                    }
                    references.push_back(PendingReference{script.nodes.size() - 1, name, list, std::move(named)});
                    continue;
                }
                if (!ParseValue(field->kind, text, node.values[name]))
                {
                    return fail("bad value for " + name + ": " + std::string(text));
                }
            }
        }
        else
        {
            return fail("unknown statement " + words[0]);
        }
    }
    // Appends the index of each label to `out`, with "-" as -1, which the writer stores as a null
    // reference.
    auto resolve = [&](const PendingLinks& pending, std::vector<std::int32_t>& out) {
        for (const std::string& label : pending.labels)
        {
            if (label == "-")
            {
                out.push_back(-1);
                continue;
            }
            const auto found = labels.find(label);
            if (found == labels.end())
            {
                lineNumber = pending.line;
                return fail("no node " + label);
            }
            out.push_back(found->second);
        }
        return true;
    };
    for (std::size_t i = 0; i < nodeLinks.size(); ++i)
    {
        if (!resolve(nodeLinks[i], script.nodes[i].links))
        {
            return false;
        }
    }
    for (const PendingReference& reference : references)
    {
        std::vector<std::int32_t> indices;
        if (!resolve(reference.labels, indices))
        {
            return false;
        }
        kxScriptValue& value = script.nodes[reference.node].values[reference.field];
        if (reference.list)
        {
            value = std::move(indices);
        }
        else
        {
            value = indices.front();
        }
    }
    if (roots.labels.empty())
    {
        lineNumber = 0;
        return fail("the script has no root");
    }
    return resolve(roots, script.roots);
}
