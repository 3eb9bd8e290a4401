/*
 * Implements a graphics device that draws nothing: calls are written as text lines to a record,
 * and resources are plain memory that can be locked, written and read back. NullSystem creates a
 * NullDevice and hands it a Shared block, which the device passes on to the textures, buffers,
 * surfaces and queries it creates. Through that block they append to one call record, read the
 * same configuration and keep the count of live default-pool resources that Reset checks.
 * Configuration switches make creation, reset or format checks fail on demand, and
 * NullSystem::Count then tells how often a call was made. A lost device stays lost until a Reset
 * succeeds, which needs the default-pool resources to be destroyed first.
 */
#include "platform/gfx/NullDevice.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/gfx/StateBlock.h"

namespace gfx
{

namespace
{

// What the devices of one system and their resources share: the call record and the count of live
// default-pool resources that block a reset.
struct Shared
{
    // The same vector the system holds, so lines from a device and its resources land beside the
    // system's own. It has to be set before the first Record, which dereferences it unchecked.
    std::shared_ptr<std::vector<std::string>> calls;
    // Changed only by DefaultPoolTicket, up in its constructor and down in its destructor; Reset
    // refuses to run while it is not zero.
    int liveDefault = 0;
    // Not owned: it points at the config member of the NullSystem that made the device, so that
    // system must outlive the device and stay at the same address. Since it is read at each use, a
    // later change to the config reaches devices that already exist.
    const NullConfig* config = nullptr;

    // Formats printf-style into one line of the record. The arguments travel through varargs, so
    // their types must match the format exactly; a bool is therefore turned into 0 or 1 by the
    // callers and a pointer into "set" or "null".
    void Record(const char* format, ...)
    {
        char line[256];
        va_list args;
        va_start(args, format);
        // vsnprintf cuts the text at 255 characters plus the terminator, so an overlong line is
        // shortened rather than written past the buffer.
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        calls->emplace_back(line);
    }
};

// Counts a default-pool resource for the lifetime of its holder.
class DefaultPoolTicket
{
public:
    // The pool decision is stored in counted, so the destructor undoes exactly what the
    // constructor did. Managed and other pools leave the count alone and never block a Reset.
    DefaultPoolTicket(std::shared_ptr<Shared> s, Pool pool)
        : shared(std::move(s)), counted(pool == PoolDefault)
    {
        if (counted)
        {
            ++shared->liveDefault;
        }
    }
    ~DefaultPoolTicket()
    {
        if (counted)
        {
            --shared->liveDefault;
        }
    }
    // A copy would run the destructor twice for one increment and drive the count below the number
    // of live resources, so copying is ruled out. The holders become non-copyable with it.
    DefaultPoolTicket(const DefaultPoolTicket&) = delete;
    DefaultPoolTicket& operator=(const DefaultPoolTicket&) = delete;

private:
    // Shared ownership keeps the count alive for a resource that is destroyed after its device.
    std::shared_ptr<Shared> shared;
    bool counted;
};

// A surface backed by a byte vector, with one lock at a time. It takes no part in the default-pool
// count, which lets the device use it for back buffers and textures use it for their levels;
// OwnedSurface adds the count where a surface stands alone.
class MemSurface final : public Surface
{
public:
    MemSurface(SurfaceDesc d) : desc(d)
    {
        // The floors of 4 bytes per row and, below, one row keep the vector non-empty even for a
        // zero-sized surface, so a lock has real memory to point at. The pitch can therefore be
        // larger than RowPitch gives, and readers must step by the pitch returned from the lock.
        pitch = static_cast<std::int32_t>(std::max<std::uint32_t>(RowPitch(d.format, d.width), 4));
        bytes.assign(
            static_cast<std::size_t>(pitch) * std::max<std::uint32_t>(RowCount(d.format, d.height), 1), 0);
    }
    SurfaceDesc GetDesc() const override { return desc; }
    // Gives out a pointer into the vector and sets the lock flag; the flags argument is ignored. A
    // second lock before UnlockRect fails, and a failed call leaves both the output and the lock
    // state untouched. The pointer stays usable while the surface lives, because the vector is
    // never resized after construction.
    Result LockRect(LockedRect& locked, const Rect* rect, std::uint32_t) override
    {
        if (isLocked)
        {
            return InvalidCall;
        }
        std::size_t offset = 0;
        if (rect)
        {
            // The rectangle is half-open, so right may equal the width and bottom the height, but
            // an empty or inverted one is refused. Testing left and top for negatives first keeps
            // the casts to size_t below from turning them into huge offsets.
            if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<std::int32_t>(desc.width) ||
                rect->bottom > static_cast<std::int32_t>(desc.height) || rect->left >= rect->right ||
                rect->top >= rect->bottom)
            {
                return InvalidCall;
            }
            // Compressed formats store 4x4 blocks, so one pitch covers four pixel rows and
            // coordinates are divided down to the block that holds them. With a pitch of 64 and
            // 8-byte blocks, left 8 and top 4 give 1 * 64 + 2 * 8 = 80. Other formats count single
            // rows and pixels.
            offset = IsCompressed(desc.format) ? static_cast<std::size_t>(rect->top / 4) * pitch +
                                                     (rect->left / 4) * BytesPerBlock(desc.format)
                                               : static_cast<std::size_t>(rect->top) * pitch +
                                                     rect->left * BytesPerPixel(desc.format);
        }
        locked.bits = bytes.data() + offset;
        locked.pitch = pitch;
        isLocked = true;
        return Ok;
    }
    Result UnlockRect() override
    {
        if (!isLocked)
        {
            return InvalidCall;
        }
        isLocked = false;
        return Ok;
    }

