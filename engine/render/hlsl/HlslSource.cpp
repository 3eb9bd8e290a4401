#include "engine/render/hlsl/HlslSource.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

namespace
{

// ---- Tokens ------------------------------------------------------------------------------------------------

struct Token
{
    enum Kind
    {
        Identifier,
        Number,
        String,
        Punctuation,
        Directive,
    };
    Kind kind;
    std::size_t begin;
    std::size_t end;
};

bool IsIdentifierStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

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

// A token list over one text, with the edits to make to it.
class Source
{
public:
    explicit Source(const std::string& text) : text(text), tokens(Tokenize(text)) {}

    std::size_t Count() const { return tokens.size(); }
    std::string Text(std::size_t i) const
    {
        return i < tokens.size() ? text.substr(tokens[i].begin, tokens[i].end - tokens[i].begin) : std::string();
    }
    bool Is(std::size_t i, const char* word) const
    {
        return i < tokens.size() && tokens[i].end - tokens[i].begin == std::strlen(word) &&
               text.compare(tokens[i].begin, std::strlen(word), word) == 0;
    }
    bool IsIdentifier(std::size_t i) const { return i < tokens.size() && tokens[i].kind == Token::Identifier; }
    bool IsDirective(std::size_t i) const { return i < tokens.size() && tokens[i].kind == Token::Directive; }

    // The index of the token closing the bracket opened at `open`; Count() when it is not closed.
    std::size_t Match(std::size_t open) const
    {
        const std::string opening = Text(open);
        const char* closing = opening == "{" ? "}" : opening == "(" ? ")" : opening == "[" ? "]" : ">";
        int depth = 0;
        for (std::size_t i = open; i < tokens.size(); ++i)
        {
            if (Is(i, opening.c_str()))
            {
                ++depth;
            }
            else if (Is(i, closing) && --depth == 0)
            {
                return i;
            }
        }
        return tokens.size();
    }

    // The next ';' at bracket depth 0 from `i`, skipping annotations (<...>) too when `annotations` is set.
    std::size_t StatementEnd(std::size_t i, bool annotations) const
    {
        int depth = 0;
        for (; i < tokens.size(); ++i)
        {
            const std::string t = Text(i);
            if (t == "{" || t == "(" || t == "[" || (annotations && t == "<"))
            {
                ++depth;
            }
            else if (t == "}" || t == ")" || t == "]" || (annotations && t == ">"))
            {
                --depth;
            }
            else if (t == ";" && depth <= 0)
            {
                return i;
            }
        }
        return tokens.size();
    }

    // Text from the start of token `first` to the end of token `last`.
    std::string Span(std::size_t first, std::size_t last) const
    {
        if (first > last || last >= tokens.size())
        {
            return {};
        }
        return text.substr(tokens[first].begin, tokens[last].end - tokens[first].begin);
    }

    void Replace(std::size_t begin, std::size_t end, std::string with) { edits.push_back({begin, end, std::move(with)}); }
    void ReplaceTokens(std::size_t first, std::size_t last, const std::string& with)
    {
        Replace(tokens[first].begin, tokens[last].end, with);
    }
    // Blanks the tokens from `first` to `last`, line breaks kept.
    void Blank(std::size_t first, std::size_t last)
    {
        if (last >= tokens.size())
        {
            last = tokens.size() - 1;
        }
        std::string blank = text.substr(tokens[first].begin, tokens[last].end - tokens[first].begin);
        for (char& c : blank)
        {
            c = c == '\n' ? '\n' : ' ';
        }
        Replace(tokens[first].begin, tokens[last].end, blank);
    }
    void Insert(std::size_t at, std::string what) { edits.push_back({at, at, std::move(what)}); }

    std::string Apply() const
    {
        std::vector<Edit> sorted = edits;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
        std::string result = text;
        std::size_t limit = result.size();
        for (const Edit& e : sorted)
        {
            // Overlapping edits keep the first one applied.
            if (e.end > limit)
            {
                continue;
            }
            result.replace(e.begin, e.end - e.begin, e.with);
            limit = e.begin;
        }
        return result;
    }

