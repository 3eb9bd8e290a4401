#pragma once
// Turns an engine path ("Maps\World.KXW", any letter case) into the path handed to the operating system:
// blanks trimmed, backslashes turned into slashes, each component that exists on disk matched without
// regard to case (the first match in sorted order), UTF-8 encoded. Components that do not exist (a file
// about to be written) are kept as given.
#include <string>
#include <string_view>
#include <vector>

std::string OsPathFromWide(std::u16string_view path);
std::string ResolveOsPath(std::string_view utf8Path);

// The entries of a folder whose names match a wildcard the way the Windows find functions match them:
// without regard to case, "*" any run of characters, "?" any one; a pattern ending in "." takes only names
// without an extension (how folders are listed), one ending in ".*" takes those too. `utf8Pattern` is
// "folder/pattern" (backslashes allowed); the folder is resolved as ResolveOsPath does. Files and folders
// both match; "." and ".." never do. Sorted by name without regard to case, then by bytes.
std::vector<std::string> FindOsFiles(std::string_view utf8Pattern);

// Whether one entry name matches a wildcard by FindOsFiles' rules.
bool WildcardMatchNoCase(std::string_view pattern, std::string_view name);
// Whether the pattern's last component ends in a single "." after a name part: such a pattern lists the
// folders of its folder ("Pedestrians\*.").
bool WildcardListsFolders(std::string_view pattern);
