#pragma once
// Turns an engine path ("Maps\World.KXW", any letter case) into the path handed to the operating system:
// blanks trimmed, backslashes turned into slashes, each component that exists on disk matched without
// regard to case (the first match in sorted order), UTF-8 encoded. Components that do not exist (a file
// about to be written) are kept as given.
#include <string>
#include <string_view>

std::string OsPathFromWide(std::u16string_view path);
std::string ResolveOsPath(std::string_view utf8Path);