    const std::string& text;
    std::vector<Token> tokens;

private:
    struct Edit
    {
        std::size_t begin;
        std::size_t end;
        std::string with;
    };
    std::vector<Edit> edits;
};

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

bool IsEffectObjectType(const std::string& word)
{
    for (const char* t : {"texture", "texture1D", "texture2D", "texture3D", "textureCUBE", "texture2DArray",
                          "vertexshader", "pixelshader", "string", "stateblock", "SamplerState",
                          "SamplerComparisonState"})
    {
        if (EqualsNoCase(word, t))
        {
            return true;
        }
    }
    return false;
}

bool IsTechnique(const std::string& word)
{
    return EqualsNoCase(word, "technique") || EqualsNoCase(word, "technique9") ||
           EqualsNoCase(word, "technique10") || EqualsNoCase(word, "technique11");
}

// ---- Effect syntax ---------------------------------------------------------------------------------------

std::string RemoveEffectSyntax(const std::string& text)
{
    Source s(text);
    bool statementStart = true;
    int depth = 0;
    for (std::size_t i = 0; i < s.Count(); ++i)
    {
        if (s.IsDirective(i))
        {
            continue;
        }
        const std::string t = s.Text(i);
        if (t == "=" && EqualsNoCase(s.Text(i + 1), "sampler_state") && s.Is(i + 2, "{"))
        {
            const std::size_t close = s.Match(i + 2);
            s.Blank(i, close);
            i = close;
            statementStart = false;
            continue;
        }
        if (depth == 0 && statementStart && s.IsIdentifier(i))
        {
            std::size_t type = i;
            std::size_t constToken = s.Count();
            bool uniform = false;
            while (IsQualifier(s.Text(type)))
            {
                uniform = uniform || s.Is(type, "uniform");
                constToken = s.Is(type, "const") ? type : constToken;
                ++type;
            }
            // `uniform const` is a constant the program cannot write, not a compile-time constant; the
            // declarations removed whole below take their qualifiers with them.
            if (uniform && constToken < s.Count() && !IsTechnique(s.Text(type)) &&
                !EqualsNoCase(s.Text(type), "pass") && !IsEffectObjectType(s.Text(type)))
            {
                s.Blank(constToken, constToken);
            }
            if (IsTechnique(s.Text(type)) || EqualsNoCase(s.Text(type), "pass"))
            {
                std::size_t open = type + 1;
                while (open < s.Count() && !s.Is(open, "{") && !s.Is(open, ";"))
                {
                    open = s.Is(open, "<") ? s.Match(open) + 1 : open + 1;
                }
                std::size_t close = s.Is(open, "{") ? s.Match(open) : open;
                if (s.Is(close + 1, ";"))
                {
                    ++close;
                }
                s.Blank(i, close);
                i = close;
                continue;
            }
            if (IsEffectObjectType(s.Text(type)))
            {
                const std::size_t end = s.StatementEnd(type, true);
                s.Blank(i, end);
                i = end;
                continue;
            }
        }
        depth += t == "{" ? 1 : t == "}" ? -1 : 0;
        statementStart = t == ";" || t == "{" || t == "}";
    }
    return s.Apply();
}

// ---- Stage-scoped registers --------------------------------------------------------------------------------

std::string ScopeRegisters(const std::string& text, bool pixel)
{
    Source s(text);
    for (std::size_t i = 0; i + 3 < s.Count(); ++i)
    {
        if (!s.Is(i, "register") || !s.Is(i + 1, "(") || !s.IsIdentifier(i + 2) || !s.Is(i + 3, ","))
        {
            continue;
        }
        const std::string scope = s.Text(i + 2);
        const bool vertexScope = scope.rfind("vs", 0) == 0;
        const bool pixelScope = scope.rfind("ps", 0) == 0;
        if (!vertexScope && !pixelScope)
        {
            continue;
        }
        if (pixelScope == pixel)
        {
            s.Blank(i + 2, i + 3);
        }
        else if (i > 0 && s.Is(i - 1, ":"))
        {
            s.Blank(i - 1, s.Match(i + 1));
        }
    }
    return s.Apply();
}

// ---- Functions ---------------------------------------------------------------------------------------------

struct Parameter
{
    std::size_t first;
    std::size_t last;
};

struct Function
{
    std::string name;
    std::vector<Parameter> parameters;
    std::size_t bodyOpen;
    std::size_t bodyClose;
};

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
                functions.push_back({t, SplitList(s, i + 1, close), body, end});
                i = end;
                continue;
            }
        }
        depth += t == "{" ? 1 : t == "}" ? -1 : 0;
    }
    return functions;
}

// ---- Untyped samplers --------------------------------------------------------------------------------------

const char* SamplerKindOf(const std::string& intrinsic)
{
    if (intrinsic.rfind("texCUBE", 0) == 0)
    {
        return "samplerCUBE";
    }
    if (intrinsic.rfind("tex3D", 0) == 0)
    {
        return "sampler3D";
    }
    if (intrinsic.rfind("tex1D", 0) == 0)
    {
        return "sampler1D";
    }
    return nullptr;
}

