#pragma once
// The positional sounds effects, projectiles, cars and their equipment play: a channel in the game's
// sound-effects volume group, heard fully up to `nearest` and not at all past `farthest`. Null without a
// sound device.
#include <string>

class kxAudioChannel;

kxAudioChannel* CreateEffectChannel(const std::u16string& name, float nearest, float farthest);
// Stops and destroys the channel and clears the pointer; nothing for null.
void DestroyEffectChannel(kxAudioChannel*& channel);
