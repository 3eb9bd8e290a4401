#pragma once
// The game's volume groups: the options set their gains, and every channel the game plays joins one. The
// front end puts the menu and console groups under the engine's root gain and the widget sounds under the
// menu group.
#include "engine/audio/VolumeGroup.h"

extern kxVolumeGroup MusicGroup;
// The running game's sounds.
extern kxVolumeGroup WorldSoundGroup;
// The menus' sounds.
extern kxVolumeGroup MenuGroup;
// The console's sound.
extern kxVolumeGroup ConsoleGroup;
// The sounds of the game's own widget set (the select menu, the lobby, the score screens).
extern kxVolumeGroup WidgetSoundGroup;