std::string TypeSamplers(const std::string& text)
{
    Source s(text);
    const std::vector<Function> functions = FindFunctions(s);
    // Sampler symbols: globals by name, parameters by function and position (and by function and name, the
    // same symbol); each has its `sampler` token. Symbols that must have one kind are joined.
    std::vector<std::size_t> symbolToken;
    std::vector<std::size_t> parent;
    std::vector<const char*> kind;
    std::map<std::string, std::size_t> index;
    const auto declare = [&](const std::string& key, std::size_t token)
    {
        index[key] = symbolToken.size();
        parent.push_back(symbolToken.size());
        symbolToken.push_back(token);
        kind.push_back(nullptr);
    };
    int depth = 0;
    for (std::size_t i = 0; i < s.Count(); ++i)
    {
        depth += s.Is(i, "{") ? 1 : s.Is(i, "}") ? -1 : 0;
        if (depth == 0 && s.Is(i, "sampler") && s.IsIdentifier(i + 1) && !s.Is(i + 2, "("))
        {
            declare("global " + s.Text(i + 1), i);
        }
    }
    for (const Function& f : functions)
    {
        for (std::size_t p = 0; p < f.parameters.size(); ++p)
        {
            for (std::size_t i = f.parameters[p].first; i <= f.parameters[p].last; ++i)
            {
                if (s.Is(i, "sampler") && s.IsIdentifier(i + 1))
                {
                    declare(f.name + " " + std::to_string(p), i);
                    declare(f.name + " param " + s.Text(i + 1), i);
                    // Both keys name one symbol.
                    parent[index[f.name + " param " + s.Text(i + 1)]] = index[f.name + " " + std::to_string(p)];
                }
            }
        }
    }
    if (symbolToken.empty())
    {
        return text;
    }
    std::function<std::size_t(std::size_t)> find = [&](std::size_t x)
    { return parent[x] == x ? x : parent[x] = find(parent[x]); };
    const auto resolve = [&](const Function& f, const std::string& name) -> long
    {
        auto found = index.find(f.name + " param " + name);
        if (found == index.end())
        {
            found = index.find("global " + name);
        }
        return found == index.end() ? -1 : static_cast<long>(found->second);
    };
    bool changed = true;
    for (int round = 0; changed && round < 8; ++round)
    {
        changed = false;
        for (const Function& f : functions)
        {
            for (std::size_t i = f.bodyOpen; i < f.bodyClose; ++i)
            {
                if (!s.IsIdentifier(i) || !s.Is(i + 1, "("))
                {
                    continue;
                }
                const std::vector<Parameter> args = SplitList(s, i + 1, s.Match(i + 1));
                const std::string callee = s.Text(i);
                if (const char* k = SamplerKindOf(callee))
                {
                    if (!args.empty() && args[0].first == args[0].last)
                    {
                        const long symbol = resolve(f, s.Text(args[0].first));
                        if (symbol >= 0 && kind[find(static_cast<std::size_t>(symbol))] == nullptr)
                        {
                            kind[find(static_cast<std::size_t>(symbol))] = k;
                            changed = true;
                        }
                    }
                    continue;
                }
                for (std::size_t a = 0; a < args.size(); ++a)
                {
                    const auto param = index.find(callee + " " + std::to_string(a));
                    const long symbol = args[a].first == args[a].last ? resolve(f, s.Text(args[a].first)) : -1;
                    if (param == index.end() || symbol < 0)
                    {
                        continue;
                    }
                    const std::size_t x = find(param->second);
                    const std::size_t y = find(static_cast<std::size_t>(symbol));
                    if (x != y)
                    {
                        const char* k = kind[x] != nullptr ? kind[x] : kind[y];
                        parent[x] = y;
                        kind[y] = k;
                        changed = true;
                    }
                }
            }
        }
    }
    std::set<std::size_t> rewritten;
    for (std::size_t symbol = 0; symbol < symbolToken.size(); ++symbol)
    {
        const char* k = kind[find(symbol)];
        if (k != nullptr && rewritten.insert(symbolToken[symbol]).second)
        {
            s.ReplaceTokens(symbolToken[symbol], symbolToken[symbol], k);
        }
    }
    return s.Apply();
}

// ---- Types -------------------------------------------------------------------------------------------------

struct NumericType
{
    std::string base;
    int rows = 1;    // 1 for scalars and vectors
    int columns = 1; // the vector size of a vector
    bool valid = false;

    int Components() const { return rows * columns; }
    bool IsMatrix() const { return rows > 1; }
};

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