    SurfaceDesc desc;
    std::int32_t pitch = 0;
    std::vector<std::uint8_t> bytes;
    bool isLocked = false;
};

// Works out how many mip levels a texture gets. Zero asks for the full chain down to 1x1, and a
// larger request is cut to that chain: for 256x64 the full count is 9, so 0 and 12 both give 9,
// while 4 gives 4.
std::uint32_t LevelCount(std::uint32_t width, std::uint32_t height, std::uint32_t levels)
{
    std::uint32_t full = 1;
    // Either side still being non-zero after the shift means another level exists, so the longer
    // side sets the length. For 8x2, shifts by 1, 2 and 3 leave something of the 8 and a shift by
    // 4 leaves nothing, which gives 4 levels.
    while ((width >> full) || (height >> full))
    {
        ++full;
    }
    return levels == 0 ? full : std::min(levels, full);
}

// A standalone surface that counts against Reset through its ticket; locking is handed on to the
// MemSurface inside. Render targets and depth surfaces created by the caller use it, while the
// device's own back buffers do not.
class OwnedSurface final : public Surface
{
public:
    OwnedSurface(std::shared_ptr<Shared> s, SurfaceDesc d) : ticket(std::move(s), d.pool), surface(d) {}
    SurfaceDesc GetDesc() const override { return surface.GetDesc(); }
    Result LockRect(LockedRect& locked, const Rect* rect, std::uint32_t flags) override
    {
        return surface.LockRect(locked, rect, flags);
    }
    Result UnlockRect() override { return surface.UnlockRect(); }

private:
    DefaultPoolTicket ticket;
    MemSurface surface;
};

// Holds one MemSurface per mip level, level 0 first. A single ticket stands for the whole texture,
// so its levels are not counted one by one. Level pointers given out belong to the texture and die
// with it.
class NullTexture final : public Texture
{
public:
    NullTexture(std::shared_ptr<Shared> s, std::uint32_t w, std::uint32_t h, std::uint32_t levels,
                std::uint32_t usage, Format f, Pool p)
        : ticket(std::move(s), p), format(f), pool(p)
    {
        const std::uint32_t n = LevelCount(w, h, levels);
        for (std::uint32_t i = 0; i < n; ++i)
        {
            // Each side halves per level and stops at 1, so an 8x2 texture has levels of 8x2, 4x1,
            // 2x1 and 1x1. Without the floor the short side would reach zero before the chain
            // ends.
            surfaces.push_back(std::make_unique<MemSurface>(
                SurfaceDesc{f, ResourceSurface, usage, p, std::max(w >> i, 1u), std::max(h >> i, 1u)}));
        }
    }
    std::uint32_t GetLevelCount() const override { return static_cast<std::uint32_t>(surfaces.size()); }
    Format GetFormat() const override { return format; }
    Pool GetPool() const override { return pool; }
    SurfaceDesc GetLevelDesc(std::uint32_t level) const override
    {
        // A level past the end gives a default-constructed description here and a null pointer
        // from GetSurfaceLevel, so neither reads outside the vector.
        return level < surfaces.size() ? surfaces[level]->desc : SurfaceDesc{};
    }
    Surface* GetSurfaceLevel(std::uint32_t level) override
    {
        return level < surfaces.size() ? surfaces[level].get() : nullptr;
    }

private:
    DefaultPoolTicket ticket;
    Format format;
    Pool pool;
    std::vector<std::unique_ptr<MemSurface>> surfaces;
};

// Stores six faces of square levels in one flat vector, face by face, under a single ticket.
class NullCubeTexture final : public CubeTexture
{
public:
    NullCubeTexture(std::shared_ptr<Shared> s, std::uint32_t edge, std::uint32_t levels, std::uint32_t usage,
                    Format f, Pool p)
        : ticket(std::move(s), p), format(f), pool(p), levelCount(LevelCount(edge, edge, levels))
    {
        // The face loop must stay outermost, because GetCubeMapSurface computes its index from
        // this order.
        for (std::uint32_t face = 0; face < 6; ++face)
        {
            for (std::uint32_t i = 0; i < levelCount; ++i)
            {
                const std::uint32_t e = std::max(edge >> i, 1u);
                surfaces.push_back(
                    std::make_unique<MemSurface>(SurfaceDesc{f, ResourceSurface, usage, p, e, e}));
            }
        }
    }
    std::uint32_t GetLevelCount() const override { return levelCount; }
    Format GetFormat() const override { return format; }
    Pool GetPool() const override { return pool; }
    SurfaceDesc GetLevelDesc(std::uint32_t level) const override
    {
        // Indexing by level alone reads face 0, which serves for the whole cube because the faces
        // are built with identical sizes and formats.
        return level < levelCount ? surfaces[level]->desc : SurfaceDesc{};
    }
    Surface* GetCubeMapSurface(std::uint32_t face, std::uint32_t level) override
    {
        // Each face takes up levelCount entries in a row. With 3 levels, face 2 at level 1 is
        // entry 2 * 3 + 1 = 7.
        return face < 6 && level < levelCount ? surfaces[face * levelCount + level].get() : nullptr;
    }

private:
    DefaultPoolTicket ticket;
    Format format;
    Pool pool;
    std::uint32_t levelCount;
    std::vector<std::unique_ptr<MemSurface>> surfaces;
};

// Keeps a byte vector per level with the depth slices laid one after another. It has no surfaces,
// so access goes through LockBox, and the usage flags given at creation appear only in the call
// record.
class NullVolumeTexture final : public VolumeTexture
{
public:
    NullVolumeTexture(std::shared_ptr<Shared> s, std::uint32_t w, std::uint32_t h, std::uint32_t d,
                      std::uint32_t levels, Format f, Pool p)
        : ticket(std::move(s), p), format(f), pool(p), width(w), height(h), depth(d),
          levelCount(LevelCount(std::max(w, d), h, levels))
    {
        for (std::uint32_t i = 0; i < levelCount; ++i)
        {
            const std::uint32_t lw = std::max(w >> i, 1u), lh = std::max(h >> i, 1u),
                                ld = std::max(d >> i, 1u);
            levels_.emplace_back(static_cast<std::size_t>(RowPitch(f, lw)) * RowCount(f, lh) * ld, 0);
        }
    }
    std::uint32_t GetLevelCount() const override { return levelCount; }
    Format GetFormat() const override { return format; }
    Pool GetPool() const override { return pool; }
    std::uint32_t GetDepth() const override { return depth; }
    // Recomputes the level's size the same way the constructor did, so both pitches agree with the
    // allocation. There is no lock flag as in MemSurface: the same level can be locked again
    // without an unlock, and a level out of range is the only failure.
    Result LockBox(std::uint32_t level, LockedRect& locked, std::int32_t& slicePitch) override
    {
        if (level >= levelCount)
        {
            return InvalidCall;
        }
        const std::uint32_t lw = std::max(width >> level, 1u), lh = std::max(height >> level, 1u);
        locked.bits = levels_[level].data();
        locked.pitch = static_cast<std::int32_t>(RowPitch(format, lw));
        // The distance between slices is the row pitch times the number of stored rows, which for
        // compressed formats is the number of block rows as given by RowCount.
        slicePitch = locked.pitch * static_cast<std::int32_t>(RowCount(format, lh));
        return Ok;
    }
    Result UnlockBox(std::uint32_t level) override { return level < levelCount ? Ok : InvalidCall; }

private:
    DefaultPoolTicket ticket;
    Format format;
    Pool pool;
    std::uint32_t width, height, depth, levelCount;
    std::vector<std::vector<std::uint8_t>> levels_;
};

// Byte storage with a single lock, written as a template over the interface it implements. It is
// used directly for vertex buffers and, wrapped, for index buffers.
template <class Base> class NullBuffer final : public Base
{
public:
    // Members are initialized in the order they are declared, so shared copies the pointer before
    // the ticket moves it away. Declaring ticket ahead of shared would leave shared null and make
    // the first Lock crash.
    NullBuffer(std::shared_ptr<Shared> s, std::uint32_t bytes, std::uint32_t u, Format f, Pool p)
        : shared(s), ticket(std::move(s), p), data(bytes, 0), usage(u), format(f), pool(p)
    {
    }
    Result Lock(std::uint32_t offset, std::uint32_t size, void** out, std::uint32_t flags) override
    {
        // Recorded before the checks, so a refused lock still shows up in the record.
        shared->Record("Lock %u %u %u", offset, size, flags);
        // A size of 0 skips the range test and means the rest of the buffer from offset. In a
        // 100-byte buffer, offset 60 with size 40 is accepted and size 41 is refused. On failure
        // the output pointer is cleared, so a caller does not go on with an old one.
        if (isLocked || offset > data.size() || (size && offset + size > data.size()))
        {
            *out = nullptr;
            return InvalidCall;
        }
        isLocked = true;
        *out = data.data() + offset;
        return Ok;
    }
    Result Unlock() override
    {
        if (!isLocked)
        {
            return InvalidCall;
        }
        isLocked = false;
        return Ok;
    }
    std::uint32_t GetSize() const override { return static_cast<std::uint32_t>(data.size()); }
    std::uint32_t GetUsage() const override { return usage; }
    Pool GetPool() const override { return pool; }
    Format GetFormat() const { return format; }

private:
    std::shared_ptr<Shared> shared;
    DefaultPoolTicket ticket;
    std::vector<std::uint8_t> data;
    std::uint32_t usage;
    Format format;
    Pool pool;
    bool isLocked = false;
};

using NullVertexBuffer = NullBuffer<VertexBuffer>;

// Forwards to a NullBuffer built on VertexBuffer, whose GetFormat is an ordinary method; this
// class supplies the GetFormat override that IndexBuffer asks for. The inner buffer carries the
// ticket, so the index buffer is counted once.
class NullIndexBufferImpl final : public IndexBuffer
{
public:
    NullIndexBufferImpl(std::shared_ptr<Shared> s, std::uint32_t bytes, std::uint32_t u, Format f, Pool p)
        : inner(std::move(s), bytes, u, f, p)
    {
    }
    Result Lock(std::uint32_t offset, std::uint32_t size, void** out, std::uint32_t flags) override
    {
        return inner.Lock(offset, size, out, flags);
    }
    Result Unlock() override { return inner.Unlock(); }
    std::uint32_t GetSize() const override { return inner.GetSize(); }
    Format GetFormat() const override { return inner.GetFormat(); }
    std::uint32_t GetUsage() const override { return inner.GetUsage(); }
    Pool GetPool() const override { return inner.GetPool(); }

private:
    NullBuffer<VertexBuffer> inner;
};

// Owns its copy of the elements, so the reference from GetElements is good for as long as the
// declaration lives.
class NullDeclaration final : public VertexDeclaration
{
public:
    explicit NullDeclaration(std::vector<VertexElement> e) : elements(std::move(e)) {}
    const std::vector<VertexElement>& GetElements() const override { return elements; }

private:
    std::vector<VertexElement> elements;
};

// The shader classes carry no data. They exist so that creation returns a distinct object that can
// be bound.
class NullVertexShader final : public VertexShader
{
};
class NullPixelShader final : public PixelShader
{
};

// Imitates a query whose result arrives late. After Issue with IssueEnd, GetData answers False for
// queryLatency polls and then Ok with the configured sample count.
class NullQuery final : public Query
{
public:
    explicit NullQuery(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    Result Issue(std::uint32_t flags) override
    {
        shared->Record("Issue %u", flags);
        // Other flags are recorded without effect. Ending again restarts the wait, as the poll
        // count goes back to zero.
        if (flags == IssueEnd)
        {
            polls = 0;
            ended = true;
        }
        return Ok;
    }
    Result GetData(std::uint32_t& samples, bool flush) override
    {
        shared->Record("GetData %d", flush ? 1 : 0);
        // The order matters: polls made before the query has ended stop at the first test and are
        // not counted. With a latency of 2, the first two polls after the end return False and the
        // third returns Ok; with 0 the first one succeeds. On False, samples is left as it was.
        if (!ended || polls++ < shared->config->queryLatency)
        {
            return False;
        }
        samples = shared->config->querySamples;
        return Ok;
    }

private:
    std::shared_ptr<Shared> shared;
    std::uint32_t polls = 0;
    bool ended = false;
};

// Records calls and keeps the part of the device state that callers can read back, such as render
// states, textures, transforms, lights, viewport and gamma. Stream, index, shader and constant
// calls leave only a line in the record. Bound textures and surfaces are raw pointers it does not
// own, so they must stay alive while bound.
class NullDevice final : public Device
{
public:
    NullDevice(std::shared_ptr<Shared> s, const PresentParameters& p) : shared(std::move(s)), parameters(p)
    {
        // Reads parameters, which the initializer list has already filled, and sets the render
        // target and viewport as well as the surfaces.
        MakeOwnSurfaces();
        state.SetDefaults(parameters.enableAutoDepthStencil);
        for (int i = 0; i < 256; ++i)
        {
            // An identity ramp. Multiplying by 257 stretches 8 bits over the full 16: 0 stays 0,
            // 128 becomes 32896 and 255 becomes 65535.
            gamma.red[i] = gamma.green[i] = gamma.blue[i] = static_cast<std::uint16_t>(i * 257);
        }
    }

