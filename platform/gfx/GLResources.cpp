// The GL backend's resources: surfaces (levels and layers of textures, locked through a staging copy),
// 2-D, cube and volume textures, vertex and index buffers, vertex declarations (one VAO each) and
// occlusion queries, with the device's factories for them.
#include <algorithm>

#include "platform/gfx/GLInternal.h"

namespace gfx::glbackend
{

// A layer of -1 marks a plain 2-D texture; zero or more is the layer to address, which for cube
// maps is the face. own decides whether the destructor deletes the texture: render targets and
// depth surfaces pass true, the levels of a texture pass false because the texture object deletes
// the name itself.
GLSurface::GLSurface(GLDevice* d, GLuint tex, GLint lvl, GLint lay, SurfaceDesc sd, bool own, bool counts)
    : device(d), texture(tex), level(lvl), layer(lay), desc(sd), owns(own), counted(d->liveDefault, counts)
{
}

GLSurface::~GLSurface()
{
    // The device drops its record before the name is deleted, since GL may hand a freed name to a
    // later texture.
    device->ForgetSurface(serial);
    if (owns)
    {
        gl::DeleteTextures(1, &texture);
    }
}

// Fills staging with the region and hands out a pointer into it; UnlockRect sends the same region
// back. One lock can be open at a time, and a null rect takes the whole level.
Result GLSurface::LockRect(LockedRect& locked, const Rect* rect, std::uint32_t flags)
{
    if (isLocked)
    {
        return InvalidCall;
    }
    Rect r{0, 0, static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height)};
    if (rect)
    {
        r = *rect;
        // right and bottom are exclusive: on a level 64 wide, right = 64 is accepted and 65
        // refused. Empty and inverted rectangles are refused too.
        if (r.left < 0 || r.top < 0 || r.right > static_cast<std::int32_t>(desc.width) ||
            r.bottom > static_cast<std::int32_t>(desc.height) || r.left >= r.right || r.top >= r.bottom)
        {
            return InvalidCall;
        }
    }
    GLFormat f;
    // UnlockRect looks the format up again without testing the result, and relies on this check
    // having passed.
    if (!GetGLFormat(desc.format, f) || IsDepthFormat(desc.format))
    {
        return InvalidCall;
    }
    const bool compressed = IsCompressed(desc.format);
    // The OR tests both coordinates at once: left 4 and top 8 give 12, whose low two bits are
    // clear, while 4 and 6 give 6 and fail. right and bottom may fall inside a block, as levels
    // smaller than a block need.
    if (compressed && ((r.left | r.top) & 3))
    {
        return InvalidCall;
    }
    const std::uint32_t w = static_cast<std::uint32_t>(r.right - r.left);
    const std::uint32_t h = static_cast<std::uint32_t>(r.bottom - r.top);
    // The pitch is that of the locked rectangle, not of the whole level, so callers have to step
    // rows by locked.pitch.
    const std::uint32_t pitch = RowPitch(desc.format, w);
    // assign clears whatever an earlier lock left, so a lock with LockDiscard hands out zeros.
    staging.assign(static_cast<std::size_t>(pitch) * RowCount(desc.format, h), 0);
    if (!(flags & LockDiscard))
    {
        // Keep what the level holds, as a lock of the original device does.
        gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
        // GL addresses a cube face through the z offset; a 2-D texture has to pass 0 there.
        const GLint z = layer < 0 ? 0 : layer;
        if (compressed)
        {
            // Compressed reads must cover whole blocks; the staging rows are whole blocks.
            const GLsizei bw =
                static_cast<GLsizei>(std::min<std::uint32_t>((w + 3) & ~3u, desc.width - r.left));
            // GL accepts a size that is no multiple of 4 where the region ends at the level's
            // edge. From top 0, a height of 6 in a level 16 high is read as 8, and a height of 2
            // in a level 2 high stays 2.
            const GLsizei bh =
                static_cast<GLsizei>(std::min<std::uint32_t>((h + 3) & ~3u, desc.height - r.top));
            gl::GetCompressedTextureSubImage(texture, level, r.left, r.top, z, bw, bh, 1,
                                             static_cast<GLsizei>(staging.size()), staging.data());
        }
        else
        {
            gl::GetTextureSubImage(texture, level, r.left, r.top, z, static_cast<GLsizei>(w),
                                   static_cast<GLsizei>(h), 1, f.format, f.type,
                                   static_cast<GLsizei>(staging.size()), staging.data());
        }
    }
    // The lock state is written after the last early return, so a refused lock leaves the surface
    // unlocked.
    lockedRect = r;
    lockFlags = flags;
    isLocked = true;
    locked.bits = staging.data();
    locked.pitch = static_cast<std::int32_t>(pitch);
    return Ok;
}