// ---- Initialiser lists -------------------------------------------------------------------------------------

// `T name[N] = { scalars }` with T a vector or matrix type: the scalars grouped into T(...) constructors. An
// array cast of a vector in an initialiser: its components.
std::string GroupInitialisers(const std::string& text)
{
    Source s(text);
    for (std::size_t i = 1; i + 1 < s.Count(); ++i)
    {
        if (!s.Is(i, "="))
        {
            continue;
        }
        // Array cast: = (T[N]) expression ; or ,
        if (s.Is(i + 1, "(") && s.IsIdentifier(i + 2) && s.Is(i + 3, "[") && s.Is(i + 5, "]") && s.Is(i + 6, ")"))
        {
            const NumericType type = ParseNumericType(s.Text(i + 2));
            const int count = std::atoi(s.Text(i + 4).c_str());
            std::size_t end = i + 7;
            int depth = 0;
            for (; end < s.Count(); ++end)
            {
                const std::string t = s.Text(end);
                depth += t == "(" || t == "[" ? 1 : t == ")" || t == "]" ? -1 : 0;
                if (depth == 0 && (t == ";" || t == ","))
                {
                    break;
                }
            }
            if (type.valid && type.Components() == 1 && count >= 1 && count <= 4 && end > i + 7 && end < s.Count())
            {
                const std::string expression = s.Span(i + 7, end - 1);
                std::string list = "{";
                for (int k = 0; k < count; ++k)
                {
                    list += (k == 0 ? "(" : ", (") + expression + ")[" + std::to_string(k) + "]";
                }
                s.ReplaceTokens(i + 1, end - 1, list + "}" + LineBreaks(expression));
                i = end;
            }
            continue;
        }
        if (!s.Is(i + 1, "{") || !s.Is(i - 1, "]"))
        {
            continue;
        }
        // Back over the array dimension to the name and its type.
        std::size_t open = i - 1;
        while (open > 0 && !s.Is(open, "["))
        {
            --open;
        }
        if (open < 2 || !s.IsIdentifier(open - 1) || !s.IsIdentifier(open - 2))
        {
            continue;
        }
        const NumericType type = ParseNumericType(s.Text(open - 2));
        const std::size_t close = s.Match(i + 1);
        if (!type.valid || type.Components() == 1 || close >= s.Count())
        {
            continue;
        }
        const std::vector<Parameter> items = SplitList(s, i + 1, close);
        bool flat = !items.empty();
        for (const Parameter& item : items)
        {
            for (std::size_t k = item.first; k <= item.last; ++k)
            {
                flat = flat && !s.Is(k, "{");
            }
            // A constructor of the element type is not a scalar.
            flat = flat && !(s.IsIdentifier(item.first) && ParseNumericType(s.Text(item.first)).Components() > 1);
        }
        const std::size_t components = static_cast<std::size_t>(type.Components());
        if (!flat || items.size() % components != 0 || items.size() == components)
        {
            continue;
        }
        std::string list = "{";
        for (std::size_t k = 0; k < items.size(); ++k)
        {
            if (k % components == 0)
            {
                list += (k == 0 ? "" : "), ") + s.Text(open - 2) + "(";
            }
            else
            {
                list += ", ";
            }
            list += s.Span(items[k].first, items[k].last);
        }
        list += ")}";
        s.ReplaceTokens(i + 1, close, list + LineBreaks(s.Span(i + 1, close)));
        i = close;
    }
    return s.Apply();
}

// ---- Matrix swizzles ----------------------------------------------------------------------------------------

// `._m02_m12_m22` or `._13_23_33`: the number of elements, 0 for anything else.
int MatrixSwizzleLength(const std::string& word)
{
    const bool zeroBased = word.rfind("_m", 0) == 0;
    const std::size_t step = zeroBased ? 4 : 3;
    if (word.size() % step != 0 || word.size() / step < 2 || word.size() / step > 4)
    {
        return 0;
    }
    for (std::size_t at = 0; at < word.size(); at += step)
    {
        const char* digits = word.c_str() + at + (zeroBased ? 2 : 1);
        const char low = zeroBased ? '0' : '1';
        if (word[at] != '_' || (zeroBased && word[at + 1] != 'm') || digits[0] < low || digits[0] > low + 3 ||
            digits[1] < low || digits[1] > low + 3)
        {
            return 0;
        }
    }
    return static_cast<int>(word.size() / step);
}