    // A lost device goes straight to DeviceNotReset, so a caller's recovery loop can call Reset at
    // once, whereas Present reports DeviceLost for the same flag.
    Result TestCooperativeLevel() override
    {
        shared->Record("TestCooperativeLevel");
        return lost ? DeviceNotReset : Ok;
    }
    // Rebuilds the device's surfaces and returns the state to its defaults, and is the one place
    // that ends a loss. Pointers obtained earlier from GetBackBuffer or GetDepthStencilSurface are
    // dead after it succeeds. The gamma ramp is kept.
    Result Reset(PresentParameters& p) override
    {
        shared->Record("Reset %u %u", p.backBufferWidth, p.backBufferHeight);
        // Checked before anything changes, so a refused reset leaves surfaces, bindings and the
        // lost flag as they were. One live default-pool texture, buffer or surface is enough to
        // refuse; the device's own surfaces carry no ticket and do not count.
        if (shared->config->failReset || shared->liveDefault != 0)
        {
            return InvalidCall;
        }
        // Must come before MakeOwnSurfaces, which takes sizes and formats from the member and not
        // from the argument.
        parameters = p;
        MakeOwnSurfaces();
        state.SetDefaults(parameters.enableAutoDepthStencil);
        // Drops the texture bindings so that none from before the reset can be read back through
        // GetTexture.
        textures.fill(nullptr);
        renderTarget = backBuffers.empty() ? nullptr : backBuffers[0].get();
        depth = depthSurface.get();
        lost = false;
        return Ok;
    }
    Result Present() override
    {
        shared->Record("Present");
        return lost ? DeviceLost : Ok;
    }
    void SimulateDeviceLoss() override { lost = true; }
    Surface* GetBackBuffer(std::uint32_t index) override
    {
        return index < backBuffers.size() ? backBuffers[index].get() : nullptr;
    }
    Surface* GetDepthStencilSurface() override { return depthSurface.get(); }
    // Nothing is ever shown, so the picture is zero pixels at the current back buffer size.
    Result GetFrontBufferData(std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                              std::uint32_t& height) override
    {
        shared->Record("GetFrontBufferData");
        width = parameters.backBufferWidth;
        height = parameters.backBufferHeight;
        pixels.assign(static_cast<std::size_t>(width) * height, 0);
        return Ok;
    }
    // Copies a surface's memory out through its own lock, so it fails with InvalidCall if the
    // surface is null or already locked. The caller gets whatever was last written through
    // LockRect, since clears and draws do not touch the bytes.
    Result GetRenderTargetData(Surface* surface, std::vector<std::uint8_t>& bytes,
                               std::int32_t& pitch) override
    {
        shared->Record("GetRenderTargetData");
        if (!surface)
        {
            return InvalidCall;
        }
        LockedRect locked;
        if (!Succeeded(surface->LockRect(locked, nullptr, LockReadOnly)))
        {
            return InvalidCall;
        }
        const SurfaceDesc d = surface->GetDesc();
        // The output rows are packed by RowPitch, without the 4-byte floor MemSurface applies, so
        // source and destination pitch can differ. That is why the copy goes row by row and not as
        // one block.
        pitch = static_cast<std::int32_t>(RowPitch(d.format, d.width));
        bytes.resize(static_cast<std::size_t>(pitch) * RowCount(d.format, d.height));
        for (std::uint32_t y = 0; y < RowCount(d.format, d.height); ++y)
        {
            std::memcpy(&bytes[static_cast<std::size_t>(y) * pitch],
                        static_cast<std::uint8_t*>(locked.bits) + static_cast<std::size_t>(y) * locked.pitch,
                        pitch);
        }
        // Needed before returning, as a surface left locked would refuse the next LockRect.
        surface->UnlockRect();
        return Ok;
    }
    void SetGammaRamp(const GammaRamp& ramp) override
    {
        // Three samples stand for the ramp in the record; an identity ramp reads 0, 32896, 65535.
        // The complete ramp is kept for GetGammaRamp.
        shared->Record("SetGammaRamp %u %u %u", ramp.red[0], ramp.red[128], ramp.red[255]);
        gamma = ramp;
    }
    void GetGammaRamp(GammaRamp& ramp) const override { ramp = gamma; }
    void EvictManagedResources() override { shared->Record("EvictManagedResources"); }
    const Caps& GetDeviceCaps() const override { return shared->config->caps; }
    Result ValidateDevice(std::uint32_t& passes) override
    {
        passes = 1;
        return Ok;
    }

