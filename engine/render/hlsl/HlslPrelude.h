#pragma once
// What the HLSL translator puts around the user's source so that glslang's HLSL front end compiles it as the
// Direct3D 9 compiler does (engine/render/hlsl only): the preprocessor's names that only glslang defines
// taken away, and replacements of intrinsics whose translation by the front end differs from the original's
// results or fails.
#include <set>
#include <string>

// Directives that undefine glslang's predefined GLSL and Vulkan macros: before the user's source and its
// macros when it is preprocessed, and before the second parse of the preprocessed text.
const std::string& HlslUndefinitions();

// Whether the prelude replaces the intrinsic: the source rewrite calls "vr_" + its name instead.
bool IsReplacedIntrinsic(const std::string& name);

// The functions of the replaced intrinsics named, for before the rewritten text; it ends with "#line 1" so
// that messages name the user's lines.
std::string HlslPrelude(const std::set<std::string>& intrinsics);

// Renames __VERSION__, which glslang's preprocessor expands to its own version number in any expression
// (defined or not), to a name nobody defines, as it is to the original compiler.
void HideGlslVersionMacro(std::string& text);