// A swizzle of several matrix elements becomes a vector of the single elements, which the front end takes.
std::string SplitMatrixSwizzles(const std::string& text)
{
    Source s(text);
    for (std::size_t i = 1; i + 1 < s.Count(); ++i)
    {
        const int length = s.Is(i, ".") ? MatrixSwizzleLength(s.Text(i + 1)) : 0;
        if (length == 0)
        {
            continue;
        }
        // The base: a name with indices and members.
        std::size_t first = i - 1;
        while (true)
        {
            if (s.Is(first, "]"))
            {
                int depth = 0;
                while (first > 0 && !(s.Is(first, "[") && depth == 1))
                {
                    depth += s.Is(first, "]") ? 1 : s.Is(first, "[") ? -1 : 0;
                    --first;
                }
                if (first == 0)
                {
                    break;
                }
                --first;
                continue;
            }
            if (s.IsIdentifier(first) && first >= 2 && s.Is(first - 1, "."))
            {
                first -= 2;
                continue;
            }
            break;
        }
        if (!s.IsIdentifier(first))
        {
            continue;
        }
        const std::string base = s.Span(first, i - 1);
        const std::string word = s.Text(i + 1);
        const std::size_t step = word.size() / static_cast<std::size_t>(length);
        std::string vector = "float" + std::to_string(length) + "(";
        for (int k = 0; k < length; ++k)
        {
            vector += (k == 0 ? "" : ", ") + base + "." + word.substr(static_cast<std::size_t>(k) * step, step);
        }
        s.ReplaceTokens(first, i + 1, vector + ")" + LineBreaks(base));
        i += 1;
    }
    return s.Apply();
}

// ---- Global constants --------------------------------------------------------------------------------------

struct GlobalConstant
{
    std::string name;
    std::size_t typeToken;
    std::size_t nameToken;
    std::size_t statementEnd;
    std::string typeText; // the type with its matrix qualifiers
    std::string dims;     // "[N]" or empty
    int elements = 1;
    bool rowMajor = false;
    NumericType type;
    std::size_t initFirst = 0; // tokens of the initialiser, when there is one
    std::size_t initLast = 0;
};

// Numeric global variables at file scope that are constants (not static, not const).
std::vector<GlobalConstant> FindGlobalConstants(const Source& s)
{
    std::vector<GlobalConstant> globals;
    bool rowMajorDefault = false;
    bool statementStart = true;
    int depth = 0;
    for (std::size_t i = 0; i < s.Count(); ++i)
    {
        if (s.IsDirective(i))
        {
            const std::string d = s.Text(i);
            if (d.find("pack_matrix") != std::string::npos)
            {
                rowMajorDefault = d.find("row_major") != std::string::npos;
            }
            continue;
        }
        const std::string t = s.Text(i);
        if (depth != 0 || !statementStart || !s.IsIdentifier(i))
        {
            depth += t == "{" ? 1 : t == "}" ? -1 : 0;
            statementStart = t == ";" || t == "{" || t == "}";
            continue;
        }
        bool isStatic = false;
        bool rowMajor = rowMajorDefault;
        std::size_t k = i;
        std::string qualifiers;
        while (IsQualifier(s.Text(k)))
        {
            const std::string q = s.Text(k);
            isStatic = isStatic || q == "static" || q == "const";
            if (q == "row_major" || q == "column_major")
            {
                rowMajor = q == "row_major";
                qualifiers += q + " ";
            }
            ++k;
        }
        const NumericType type = ParseNumericType(s.Text(k));
        std::size_t end = s.StatementEnd(k, true);
        if (s.IsIdentifier(k + 1) && s.Is(k + 2, "("))
        {
            // A function: its body ends it.
            std::size_t body = s.Match(k + 2);
            while (body < s.Count() && !s.Is(body, "{") && !s.Is(body, ";"))
            {
                ++body;
            }
            end = s.Is(body, "{") ? s.Match(body) : body;
        }
        else if (!isStatic && type.valid && s.IsIdentifier(k + 1))
        {
            // Declarators: name [N] (: semantic | register)* <annotations>? (= init)? separated by commas.
            std::size_t d = k + 1;
            while (d < end && s.IsIdentifier(d))
            {
                GlobalConstant g;
                g.name = s.Text(d);
                g.typeToken = k;
                g.nameToken = d;
                g.statementEnd = end;
                g.typeText = qualifiers + s.Text(k);
                g.rowMajor = rowMajor;
                g.type = type;
                std::size_t j = d + 1;
                if (s.Is(j, "["))
                {
                    const std::size_t close = s.Match(j);
                    g.dims = s.Span(j, close);
                    g.elements = std::max(1, std::atoi(s.Text(j + 1).c_str()));
                    j = close + 1;
                }
                int nest = 0;
                for (; j < end; ++j)
                {
                    const std::string u = s.Text(j);
                    if (nest == 0 && (u == "," || u == "="))
                    {
                        break;
                    }
                    nest += u == "(" || u == "<" || u == "{" ? 1 : u == ")" || u == ">" || u == "}" ? -1 : 0;
                }
                if (s.Is(j, "="))
                {
                    std::size_t last = j + 1;
                    int level = 0;
                    for (; last < end; ++last)
                    {
                        const std::string u = s.Text(last);
                        level += u == "(" || u == "{" || u == "[" ? 1 : u == ")" || u == "}" || u == "]" ? -1 : 0;
                        if (level == 0 && u == ",")
                        {
                            break;
                        }
                    }
                    g.initFirst = j + 1;
                    g.initLast = last - 1;
                    j = last;
                }
                globals.push_back(g);
                d = s.Is(j, ",") ? j + 1 : end;
            }
        }
        i = end;
        statementStart = true;
    }
    return globals;
}

