#pragma once
// The game's volume groups: the options set their gains, and every channel the game plays joins one.
#include "engine/audio/VolumeGroup.h"

extern kxVolumeGroup MusicGroup;
extern kxVolumeGroup WorldSoundGroup;
// The menus' sounds; the front end puts it under the engine's root gain.
extern kxVolumeGroup MenuGroup;
// The sounds of the game's own widget set (the select menu, the lobby, the score screens).
extern kxVolumeGroup WidgetSoundGroup;
