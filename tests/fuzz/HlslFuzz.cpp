// The HLSL translator's front end as the game runs it: macros, includes and source text from the input, the
// preprocessing and source rewriting in this process, the rest in the compiler child. Any input must give a
// clean result: a program with its table, or a failure with a message.
//
// Input: lines up to one reading "----" define macros ("NAME VALUE"); then the source; a line "==== NAME"
// starts the text of the include file NAME. The input's length picks the profile.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/render/hlsl/HlslCompiler.h"

namespace
{

class Includes : public HlslIncludeHandler
{
public:
    bool Open(const std::string& name, std::string& contents) override
    {
        const auto found = files.find(name);
        if (found == files.end())
        {
            return false;
        }
        contents = found->second;
        return true;
    }
    std::map<std::string, std::string> files;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<HlslMacro> macros;
    std::size_t at = 0;
    const std::size_t separator = text.find("----\n");
    if (separator != std::string::npos)
    {
        while (at < separator && macros.size() < 16)
        {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            const std::size_t space = line.find(' ');
            if (!line.empty())
            {
                macros.push_back({line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1)});
            }
            at = end + 1;
        }
        at = separator + 5;
    }
    Includes includes;
    std::string source;
    std::string* current = &source;
    while (at < text.size())
    {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(at, end - at);
        if (line.rfind("==== ", 0) == 0)
        {
            current = &includes.files[line.substr(5)];
        }
        else
        {
            *current += line + "\n";
        }
        at = end + 1;
    }
    static const char* const kProfiles[] = {"vs_1_1", "vs_3_0", "ps_2_0", "ps_3_0"};
    HlslProgram program;
    std::string errors;
    const bool ok = CompileHlsl(source, macros, &includes, "main", kProfiles[size % 4], program, errors);
    if ((ok && program.glsl.empty()) || (!ok && errors.empty()))
    {
        std::abort();
    }
    for (const HlslConstant& c : program.constants)
    {
        if (c.registerCount < 0 || c.registerIndex < 0 ||
            (!c.defaultValue.empty() && c.defaultValue.size() != static_cast<std::size_t>(c.registerCount) * 4))
        {
            std::abort();
        }
    }
    return 0;
}
