// A pass of the HLSL source rewrite (HlslTokens.h): the global constants of the source, numeric and struct,
// with the register contents of their initialisers, the private copies the program writes instead of them,
// and their integer and bool registers.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "engine/render/hlsl/HlslTokens.h"

namespace hlslrewrite
{

namespace
{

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
    // The struct type of a struct constant; empty for a numeric one.
    std::string structName;
    std::size_t initFirst = 0; // tokens of the initialiser, when there is one
    std::size_t initLast = 0;
};

// A member of a struct of the source: numeric, or of another struct of the source.
struct StructMember
{
    NumericType type;
    std::string structName;
    int elements = 1;
    bool rowMajor = false;
};

using StructTable = std::map<std::string, std::vector<StructMember>>;

// The structs declared at file scope whose members are numeric or structs declared before them.
StructTable FindStructs(const Source& s)
{
    StructTable structs;
    bool rowMajorDefault = false;
    int depth = 0;
    for (std::size_t i = 0; i < s.Count(); ++i)
    {
        if (s.IsDirective(i) && s.Text(i).find("pack_matrix") != std::string::npos)
        {
            rowMajorDefault = s.Text(i).find("row_major") != std::string::npos;
        }
        depth += s.Is(i, "{") ? 1 : s.Is(i, "}") ? -1 : 0;
        if (depth != 0 || !s.Is(i, "struct") || !s.IsIdentifier(i + 1) || !s.Is(i + 2, "{"))
        {
            continue;
        }
        const std::size_t close = s.Match(i + 2);
        std::vector<StructMember> members;
        bool known = true;
        for (std::size_t m = i + 3; m < close && known;)
        {
            const std::size_t end = std::min(s.StatementEnd(m, false), close);
            StructMember member;
            member.rowMajor = rowMajorDefault;
            std::size_t t = m;
            while (t < end && (IsQualifier(s.Text(t)) || s.Is(t, "linear") || s.Is(t, "centroid") ||
                               s.Is(t, "nointerpolation") || s.Is(t, "noperspective") || s.Is(t, "sample")))
            {
                member.rowMajor = s.Is(t, "row_major") ? true : s.Is(t, "column_major") ? false : member.rowMajor;
                ++t;
            }
            member.type = ParseNumericType(s.Text(t));
            member.structName = member.type.valid ? "" : s.Text(t);
            known = member.type.valid || structs.count(member.structName) != 0;
            // Declarators: name [N], separated by commas.
            for (std::size_t d = t + 1; known && d < end && s.IsIdentifier(d);)
            {
                member.elements = 1;
                std::size_t next = d + 1;
                if (s.Is(next, "["))
                {
                    member.elements = std::max(1, std::atoi(s.Text(next + 1).c_str()));
                    next = s.Match(next) + 1;
                }
                members.push_back(member);
                while (next < end && !s.Is(next, ","))
                {
                    ++next;
                }
                d = next + 1;
            }
            m = end + 1;
        }
        if (known)
        {
            structs[s.Text(i + 1)] = std::move(members);
        }
        i = close;
    }
    return structs;
}

// Scalars one value of the struct holds, at most `limit` (past it, `limit` + 1): array sizes come from the
// source and may be anything.
std::size_t StructScalars(const StructTable& structs, const std::string& name, std::size_t limit)
{
    std::size_t total = 0;
    for (const StructMember& m : structs.at(name))
    {
        const std::size_t per = !m.structName.empty() ? StructScalars(structs, m.structName, limit)
                                                      : static_cast<std::size_t>(m.type.Components());
        if (per > limit || static_cast<std::size_t>(m.elements) > limit / std::max<std::size_t>(per, 1) ||
            total + per * static_cast<std::size_t>(m.elements) > limit)
        {
            return limit + 1;
        }
        total += per * static_cast<std::size_t>(m.elements);
    }
    return total;
}

// Registers one value of the struct takes: each member starts a register, a matrix takes one a row when
// row-major and one a column when not. Never more than its scalars.
std::size_t StructRegisters(const StructTable& structs, const std::string& name)
{
    std::size_t total = 0;
    for (const StructMember& m : structs.at(name))
    {
        const std::size_t per = !m.structName.empty() ? StructRegisters(structs, m.structName)
                                : m.type.IsMatrix()   ? static_cast<std::size_t>(m.rowMajor ? m.type.rows : m.type.columns)
                                                      : 1;
        total += per * static_cast<std::size_t>(m.elements);
    }
    return total;
}

// Writes the values of one numeric element into its registers, as the constant table lays it out.
void PlaceElement(const NumericType& type, bool rowMajor, const float* values, float* registers)
{
    if (!type.IsMatrix())
    {
        std::copy(values, values + type.Components(), registers);
        return;
    }
    for (int r = 0; r < type.rows; ++r)
    {
        for (int c = 0; c < type.columns; ++c)
        {
            registers[rowMajor ? r * 4 + c : c * 4 + r] = values[r * type.columns + c];
        }
    }
}

// Spreads the scalars of a struct's initialiser over its registers from `at`; false when they run out.
bool PlaceStruct(const StructTable& structs, const std::string& name, const std::vector<float>& values,
                 std::size_t& next, float*& registers)
{
    for (const StructMember& m : structs.at(name))
    {
        for (int e = 0; e < m.elements; ++e)
        {
            if (!m.structName.empty())
            {
                if (!PlaceStruct(structs, m.structName, values, next, registers))
                {
                    return false;
                }
                continue;
            }
            const auto components = static_cast<std::size_t>(m.type.Components());
            if (values.size() - next < components)
            {
                return false;
            }
            PlaceElement(m.type, m.rowMajor, &values[next], registers);
            next += components;
            registers += 4 * (m.type.IsMatrix() ? (m.rowMajor ? m.type.rows : m.type.columns) : 1);
        }
    }
    return true;
}

// Numeric and struct global variables at file scope that are constants (not static, not const).
std::vector<GlobalConstant> FindGlobalConstants(const Source& s)
{
    const StructTable structs = FindStructs(s);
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
        else if (!isStatic && (type.valid || structs.count(s.Text(k)) != 0) && s.IsIdentifier(k + 1))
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
                g.structName = type.valid ? "" : s.Text(k);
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

HlslGlobalDefault DefaultRegisters(const StructTable& structs, const GlobalConstant& g, std::vector<float> values)
{
    HlslGlobalDefault d;
    if (!g.structName.empty())
    {
        // The initialiser's scalars fill the struct exactly, or it gives no default; checked before the
        // registers are made, whose count the source states.
        const std::size_t scalars = StructScalars(structs, g.structName, values.size());
        if (scalars == 0 || scalars > values.size() || values.size() % scalars != 0 ||
            values.size() / scalars != static_cast<std::size_t>(g.elements))
        {
            return d;
        }
        d.registers.assign(StructRegisters(structs, g.structName) * static_cast<std::size_t>(g.elements) * 4, 0.0f);
        std::size_t next = 0;
        float* registers = d.registers.data();
        for (int e = 0; e < g.elements; ++e)
        {
            if (!PlaceStruct(structs, g.structName, values, next, registers))
            {
                return {};
            }
        }
        return next == values.size() ? d : HlslGlobalDefault{};
    }
    const int components = g.type.Components();
    const std::size_t expected = static_cast<std::size_t>(components * g.elements);
    if (values.size() == 1 && expected > 1)
    {
        values.assign(expected, values[0]);
    }
    if (values.size() != expected)
    {
        return d;
    }
    // A matrix takes a register per row when row-major, else a register per column.
    const int perElement = !g.type.IsMatrix() ? 1 : g.rowMajor ? g.type.rows : g.type.columns;
    d.registers.assign(static_cast<std::size_t>(perElement * g.elements) * 4, 0.0f);
    for (int e = 0; e < g.elements; ++e)
    {
        PlaceElement(g.type, g.rowMajor, &values[static_cast<std::size_t>(e * components)],
                     &d.registers[static_cast<std::size_t>(e * perElement) * 4]);
    }
    return d;
}

// The names among `candidates` that the tokens from `first` to `last` write: assigned, incremented or
// decremented (whole, by element or by member), or handed to a parameter that the callee writes.
std::set<std::string> WrittenNames(const Source& s, std::size_t first, std::size_t last,
                                   const std::map<std::string, std::vector<const Function*>>& functionsByName,
                                   const std::function<bool(const std::string&)>& candidate)
{
    std::set<std::string> written;
    for (std::size_t i = first; i < last; ++i)
    {
        if (s.IsIdentifier(i) && s.Is(i + 1, "("))
        {
            const std::vector<Parameter> arguments = SplitList(s, i + 1, s.Match(i + 1));
            for (const std::size_t k : WrittenArguments(s, functionsByName, s.Text(i), arguments.size()))
            {
                if (k < arguments.size() && s.IsIdentifier(arguments[k].first) && candidate(s.Text(arguments[k].first)))
                {
                    written.insert(s.Text(arguments[k].first));
                }
            }
        }
        if (!s.IsIdentifier(i) || !candidate(s.Text(i)) || s.Is(i - 1, "."))
        {
            continue;
        }
        if (s.Is(i - 1, "++") || s.Is(i - 1, "--"))
        {
            written.insert(s.Text(i));
            continue;
        }
        std::size_t j = i + 1;
        while (j < last && (s.Is(j, ".") || s.Is(j, "[")))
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
    return written;
}

// A global constant that a function writes, by assignment or as an out argument of a function or an
// intrinsic, is read through a private copy made at the entry point's start, as is a uniform parameter of
// the entry point that it writes: the original compiler takes both as variables holding the constant.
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
    const Function* entry = nullptr;
    for (const Function& f : functions)
    {
        functionsByName[f.name].push_back(&f);
        entry = f.name == entryPoint ? &f : entry;
    }
    if (entry == nullptr)
    {
        return text;
    }
    std::set<std::string> written;
    for (const Function& f : functions)
    {
        const std::set<std::string> names = WrittenNames(s, f.bodyOpen, f.bodyClose, functionsByName,
                                                         [&](const std::string& n) { return byName.count(n) != 0; });
        written.insert(names.begin(), names.end());
    }
    std::string copies;
    for (const std::string& name : written)
    {
        const GlobalConstant& g = *byName[name];
        s.Insert(s.tokens[g.statementEnd].end, " static " + g.typeText + " vrCopy_" + name + g.dims + ";");
        copies += " vrCopy_" + name + " = " + name + ";";
    }
    // Uniform parameters of the entry point: `uniform float4 K[2] : register(c3)`.
    std::map<std::string, std::string> uniforms;
    for (const Parameter& p : entry->parameters)
    {
        bool uniform = false;
        std::string type;
        std::size_t name = s.Count();
        for (std::size_t t = p.first; t <= p.last && !s.Is(t, ":") && !s.Is(t, "[") && !s.Is(t, "="); ++t)
        {
            uniform = uniform || s.Is(t, "uniform");
            if (s.IsIdentifier(t) && !IsQualifier(s.Text(t)))
            {
                type = name < s.Count() ? s.Text(name) : type;
                name = t;
            }
        }
        if (uniform && name < s.Count() && !type.empty())
        {
            std::string dims;
            for (std::size_t t = name + 1; s.Is(t, "["); t = s.Match(t) + 1)
            {
                dims += s.Span(t, s.Match(t));
            }
            uniforms[s.Text(name)] = type + " vrCopy_" + s.Text(name) + dims + ";";
        }
    }
    const std::set<std::string> writtenUniforms =
        WrittenNames(s, entry->bodyOpen, entry->bodyClose, functionsByName,
                     [&](const std::string& n) { return uniforms.count(n) != 0 && byName.count(n) == 0; });
    for (const std::string& name : writtenUniforms)
    {
        copies += " " + uniforms[name] + " vrCopy_" + name + " = " + name + ";";
    }
    if (written.empty() && writtenUniforms.empty())
    {
        return text;
    }
    for (const Function& f : functions)
    {
        for (std::size_t i = f.bodyOpen; i < f.bodyClose; ++i)
        {
            const bool renamed = written.count(s.Text(i)) != 0 || (&f == entry && writtenUniforms.count(s.Text(i)) != 0);
            if (s.IsIdentifier(i) && renamed && !s.Is(i - 1, "."))
            {
                s.ReplaceTokens(i, i, "vrCopy_" + s.Text(i));
            }
        }
    }
    s.Insert(s.tokens[entry->bodyOpen].end, copies);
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

std::string TakeGlobalConstants(const std::string& text, const std::string& entryPoint, HlslSourceInfo& info)
{
    std::string result;
    {
        Source s(text);
        const std::vector<GlobalConstant> globals = FindGlobalConstants(s);
        const StructTable structs = FindStructs(s);
        for (const GlobalConstant& g : globals)
        {
            std::vector<float> values;
            if (g.initFirst != 0 && EvaluateInitialiser(s, g.initFirst, g.initLast, values))
            {
                HlslGlobalDefault d = DefaultRegisters(structs, g, values);
                if (!d.registers.empty())
                {
                    info.defaults[g.name] = std::move(d);
                }
            }
        }
        result = CopyWrittenGlobals(text, entryPoint, globals);
    }
    return TakeIntegerAndBoolRegisters(result, info);
}

} // namespace hlslrewrite
