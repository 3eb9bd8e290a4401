/*
 * The single definition of each shared volume group, all default-constructed.
 */
#include "game/common/VolumeGroups.h"

kxVolumeGroup MusicGroup;
kxVolumeGroup WorldSoundGroup;
kxVolumeGroup MenuGroup;
kxVolumeGroup ConsoleGroup;
kxVolumeGroup WidgetSoundGroup;
