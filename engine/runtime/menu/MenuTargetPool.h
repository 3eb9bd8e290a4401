#pragma once
// The render targets menus draw themselves into: 1024 by 1024 pictures with their depth-stencil surfaces,
// taken while a menu is active and given back when it is dropped, so that menus shown one after another
// reuse the same pair and menus shown together (one fading in over another) each have their own.
#include <cstdint>
#include <vector>

class kxDepthStencil;
class kxTexture;
class kxVideo;

class kxMenuTargetPool
{
public:
    static constexpr int kSize = 1024;

    kxMenuTargetPool() = default;
    ~kxMenuTargetPool();
    kxMenuTargetPool(const kxMenuTargetPool&) = delete;
    kxMenuTargetPool& operator=(const kxMenuTargetPool&) = delete;

    // The pair given back last, or a new one made on the video; a target whose picture is the screen's
    // size (at most 1024 by 1024) in its top-left corner. Either may be null when the video cannot make it.
    void Take(kxVideo* video, kxTexture*& target, kxDepthStencil*& depth);
    void Give(kxTexture* target, kxDepthStencil* depth);
    // A screen's share: the first of its activations takes a pair, the last of its releases gives it back;
    // `users` counts the activations not yet released.
    void Acquire(kxVideo* video, std::int32_t& users, kxTexture*& target, kxDepthStencil*& depth);
    void Release(std::int32_t& users, kxTexture*& target, kxDepthStencil*& depth);
    // Deletes what the pool holds; before the video that made it goes.
    void Clear();

    std::vector<kxTexture*> targets;
    std::vector<kxDepthStencil*> depths;
};
