/*
 * Keeps two last-in, first-out stacks, one of colour targets and one of depth surfaces. Acquire
 * calls Take when a caller's count leaves zero and Release calls Give when it returns there, while
 * Clear, which the destructor also runs, deletes what lies in the stacks and not what is still
 * taken.
 */
#include "engine/runtime/menu/MenuTargetPool.h"

#include <algorithm>

#include "engine/render/DeviceResource.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"

kxMenuTargetPool::~kxMenuTargetPool()
{
    Clear();
}

void kxMenuTargetPool::Take(kxVideo* video, kxTexture*& target, kxDepthStencil*& depth)
{
    target = nullptr;
    depth = nullptr;
    if (!targets.empty())
    {
        target = targets.back();
        targets.pop_back();
    }
    else if (video != nullptr)
    {
        kxTextureDesc desc;
        desc.kind = kxTexture2D;
        // The picture is limited to the texture: a 1920 by 1080 video gives 1024 by 1024, an 800
        // by 600 one stays as it is.
        desc.imageWidth = std::clamp(video->width, 1, kSize);
        desc.imageHeight = std::clamp(video->height, 1, kSize);
        desc.width = kSize;
        desc.height = kSize;
        desc.levels = 1;
        desc.renderTarget = true;
        target = video->CreateTexture(desc);
    }
    // Checked apart from the targets, because Give skips a null and the stacks can differ in
    // length.
    if (!depths.empty())
    {
        depth = depths.back();
        depths.pop_back();
    }
    else if (video != nullptr)
    {
        depth = video->CreateDepthStencil(kxVideoMode{kSize, kSize}, kxFormatD24S8, false, target);
    }
}

void kxMenuTargetPool::Give(kxTexture* target, kxDepthStencil* depth)
{
    if (target != nullptr)
    {
        targets.push_back(target);
    }
    if (depth != nullptr)
    {
        depths.push_back(depth);
    }
}

void kxMenuTargetPool::Acquire(kxVideo* video, std::int32_t& users, kxTexture*& target, kxDepthStencil*& depth)
{
    if (users == 0)
    {
        Take(video, target, depth);
    }
    ++users;
}

void kxMenuTargetPool::Release(std::int32_t& users, kxTexture*& target, kxDepthStencil*& depth)
{
    if (users <= 0)
    {
        return;
    }
    if (--users == 0)
    {
        Give(target, depth);
        target = nullptr;
        depth = nullptr;
    }
}

void kxMenuTargetPool::Clear()
{
    for (kxTexture* target : targets)
    {
        delete target;
    }
    for (kxDepthStencil* depth : depths)
    {
        delete depth;
    }
    targets.clear();
    depths.clear();
}