// The numbers of an initialiser: literals, true and false, signs, constructors and braces; false for anything
// else.
bool EvaluateInitialiser(const Source& s, std::size_t first, std::size_t last, std::vector<float>& values)
{
    float sign = 1.0f;
    for (std::size_t i = first; i <= last; ++i)
    {
        const std::string t = s.Text(i);
        if (t == "-")
        {
            sign = -sign;
        }
        else if (t == "+" || t == "{" || t == "}" || t == "(" || t == ")" || t == ",")
        {
            continue;
        }
        else if (s.tokens[i].kind == Token::Number)
        {
            values.push_back(sign * std::strtof(t.c_str(), nullptr));
            sign = 1.0f;
        }
        else if (t == "true" || t == "false")
        {
            values.push_back(t == "true" ? 1.0f : 0.0f);
        }
        else if (!(ParseNumericType(t).valid && s.Is(i + 1, "(")))
        {
            return false;
        }
    }
    return true;
}

HlslGlobalDefault DefaultRegisters(const GlobalConstant& g, std::vector<float> values)
{
    const int components = g.type.Components();
    const std::size_t expected = static_cast<std::size_t>(components * g.elements);
    if (values.size() == 1 && expected > 1)
    {
        values.assign(expected, values[0]);
    }
    HlslGlobalDefault d;
    if (values.size() != expected)
    {
        return d;
    }
    const int rows = g.type.rows;
    const int columns = g.type.columns;
    // A matrix takes a register per row when row-major, else a register per column.
    const int perElement = !g.type.IsMatrix() ? 1 : g.rowMajor ? rows : columns;
    d.registers.assign(static_cast<std::size_t>(perElement * g.elements) * 4, 0.0f);
    for (int e = 0; e < g.elements; ++e)
    {
        const float* m = &values[static_cast<std::size_t>(e * components)];
        float* out = &d.registers[static_cast<std::size_t>(e * perElement) * 4];
        if (!g.type.IsMatrix())
        {
            std::copy(m, m + components, out);
            continue;
        }
        for (int r = 0; r < rows; ++r)
        {
            for (int c = 0; c < columns; ++c)
            {
                const std::size_t slot = g.rowMajor ? static_cast<std::size_t>(r * 4 + c)
                                                    : static_cast<std::size_t>(c * 4 + r);
                out[slot] = m[r * columns + c];
            }
        }
    }
    return d;
}

