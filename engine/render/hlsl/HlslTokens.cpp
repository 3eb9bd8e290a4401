#include "engine/render/hlsl/HlslTokens.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace hlslrewrite
{

namespace
{

bool IsIdentifierStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

} // namespace

// Comments and blanks are skipped; a line starting with '#' is one Directive token.
std::vector<Token> Tokenize(const std::string& s)
{
    static const char* const kPairs[] = {"==", "!=", "<=", ">=", "+=", "-=", "*=", "/=", "%=", "++",
                                         "--", "&&", "||", "<<", ">>", "&=", "|=", "^=", "::"};
    std::vector<Token> tokens;
    std::size_t at = 0;
    bool lineStart = true;
    while (at < s.size())
    {
        const char c = s[at];
        if (c == '\n')
        {
            lineStart = true;
            ++at;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)) != 0)
        {
            ++at;
            continue;
        }
        if (s.compare(at, 2, "//") == 0)
        {
            while (at < s.size() && s[at] != '\n')
            {
                ++at;
            }
            continue;
        }
        if (s.compare(at, 2, "/*") == 0)
        {
            const std::size_t close = s.find("*/", at + 2);
            at = close == std::string::npos ? s.size() : close + 2;
            continue;
        }
        const std::size_t begin = at;
        if (c == '#' && lineStart)
        {
            while (at < s.size() && s[at] != '\n')
            {
                at += s[at] == '\\' && at + 1 < s.size() ? 2 : 1;
            }
            tokens.push_back({Token::Directive, begin, at});
            continue;
        }
        lineStart = false;
        if (IsIdentifierStart(c))
        {
            while (at < s.size() && IsIdentifierChar(s[at]))
            {
                ++at;
            }
            tokens.push_back({Token::Identifier, begin, at});
        }
        else if (std::isdigit(static_cast<unsigned char>(c)) != 0 ||
                 (c == '.' && at + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[at + 1])) != 0))
        {
            while (at < s.size() && (IsIdentifierChar(s[at]) || s[at] == '.' ||
                                     ((s[at] == '+' || s[at] == '-') && (s[at - 1] == 'e' || s[at - 1] == 'E'))))
            {
                ++at;
            }
            tokens.push_back({Token::Number, begin, at});
        }
        else if (c == '"')
        {
            ++at;
            while (at < s.size() && s[at] != '"' && s[at] != '\n')
            {
                at += s[at] == '\\' ? 2 : 1;
            }
            at = std::min(at + 1, s.size());
            tokens.push_back({Token::String, begin, at});
        }
        else
        {
            at += 1;
            for (const char* pair : kPairs)
            {
                if (s.compare(begin, 2, pair) == 0)
                {
                    at = begin + 2;
                    break;
                }
            }
            tokens.push_back({Token::Punctuation, begin, at});
        }
    }
    return tokens;
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
    {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
        {
            return false;
        }
    }
    return true;
}

// Line breaks of a text, to keep the line count of a replaced span.
std::string LineBreaks(const std::string& text)
{
    return std::string(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), '\n');
}

bool IsQualifier(const std::string& word)
{
    for (const char* q : {"uniform", "static", "const", "shared", "extern", "volatile", "row_major", "column_major",
                          "precise", "in", "out", "inout", "inline"})
    {
        if (word == q)
        {
            return true;
        }
    }
    return false;
}

// Splits the tokens between `open` + 1 and `close` - 1 at commas of depth 0.
std::vector<Parameter> SplitList(const Source& s, std::size_t open, std::size_t close)
{
    std::vector<Parameter> items;
    std::size_t start = open + 1;
    int depth = 0;
    for (std::size_t i = open + 1; i < close; ++i)
    {
        const std::string t = s.Text(i);
        if (t == "(" || t == "[" || t == "{")
        {
            ++depth;
        }
        else if (t == ")" || t == "]" || t == "}")
        {
            --depth;
        }
        else if (t == "," && depth == 0)
        {
            if (i > start)
            {
                items.push_back({start, i - 1});
            }
            start = i + 1;
        }
    }
    if (close > start)
    {
        items.push_back({start, close - 1});
    }
    return items;
}

// Function definitions at file scope.
std::vector<Function> FindFunctions(const Source& s)
{
    std::vector<Function> functions;
    int depth = 0;
    for (std::size_t i = 0; i < s.Count(); ++i)
    {
        const std::string t = s.Text(i);
        if (depth == 0 && s.IsIdentifier(i) && s.Is(i + 1, "(") && i > 0 && s.IsIdentifier(i - 1))
        {
            const std::size_t close = s.Match(i + 1);
            std::size_t body = close + 1;
            // Semantics and attributes between the list and the body.
            while (body < s.Count() && !s.Is(body, "{") && !s.Is(body, ";"))
            {
                ++body;
            }
            if (s.Is(body, "{"))
            {
                const std::size_t end = s.Match(body);
                functions.push_back({t, SplitList(s, i + 1, close), body, end, i});
                i = end;
                continue;
            }
        }
        depth += t == "{" ? 1 : t == "}" ? -1 : 0;
    }
    return functions;
}

NumericType ParseNumericType(const std::string& word)
{
    NumericType t;
    if (word == "matrix")
    {
        return {"float", 4, 4, true};
    }
    if (word == "vector")
    {
        return {"float", 1, 4, true};
    }
    for (const char* base : {"float", "half", "double", "int", "uint", "bool", "dword", "min16float", "min10float"})
    {
        const std::size_t n = std::strlen(base);
        if (word.compare(0, n, base) != 0)
        {
            continue;
        }
        const std::string dims = word.substr(n);
        t.base = base;
        if (dims.empty())
        {
            t.valid = true;
        }
        else if (dims.size() == 1 && dims[0] >= '1' && dims[0] <= '4')
        {
            t.columns = dims[0] - '0';
            t.valid = true;
        }
        else if (dims.size() == 3 && dims[1] == 'x' && dims[0] >= '1' && dims[0] <= '4' && dims[2] >= '1' &&
                 dims[2] <= '4')
        {
            t.rows = dims[0] - '0';
            t.columns = dims[2] - '0';
            t.valid = true;
        }
        return t;
    }
    return t;
}

} // namespace hlslrewrite