    Result CreateTexture(std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint32_t usage,
                         Format format, Pool pool, std::unique_ptr<Texture>& out) override
    {
        // As in the other creation calls, the line is written before the arguments are checked, so
        // refused attempts are counted too. On failure the output pointer is not touched.
        shared->Record("CreateTexture %u %u %u %u %u %u", w, h, levels, usage, format, pool);
        if (shared->config->failResourceCreation || w == 0 || h == 0)
        {
            return InvalidCall;
        }
        out = std::make_unique<NullTexture>(shared, w, h, levels, usage, format, pool);
        return Ok;
    }
    Result CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, Format format,
                             Pool pool, std::unique_ptr<CubeTexture>& out) override
    {
        shared->Record("CreateCubeTexture %u %u %u %u %u", edge, levels, usage, format, pool);
        if (shared->config->failResourceCreation || edge == 0)
        {
            return InvalidCall;
        }
        out = std::make_unique<NullCubeTexture>(shared, edge, levels, usage, format, pool);
        return Ok;
    }
    Result CreateVolumeTexture(std::uint32_t w, std::uint32_t h, std::uint32_t d, std::uint32_t levels,
                               std::uint32_t usage, Format format, Pool pool,
                               std::unique_ptr<VolumeTexture>& out) override
    {
        shared->Record("CreateVolumeTexture %u %u %u %u %u %u %u", w, h, d, levels, usage, format, pool);
        if (shared->config->failResourceCreation || w == 0 || h == 0 || d == 0)
        {
            return InvalidCall;
        }
        out = std::make_unique<NullVolumeTexture>(shared, w, h, d, levels, format, pool);
        return Ok;
    }
    Result CreateRenderTarget(std::uint32_t w, std::uint32_t h, Format format, bool lockable,
                              std::unique_ptr<Surface>& out) override
    {
        shared->Record("CreateRenderTarget %u %u %u %d", w, h, format, lockable ? 1 : 0);
        if (shared->config->failResourceCreation || w == 0 || h == 0)
        {
            return InvalidCall;
        }
        // The surface is placed in the default pool whatever the caller does with it, so it has to
        // be destroyed before Reset can succeed. The lockable argument is only recorded; the
        // surface can be locked either way.
        out = std::make_unique<OwnedSurface>(
            shared, SurfaceDesc{format, ResourceSurface, UsageRenderTarget, PoolDefault, w, h});
        return Ok;
    }
    Result CreateDepthStencilSurface(std::uint32_t w, std::uint32_t h, Format format, bool discard,
                                     std::unique_ptr<Surface>& out) override
    {
        shared->Record("CreateDepthStencilSurface %u %u %u %d", w, h, format, discard ? 1 : 0);
        // Besides a zero size, a format that is not a depth format is refused here, which
        // CreateRenderTarget does not check.
        if (shared->config->failResourceCreation || w == 0 || h == 0 || !IsDepthFormat(format))
        {
            return InvalidCall;
        }
        out = std::make_unique<OwnedSurface>(
            shared, SurfaceDesc{format, ResourceSurface, UsageDepthStencil, PoolDefault, w, h});
        return Ok;
    }
    Result CreateVertexBuffer(std::uint32_t bytes, std::uint32_t usage, Pool pool,
                              std::unique_ptr<VertexBuffer>& out) override
    {
        shared->Record("CreateVertexBuffer %u %u %u", bytes, usage, pool);
        if (shared->config->failResourceCreation || bytes == 0)
        {
            return InvalidCall;
        }
        // Vertex data has no single format, hence FormatUnknown.
        out = std::make_unique<NullVertexBuffer>(shared, bytes, usage, FormatUnknown, pool);
        return Ok;
    }
    Result CreateIndexBuffer(std::uint32_t bytes, std::uint32_t usage, Format format, Pool pool,
                             std::unique_ptr<IndexBuffer>& out) override
    {
        shared->Record("CreateIndexBuffer %u %u %u %u", bytes, usage, format, pool);
        if (shared->config->failResourceCreation || bytes == 0)
        {
            return InvalidCall;
        }
        out = std::make_unique<NullIndexBufferImpl>(shared, bytes, usage, format, pool);
        return Ok;
    }
    Result CreateVertexDeclaration(const std::vector<VertexElement>& elements,
                                   std::unique_ptr<VertexDeclaration>& out) override
    {
        shared->Record("CreateVertexDeclaration %zu", elements.size());
        out = std::make_unique<NullDeclaration>(elements);
        return Ok;
    }
    // The source is neither read nor compiled, so creation succeeds for any text, the error string
    // is left alone, and failResourceCreation has no effect here or on pixel shaders.
    Result CreateVertexShader(const std::string&, std::unique_ptr<VertexShader>& out, std::string*) override
    {
        shared->Record("CreateVertexShader");
        out = std::make_unique<NullVertexShader>();
        return Ok;
    }
    Result CreatePixelShader(const std::string&, std::unique_ptr<PixelShader>& out, std::string*) override
    {
        shared->Record("CreatePixelShader");
        out = std::make_unique<NullPixelShader>();
        return Ok;
    }
    Result CreateQuery(std::unique_ptr<Query>& out) override
    {
        shared->Record("CreateQuery");
        if (shared->config->failResourceCreation)
        {
            // Reports NotAvailable, unlike the other creation calls, which return InvalidCall
            // under the same switch.
            return NotAvailable;
        }
        out = std::make_unique<NullQuery>(shared);
        return Ok;
    }