// A global constant that a function writes: read through a private copy made at the entry point's start.
std::string CopyWrittenGlobals(const std::string& text, const std::string& entryPoint,
                               const std::vector<GlobalConstant>& globals)
{
    Source s(text);
    const std::vector<Function> functions = FindFunctions(s);
    std::map<std::string, const GlobalConstant*> byName;
    for (const GlobalConstant& g : globals)
    {
        byName[g.name] = &g;
    }
    std::map<std::string, std::vector<const Function*>> functionsByName;
    for (const Function& f : functions)
    {
        functionsByName[f.name].push_back(&f);
    }
    // Whether the parameter is one the function writes back to its argument.
    const auto writesBack = [&](const Parameter& p)
    {
        for (std::size_t t = p.first; t <= p.last; ++t)
        {
            if (s.Is(t, "out") || s.Is(t, "inout"))
            {
                return true;
            }
        }
        return false;
    };
    std::set<std::string> written;
    for (const Function& f : functions)
    {
        for (std::size_t i = f.bodyOpen; i < f.bodyClose; ++i)
        {
            // A global handed to an out or inout parameter is written by the call.
            if (s.IsIdentifier(i) && s.Is(i + 1, "(") && functionsByName.count(s.Text(i)) != 0)
            {
                const std::vector<Parameter> arguments = SplitList(s, i + 1, s.Match(i + 1));
                for (const Function* callee : functionsByName[s.Text(i)])
                {
                    for (std::size_t k = 0; callee->parameters.size() == arguments.size() && k < arguments.size();
                         ++k)
                    {
                        const std::size_t first = arguments[k].first;
                        if (writesBack(callee->parameters[k]) && s.IsIdentifier(first) &&
                            byName.count(s.Text(first)) != 0)
                        {
                            written.insert(s.Text(first));
                        }
                    }
                }
            }
            if (!s.IsIdentifier(i) || byName.count(s.Text(i)) == 0 || s.Is(i - 1, "."))
            {
                continue;
            }
            if (s.Is(i - 1, "++") || s.Is(i - 1, "--"))
            {
                written.insert(s.Text(i));
                continue;
            }
            std::size_t j = i + 1;
            while (j < f.bodyClose && (s.Is(j, ".") || s.Is(j, "[")))
            {
                j = s.Is(j, ".") ? j + 2 : s.Match(j) + 1;
            }
            for (const char* op : {"=", "+=", "-=", "*=", "/=", "%=", "++", "--"})
            {
                if (s.Is(j, op))
                {
                    written.insert(s.Text(i));
                }
            }
        }
    }
    const Function* entry = nullptr;
    for (const Function& f : functions)
    {
        entry = f.name == entryPoint ? &f : entry;
    }
    if (written.empty() || entry == nullptr)
    {
        return text;
    }
    std::string copies;
    for (const std::string& name : written)
    {
        const GlobalConstant& g = *byName[name];
        s.Insert(s.tokens[g.statementEnd].end, " static " + g.typeText + " vrCopy_" + name + g.dims + ";");
        copies += " vrCopy_" + name + " = " + name + ";";
    }
    for (const Function& f : functions)
    {
        for (std::size_t i = f.bodyOpen; i < f.bodyClose; ++i)
        {
            if (s.IsIdentifier(i) && written.count(s.Text(i)) != 0 && !s.Is(i - 1, "."))
            {
                s.ReplaceTokens(i, i, "vrCopy_" + s.Text(i));
            }
        }
    }
    s.Insert(s.tokens[entry->bodyOpen].end, copies);
    return s.Apply();
}

// An entry point's inout parameter is read as one input and written as one output of the same semantic: a
// pixel stage's `inout float4 c : COLOR0` takes the interpolated colour in and gives the target's colour
// out. The front end would give both halves one input location.
std::string SplitEntryInouts(const std::string& text, const std::string& entryPoint)
{
    Source s(text);
    for (const Function& f : FindFunctions(s))
    {
        if (f.name != entryPoint)
        {
            continue;
        }
        std::string copies;
        for (const Parameter& p : f.parameters)
        {
            std::size_t qualifier = s.Count();
            std::size_t name = s.Count();
            for (std::size_t t = p.first; t <= p.last && !s.Is(t, ":") && !s.Is(t, "["); ++t)
            {
                qualifier = s.Is(t, "inout") ? t : qualifier;
                name = s.IsIdentifier(t) ? t : name;
            }
            if (qualifier == s.Count() || name == s.Count())
            {
                continue;
            }
            std::string in;
            std::string out;
            for (std::size_t t = p.first; t <= p.last; ++t)
            {
                const std::string word = t == qualifier ? "" : t == name ? "vrIn_" + s.Text(t) : s.Text(t);
                in += word + " ";
                out += (t == qualifier ? std::string("out") : s.Text(t)) + " ";
            }
            s.ReplaceTokens(p.first, p.last, in + ", " + out + LineBreaks(s.Span(p.first, p.last)));
            copies += " " + s.Text(name) + " = vrIn_" + s.Text(name) + ";";
        }
        if (!copies.empty())
        {
            s.Insert(s.tokens[f.bodyOpen].end, copies);
        }
    }
    return s.Apply();
}

// A one-component vector (`float1`, `half1`, ...) is its scalar: the front end writes through a scalar's
// swizzle (`f.x = ...`) but not through a one-component vector's, wherever the vector sits (a variable, a
// struct member, an array element), and it mistranslates arrays of them inside structs. The original
// compiler takes both alike.
std::string ScalarOneComponentVectors(const std::string& text)
{
    Source s(text);
    for (std::size_t i = 0; i < s.Count(); ++i)
    {
        if (!s.IsIdentifier(i) || s.Is(i - 1, "."))
        {
            continue;
        }
        const std::string word = s.Text(i);
        for (const char* base : {"float", "half", "double", "int", "uint", "bool", "dword", "min16float", "min10float",
                                 "min16int", "min12int", "min16uint"})
        {
            if (word == std::string(base) + "1")
            {
                s.ReplaceTokens(i, i, base);
                break;
            }
        }
    }
    return s.Apply();
}

