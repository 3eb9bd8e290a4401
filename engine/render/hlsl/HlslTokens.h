#pragma once
// What the passes of the HLSL source rewrite share (engine/render/hlsl only): the source as tokens with the
// edits to make to it, the functions of the source with their parameters, the numeric types, and the passes
// that live in files of their own.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/render/hlsl/HlslSource.h"

namespace hlslrewrite
{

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

// Comments and blanks are skipped; a line starting with '#' is one Directive token.
std::vector<Token> Tokenize(const std::string& s);

bool EqualsNoCase(const std::string& a, const char* b);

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
std::string LineBreaks(const std::string& text);

bool IsQualifier(const std::string& word);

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
    std::size_t nameToken;
};

// Splits the tokens between `open` + 1 and `close` - 1 at commas of depth 0.
std::vector<Parameter> SplitList(const Source& s, std::size_t open, std::size_t close);

// Function definitions at file scope.
std::vector<Function> FindFunctions(const Source& s);

struct NumericType
{
    std::string base;
    int rows = 1;    // 1 for scalars and vectors
    int columns = 1; // the vector size of a vector
    bool valid = false;

    int Components() const { return rows * columns; }
    bool IsMatrix() const { return rows > 1; }
};

NumericType ParseNumericType(const std::string& word);

// The positions of a call's arguments that the callee writes: out and inout parameters of a function of the
// source with that many parameters, or an intrinsic's out parameters.
std::set<std::size_t> WrittenArguments(const Source& s, const std::map<std::string, std::vector<const Function*>>& byName,
                                       const std::string& callee, std::size_t count);

// Writes through constructors of variables and components (HlslLValues.cpp).
std::string WriteThroughConstructors(const std::string& text);

// The global constants (HlslConstants.cpp): the defaults of their initialisers, private copies of those the
// program writes (and of the entry point's uniform parameters it writes), their integer and bool registers.
std::string TakeGlobalConstants(const std::string& text, const std::string& entryPoint, HlslSourceInfo& info);

} // namespace hlslrewrite
