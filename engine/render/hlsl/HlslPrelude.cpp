#include "engine/render/hlsl/HlslPrelude.h"

#include <glslang/Include/InfoSink.h>
#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/MachineIndependent/parseVersions.h>

#include <cctype>
#include <map>
#include <set>
#include <sstream>

namespace
{

// The part of glslang's parser that knows its preamble; messages have nowhere to go here.
class PreambleSource : public glslang::TParseVersions
{
public:
    using glslang::TParseVersions::TParseVersions;

    void error(const glslang::TSourceLoc&, const char*, const char*, const char*, ...) override {}
    void warn(const glslang::TSourceLoc&, const char*, const char*, const char*, ...) override {}
    void ppError(const glslang::TSourceLoc&, const char*, const char*, const char*, ...) override {}
    void ppWarn(const glslang::TSourceLoc&, const char*, const char*, const char*, ...) override {}
};

// Every name glslang's own preamble defines, in any of the profiles, versions and stages it could take the
// source for: HLSL goes through the same preamble as GLSL (the Vulkan and GL names, GL_core_profile and the
// extensions' names among them), and the original compiler defines none of them.
std::set<std::string> GlslangPredefinedNames()
{
    std::set<std::string> names;
    glslang::SpvVersion spirv;
    spirv.spv = 0x10000;
    spirv.vulkanGlsl = 100;
    spirv.vulkan = 100;
    spirv.openGl = 100;
    const std::pair<int, EProfile> versions[] = {
        {500, ECoreProfile}, {500, ECompatibilityProfile}, {320, EEsProfile}};
    for (const auto& [version, profile] : versions)
    {
        for (const EShLanguage stage : {EShLangVertex, EShLangFragment})
        {
            glslang::TIntermediate intermediate(stage, version, profile);
            TInfoSink sink;
            PreambleSource parse(intermediate, version, profile, spirv, stage, sink, false, EShMsgDefault);
            std::string preamble;
            parse.getPreamble(preamble);
            std::istringstream lines(preamble);
            std::string directive;
            std::string name;
            std::string line;
            while (std::getline(lines, line))
            {
                std::istringstream words(line);
                if (words >> directive >> name && directive == "#define")
                {
                    names.insert(name);
                }
            }
        }
    }
    return names;
}

std::string MakeUndefinitions()
{
    std::string text;
    for (const std::string& name : GlslangPredefinedNames())
    {
        text += "#undef " + name + "\n";
    }
    return text;
}

// The prelude's replacements of intrinsics, by name, each an overload set under "vr_" + the name.
const std::map<std::string, std::string>& Replacements()
{
    static const std::map<std::string, std::string> replacements = []
    {
        std::map<std::string, std::string> r;
        const char* const floats[] = {"float", "float2", "float3", "float4"};
        // HLSL's fmod takes the sign of x; glslang would map it to GLSL's mod, which takes the sign of y. The
        // original device takes pow, log, log2, rsqrt and sqrt of a negative argument as of its magnitude
        // (pow computes |x|^y) where GLSL gives no number.
        for (const std::string t : floats)
        {
            r["fmod"] += t + " vr_fmod(" + t + " x, " + t + " y) { return x - y * trunc(x / y); }\n";
            r["pow"] += t + " vr_pow(" + t + " x, " + t + " y) { return pow(abs(x), y); }\n";
            for (const char* f : {"log", "log2", "rsqrt", "sqrt"})
            {
                r[f] += t + " vr_" + f + "(" + t + " x) { return " + f + "(abs(x)); }\n";
            }
        }
        // all and any of a scalar or a matrix: the front end would make an invalid vector test of them.
        for (const char* base : {"float", "int", "uint", "bool"})
        {
            const bool isBool = std::string(base) == "bool";
            for (int n = 1; n <= 4; ++n)
            {
                const std::string t = base + (n == 1 ? std::string() : std::to_string(n));
                const std::string test = isBool ? "x" : "x != 0";
                for (const char* f : {"all", "any"})
                {
                    r[f] += std::string("bool vr_") + f + "(" + t + " x) { return " +
                            (n == 1 ? test : std::string(f) + "(" + test + ")") + "; }\n";
                }
            }
        }
        for (int rows = 2; rows <= 4; ++rows)
        {
            for (int columns = 2; columns <= 4; ++columns)
            {
                const std::string type = "float" + std::to_string(rows) + "x" + std::to_string(columns);
                std::string all;
                std::string any;
                for (int k = 0; k < rows; ++k)
                {
                    const std::string row = "(m[" + std::to_string(k) + "] != 0)";
                    all += (k == 0 ? "all" : " && all") + row;
                    any += (k == 0 ? "any" : " || any") + row;
                }
                r["all"] += "bool vr_all(" + type + " m) { return " + all + "; }\n";
                r["any"] += "bool vr_any(" + type + " m) { return " + any + "; }\n";
            }
        }
        // The vector intrinsics of a scalar, which the original takes as a one-component vector and the front
        // end finds no unique overload for.
        r["normalize"] = "float vr_normalize(float x) { return sign(x); }\n";
        r["reflect"] = "float vr_reflect(float i, float n) { return i - 2 * n * n * i; }\n";
        r["refract"] = "float vr_refract(float i, float n, float eta) { float c = n * i; float k = 1 - eta * "
                       "eta * (1 - c * c);"
                       " return k < 0 ? 0 : eta * i - (eta * c + sqrt(k)) * n; }\n";
        r["faceforward"] = "float vr_faceforward(float n, float i, float ng) { return -n * sign(i * ng); }\n";
        for (const std::string t : {"float2", "float3", "float4"})
        {
            r["normalize"] += t + " vr_normalize(" + t + " x) { return normalize(x); }\n";
            r["reflect"] += t + " vr_reflect(" + t + " i, " + t + " n) { return reflect(i, n); }\n";
            r["refract"] +=
                t + " vr_refract(" + t + " i, " + t + " n, float eta) { return refract(i, n, eta); }\n";
            // HLSL's faceforward is -n * sign(dot(i, ng)): 0 where the dot is 0 (GLSL's gives -n).
            r["faceforward"] += t + " vr_faceforward(" + t + " n, " + t + " i, " + t +
                                " ng) { return -n * sign(dot(i, ng)); }\n";
        }
        // ldexp's exponent is a float (x * 2^e), where the front end makes GLSL's integer ldexp of it.
        for (const std::string t : floats)
        {
            r["ldexp"] += t + " vr_ldexp(" + t + " x, " + t + " e) { return x * exp2(e); }\n";
        }
        // Direct3D 9 has no one-dimensional textures: a sampler1D (a sampler2D after the source rewrite)
        // reads the 2D texture bound there along its first row, which is all of the one-row textures that
        // stand for 1D ones. The coordinate's first component, as the original takes a longer vector.
        for (const std::string t : floats)
        {
            const std::string u = t == "float" ? "t" : "t.x";
            r["tex1D"] +=
                "float4 vr_tex1D(sampler2D s, " + t + " t) { return tex2D(s, float2(" + u + ", 0.5)); }\n";
        }
        r["tex1D"] += "float4 vr_tex1D(sampler2D s, float t, float dx, float dy)"
                      " { return tex2Dgrad(s, float2(t, 0.5), float2(dx, 0), float2(dy, 0)); }\n";
        r["tex1Dgrad"] = "float4 vr_tex1Dgrad(sampler2D s, float t, float dx, float dy)"
                         " { return tex2Dgrad(s, float2(t, 0.5), float2(dx, 0), float2(dy, 0)); }\n";
        r["tex1Dlod"] =
            "float4 vr_tex1Dlod(sampler2D s, float4 t) { return tex2Dlod(s, float4(t.x, 0.5, 0, t.w)); }\n";
        r["tex1Dbias"] =
            "float4 vr_tex1Dbias(sampler2D s, float4 t) { return tex2Dbias(s, float4(t.x, 0.5, 0, t.w)); }\n";
        r["tex1Dproj"] = "float4 vr_tex1Dproj(sampler2D s, float4 t) { return tex2Dproj(s, float4(t.x, 0.5 * "
                         "t.w, 0, t.w)); }\n";
        return r;
    }();
    return replacements;
}

} // namespace

const std::string& HlslUndefinitions()
{
    static const std::string text = MakeUndefinitions();
    return text;
}

bool IsReplacedIntrinsic(const std::string& name)
{
    return Replacements().count(name) != 0;
}

std::string HlslPrelude(const std::set<std::string>& intrinsics)
{
    std::string prelude;
    for (const std::string& name : intrinsics)
    {
        const auto found = Replacements().find(name);
        if (found != Replacements().end())
        {
            prelude += found->second;
        }
    }
    return prelude + "#line 1\n";
}

void HideGlslVersionMacro(std::string& text)
{
    static const std::string name = "__VERSION__";
    const auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + name.size()))
    {
        if ((at > 0 && wordChar(text[at - 1])) ||
            (at + name.size() < text.size() && wordChar(text[at + name.size()])))
        {
            continue;
        }
        // The same length, so columns in messages stay right.
        text.replace(at, name.size(), "vrVERSION__");
    }
}