    void SetRenderState(std::uint32_t s, std::uint32_t v) override
    {
        shared->Record("SetRenderState %u %u", s, v);
        state.SetRenderState(s, v);
    }
    std::uint32_t GetRenderState(std::uint32_t s) const override { return state.GetRenderState(s); }
    void SetSamplerState(std::uint32_t sampler, std::uint32_t s, std::uint32_t v) override
    {
        shared->Record("SetSamplerState %u %u %u", sampler, s, v);
        state.SetSamplerState(sampler, s, v);
    }
    std::uint32_t GetSamplerState(std::uint32_t sampler, std::uint32_t s) const override
    {
        return state.GetSamplerState(sampler, s);
    }
    void SetTextureStageState(std::uint32_t stage, std::uint32_t s, std::uint32_t v) override
    {
        shared->Record("SetTextureStageState %u %u %u", stage, s, v);
        state.SetTextureStageState(stage, s, v);
    }
    std::uint32_t GetTextureStageState(std::uint32_t stage, std::uint32_t s) const override
    {
        return state.GetTextureStageState(stage, s);
    }
    void SetTexture(std::uint32_t sampler, BaseTexture* texture) override
    {
        shared->Record("SetTexture %u %s", sampler, texture ? "set" : "null");
        // Sampler numbers are not direct array positions: SamplerIndex maps them, and a negative
        // result marks one without a slot. Such a call is recorded but binds nothing, and
        // GetTexture returns null for it.
        const int i = SamplerIndex(sampler);
        if (i >= 0)
        {
            textures[i] = texture;
        }
    }
    BaseTexture* GetTexture(std::uint32_t sampler) const override
    {
        const int i = SamplerIndex(sampler);
        return i >= 0 ? textures[i] : nullptr;
    }
    void SetStreamSource(std::uint32_t stream, VertexBuffer* b, std::uint32_t offset,
                         std::uint32_t stride) override
    {
        shared->Record("SetStreamSource %u %s %u %u", stream, b ? "set" : "null", offset, stride);
    }
    void SetIndices(IndexBuffer* b) override { shared->Record("SetIndices %s", b ? "set" : "null"); }
    void SetVertexDeclaration(VertexDeclaration* d) override
    {
        shared->Record("SetVertexDeclaration %s", d ? "set" : "null");
    }
    void SetVertexShader(VertexShader* s) override
    {
        shared->Record("SetVertexShader %s", s ? "set" : "null");
    }
    void SetPixelShader(PixelShader* s) override { shared->Record("SetPixelShader %s", s ? "set" : "null"); }
    void SetVertexShaderConstantF(std::uint32_t first, const float*, std::uint32_t count) override
    {
        shared->Record("SetVertexShaderConstantF %u %u", first, count);
    }
    void SetPixelShaderConstantF(std::uint32_t first, const float*, std::uint32_t count) override
    {
        shared->Record("SetPixelShaderConstantF %u %u", first, count);
    }
    void SetVertexShaderConstantI(std::uint32_t first, const std::int32_t*, std::uint32_t count) override
    {
        shared->Record("SetVertexShaderConstantI %u %u", first, count);
    }
    void SetPixelShaderConstantI(std::uint32_t first, const std::int32_t*, std::uint32_t count) override
    {
        shared->Record("SetPixelShaderConstantI %u %u", first, count);
    }
    void SetVertexShaderConstantB(std::uint32_t first, const std::int32_t*, std::uint32_t count) override
    {
        shared->Record("SetVertexShaderConstantB %u %u", first, count);
    }
    void SetPixelShaderConstantB(std::uint32_t first, const std::int32_t*, std::uint32_t count) override
    {
        shared->Record("SetPixelShaderConstantB %u %u", first, count);
    }
    void SetTransform(std::uint32_t s, const Matrix& m) override
    {
        shared->Record("SetTransform %u", s);
        state.SetTransform(s, m);
    }
    const Matrix& GetTransform(std::uint32_t s) const override { return state.GetTransform(s); }
    void SetMaterial(const Material& m) override
    {
        shared->Record("SetMaterial");
        state.material = m;
    }
    const Material& GetMaterial() const override { return state.material; }
    void SetLight(std::uint32_t index, const Light& light) override
    {
        shared->Record("SetLight %u", index);
        state.SetLight(index, light);
    }
    void LightEnable(std::uint32_t index, bool enable) override
    {
        shared->Record("LightEnable %u %d", index, enable ? 1 : 0);
        state.LightEnable(index, enable);
    }
    bool GetLight(std::uint32_t index, Light& light, bool& enabled) const override
    {
        return state.GetLight(index, light, enabled);
    }
    void SetClipPlane(std::uint32_t index, const float plane[4]) override
    {
        shared->Record("SetClipPlane %u", index);
        state.SetClipPlane(index, plane);
    }
    void SetViewport(const Viewport& v) override
    {
        shared->Record("SetViewport %u %u %u %u %g %g", v.x, v.y, v.width, v.height, v.minZ, v.maxZ);
        viewport = v;
    }
    const Viewport& GetViewport() const override { return viewport; }
    void SetScissorRect(const Rect& r) override
    {
        shared->Record("SetScissorRect %d %d %d %d", r.left, r.top, r.right, r.bottom);
    }
    // Only target 0 exists. Clearing a higher one succeeds because it is already empty, setting
    // one gives NotAvailable, and target 0 itself may not be null. The failing cases leave the
    // current target and viewport alone.
    Result SetRenderTarget(std::uint32_t index, Surface* surface) override
    {
        shared->Record("SetRenderTarget %u %s", index, surface ? "set" : "null");
        if (index != 0)
        {
            return surface ? NotAvailable : Ok;
        }
        if (!surface)
        {
            return InvalidCall;
        }
        renderTarget = surface;
        const SurfaceDesc d = surface->GetDesc();
        // Binding a target resets the viewport to cover it: a 256x128 surface gives 0, 0, 256, 128
        // with depth 0 to 1. A caller that wants a smaller viewport has to set it after the
        // target.
        viewport = Viewport{0, 0, d.width, d.height, 0, 1};
        return Ok;
    }
    Surface* GetRenderTarget(std::uint32_t index) const override
    {
        return index == 0 ? renderTarget : nullptr;
    }
    void SetDepthStencilSurface(Surface* surface) override
    {
        shared->Record("SetDepthStencilSurface %s", surface ? "set" : "null");
        depth = surface;
    }
    // Records the values, with the color as eight hex digits, and leaves the surface memory
    // unchanged.
    Result Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) override
    {
        shared->Record("Clear %u %08x %g %u", flags, color, z, stencil);
        return Ok;
    }
    Result BeginScene() override
    {
        shared->Record("BeginScene");
        return Ok;
    }
    Result EndScene() override
    {
        shared->Record("EndScene");
        return Ok;
    }
    Result DrawPrimitive(std::uint32_t type, std::uint32_t start, std::uint32_t count) override
    {
        shared->Record("DrawPrimitive %u %u %u", type, start, count);
        return Ok;
    }
    Result DrawIndexedPrimitive(std::uint32_t type, std::int32_t base, std::uint32_t minIndex,
                                std::uint32_t vertices, std::uint32_t start, std::uint32_t count) override
    {
        shared->Record("DrawIndexedPrimitive %u %d %u %u %u %u", type, base, minIndex, vertices, start,
                       count);
        return Ok;
    }
    Result DrawPrimitiveUP(std::uint32_t type, std::uint32_t count, const void*,
                           std::uint32_t stride) override
    {
        shared->Record("DrawPrimitiveUP %u %u %u", type, count, stride);
        return Ok;
    }

private:
    // Used by the constructor and by Reset. It replaces the back buffers and the optional depth
    // surface, then points the current targets and viewport at the new ones, so no pointer to a
    // freed surface stays in the device.
    void MakeOwnSurfaces()
    {
        backBuffers.clear();
        // A count of 0 is taken as 1, which is what makes backBuffers[0] below valid.
        const std::uint32_t n = std::max(parameters.backBufferCount, 1u);
        for (std::uint32_t i = 0; i < n; ++i)
        {
            backBuffers.push_back(std::make_unique<MemSurface>(
                SurfaceDesc{parameters.backBufferFormat, ResourceSurface, UsageRenderTarget, PoolDefault,
                            parameters.backBufferWidth, parameters.backBufferHeight}));
        }
        // Dropped first, so that a reset without automatic depth ends with no depth surface and
        // not with the old one.
        depthSurface.reset();
        if (parameters.enableAutoDepthStencil)
        {
            depthSurface = std::make_unique<MemSurface>(
                SurfaceDesc{parameters.autoDepthStencilFormat, ResourceSurface, UsageDepthStencil,
                            PoolDefault, parameters.backBufferWidth, parameters.backBufferHeight});
        }
        renderTarget = backBuffers[0].get();
        depth = depthSurface.get();
        viewport = Viewport{0, 0, parameters.backBufferWidth, parameters.backBufferHeight, 0, 1};
    }