// Functions the entry point cannot reach are left out, as the original compiler leaves them unchecked:
// sources rely on it (a function using a constant that only another stage's macros declare).
std::string DropUnreachableFunctions(const std::string& text, const std::string& entryPoint)
{
    Source s(text);
    const std::vector<Function> functions = FindFunctions(s);
    std::map<std::string, std::vector<const Function*>> byName;
    for (const Function& f : functions)
    {
        byName[f.name].push_back(&f);
    }
    if (byName.count(entryPoint) == 0)
    {
        return text;
    }
    std::set<std::string> reached = {entryPoint};
    std::vector<std::string> pending = {entryPoint};
    while (!pending.empty())
    {
        const std::string name = pending.back();
        pending.pop_back();
        for (const Function* f : byName[name])
        {
            for (std::size_t i = f->bodyOpen; i < f->bodyClose; ++i)
            {
                const std::string t = s.Text(i);
                if (s.IsIdentifier(i) && byName.count(t) != 0 && reached.insert(t).second)
                {
                    pending.push_back(t);
                }
            }
        }
    }
    for (const Function& f : functions)
    {
        if (reached.count(f.name) == 0)
        {
            // From the return type: back over the type and its qualifiers to the previous statement.
            std::size_t first = f.bodyOpen;
            while (first > 0 && !s.Is(first - 1, ";") && !s.Is(first - 1, "}") && !s.Is(first - 1, "{") &&
                   !s.IsDirective(first - 1))
            {
                --first;
            }
            s.Blank(first, f.bodyClose);
        }
    }
    return s.Apply();
}

// `: register(i2)` and `: register(b3)` of globals go to the table's explicit registers; the front end would
// drop the first and take the second for a binding.
std::string TakeIntegerAndBoolRegisters(const std::string& text, HlslSourceInfo& info)
{
    Source s(text);
    for (const GlobalConstant& g : FindGlobalConstants(s))
    {
        for (std::size_t i = g.nameToken + 1; i + 3 < g.statementEnd; ++i)
        {
            if (!s.Is(i, ":") || !s.Is(i + 1, "register") || !s.Is(i + 2, "(") || !s.IsIdentifier(i + 3) ||
                !s.Is(i + 4, ")"))
            {
                continue;
            }
            const std::string reg = s.Text(i + 3);
            const char set = static_cast<char>(std::tolower(static_cast<unsigned char>(reg[0])));
            if ((set != 'i' && set != 'b') || reg.size() < 2 ||
                reg.find_first_not_of("0123456789", 1) != std::string::npos || reg.size() > 4)
            {
                continue;
            }
            (set == 'i' ? info.integerRegisters : info.boolRegisters)[g.name] = std::atoi(reg.c_str() + 1);
            s.Blank(i, i + 4);
        }
    }
    return s.Apply();
}

} // namespace

std::string StripEffectSyntax(const std::string& source)
{
    return RemoveEffectSyntax(source);
}

bool RewriteHlslSource(const std::string& text, bool pixel, const std::string& entryPoint, std::string& out,
                       HlslSourceInfo& info, std::string&)
{
    std::string result = RemoveEffectSyntax(text);
    result = DropUnreachableFunctions(result, entryPoint);
    result = ScopeRegisters(result, pixel);
    if (pixel)
    {
        result = SplitEntryInouts(result, entryPoint);
    }
    result = ScalarOneComponentVectors(result);
    result = TypeSamplers(result);
    result = GroupInitialisers(result);
    result = SplitMatrixSwizzles(result);
    {
        Source s(result);
        const std::vector<GlobalConstant> globals = FindGlobalConstants(s);
        for (const GlobalConstant& g : globals)
        {
            std::vector<float> values;
            if (g.initFirst != 0 && EvaluateInitialiser(s, g.initFirst, g.initLast, values))
            {
                HlslGlobalDefault d = DefaultRegisters(g, values);
                if (!d.registers.empty())
                {
                    info.defaults[g.name] = std::move(d);
                }
            }
        }
        result = CopyWrittenGlobals(result, entryPoint, globals);
    }
    result = TakeIntegerAndBoolRegisters(result, info);
    out = std::move(result);
    return true;
}
