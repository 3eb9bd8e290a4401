#include "engine/render/Video.h"

#include <algorithm>

#include "engine/core/WideString.h"
#include "engine/files/ResourceFactory.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureDecoder.h"
#include "engine/window/Window.h"

std::vector<kxDFTexture*> DFTextures;
bool ShowDFTextures = false;

namespace
{

kxWindowInfo EngineWindowInfo(kxWindow* window)
{
    if (window == nullptr)
    {
        return {};
    }
    return kxWindowInfo{window->hwnd, window->fullScreen, window->x, window->y};
}

} // namespace

kxWindowInfo (*ReadWindowInfo)(kxWindow* window) = EngineWindowInfo;

// ---- Dynamic buffers
// ---------------------------------------------------------------------------------------

kxDynamicBuffer::kxDynamicBuffer() = default;
kxDynamicBuffer::~kxDynamicBuffer() = default;

void* kxDynamicBuffer::Lock(std::int32_t n)
{
    const std::int32_t capacity = vertices ? vertices->count : indices ? indices->count : 0;
    if (n <= 0 || n > capacity)
    {
        return nullptr;
    }
    std::int32_t flags = 2;
    if (cursor + n >= capacity)
    {
        cursor = 0;
        flags = 1;
    }
    const kxRange range{cursor, n};
    return vertices ? vertices->Lock(range, flags) : indices->Lock(range, flags);
}

void kxDynamicBuffer::Unlock(std::int32_t n)
{
    if (vertices)
    {
        vertices->Unlock();
        vertices->SetBase(cursor);
    }
    else if (indices)
    {
        indices->Unlock();
        indices->SetBase(cursor);
    }
    cursor += n;
}

// ---- The interface's own part
// ------------------------------------------------------------------------------

kxVideo* gVideo = nullptr;

kxVideo::kxVideo() : renderTargets{nullptr}, depthStencils{nullptr}
{
    gVideo = this;
}

void kxVideo::AtClose(std::function<void()> release)
{
    atClose.push_back(std::move(release));
}

void kxVideo::RunAtClose()
{
    while (!atClose.empty())
    {
        const std::function<void()> release = std::move(atClose.back());
        atClose.pop_back();
        release();
    }
}

kxVideo::~kxVideo()
{
    if (gVideo == this)
    {
        gVideo = nullptr;
    }
}

void kxVideo::Present()
{
    for (std::size_t i = 0; i < DFTextures.size(); ++i)
    {
        DFTextures[i]->Refresh(false);
    }
}

std::unique_ptr<kxDynamicBuffer> kxVideo::CreateDynamicVertexBuffer(std::int32_t stride, std::int32_t count,
                                                                    bool hardware)
{
    auto holder = std::make_unique<kxDynamicBuffer>();
    holder->vertices.reset(CreateVertexBuffer(stride, count, true, hardware));
    return holder;
}

std::unique_ptr<kxDynamicBuffer> kxVideo::CreateDynamicIndexBuffer(std::int32_t count,
                                                                   std::int32_t vertexCount, bool hardware)
{
    auto holder = std::make_unique<kxDynamicBuffer>();
    holder->indices.reset(CreateIndexBuffer(count, vertexCount, true, hardware));
    return holder;
}

bool kxVideo::PushRenderTarget(kxTexture* texture)
{
    renderTargets.push_back(texture);
    return SetRenderTarget(texture);
}

kxTexture* kxVideo::PopRenderTarget()
{
    // The bottom entry (the back buffer) stays.
    if (renderTargets.size() > 1)
    {
        renderTargets.pop_back();
    }
    SetRenderTarget(renderTargets.back());
    return renderTargets.back();
}

bool kxVideo::PushDepthStencil(kxDepthStencil* surface)
{
    depthStencils.push_back(surface);
    return SetDepthStencil(surface);
}

kxDepthStencil* kxVideo::PopDepthStencil()
{
    if (depthStencils.size() > 1)
    {
        depthStencils.pop_back();
    }
    SetDepthStencil(depthStencils.back());
    return depthStencils.back();
}

kxTexture* kxVideo::GetTexture(const std::u16string& name)
{
    std::u16string upper = name;
    ToUpper(upper);
    const bool dynamic = StartsWith(upper, u"DFD_");
    if ((dynamic || StartsWith(upper, u"DFS_")) && DFProvider)
    {
        const std::string narrow = WideToAnsi(SubString(name, 0, static_cast<std::int32_t>(name.size()) - 4));
        kxDFSource* source = nullptr;
        if (DFProvider->Open(narrow.c_str(), &source) >= 0)
        {
            auto* df = new kxDFTexture();
            kxTexture* texture = df->Init(name, source, this, dynamic);
            if (!texture)
            {
                delete df;
                return nullptr;
            }
            DFTextures.push_back(df);
            textureCache.push_back(kxTextureCacheEntry{name, {texture}});
            return texture;
        }
    }

    const std::u16string path = gTextureFactory->Find(name, true);
    const std::u16string& key = path.empty() ? name : path;
    for (kxTextureCacheEntry& entry : textureCache)
    {
        if (entry.name == key && !entry.handles.empty() && !key.empty())
        {
            kxTexture* clone = entry.handles.front()->Clone();
            entry.handles.push_back(clone);
            if (!path.empty())
            {
                clone->name = path;
            }
            return clone;
        }
    }

    kxTexture* texture = nullptr;
    if (!path.empty())
    {
        if (auto* decoder = dynamic_cast<kxTextureDecoder*>(gTextureFactory->FindDecoder(path)))
        {
            texture = decoder->Decode(path, this);
        }
    }
    if (!texture)
    {
        kxCheckerDecoder checker;
        texture = checker.Decode(path, this);
        if (!texture)
        {
            return nullptr;
        }
    }
    texture->name = path;
    textureCache.push_back(kxTextureCacheEntry{path, {texture}});
    return texture;
}

void kxVideo::ForgetTexture(kxTexture* texture)
{
    for (kxTextureCacheEntry& entry : textureCache)
    {
        entry.handles.erase(std::remove(entry.handles.begin(), entry.handles.end(), texture),
                            entry.handles.end());
    }
    textureCache.erase(std::remove_if(textureCache.begin(), textureCache.end(),
                                      [](const kxTextureCacheEntry& e) { return e.handles.empty(); }),
                       textureCache.end());
}

std::unique_ptr<kxVideo> CreateVideo()
{
    gTextureFactory->AddDecoder(std::make_unique<kxTextureFileDecoder>());
    return std::make_unique<D3D9Video>();
}
