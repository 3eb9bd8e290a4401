#pragma once
// The ".CAM" files: one camera mode each (the kxCamMode record), as car types keep eight of them in their
// folder and characters one. A missing or damaged file is never fatal: the reader hands out the default
// mode (field of view 75, target visible, not rigid).
#include <string>

#include "game/common/GameMessages.h"

class kxOutputStream;
class kxStream;

// The version the writer produces; files before it have no speed blend.
constexpr std::int32_t kCamModeVersion = 3;

// The mode of the file, or the default mode when it is missing (logged "%s is missing!" with
// `reportMissing`), too short or not a camera file (logged).
kxCamMode ReadCamMode(const std::u16string& path, bool reportMissing);
// From an open stream; false, leaving `mode` at the default, for bytes that are no camera file.
bool ReadCamMode(kxStream& stream, kxCamMode& mode);

// Writes the record in the current version. Modes 0 to 3 (the car views straight behind or inside) sit on
// the target's centre line: the x of both offsets is set to 0 in `mode` first. False when the file cannot
// be written.
bool WriteCamMode(const std::u16string& path, kxCamMode& mode);
void WriteCamMode(kxOutputStream& out, kxCamMode& mode);