Result GLSurface::UnlockRect()
{
    if (!isLocked)
    {
        return InvalidCall;
    }
    isLocked = false;
    // A read-only lock uploads nothing and does not run the upload hook, so changes the caller
    // made to the bits are dropped.
    if (lockFlags & LockReadOnly)
    {
        return Ok;
    }
    GLFormat f;
    GetGLFormat(desc.format, f);
    const GLsizei w = lockedRect.right - lockedRect.left, h = lockedRect.bottom - lockedRect.top;
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A row length of 0 makes GL take rows as w pixels wide, which is how LockRect laid out the
    // staging copy. A value left over from another upload would skew the image.
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (f.compressed)
    {
        // The direct state access calls treat a cube map as a stack of six layers, so a face goes
        // through the 3-D call with a depth of 1, and a plain texture through the 2-D call.
        if (layer < 0)
        {
            gl::CompressedTextureSubImage2D(texture, level, lockedRect.left, lockedRect.top, w, h, f.internal,
                                            static_cast<GLsizei>(staging.size()), staging.data());
        }
        else
        {
            gl::CompressedTextureSubImage3D(texture, level, lockedRect.left, lockedRect.top, layer, w, h, 1,
                                            f.internal, static_cast<GLsizei>(staging.size()), staging.data());
        }
    }
    else if (layer < 0)
    {
        gl::TextureSubImage2D(texture, level, lockedRect.left, lockedRect.top, w, h, f.format, f.type,
                              staging.data());
    }
    else
    {
        gl::TextureSubImage3D(texture, level, lockedRect.left, lockedRect.top, layer, w, h, 1, f.format,
                              f.type, staging.data());
    }
    // The hook has to follow the upload, because GLTexture2D uses it to build the smaller levels
    // from the data just written.
    if (afterUpload)
    {
        afterUpload(afterUploadContext);
    }
    // Swapping with an empty vector frees the memory, where clear() would keep the capacity. The
    // pointer LockRect gave out is invalid from here on.
    std::vector<std::uint8_t>().swap(staging);
    return Ok;
}

