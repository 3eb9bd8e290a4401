#pragma once
// For a whole-game test that reads nothing off the screen: the game's pictures drawn at a quarter of 800 by
// 600 each way (the video opened again at that size, as a change of display mode opens it) and shown scaled
// in the window, where a click lands on the same item. The game plays the same frames for about a sixteenth
// of the software rasteriser's pixels, which are most of a frame's cost.
#include <vector>

#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"

constexpr int kSmallPictureWidth = 200;
constexpr int kSmallPictureHeight = 150;

// Called every frame: a video the game opened at another size (its menus' mode, a mission's) is made small
// again before the frame draws.
inline void KeepPictureSmall()
{
    kxVideo* video = gEngine->video.get();
    if (video != nullptr && video->width > 0 && (video->width != kSmallPictureWidth || video->height != kSmallPictureHeight))
    {
        std::vector<kxTexture*> none;
        video->Open(nullptr, kxVideoMode{kSmallPictureWidth, kSmallPictureHeight}, none);
    }
}