    std::shared_ptr<Shared> shared;
    PresentParameters parameters;
    StateBlock state;
    std::array<BaseTexture*, kSamplerCount> textures{};
    std::vector<std::unique_ptr<MemSurface>> backBuffers;
    std::unique_ptr<MemSurface> depthSurface;
    // Points at a back buffer or at a surface the caller owns; the device never deletes through
    // it.
    Surface* renderTarget = nullptr;
    Surface* depth = nullptr;
    Viewport viewport;
    GammaRamp gamma{};
    bool lost = false;
};

} // namespace

// Returns the configured modes of exactly this format in their configured order, duplicates
// included; an unlisted format gives an empty list.
std::vector<DisplayMode> NullSystem::EnumAdapterModes(Format format) const
{
    std::vector<DisplayMode> result;
    for (const DisplayMode& mode : config.modes)
    {
        if (mode.format == format)
        {
            result.push_back(mode);
        }
    }
    return result;
}

Result NullSystem::CheckDeviceFormat(Format, std::uint32_t usage, ResourceType type, Format format) const
{
    char line[96];
    std::snprintf(line, sizeof line, "CheckDeviceFormat %u %u %u", usage, static_cast<unsigned>(type),
                  static_cast<unsigned>(format));
    // The record is reached through a pointer, so this const method can still append to it.
    calls->emplace_back(line);
    // Formats are accepted unless the configuration lists them as unsupported. Usage and type go
    // into the record but do not affect the answer.
    return config.unsupported.count(format) ? NotAvailable : Ok;
}

