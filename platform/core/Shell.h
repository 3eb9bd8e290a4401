#pragma once
// The shell's folders, in place of SHGetFolderPathW: the user's application-data folder is
// $XDG_CONFIG_HOME when it names an absolute path, else ~/.config, made when missing.
#include <string>

namespace platform
{

// The folder (UTF-8, no trailing slash); false when neither variable gives one or it cannot be made.
bool ApplicationDataFolder(std::string& folder);

} // namespace platform
