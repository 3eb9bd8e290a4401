#pragma once
// The text form of a mission script, from which the sample scripts are built. One statement per line
// (UTF-8); empty lines and lines starting with '#' are skipped:
//
//   version 41                                  the data version to write (41 when not given)
//   node <label> <class> [<field>=<value> ...]  a node; fields not given keep the class's default
//   root <label> ...                            the roots, in order ("-" is a null root)
//
// Besides the class's own fields a node takes box=<l>,<t>,<r>,<b> and links=<label>,<label>,... ("-" is a
// null link); a link may name a node of a later line. Values: numbers in decimal; strings as a bare word
// or in double quotes (\" and \\ inside); int lists comma-separated (may be empty); teams as
// <team>:<name>:<car>,<car>;<team>:... ; forced cars as <car>:<colour>,<car>:<colour> (at most four); node
// references as labels, like links (one for a single reference).
#include <string>
#include <string_view>

#include "tools/script/ScriptWriter.h"

// False with `error` naming the line and what is wrong.
bool ParseScriptSource(std::string_view utf8, kxScript& script, std::string& error);