Result NullSystem::CheckDepthStencilMatch(Format, Format, Format depthFormat) const
{
    return config.unmatchedDepth.count(depthFormat) ? NotAvailable : Ok;
}

// Records the request, then builds the device unless failCreateDevice is set, in which case the
// output stays as it was. The window handle is not used, so no window is needed.
Result NullSystem::CreateDevice(void*, std::uint32_t flags, PresentParameters& parameters,
                                std::unique_ptr<Device>& device)
{
    char line[96];
    std::snprintf(line, sizeof line, "CreateDevice %u %u %u", flags, parameters.backBufferWidth,
                  parameters.backBufferHeight);
    calls->emplace_back(line);
    if (config.failCreateDevice)
    {
        return NotAvailable;
    }
    // Each device gets a Shared of its own, so resources of one device do not block the reset of
    // another, while the record is common to them through calls.
    auto shared = std::make_shared<Shared>();
    shared->calls = calls;
    shared->config = &config;
    device = std::make_unique<NullDevice>(shared, parameters);
    return Ok;
}

// Counts the record lines that begin with prefix. The match is on text, not on whole names:
// "DrawPrimitive" also counts DrawPrimitiveUP lines, while "DrawPrimitive " with a trailing space
// does not. An empty prefix counts every line.
std::size_t NullSystem::Count(const std::string& prefix) const
{
    return static_cast<std::size_t>(std::count_if(calls->begin(), calls->end(),
                                                  [&](const std::string& line)
                                                  { return line.compare(0, prefix.size(), prefix) == 0; }));
}

std::unique_ptr<NullSystem> CreateNullSystem()
{
    return std::make_unique<NullSystem>();
}

} // namespace gfx