// Allocates immutable storage, so size, format and level count are fixed for the texture's life.
// Returns 0 when the format is unknown or GL reports an error; otherwise the caller owns the name.
// levels has to be at least 1, which the factories see to.
GLuint MakeTexture(GLenum target, Format format, std::uint32_t levels, std::uint32_t w, std::uint32_t h,
                   std::uint32_t d)
{
    GLFormat f;
    if (!GetGLFormat(format, f))
    {
        return 0;
    }
    // Errors left by earlier calls are drained first, or the check at the end would blame this
    // texture for them.
    while (gl::GetError() != GL_NO_ERROR)
    {
    }
    GLuint id = 0;
    gl::CreateTextures(target, 1, &id);
    if (target == GL_TEXTURE_3D)
    {
        gl::TextureStorage3D(id, static_cast<GLsizei>(levels), f.internal, w, h, d);
    }
    else if (target == GL_TEXTURE_CUBE_MAP)
    {
        // On a cube map this one call allocates the six faces, which have to be square, so w
        // serves as both sides and h is ignored.
        gl::TextureStorage2D(id, static_cast<GLsizei>(levels), f.internal, w, w);
    }
    else
    {
        gl::TextureStorage2D(id, static_cast<GLsizei>(levels), f.internal, w, h);
    }
    // A new texture already maps red, green, blue and alpha to themselves, so the swizzle is set
    // just for formats that differ.
    if (f.swizzle[0] != GL_RED || f.swizzle[1] != GL_GREEN || f.swizzle[2] != GL_BLUE ||
        f.swizzle[3] != GL_ALPHA)
    {
        gl::TextureParameteriv(id, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    }
    // Catches a failed allocation, such as a size or format the driver refuses, and deletes the
    // name so that the caller has nothing to free.
    if (gl::GetError() != GL_NO_ERROR)
    {
        gl::DeleteTextures(1, &id);
        return 0;
    }
    return id;
}

namespace
{

// Owns the GL name and one surface per level. The surfaces are views that share the name, and they
// die with the texture.
class GLTexture2D final : public Texture, public GLTextureName
{
public:
    GLTexture2D(GLDevice* d, GLuint tex, std::uint32_t w, std::uint32_t h, std::uint32_t levels,
                std::uint32_t usage, Format f, Pool p)
        : device(d), id(tex), format(f), pool(p), usage(usage), counted(d->liveDefault, p == PoolDefault)
    {
        // Sides halve per level and stop at 1: for 64 by 16, level 5 is 2 by 1, because 16 >> 5 is
        // 0.
        for (std::uint32_t i = 0; i < levels; ++i)
        {
            surfaces.push_back(std::make_unique<GLSurface>(
                d, tex, static_cast<GLint>(i), -1,
                SurfaceDesc{f, ResourceSurface, usage, p, std::max(w >> i, 1u), std::max(h >> i, 1u)}, false,
                false));
        }
        // The hook sits on level 0 alone, so writing a smaller level does not regenerate the
        // chain. The captureless lambda turns into a plain function pointer and gets the texture
        // as its context, which stays valid because the surfaces belong to this object.
        if (usage & UsageAutoGenMipmap)
        {
            surfaces[0]->SetAfterUpload(
                [](void* t) { gl::GenerateTextureMipmap(static_cast<GLTexture2D*>(t)->id); }, this);
        }
    }
    // The surfaces are cleared by hand because members are destroyed after the destructor's body,
    // which would be after the name is deleted.
    ~GLTexture2D() override
    {
        device->ForgetTexture(this);
        surfaces.clear();
        gl::DeleteTextures(1, &id);
    }
    GLuint Name() const override { return id; }
    // A texture with generated mipmaps reports one level although its storage holds the full
    // chain. GetLevelDesc and GetSurfaceLevel go by the real count.
    std::uint32_t GetLevelCount() const override
    {
        return (usage & UsageAutoGenMipmap) ? 1 : static_cast<std::uint32_t>(surfaces.size());
    }
    Format GetFormat() const override { return format; }
    Pool GetPool() const override { return pool; }
    SurfaceDesc GetLevelDesc(std::uint32_t level) const override
    {
        return level < surfaces.size() ? surfaces[level]->desc : SurfaceDesc{};
    }
    // The texture keeps ownership, so the pointer must not outlive it. A level past the end gives
    // null.
    Surface* GetSurfaceLevel(std::uint32_t level) override
    {
        return level < surfaces.size() ? surfaces[level].get() : nullptr;
    }

private:
    GLDevice* device;
    GLuint id;
    Format format;
    Pool pool;
    std::uint32_t usage;
    std::vector<std::unique_ptr<GLSurface>> surfaces;
    DefaultPoolCount counted;
};

// Keeps its surfaces in one flat list, face after face with the levels of a face together. The
// constructor's loop order and the index in GetCubeMapSurface have to agree.
class GLCubeTexture final : public CubeTexture, public GLTextureName
{
public:
    GLCubeTexture(GLDevice* d, GLuint tex, std::uint32_t edge, std::uint32_t levels, std::uint32_t usage,
                  Format f, Pool p)
        : device(d), id(tex), format(f), pool(p), levelCount(levels),
          counted(d->liveDefault, p == PoolDefault)
    {
        for (std::uint32_t face = 0; face < 6; ++face)
        {
            for (std::uint32_t i = 0; i < levels; ++i)
            {
                const std::uint32_t e = std::max(edge >> i, 1u);
                surfaces.push_back(std::make_unique<GLSurface>(
                    d, tex, static_cast<GLint>(i), static_cast<GLint>(face),
                    SurfaceDesc{f, ResourceSurface, usage, p, e, e}, false, false));
            }
        }
    }
    ~GLCubeTexture() override
    {
        device->ForgetTexture(this);
        surfaces.clear();
        gl::DeleteTextures(1, &id);
    }
    GLuint Name() const override { return id; }
    std::uint32_t GetLevelCount() const override { return levelCount; }
    Format GetFormat() const override { return format; }
    Pool GetPool() const override { return pool; }
    SurfaceDesc GetLevelDesc(std::uint32_t level) const override
    {
        // The first levelCount entries belong to face 0, and they speak for the other faces
        // because the sizes are the same.
        return level < levelCount ? surfaces[level]->desc : SurfaceDesc{};
    }
    Surface* GetCubeMapSurface(std::uint32_t face, std::uint32_t level) override
    {
        // With 4 levels, level 1 of face 2 is entry 2 * 4 + 1 = 9.
        return face < 6 && level < levelCount ? surfaces[face * levelCount + level].get() : nullptr;
    }

private:
    GLDevice* device;
    GLuint id;
    Format format;
    Pool pool;
    std::uint32_t levelCount;
    std::vector<std::unique_ptr<GLSurface>> surfaces;
    DefaultPoolCount counted;
};

// Has no surfaces: a level is locked as a whole box, and the staging copy and lockedLevel are
// shared by the levels, so one level can be locked at a time.
class GLVolumeTexture final : public VolumeTexture, public GLTextureName
{
public:
    GLVolumeTexture(GLDevice* d, GLuint tex, std::uint32_t w, std::uint32_t h, std::uint32_t dp,
                    std::uint32_t levels, Format f, Pool p)
        : device(d), id(tex), format(f), pool(p), width(w), height(h), depth(dp), levelCount(levels),
          counted(d->liveDefault, p == PoolDefault)
    {
    }
    ~GLVolumeTexture() override
    {
        device->ForgetTexture(this);
        gl::DeleteTextures(1, &id);
    }
    GLuint Name() const override { return id; }
    std::uint32_t GetLevelCount() const override { return levelCount; }
    Format GetFormat() const override { return format; }
    Pool GetPool() const override { return pool; }
    std::uint32_t GetDepth() const override { return depth; }
    // Hands out a zeroed copy without reading the level back. UnlockBox uploads the whole box, so
    // the caller has to fill all of it, or the rest turns to zero.
    Result LockBox(std::uint32_t level, LockedRect& locked, std::int32_t& slicePitch) override
    {
        if (level >= levelCount || lockedLevel >= 0 || IsCompressed(format))
        {
            return InvalidCall;
        }
        const std::uint32_t lw = std::max(width >> level, 1u), lh = std::max(height >> level, 1u);
        const std::uint32_t ld = std::max(depth >> level, 1u);
        locked.pitch = static_cast<std::int32_t>(RowPitch(format, lw));
        // Slices follow each other without gaps: with a pitch of 64 and 8 rows a slice takes 512
        // bytes, and 4 slices take 2048.
        slicePitch = locked.pitch * static_cast<std::int32_t>(lh);
        staging.assign(static_cast<std::size_t>(slicePitch) * ld, 0);
        locked.bits = staging.data();
        lockedLevel = static_cast<int>(level);
        return Ok;
    }
    Result UnlockBox(std::uint32_t level) override
    {
        // The level has to be the one LockBox recorded, since the staging copy has that level's
        // size.
        if (lockedLevel != static_cast<int>(level))
        {
            return InvalidCall;
        }
        GLFormat f;
        GetGLFormat(format, f);
        gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The sizes are worked out as in LockBox; if the two differed, GL would read the staging
        // copy with the wrong layout or past its end.
        gl::TextureSubImage3D(
            id, static_cast<GLint>(level), 0, 0, 0, static_cast<GLsizei>(std::max(width >> level, 1u)),
            static_cast<GLsizei>(std::max(height >> level, 1u)),
            static_cast<GLsizei>(std::max(depth >> level, 1u)), f.format, f.type, staging.data());
        lockedLevel = -1;
        std::vector<std::uint8_t>().swap(staging);
        return Ok;
    }

private:
    GLDevice* device;
    GLuint id;
    Format format;
    Pool pool;
    std::uint32_t width, height, depth, levelCount;
    std::vector<std::uint8_t> staging;
    // The level now locked, or -1 for none.
    int lockedLevel = -1;
    DefaultPoolCount counted;
};

// Occlusion (samples passed) or the pixel stage's invocations.
class GLQuery final : public Query
{
public:
    explicit GLQuery(GLenum counted) : target(counted)
    {
        // Mesa's glCreateQueries refuses the statistics targets that its glBeginQuery takes; a name from
        // glGenQueries becomes a query of the target at its first begin.
        if (target == GL_SAMPLES_PASSED)
        {
            gl::CreateQueries(target, 1, &id);
        }
        else
        {
            gl::GenQueries(1, &id);
        }
    }
    ~GLQuery() override { gl::DeleteQueries(1, &id); }
    // Begin and end have to come as separate calls: when both flags are set, begin wins and the
    // end is ignored.
    Result Issue(std::uint32_t flags) override
    {
        if (flags & IssueBegin)
        {
            // GL refuses to begin a query on a target that already has one running, so a second
            // begin ends the first, whose count is lost.
            if (active)
            {
                gl::EndQuery(target);
            }
            gl::BeginQuery(target, id);
            active = true;
            // Until the next end, GetData refuses to answer rather than return the count of the
            // earlier run.
            issued = false;
        }
        else if (flags & IssueEnd)
        {
            if (!active)
            {
                return InvalidCall;
            }
            gl::EndQuery(target);
            active = false;
            issued = true;
        }
        return Ok;
    }
    // Polls without waiting: returns False and leaves samples alone while the result is pending,
    // so callers should ask again later. Before a begin and end pair is complete it returns
    // InvalidCall.
    Result GetData(std::uint32_t& samples, bool flush) override
    {
        if (!issued)
        {
            return InvalidCall;
        }
        // Commands still queued in the driver may not have reached the GPU; the flush sends them,
        // so that repeated polling can come to an end.
        if (flush)
        {
            gl::Flush();
        }
        GLuint available = 0;
        // Asking for the result itself would block until the GPU is done, so availability is asked
        // first.
        gl::GetQueryObjectuiv(id, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available)
        {
            return False;
        }
        GLuint result = 0;
        gl::GetQueryObjectuiv(id, GL_QUERY_RESULT, &result);
        samples = result;
        return Ok;
    }

private:
    GLenum target;
    GLuint id = 0;
    bool active = false;
    bool issued = false;
};

} // namespace

// The GL name is held by a second base class beside the texture interface, so it takes a
// dynamic_cast to cross over. A null texture, or one without that base, gives 0, which GL reads as
// no texture.
GLuint NameOf(BaseTexture* texture)
{
    auto* named = dynamic_cast<GLTextureName*>(texture);
    return named ? named->Name() : 0;
}

GLBufferStore::GLBufferStore(GLDevice* d, std::uint32_t bytes, std::uint32_t u, Pool p)
    : device(d), size(bytes), usage(u), pool(p), counted(d->liveDefault, p == PoolDefault)
{
    gl::CreateBuffers(1, &id);
    // The storage is allocated without data, so its contents are undefined until the first lock
    // writes them. The usage is a hint to the driver and restricts nothing.
    gl::NamedBufferData(id, bytes, nullptr, (u & UsageDynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
}

GLBufferStore::~GLBufferStore()
{
    if (mapped)
    {
        gl::UnmapNamedBuffer(id);
    }
    gl::DeleteBuffers(1, &id);
}

// Maps the range straight into the caller's address space, without a staging copy. *data is null
// whenever the lock fails.
Result GLBufferStore::Lock(std::uint32_t offset, std::uint32_t bytes, void** data, std::uint32_t flags)
{
    *data = nullptr;
    if (mapped || offset > size)
    {
        return InvalidCall;
    }
    // Zero bytes means up to the end: offset 60 in a buffer of 100 gives 40. An offset of 100
    // passes the check above but leaves 0 bytes and is refused below.
    if (bytes == 0)
    {
        bytes = size - offset;
    }
    if (bytes == 0 || offset + bytes > size)
    {
        return InvalidCall;
    }
    GLbitfield access = GL_MAP_WRITE_BIT;
    // LockDiscard wins if both flags are set. GL rejects a mapping that combines read access with
    // invalidation or unsynchronised access, which is why the read bit is added in the last branch
    // alone.
    if (flags & LockDiscard)
    {
        // Orphaning: the draws still reading the old storage keep it.
        access |= GL_MAP_INVALIDATE_BUFFER_BIT;
    }
    else if (flags & LockNoOverwrite)
    {
        // GL does not wait for pending draws here, so the caller has to keep away from bytes those
        // draws still read.
        access |= GL_MAP_UNSYNCHRONIZED_BIT;
    }
    else
    {
        // Plain locks may read back, as moving a buffer to software processing does.
        access |= GL_MAP_READ_BIT;
    }
    *data = gl::MapNamedBufferRange(id, offset, bytes, access);
    // A failed mapping leaves the buffer unlocked, so it can be locked again.
    mapped = *data != nullptr;
    return mapped ? Ok : InvalidCall;
}

Result GLBufferStore::Unlock()
{
    if (!mapped)
    {
        return InvalidCall;
    }
    mapped = false;
    gl::UnmapNamedBuffer(id);
    return Ok;
}

namespace
{

// Reads the element at the location of the array; false for a type the device cannot feed.
bool BindAttribute(GLuint vao, GLuint loc, const VertexElement& element)
{
    // The cases below change just what differs from four plain floats.
    GLint size = 4;
    GLenum type = GL_FLOAT;
    GLboolean normalized = GL_FALSE;
    switch (element.type)
    {
    case DeclFloat1:
        size = 1;
        break;
    case DeclFloat2:
        size = 2;
        break;
    case DeclFloat3:
        size = 3;
        break;
    case DeclFloat4:
        size = 4;
        break;
    case DeclColor:
        // GL_BGRA stands in the place of the component count: four bytes stored blue first, which
        // the shader receives as red, green, blue, alpha. GL allows it for bytes only when they
        // are normalised.
        size = GL_BGRA;
        type = GL_UNSIGNED_BYTE;
        normalized = GL_TRUE;
        break;
    case DeclUByte4:
        // Without normalising, a byte of 255 reaches the shader as 255.0; DeclUByte4N delivers it
        // as 1.0.
        type = GL_UNSIGNED_BYTE;
        break;
    case DeclShort2:
        size = 2;
        type = GL_SHORT;
        break;
    case DeclShort4:
        type = GL_SHORT;
        break;
    case DeclUByte4N:
        type = GL_UNSIGNED_BYTE;
        normalized = GL_TRUE;
        break;
    case DeclShort2N:
        size = 2;
        type = GL_SHORT;
        normalized = GL_TRUE;
        break;
    case DeclShort4N:
        type = GL_SHORT;
        normalized = GL_TRUE;
        break;
    case DeclUShort2N:
        size = 2;
        type = GL_UNSIGNED_SHORT;
        normalized = GL_TRUE;
        break;
    case DeclUShort4N:
        type = GL_UNSIGNED_SHORT;
        normalized = GL_TRUE;
        break;
    case DeclUDec3:
        // The packed types need a size of 4, although the element has three components of 10 bits;
        // the top two bits arrive as the fourth.
        type = GL_UNSIGNED_INT_2_10_10_10_REV;
        break;
    case DeclDec3N:
        type = GL_INT_2_10_10_10_REV;
        normalized = GL_TRUE;
        break;
    case DeclFloat16x2:
        size = 2;
        type = GL_HALF_FLOAT;
        break;
    case DeclFloat16x4:
        type = GL_HALF_FLOAT;
        break;
    // Returns before touching the vertex array, so the location keeps its former state; Match
    // disables it in that case.
    default:
        return false;
    }
    gl::EnableVertexArrayAttrib(vao, loc);
    gl::VertexArrayAttribFormat(vao, loc, size, type, normalized, element.offset);
    // The stream number doubles as the binding index, so a stream's vertex buffer has to be bound
    // at that same index. The offset above counts from the start of a vertex, and the stride comes
    // with the buffer.
    gl::VertexArrayAttribBinding(vao, loc, element.stream);
    return true;
}

} // namespace

GLDeclaration::GLDeclaration(GLDevice* d, std::vector<VertexElement> e) : device(d), elements(std::move(e))
{
    gl::CreateVertexArrays(1, &vao);
    for (const VertexElement& element : elements)
    {
        // Stream 0xFF marks the end of the list; elements after it are not read.
        if (element.stream == 0xFF)
        {
            break;
        }
        // Streams 16 and up are skipped, so they add no bit to usedStreams. Stream 2 would add 1
        // << 2 = 4.
        if (element.stream >= 16)
        {
            continue;
        }
        // Elements without a fixed location are bound while a program that reads them draws.
        usedStreams |= 1u << element.stream;
        const int location = AttributeLocation(element.usage, element.usageIndex);
        // An element whose type BindAttribute refuses leaves its location disabled.
        if (location >= 0)
        {
            BindAttribute(vao, static_cast<GLuint>(location), element);
        }
    }
}

// Adapts the vertex array to a program that reads semantics without a fixed location. applied
// remembers the remaps now in the array, so they can be undone for the next program.
void GLDeclaration::Match(const std::vector<AttributeRemap>& remaps)
{
    // Drawing again with the same remaps costs one comparison and no GL calls.
    if (remaps == applied)
    {
        return;
    }
    // Finds the first matching element under the constructor's rules: stop at the end marker, skip
    // streams from 16 up.
    const auto find = [this](auto matches) -> const VertexElement*
    {
        for (const VertexElement& element : elements)
        {
            if (element.stream == 0xFF)
            {
                break;
            }
            if (element.stream < 16 && matches(element))
            {
                return &element;
            }
        }
        return nullptr;
    };
    // First undo the old remaps: a location gets back the element that has it as its fixed
    // location, or is disabled if there is none. This has to come before the new remaps, or it
    // would overwrite a location used by both lists.
    for (const AttributeRemap& taken : applied)
    {
        const VertexElement* own = find([&](const VertexElement& e)
                                        { return AttributeLocation(e.usage, e.usageIndex) == static_cast<int>(taken.location); });
        if (own == nullptr || !BindAttribute(vao, taken.location, *own))
        {
            gl::DisableVertexArrayAttrib(vao, taken.location);
        }
    }
    for (const AttributeRemap& remap : remaps)
    {
        const VertexElement* read =
            find([&](const VertexElement& e) { return e.usage == remap.usage && e.usageIndex == remap.usageIndex; });
        // When the declaration lacks the semantic, the disabled attribute supplies a constant
        // value, instead of reading another element's data left at that location.
        if (read == nullptr || !BindAttribute(vao, remap.location, *read))
        {
            gl::DisableVertexArrayAttrib(vao, remap.location);
        }
    }
    applied = remaps;
}

GLDeclaration::~GLDeclaration()
{
    device->ForgetDeclaration(this);
    gl::DeleteVertexArrays(1, &vao);
}

// ---- The device's factories
// ---------------------------------------------------------------------------------------------

Result GLDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                               std::uint32_t usage, Format format, Pool pool,
                               std::unique_ptr<Texture>& texture)
{
    if (width == 0 || height == 0 || width > caps.maxTextureWidth || height > caps.maxTextureHeight)
    {
        return InvalidCall;
    }
    const std::uint32_t full = FullLevelCount(width, height);
    // Zero levels asks for the full chain, and generated mipmaps force it. Otherwise the request
    // is capped: with a full chain of 9, asking for 12 gives 9 and asking for 3 gives 3.
    const std::uint32_t n = (levels == 0 || (usage & UsageAutoGenMipmap)) ? full : std::min(levels, full);
    const GLuint tex = MakeTexture(GL_TEXTURE_2D, format, n, width, height, 1);
    if (!tex)
    {
        return InvalidCall;
    }
    // The texture object takes over the name and deletes it in its destructor.
    texture = std::make_unique<GLTexture2D>(this, tex, width, height, n, usage, format, pool);
    return Ok;
}

Result GLDevice::CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage,
                                   Format format, Pool pool, std::unique_ptr<CubeTexture>& texture)
{
    if (edge == 0 || edge > caps.maxTextureWidth)
    {
        return InvalidCall;
    }
    const std::uint32_t full = FullLevelCount(edge, edge);
    // Here usage has no say in the level count; it is just recorded in the surface descriptions.
    const std::uint32_t n = levels == 0 ? full : std::min(levels, full);
    const GLuint tex = MakeTexture(GL_TEXTURE_CUBE_MAP, format, n, edge, edge, 1);
    if (!tex)
    {
        return InvalidCall;
    }
    texture = std::make_unique<GLCubeTexture>(this, tex, edge, n, usage, format, pool);
    return Ok;
}

Result GLDevice::CreateVolumeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                     std::uint32_t levels, std::uint32_t, Format format, Pool pool,
                                     std::unique_ptr<VolumeTexture>& texture)
{
    // The limit is a fixed 2048 per side rather than one taken from caps. The usage parameter is
    // unnamed and ignored.
    if (width == 0 || height == 0 || depth == 0 || width > 2048 || height > 2048 || depth > 2048)
    {
        return InvalidCall;
    }
    const std::uint32_t full = FullLevelCount(width, height, depth);
    const std::uint32_t n = levels == 0 ? full : std::min(levels, full);
    const GLuint tex = MakeTexture(GL_TEXTURE_3D, format, n, width, height, depth);
    if (!tex)
    {
        return InvalidCall;
    }
    texture = std::make_unique<GLVolumeTexture>(this, tex, width, height, depth, n, format, pool);
    return Ok;
}

