// kxl-writer <source.txt> <table.KXL> [format]: builds a language table from its text source; format 1
// (UTF-16 texts, the default) or 0 (8-bit texts).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/Stream.h"
#include "platform/core/CodePage.h"
#include "tools/language/LanguageWriter.h"

// Returns 2 for wrong arguments and 1 for a failed read, parse or write. The source is parsed
// whole before the output is opened, so a bad source never reaches the table file.
int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "0" && std::string(argv[3]) != "1"))
    {
        std::fprintf(stderr, "usage: %s <source.txt> <table.KXL> [0|1]\n", argv[0]);
        return 2;
    }
    // Binary mode passes the bytes on unchanged; the parser strips carriage returns itself.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "kxl-writer: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<kxLanguageEntry> entries;
    std::string error;
    if (!ParseLanguageSource(source, entries, error))
    {
        std::fprintf(stderr, "kxl-writer: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    kxOutputStream out(platform::Utf16FromUtf8(argv[2]));
    // The argument check has left just "0" or "1" here, so subtracting '0' from the single
    // character gives the format number.
    const int format = argc == 4 ? argv[3][0] - '0' : 1;
    if (!out.IsOpen() || !WriteLanguage(out, entries, format))
    {
        std::fprintf(stderr, "kxl-writer: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
