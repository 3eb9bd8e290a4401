/*
 * Turns Direct3D 9 effect source into HLSL that glslang's front end accepts, as a chain of text
 * passes run by `RewriteHlslSource`. Each pass tokenises its input into a `Source`, makes edits by
 * token index and returns the new text from `Apply`, so token indices do not carry over from one
 * pass to the next. The order matters: compile statements are collected before the techniques
 * holding them are removed, the entry point is chosen before unreachable functions are dropped,
 * and samplers get their types before intrinsics are renamed. What later stages need, such as the
 * final entry name, goes into `info`.
 */
#include "engine/render/hlsl/HlslSource.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <set>

#include "engine/render/hlsl/HlslPrelude.h"
#include "engine/render/hlsl/HlslTokens.h"

namespace hlslrewrite
{

namespace
{

// Declarations of these types are removed whole. The `sampler` types are missing from the list on
// purpose of the passes below: their declarations stay and lose just the state block.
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

bool IsSamplerType(const std::string& word)
{
    for (const char* t : {"sampler", "sampler1D", "sampler2D", "sampler3D", "samplerCUBE"})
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
    // `statementStart` is true when the next token can begin a declaration, and `depth` counts
    // open braces. Together they confine the removal of declarations to file scope, so a local
    // variable is not mistaken for one.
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
            // `sampler s = sampler_state { ... };` keeps `sampler s ;`. Jumping to `close` also
            // keeps the braces of the block out of `depth`.
            const std::size_t close = s.Match(i + 2);
            s.Blank(i, close);
            i = close;
            statementStart = false;
            continue;
        }
        // A sampler array's list of state blocks goes too: the array is then refused by name.
        if (t == "=" && s.Is(i + 1, "{") && EqualsNoCase(s.Text(i + 2), "sampler_state"))
        {
            const std::size_t close = s.Match(i + 1);
            s.Blank(i, close);
            i = close;
            statementStart = false;
            continue;
        }
        if (depth == 0 && statementStart && s.IsIdentifier(i))
        {
            // Qualifiers may come in any order, so all of them are passed over before the type is
            // looked at.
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
                // Between the keyword and its block there may be a name and annotations. An
                // annotation is skipped as a group, since it can hold semicolons that would end
                // the search too early.
                while (open < s.Count() && !s.Is(open, "{") && !s.Is(open, ";"))
                {
                    open = s.Is(open, "<") ? s.Match(open) + 1 : open + 1;
                }
                std::size_t close = s.Is(open, "{") ? s.Match(open) : open;
                // The semicolon after a technique's block is optional and goes with it.
                if (s.Is(close + 1, ";"))
                {
                    ++close;
                }
                s.Blank(i, close);
                i = close;
                // `statementStart` is still true here, so a technique or declaration that follows
                // directly is recognised as well.
                continue;
            }
            if (IsEffectObjectType(s.Text(type)))
            {
                const std::size_t end = s.StatementEnd(type, true);
                s.Blank(i, end);
                i = end;
                continue;
            }
            // `sampler2D S : register(s0) <annotations> { states };`: the state block without "= sampler_state".
            if (IsSamplerType(s.Text(type)) && s.IsIdentifier(type + 1))
            {
                std::size_t at = type + 2;
                // A `(` stops the search, so a function that returns a sampler keeps its body. The
                // parentheses of `register(...)` would stop it too, which is why they are skipped
                // as a group.
                while (at < s.Count() && !s.Is(at, "{") && !s.Is(at, ";") && !s.Is(at, "=") && !s.Is(at, "("))
                {
                    at = s.Is(at, "<") || s.Is(at, "[")           ? s.Match(at) + 1
                         : s.Is(at, "register") && s.Is(at + 1, "(") ? s.Match(at + 1) + 1
                                                                      : at + 1;
                }
                if (s.Is(at, "{"))
                {
                    const std::size_t close = s.Match(at);
                    s.Blank(at, close);
                    i = close;
                    statementStart = false;
                    continue;
                }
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
        // Only the start of the scope is compared, so a full profile such as `ps_2_0` counts as
        // well as a bare `ps`. Anything else is left as it is.
        const bool vertexScope = scope.rfind("vs", 0) == 0;
        const bool pixelScope = scope.rfind("ps", 0) == 0;
        if (!vertexScope && !pixelScope)
        {
            continue;
        }
        if (pixelScope == pixel)
        {
            // The scope and its comma go, and the register stays.
            s.Blank(i + 2, i + 3);
        }
        else if (i > 0 && s.Is(i - 1, ":"))
        {
            // The other stage's binding goes together with its colon; a colon left behind would be
            // a syntax error.
            s.Blank(i - 1, s.Match(i + 1));
        }
    }
    return s.Apply();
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

// Finds the kind of each plain `sampler` from its uses. With a global `env` passed to `look(env,
// d)`, whose parameter `s` goes to `texCUBE(s, d)`, the argument and the parameter are joined into
// one set, the set gets the kind `samplerCUBE`, and both declarations are rewritten to it.
std::string TypeSamplers(const std::string& text)
{
    Source s(text);
    const std::vector<Function> functions = FindFunctions(s);
    // Sampler symbols: globals by name, parameters by function and position (and by function and name, the
    // same symbol); each has its `sampler` token. Symbols that must have one kind are joined.
    std::vector<std::size_t> symbolToken;
    // `parent` is a union-find forest: a symbol that is its own parent is the root of its set, and
    // `kind` is meaningful at roots only. Read it through `find`.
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
        // A `(` after the name means a function returning a sampler, not a variable.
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
                    // The position key serves callers, which know an argument's place; the name
                    // key serves the body, which knows the parameter's name.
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
    // Looks up the root and shortens the path to it on the way back.
    std::function<std::size_t(std::size_t)> find = [&](std::size_t x)
    { return parent[x] == x ? x : parent[x] = find(parent[x]); };
    // A parameter hides a global of the same name, so it is tried first. The result is -1 for a
    // name that is no untyped sampler.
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
    // The passes repeat until one changes nothing, with 8 as the upper limit.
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
                    // Only a sampler named by a single token can be traced to its symbol; an
                    // indexed one is passed over.
                    if (!args.empty() && args[0].first == args[0].last)
                    {
                        const long symbol = resolve(f, s.Text(args[0].first));
                        // The first kind found for a set stays; a later use of another kind does
                        // not change it.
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
                    // The roots are looked up again for each argument, because a join made a
                    // moment ago may have moved them.
                    const std::size_t x = find(param->second);
                    const std::size_t y = find(static_cast<std::size_t>(symbol));
                    if (x != y)
                    {
                        // The joined set hangs below `y`, so a kind known at `x` has to move there
                        // or it would be lost. If both have one, that of `x` wins.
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
        // A parameter has two symbols with one token, so the set of rewritten tokens keeps it from
        // being replaced twice.
        if (k != nullptr && rewritten.insert(symbolToken[symbol]).second)
        {
            s.ReplaceTokens(symbolToken[symbol], symbolToken[symbol], k);
        }
    }
    return s.Apply();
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
            // The expression ends at the first comma or semicolon outside brackets, so the commas
            // of a call such as `f(a, b)` stay part of it.
            for (; end < s.Count(); ++end)
            {
                const std::string t = s.Text(end);
                depth += t == "(" || t == "[" ? 1 : t == ")" || t == "]" ? -1 : 0;
                if (depth == 0 && (t == ";" || t == ","))
                {
                    break;
                }
            }
            // `float a[2] = (float[2])v;` becomes `float a[2] = {(v)[0], (v)[1]};`. The element
            // must be a scalar and the count 1 to 4, as the components are read from a vector. The
            // expression is written out once for each component.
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
        // The two tokens before the bracket must be a type and a name. With a second dimension, as
        // in `a[2][3]`, a bracket stands there and the list is left alone.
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
        // `flat` says that the list holds neither nested braces nor items that begin with a vector
        // or matrix constructor, which are grouped already.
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
        // The scalars must fill whole elements. A list with exactly as many items as the element
        // has components is left alone too.
        if (!flat || items.size() % components != 0 || items.size() == components)
        {
            continue;
        }
        std::string list = "{";
        for (std::size_t k = 0; k < items.size(); ++k)
        {
            // For `float2 p[2] = {0, 0, 1, 1}` a new constructor opens at items 0 and 2, giving
            // `{float2(0, 0), float2(1, 1)}`.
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
    // An element is 4 characters long in the zero-based form (`_m02`) and 3 in the one-based form
    // (`_13`). A single element also gives 0, since it needs no splitting.
    const std::size_t step = zeroBased ? 4 : 3;
    if (word.size() % step != 0 || word.size() / step < 2 || word.size() / step > 4)
    {
        return 0;
    }
    for (std::size_t at = 0; at < word.size(); at += step)
    {
        const char* digits = word.c_str() + at + (zeroBased ? 2 : 1);
        const char low = zeroBased ? '0' : '1';
        // Row and column digits run from 0 to 3 after `_m` and from 1 to 4 otherwise. The length
        // test above guarantees that both digits of each element are within the word.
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
                // Walks back to the bracket that opens this index; `depth` lets it pass over
                // brackets nested in the index.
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
        // A base that ends in something else, such as the closing parenthesis of a call, is left
        // unchanged.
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
            // The name is the last identifier before a semantic or an array dimension, so the
            // search stops at either one.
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
            // The copies go directly after the opening brace, before any statement can read the
            // parameters.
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
        // A member that happens to have such a name is not a type.
        if (!s.IsIdentifier(i) || s.Is(i - 1, "."))
        {
            continue;
        }
        const std::string word = s.Text(i);
        for (const char* base : {"float", "half", "double", "int", "uint", "bool", "dword", "min16float", "min10float",
                                 "min16int", "min12int", "min16uint"})
        {
            // The whole word must match, so matrix types such as `float1x4` are not touched.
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
    // Reachability goes by name, so reaching one overload keeps all of them.
    std::map<std::string, std::vector<const Function*>> byName;
    for (const Function& f : functions)
    {
        byName[f.name].push_back(&f);
    }
    // Without the entry point nothing could be reached and all functions would go, so the text is
    // returned as it is.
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
                // An identifier that equals a function's name counts as a use of it, called or
                // not. This can keep a function too many. `insert` fails for a name already seen,
                // which ends the search when functions refer to each other.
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

// ---- Entry point ------------------------------------------------------------------------------------------

// The arguments of a technique's `compile ps_2_0 Name(arguments)`.
using CompileArguments = std::vector<std::string>;

// The compile statements of the techniques that compile `entryPoint` for the stage.
std::vector<CompileArguments> FindCompileStatements(const std::string& text, bool pixel,
                                                    const std::string& entryPoint)
{
    const Source s(text);
    std::vector<CompileArguments> found;
    for (std::size_t i = 0; i + 3 < s.Count(); ++i)
    {
        if (!EqualsNoCase(s.Text(i), "compile") || !s.IsIdentifier(i + 1) ||
            !s.Is(i + 2, entryPoint.c_str()) || !s.Is(i + 3, "("))
        {
            continue;
        }
        const std::string profile = s.Text(i + 1);
        const char stage = static_cast<char>(std::tolower(static_cast<unsigned char>(profile[0])));
        // The first two letters of the profile tell the stage: `ps` or `vs`, in either case.
        if (profile.size() < 2 || std::tolower(static_cast<unsigned char>(profile[1])) != 's' ||
            stage != (pixel ? 'p' : 'v'))
        {
            continue;
        }
        CompileArguments arguments;
        for (const Parameter& a : SplitList(s, i + 3, s.Match(i + 3)))
        {
            arguments.push_back(s.Span(a.first, a.last));
        }
        found.push_back(std::move(arguments));
    }
    return found;
}

struct UniformParameter
{
    // The index in the function's whole parameter list, where parameters that are not uniform
    // count too.
    std::size_t parameter;
    // The parameter's declaration as a local variable: qualifiers, semantic and default value left out.
    std::string declaration;
    // Empty when the parameter has no default, which makes its argument required.
    std::string defaultValue;
};

// Reads each parameter token by token. `uniform float4 c : register(c0) = 1` gives the declaration
// `float4 c` and the default `1`.
std::vector<UniformParameter> UniformParameters(const Source& s, const Function& f)
{
    std::vector<UniformParameter> uniforms;
    for (std::size_t p = 0; p < f.parameters.size(); ++p)
    {
        const Parameter& parameter = f.parameters[p];
        bool uniform = false;
        UniformParameter u{p, {}, {}};
        for (std::size_t t = parameter.first; t <= parameter.last; ++t)
        {
            if (s.Is(t, "="))
            {
                u.defaultValue = s.Span(t + 1, parameter.last);
                break;
            }
            if (s.Is(t, ":"))
            {
                // A semantic or a register: the default value may follow.
                while (t < parameter.last && !s.Is(t + 1, "="))
                {
                    t = s.Is(t + 1, "(") ? s.Match(t + 1) : t + 1;
                }
                continue;
            }
            if (s.Is(t, "uniform"))
            {
                uniform = true;
                continue;
            }
            if (s.Is(t, "in"))
            {
                continue;
            }
            u.declaration += (u.declaration.empty() ? "" : " ") + s.Text(t);
        }
        if (uniform)
        {
            uniforms.push_back(std::move(u));
        }
    }
    return uniforms;
}

// Picks the overload of the entry point that the techniques compile, renaming it when the name is overloaded,
// and binds the arguments the compile statements give to its uniform parameters; `chosen` is its name after.
bool ChooseEntryPoint(std::string& text, const std::vector<CompileArguments>& statements,
                      const std::string& entryPoint, std::string& chosen, std::string& error)
{
    chosen = entryPoint;
    Source s(text);
    // An entry point that is not in the text is no error here; the text and the name stay as they
    // are.
    std::vector<Function> overloads;
    for (Function& f : FindFunctions(s))
    {
        if (f.name == entryPoint)
        {
            overloads.push_back(std::move(f));
        }
    }
    if (overloads.empty())
    {
        return true;
    }
    std::set<std::size_t> counts;
    // Passes that compile the entry point with the same arguments count as one.
    std::set<CompileArguments> distinct(statements.begin(), statements.end());
    for (const CompileArguments& arguments : statements)
    {
        counts.insert(arguments.size());
    }
    const std::size_t count = counts.empty() ? 0 : *counts.begin();
    const Function* entry = &overloads.front();
    // With a single overload differing argument counts do no harm, because nothing has to be
    // picked.
    if (overloads.size() > 1)
    {
        if (counts.size() > 1)
        {
            error = "entry point " + entryPoint +
                    " is overloaded and its compile statements give different numbers "
                    "of arguments: which overload to take is not known";
            return false;
        }
        int matching = 0;
        for (const Function& f : overloads)
        {
            const std::vector<UniformParameter> uniforms = UniformParameters(s, f);
            const std::size_t required = static_cast<std::size_t>(
                std::count_if(uniforms.begin(), uniforms.end(),
                              [](const UniformParameter& u) { return u.defaultValue.empty(); }));
            // An overload fits when the arguments cover its uniforms without defaults and are no
            // more than all its uniforms. For `main(true)`, an overload with one uniform fits and
            // one with two does not, unless the second has a default.
            if (required <= count && count <= uniforms.size())
            {
                entry = &f;
                ++matching;
            }
        }
        if (matching != 1)
        {
            error = "entry point " + entryPoint + " has " + std::to_string(overloads.size()) +
                    " overloads and " + (matching == 0 ? "none" : "more than one") + " of them takes " +
                    std::to_string(count) + " uniform arguments";
            return false;
        }
        // Just the chosen overload is renamed. The others keep the old name, so the new one is
        // unique and the unused overloads can be dropped as unreachable.
        chosen = "vrEntry_" + entryPoint;
        s.ReplaceTokens(entry->nameToken, entry->nameToken, chosen);
    }
    const std::vector<UniformParameter> uniforms = UniformParameters(s, *entry);
    // Arguments are bound only if all statements agree on them. Otherwise no single value is
    // right, and the uniforms remain parameters.
    if (distinct.size() == 1 && count > 0 && count <= uniforms.size())
    {
        // Bound parameters become variables holding their arguments (or their defaults past them).
        const CompileArguments& arguments = *distinct.begin();
        std::set<std::size_t> bound;
        std::string variables;
        for (std::size_t k = 0; k < uniforms.size(); ++k)
        {
            // A uniform beyond the arguments that has no default has no value to take, so it stays
            // a parameter.
            if (k >= count && uniforms[k].defaultValue.empty())
            {
                continue;
            }
            bound.insert(uniforms[k].parameter);
            variables += " " + uniforms[k].declaration + " = " +
                         (k < count ? arguments[k] : uniforms[k].defaultValue) + ";";
        }
        // With `main(true)`, the parameters `float2 uv : TEXCOORD0, uniform bool lit, uniform int
        // n = 2` shrink to `uv`, and the body starts with `bool lit = true; int n = 2;`.
        std::string list;
        for (std::size_t p = 0; p < entry->parameters.size(); ++p)
        {
            if (bound.count(p) == 0)
            {
                list += (list.empty() ? "" : ", ") +
                        s.Span(entry->parameters[p].first, entry->parameters[p].last);
            }
        }
        const std::size_t open = entry->nameToken + 1;
        const std::size_t close = s.Match(open);
        s.Replace(
            s.tokens[open].end, s.tokens[close].begin,
            list + LineBreaks(s.text.substr(s.tokens[open].end, s.tokens[close].begin - s.tokens[open].end)));
        s.Insert(s.tokens[entry->bodyOpen].end, variables);
    }
    // `text` is assigned after the last failure is ruled out, so an error leaves it untouched.
    text = s.Apply();
    return true;
}

// A helper function's uniform parameter is an ordinary parameter; only the entry point's are constants. The
// front end would take the argument as it comes, an int for a float among others.
std::string PlainHelperParameters(const std::string& text, const std::string& entryPoint)
{
    Source s(text);
    for (const Function& f : FindFunctions(s))
    {
        // The name must be the one after `ChooseEntryPoint`, or a renamed entry point would lose
        // its uniforms.
        if (f.name == entryPoint || f.parameters.empty())
        {
            continue;
        }
        for (std::size_t t = f.parameters.front().first; t <= f.parameters.back().last; ++t)
        {
            if (s.Is(t, "uniform"))
            {
                s.Blank(t, t);
            }
        }
    }
    return s.Apply();
}

// ---- Intrinsics -------------------------------------------------------------------------------------------

// Calls of the intrinsics the prelude replaces go to its functions. An integer literal multiplied with mul is
// a float: the front end finds the int and the float overloads of mul equally good where the original
// converts.
std::string ReplaceIntrinsics(const std::string& text, HlslSourceInfo& info)
{
    Source s(text);
    for (std::size_t i = 0; i + 1 < s.Count(); ++i)
    {
        // After a dot the name is a member or method, not an intrinsic.
        if (!s.IsIdentifier(i) || !s.Is(i + 1, "(") || (i > 0 && s.Is(i - 1, ".")))
        {
            continue;
        }
        const std::string name = s.Text(i);
        if (IsReplacedIntrinsic(name))
        {
            s.ReplaceTokens(i, i, "vr_" + name);
            // The names collected here tell which functions the prelude has to supply.
            info.replacedIntrinsics.insert(name);
            continue;
        }
        if (name != "mul")
        {
            continue;
        }
        for (const Parameter& a : SplitList(s, i + 1, s.Match(i + 1)))
        {
            // A sign is a token of its own, so in `mul(-1, v)` the number is the second token and
            // the result is `mul(-1.0, v)`.
            const std::size_t number = s.Is(a.first, "-") || s.Is(a.first, "+") ? a.first + 1 : a.first;
            const std::string literal = s.Text(number);
            // The literal must be the whole argument and consist of digits alone; `2 * x`, `2.0`
            // and `2u` stay as they are.
            if (number == a.last && s.tokens[number].kind == Token::Number &&
                literal.find_first_not_of("0123456789") == std::string::npos)
            {
                s.ReplaceTokens(number, number, literal + ".0");
            }
        }
    }
    return s.Apply();
}

// ---- One-dimensional samplers -----------------------------------------------------------------------------

// A sampler1D becomes a sampler2D, which the device can bind the 2D texture of its register to; the global
// ones are named in `info` so that the constant table still says 1D.
std::string TwoDimensionalSamplers(const std::string& text, HlslSourceInfo& info)
{
    Source s(text);
    int depth = 0;
    for (std::size_t i = 0; i < s.Count(); ++i)
    {
        depth += s.Is(i, "{") ? 1 : s.Is(i, "}") ? -1 : 0;
        if (!EqualsNoCase(s.Text(i), "sampler1D"))
        {
            continue;
        }
        s.ReplaceTokens(i, i, "sampler2D");
        // Inside braces the type is replaced without recording a name, and so it is for a
        // function's return type.
        if (depth != 0 || !s.IsIdentifier(i + 1) || s.Is(i + 2, "("))
        {
            continue;
        }
        // Declarators: the first name and each one after a comma at this level.
        const std::size_t end = s.StatementEnd(i, true);
        int nest = 0;
        for (std::size_t k = i + 1; k < end; ++k)
        {
            const std::string t = s.Text(k);
            nest += t == "(" || t == "[" || t == "<" || t == "{"   ? 1
                    : t == ")" || t == "]" || t == ">" || t == "}" ? -1
                                                                   : 0;
            // In `sampler1D a : register(s0), b;` the names are `a`, directly after the type, and
            // `b`, after a comma outside brackets. `nest` keeps commas within brackets from
            // counting.
            if (s.IsIdentifier(k) && (k == i + 1 || (nest == 0 && s.Is(k - 1, ","))))
            {
                info.oneDimensionalSamplers.insert(s.Text(k));
            }
        }
    }
    return s.Apply();
}

} // namespace

} // namespace hlslrewrite

// Techniques go, and their compile statements with them, so text that has been through here no
// longer tells `RewriteHlslSource` which arguments to bind.
std::string StripEffectSyntax(const std::string& source)
{
    return hlslrewrite::RemoveEffectSyntax(source);
}

// On failure it returns false with `error` set and does not write `out`.
bool RewriteHlslSource(const std::string& text, bool pixel, const std::string& entryPoint, std::string& out,
                       HlslSourceInfo& info, std::string& error)
{
    using namespace hlslrewrite;
    // This reads the original text, because the next step removes the techniques.
    const std::vector<CompileArguments> statements = FindCompileStatements(text, pixel, entryPoint);
    std::string result = RemoveEffectSyntax(text);
    {
        // Checked after the effect syntax is gone, so assembly inside a removed technique or
        // shader declaration does not cause a refusal.
        const Source s(result);
        for (std::size_t i = 0; i + 1 < s.Count(); ++i)
        {
            const std::string word = s.Text(i);
            if ((EqualsNoCase(word, "asm") || EqualsNoCase(word, "_asm") || EqualsNoCase(word, "__asm")) &&
                s.Is(i + 1, "{"))
            {
                error = "asm blocks are not supported";
                return false;
            }
        }
    }
    std::string entry;
    if (!ChooseEntryPoint(result, statements, entryPoint, entry, error))
    {
        return false;
    }
    // From here on the passes must use `entry`, which differs from `entryPoint` when an overload
    // was picked.
    info.entryPoint = entry;
    result = DropUnreachableFunctions(result, entry);
    result = PlainHelperParameters(result, entry);
    result = ScopeRegisters(result, pixel);
    if (pixel)
    {
        result = SplitEntryInouts(result, entry);
    }
    result = ScalarOneComponentVectors(result);
    // The kinds are found by intrinsic names such as `tex1D`, so this must run before
    // `ReplaceIntrinsics` turns them into `vr_tex1D`. It must also precede the next pass, which
    // has to see the samplers that become `sampler1D` here.
    result = TypeSamplers(result);
    result = TwoDimensionalSamplers(result, info);
    result = ReplaceIntrinsics(result, info);
    result = GroupInitialisers(result);
    result = SplitMatrixSwizzles(result);
    result = WriteThroughConstructors(result);
    result = TakeGlobalConstants(result, entry, info);
    out = std::move(result);
    return true;
}