Result GLDevice::CreateRenderTarget(std::uint32_t width, std::uint32_t height, Format format, bool,
                                    std::unique_ptr<Surface>& surface)
{
    // Compressed formats cannot be rendered to, and depth formats go through
    // CreateDepthStencilSurface.
    if (width == 0 || height == 0 || IsCompressed(format) || IsDepthFormat(format))
    {
        return InvalidCall;
    }
    const GLuint tex = MakeTexture(GL_TEXTURE_2D, format, 1, width, height, 1);
    if (!tex)
    {
        return InvalidCall;
    }
    // No texture object stands behind this surface, so it owns the name and counts as a default
    // pool resource itself.
    surface = std::make_unique<GLSurface>(
        this, tex, 0, -1, SurfaceDesc{format, ResourceSurface, UsageRenderTarget, PoolDefault, width, height},
        true, true);
    return Ok;
}

Result GLDevice::CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format, bool,
                                           std::unique_ptr<Surface>& surface)
{
    // The mirror of CreateRenderTarget: formats that are not depth formats are refused.
    if (width == 0 || height == 0 || !IsDepthFormat(format))
    {
        return InvalidCall;
    }
    const GLuint tex = MakeTexture(GL_TEXTURE_2D, format, 1, width, height, 1);
    if (!tex)
    {
        return InvalidCall;
    }
    surface = std::make_unique<GLSurface>(
        this, tex, 0, -1, SurfaceDesc{format, ResourceSurface, UsageDepthStencil, PoolDefault, width, height},
        true, true);
    return Ok;
}

