// A pass of the HLSL source rewrite (HlslTokens.h): the original compiler writes through a constructor of
// variables and components, as an assignment's target or as an out or inout argument; the front end does not.
#include <algorithm>
#include <cstdlib>

#include "engine/render/hlsl/HlslTokens.h"

namespace hlslrewrite
{

namespace
{

// Component counts and a shift by components, for the temporaries a constructor target is written through. One
// line, so that the lines of the source keep their numbers.
std::string LValueHelpers()
{
    std::string helpers;
    for (const char* base : {"float", "int", "uint", "bool"})
    {
        const std::string b = base;
        for (int n = 1; n <= 4; ++n)
        {
            helpers += "int vrCount(" + b + (n == 1 ? "" : std::to_string(n)) + " v) { return " + std::to_string(n) +
                       "; } ";
        }
        helpers += b + "4 vrShift(" + b + "4 v, int n) { return n == 1 ? v.yzww : n == 2 ? v.zwww : n == 3 ? v.wwww : v; } ";
    }
    return helpers;
}

std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// The base type of the four-component temporary a constructor of `base` is written through.
const char* WideBase(const std::string& base)
{
    return base == "int" ? "int" : base == "uint" || base == "dword" ? "uint" : base == "bool" ? "bool" : "float";
}

// Intrinsics with out parameters, by position.
const std::map<std::string, std::vector<std::size_t>>& IntrinsicOutParameters()
{
    static const std::map<std::string, std::vector<std::size_t>> kOut = {
        {"sincos", {1, 2}}, {"modf", {1}}, {"frexp", {1}}};
    return kOut;
}

bool IsOutParameter(const Source& s, const Parameter& p)
{
    for (std::size_t t = p.first; t <= p.last; ++t)
    {
        if (s.Is(t, "out") || s.Is(t, "inout"))
        {
            return true;
        }
    }
    return false;
}

} // namespace

// The positions of a call's arguments that the callee writes: out and inout parameters of a function of the
// source with that many parameters, or an intrinsic's out parameters.
std::set<std::size_t> WrittenArguments(const Source& s, const std::map<std::string, std::vector<const Function*>>& byName,
                                       const std::string& callee, std::size_t count)
{
    std::set<std::size_t> written;
    const auto intrinsic = IntrinsicOutParameters().find(callee);
    if (intrinsic != IntrinsicOutParameters().end())
    {
        written.insert(intrinsic->second.begin(), intrinsic->second.end());
    }
    const auto found = byName.find(callee);
    for (const Function* f : found == byName.end() ? std::vector<const Function*>() : found->second)
    {
        for (std::size_t k = 0; f->parameters.size() == count && k < count; ++k)
        {
            if (IsOutParameter(s, f->parameters[k]))
            {
                written.insert(k);
            }
        }
    }
    return written;
}

namespace
{

// A constructor of a vector type at token `i`: `float2(`.
bool IsVectorConstructor(const Source& s, std::size_t i)
{
    const NumericType type = ParseNumericType(s.Text(i));
    return s.IsIdentifier(i) && type.valid && !type.IsMatrix() && s.Is(i + 1, "(");
}

// The original compiler writes through a constructor of variables and components: `float4(a, b) = t;` gives a
// the first components of t and b the next; as an out or inout argument the constructor receives what the
// callee writes. The front end takes neither: an assignment becomes a temporary spread over the components
// in turn, and an argument a temporary assigned back after the statement (which the next round spreads).
// One rewrite a statement a round; `counter` numbers the temporaries across rounds.
std::string ExpandConstructorLValues(const std::string& text, int& counter, bool& helpersAdded)
{
    Source s(text);
    const std::vector<Function> functions = FindFunctions(s);
    std::map<std::string, std::vector<const Function*>> byName;
    for (const Function& f : functions)
    {
        byName[f.name].push_back(&f);
    }
    // Open round and square brackets before each token: a statement of a control header is left alone.
    std::vector<int> nesting(s.Count() + 1, 0);
    for (std::size_t i = 0; i < s.Count(); ++i)
    {
        nesting[i + 1] = nesting[i] + (s.Is(i, "(") || s.Is(i, "[") ? 1 : s.Is(i, ")") || s.Is(i, "]") ? -1 : 0);
    }
    bool spread = false;
    std::size_t rewritten = 0; // tokens before this one belong to a statement already rewritten
    for (const Function& f : functions)
    {
        for (std::size_t i = std::max(f.bodyOpen + 1, rewritten); i < f.bodyClose; ++i)
        {
            const std::string before = s.Text(i - 1);
            const bool statementStart = nesting[i] == 0 && (before == ";" || before == "{" || before == "}" ||
                                                             before == ")" || before == "else");
            if (statementStart && IsVectorConstructor(s, i))
            {
                const std::size_t close = s.Match(i + 1);
                const std::string op = s.Text(close + 1);
                const bool assigns = op == "=" || op == "+=" || op == "-=" || op == "*=" || op == "/=" || op == "%=";
                const std::size_t end = s.StatementEnd(close + 1, false);
                const std::vector<Parameter> targets = SplitList(s, i + 1, close);
                if (assigns && end < f.bodyClose && end > close + 2 && !targets.empty())
                {
                    const NumericType type = ParseNumericType(s.Text(i));
                    const std::string name = "vrLv" + std::to_string(counter++);
                    const std::string wide = std::string(WideBase(type.base)) + "4";
                    const std::string value = s.Span(close + 2, end - 1);
                    std::string code = "{ " + s.Text(i) + " " + name + "_v = " +
                                       (op == "=" ? "(" + value + ");"
                                                  : s.Span(i, close) + "; " + name + "_v " + op + " (" + value + ");");
                    code += " " + wide + " " + name + " = " + wide + "(" + name + "_v";
                    for (int k = type.columns; k < 4; ++k)
                    {
                        code += ", 0";
                    }
                    code += ");";
                    for (std::size_t k = 0; k < targets.size(); ++k)
                    {
                        const std::string target = s.Span(targets[k].first, targets[k].last);
                        code += " " + target + " = " + name + ";";
                        if (k + 1 < targets.size())
                        {
                            code += " " + name + " = vrShift(" + name + ", vrCount(" + target + "));";
                        }
                    }
                    s.ReplaceTokens(i, end, OneLine(code + " }") + LineBreaks(s.Span(i, end)));
                    spread = true;
                    rewritten = end + 1;
                    i = end;
                    continue;
                }
            }
            if (!s.IsIdentifier(i) || !s.Is(i + 1, "(") || IsVectorConstructor(s, i))
            {
                continue;
            }
            const std::vector<Parameter> arguments = SplitList(s, i + 1, s.Match(i + 1));
            const std::set<std::size_t> written = WrittenArguments(s, byName, s.Text(i), arguments.size());
            const Parameter* target = nullptr;
            for (const std::size_t k : written)
            {
                if (target == nullptr && k < arguments.size() && IsVectorConstructor(s, arguments[k].first) &&
                    s.Match(arguments[k].first + 1) == arguments[k].last)
                {
                    target = &arguments[k];
                }
            }
            if (target == nullptr)
            {
                continue;
            }
            // The statement holding the call, which must not be a control statement's header.
            std::size_t start = i;
            while (start > f.bodyOpen + 1 &&
                   !(nesting[start - 1] == 0 && (s.Is(start - 1, ";") || s.Is(start - 1, "{") || s.Is(start - 1, "}"))))
            {
                --start;
            }
            const std::string first = s.Text(start);
            const std::size_t end = s.StatementEnd(i, false);
            if (start < rewritten || end >= f.bodyClose || first == "if" || first == "for" || first == "while" ||
                first == "switch" || first == "do" || first == "else")
            {
                continue;
            }
            const std::string name = "vrLv" + std::to_string(counter++);
            const std::string constructor = s.Span(target->first, target->last);
            const std::string declare = s.Text(target->first) + " " + name + " = " + constructor + ";";
            const std::string assignBack = constructor + " = " + name + ";";
            std::string code;
            if (first == "return")
            {
                const std::string expression =
                    s.Span(start + 1, target->first - 1) + " " + name + " " + s.Span(target->last + 1, end - 1);
                const std::string returnType = s.Text(f.nameToken - 1);
                code = returnType == "void" ? "{ " + declare + " " + expression + "; " + assignBack + " return; }"
                                            : "{ " + declare + " " + returnType + " " + name + "_r = " + expression +
                                                  "; " + assignBack + " return " + name + "_r; }";
            }
            else
            {
                const std::string statement =
                    s.Span(start, target->first - 1) + " " + name + " " + s.Span(target->last + 1, end);
                const bool declaration = ParseNumericType(first).valid || first == "const" || first == "static" ||
                                         (s.IsIdentifier(start + 1) && byName.count(first) == 0 &&
                                          !s.Is(start + 1, "(") && first != "return");
                code = declaration ? declare + " " + statement + " " + assignBack
                                   : "{ " + declare + " " + statement + " " + assignBack + " }";
            }
            s.ReplaceTokens(start, end, OneLine(code) + LineBreaks(s.Span(start, end)));
            rewritten = end + 1;
            i = end;
        }
    }
    if (spread && !helpersAdded && !functions.empty())
    {
        std::size_t first = functions.front().bodyOpen;
        while (first > 0 && !s.Is(first - 1, ";") && !s.Is(first - 1, "}") && !s.Is(first - 1, "{") &&
               !s.IsDirective(first - 1))
        {
            --first;
        }
        s.Insert(s.tokens[first].begin, LValueHelpers());
        helpersAdded = true;
    }
    return s.Apply();
}

} // namespace

std::string WriteThroughConstructors(const std::string& text)
{
    std::string result = text;
    int temporaries = 0;
    bool helpers = false;
    // Each round takes one level of nesting (a constructor within a constructor); sources nest a few.
    for (int round = 0; round < 16; ++round)
    {
        std::string expanded = ExpandConstructorLValues(result, temporaries, helpers);
        if (expanded == result)
        {
            break;
        }
        result = std::move(expanded);
    }
    return result;
}

} // namespace hlslrewrite