Result GLDevice::CreateVertexBuffer(std::uint32_t bytes, std::uint32_t usage, Pool pool,
                                    std::unique_ptr<VertexBuffer>& buffer)
{
    if (bytes == 0)
    {
        return InvalidCall;
    }
    buffer = std::make_unique<GLVertexBuffer>(this, bytes, usage, pool);
    return Ok;
}

Result GLDevice::CreateIndexBuffer(std::uint32_t bytes, std::uint32_t usage, Format format, Pool pool,
                                   std::unique_ptr<IndexBuffer>& buffer)
{
    // Indices are 16 or 32 bits wide; other formats are refused before a buffer is made.
    if (bytes == 0 || (format != FormatIndex16 && format != FormatIndex32))
    {
        return InvalidCall;
    }
    buffer = std::make_unique<GLIndexBuffer>(this, bytes, usage, format, pool);
    return Ok;
}

Result GLDevice::CreateVertexDeclaration(const std::vector<VertexElement>& elements,
                                         std::unique_ptr<VertexDeclaration>& declaration)
{
    declaration = std::make_unique<GLDeclaration>(this, elements);
    return Ok;
}

Result GLDevice::CreateQuery(std::unique_ptr<Query>& query)
{
    query = std::make_unique<GLQuery>(GL_SAMPLES_PASSED);
    return Ok;
}

Result GLDevice::CreateFragmentQuery(std::unique_ptr<Query>& query)
{
    // Cleared first, so a caller that gets NotAvailable is not left holding an older query.
    query.reset();
    if (!SDL_GL_ExtensionSupported("GL_ARB_pipeline_statistics_query"))
    {
        return NotAvailable;
    }
    query = std::make_unique<GLQuery>(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    return Ok;
}

} // namespace gfx::glbackend
