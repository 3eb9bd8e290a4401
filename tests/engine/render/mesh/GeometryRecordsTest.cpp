// The records world and mesh files share, written with the tools writers and read back over the recording
// null device: what a chunk puts into device buffers, what it consumes, what it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "engine/core/ByteOrder.h"
#include "engine/core/Stream.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/Texture.h"
#include "engine/render/formats/ParameterSet.h"
#include "engine/render/mesh/GeometryChunk.h"
#include "engine/render/mesh/MaterialParam.h"
#include "engine/render/mesh/Marker.h"
#include "tools/model/GeometryWriter.h"

namespace
{

// Opens a video over the null device for each test, with files served from memory. Chunks,
// textures and buffers can then be created as in the engine while no window or graphics card is
// involved.
class GeometryRecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Opening the video asks for the window's state through this hook. The replacement answers
        // with defaults, which is needed because the handle passed to Open is only the fixture's
        // address and no real window.
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
        InstallMemorySource();
        video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
        std::vector<kxTexture*> none;
        ASSERT_TRUE(video->Open(reinterpret_cast<kxWindow*>(this), kxVideoMode{64, 64}, none));
    }
    void TearDown() override
    {
        // The video goes before the file sources. Those are shared by the whole process, so they
        // are removed here and do not carry over into the next test.
        video.reset();
        kxFileSystem::RemoveAllSources();
    }

    std::unique_ptr<D3D9Video> video;
};

// Three vertices of position and texture coordinate (stride 20 in one stream), or of position and colour
// in two streams.
GeometryChunkData Triangle(std::int32_t streams = 1)
{
    GeometryChunkData chunk;
    chunk.vertexCount = 3;
    chunk.indices = {0, 1, 2};
    GeometryStreamData first;
    if (streams == 1)
    {
        // The position takes bytes 0 to 11 and the texture coordinate bytes 12 to 19, which fills
        // the stride of 20 exactly. Three vertices are 15 floats or 60 bytes.
        chunk.elements = {{0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
                          {0, 12, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0}};
        first.stride = 20;
        AppendFloats(first.bytes, {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
        chunk.streams.push_back(first);
        return chunk;
    }
    chunk.elements = {{0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
                      {1, 0, gfx::DeclColor, 0, gfx::UsageColor, 0}};
    first.stride = 12;
    AppendFloats(first.bytes, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    // Four bytes per vertex, all twelve different, so a shifted or swapped copy of the second
    // stream cannot pass unnoticed.
    GeometryStreamData second{true, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    chunk.streams = {first, second};
    return chunk;
}

// The trailing bytes stand for whatever follows the chunk in a real file. A reader that takes too
// much or too little leaves a different number of them behind.
kxMemoryStream ChunkStream(const GeometryChunkData& chunk, std::int32_t trailing = 0)
{
    kxMemoryOutputStream out;
    WriteGeometryChunk(out, chunk);
    for (std::int32_t i = 0; i < trailing; ++i)
    {
        out.WriteByte(0xAB);
    }
    return kxMemoryStream(u"chunk", out.Bytes());
}

// Returns a copy, since the locked pointer may not be used after Unlock. The size is multiplied as
// size_t to keep large buffers from overflowing 32 bits.
std::vector<std::uint8_t> BufferBytes(kxVertexBuffer& buffer)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer.Lock(kxRange{0, buffer.count}, 0));
    std::vector<std::uint8_t> copy(bytes, bytes + static_cast<std::size_t>(buffer.stride) * buffer.count);
    buffer.Unlock();
    return copy;
}

TEST_F(GeometryRecordsTest, ChunkFillsOneBufferPerStreamAndConsumesExactlyItsBytes)
{
    for (std::int32_t streams : {1, 2})
    {
        const GeometryChunkData data = Triangle(streams);
        kxMemoryStream stream = ChunkStream(data, 5);
        kxGeometryChunk chunk;
        ASSERT_TRUE(ReadGeometryChunk(stream, *video, chunk));
        EXPECT_EQ(stream.Remaining(), 5);
        ASSERT_EQ(chunk.vertexBuffers.size(), data.streams.size());
        for (std::size_t s = 0; s < data.streams.size(); ++s)
        {
            EXPECT_EQ(chunk.vertexBuffers[s]->stride, data.streams[s].stride);
            EXPECT_EQ(BufferBytes(*chunk.vertexBuffers[s]), data.streams[s].bytes);
        }
        ASSERT_NE(chunk.format, nullptr);
        // The device format has one element more than the file, the closing entry that ends a
        // Direct3D 9 vertex declaration.
        EXPECT_EQ(chunk.format->shared->elements.size(), data.elements.size() + 1);
        ASSERT_NE(chunk.indexBuffer, nullptr);
        EXPECT_TRUE(chunk.indexBuffer->Is16Bit());
        EXPECT_EQ(chunk.indexCount, 3);
    }
    // One stream of stride 32 and three vertices: 4 + 8E + 4 + 4 + 1 + 4 + 96 + 4 + 4I bytes.
    GeometryChunkData wide = Triangle();
    // The elements still use only 20 bytes of each vertex. A stride wider than its elements is
    // accepted, and the bytes grow to 3 * 32 = 96 to match.
    wide.streams[0].stride = 32;
    wide.streams[0].bytes.resize(96);
    kxMemoryStream stream = ChunkStream(wide);
    kxGeometryChunk chunk;
    ASSERT_TRUE(ReadGeometryChunk(stream, *video, chunk));
    // With two elements and three indices the sum is 145 bytes.
    EXPECT_EQ(stream.Tell(), 4 + 8 * 2 + 4 + 4 + 1 + 4 + 96 + 4 + 4 * 3);
}

TEST_F(GeometryRecordsTest, IndicesNarrowTo16BitsUpTo65536VerticesAndStayWholeAbove)
{
    for (std::int32_t vertices : {65536, 65537})
    {
        GeometryChunkData data;
        data.elements = {{0, 0, gfx::DeclFloat1, 0, gfx::UsagePosition, 0}};
        data.vertexCount = vertices;
        data.streams = {{false, 4, std::vector<std::uint8_t>(static_cast<std::size_t>(vertices) * 4)}};
        // The second index is the highest one allowed. For 65536 vertices it is 65535 and just
        // fits in 16 bits; for 65537 it is 65536 and would wrap to 0 if it were narrowed.
        data.indices = {0, vertices - 1, 7};
        kxMemoryStream stream = ChunkStream(data);
        kxGeometryChunk chunk;
        ASSERT_TRUE(ReadGeometryChunk(stream, *video, chunk));
        EXPECT_EQ(chunk.indexBuffer->Is16Bit(), vertices <= 65536);
        chunk.indexBuffer->Lock(kxRange{0, 3}, 4); // read-only: the 16-bit view stages what it reads
        EXPECT_EQ(*chunk.indexBuffer->Element(1), static_cast<std::uint32_t>(vertices - 1));
        chunk.indexBuffer->Unlock();
    }
}

// Lists long enough to be read in several runs and checked in many blocks, with a tail shorter than a
// block: every index lands where it belongs, and one out of range anywhere refuses the whole list.
TEST_F(GeometryRecordsTest, LongIndexListsReadWholeAndOneStrayIndexAnywhereRefusesThem)
{
    constexpr std::int32_t count = 300001;
    // The product is formed in 64 bits: the last index gives 300000 * 7919 = 2375700000, which is
    // more than a signed 32-bit integer holds. The remainder keeps each value below the vertex
    // count.
    const auto expected = [](std::int32_t i, std::int32_t vertices)
    { return static_cast<std::int32_t>(std::int64_t{i} * 7919 % vertices); };
    for (std::int32_t vertices : {65536, 65537})
    {
        kxMemoryOutputStream out;
        out.WriteInt32(count);
        for (std::int32_t i = 0; i < count; ++i)
        {
            out.WriteInt32(expected(i, vertices));
        }
        // Here -1 stands for the undamaged list. The others place the bad index at the very start,
        // at the very end, and on places in between such as the neighbours 262143 and 262144,
        // where one stretch of the list could end and the next begin.
        for (std::int32_t stray : {-1, 0, 1023, 1029, 262143, 262144, count - 1})
        {
            SCOPED_TRACE(testing::Message() << vertices << " vertices, stray index at " << stray);
            std::vector<std::uint8_t> bytes = out.Bytes();
            if (stray >= 0)
            {
                // The list starts with its 4-byte count, so index number n lies at byte 4 + 4n.
                // The value stored equals the vertex count, the smallest one that is out of range.
                StoreLE32(&bytes[4 + 4 * static_cast<std::size_t>(stray)], vertices);
            }
            kxMemoryStream stream(u"indices", std::move(bytes));
            std::int32_t indexCount = 0;
            std::unique_ptr<kxIndexBuffer> buffer = ReadIndexBuffer(stream, *video, vertices, indexCount);
            // The count is reported and the stream read to its end even when the list is refused;
            // only the buffer is withheld.
            EXPECT_EQ(indexCount, count);
            EXPECT_EQ(stream.Remaining(), 0);
            if (stray >= 0)
            {
                EXPECT_EQ(buffer, nullptr);
                continue;
            }
            ASSERT_NE(buffer, nullptr);
            ASSERT_EQ(buffer->Is16Bit(), vertices <= 65536);
            const void* stored = buffer->Lock(kxRange{0, count}, 4);
            ASSERT_NE(stored, nullptr);
            // Mismatches are counted and checked once, so a broken reader gives a single failure
            // instead of up to 300001.
            std::int32_t wrong = 0;
            for (std::int32_t i = 0; i < count; ++i)
            {
                const std::uint32_t index = buffer->Is16Bit() ? static_cast<const std::uint16_t*>(stored)[i]
                                                              : static_cast<const std::uint32_t*>(stored)[i];
                wrong += index != static_cast<std::uint32_t>(expected(i, vertices));
            }
            buffer->Unlock();
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(GeometryRecordsTest, ChunksThatWouldLetTheDeviceReadOutsideTheirBuffersAreRefused)
{
    struct Case
    {
        const char* what;
        void (*damage)(GeometryChunkData&);
    };
    // Each entry breaks one rule of a valid triangle. The texture coordinate moved to 16 would end
    // at 24, past the stride of 20; index 3 is one beyond the last of three vertices; 40 bytes are
    // too few for 3 * 20. The huge count times the stride is 5368709120, more than 32 bits can
    // hold, so a size worked out in 32 bits would look far smaller.
    const Case cases[] = {
        {"vertex count beyond the bytes", [](GeometryChunkData& c) { c.vertexCount = 0x10000000; }},
        {"negative vertex count", [](GeometryChunkData& c) { c.vertexCount = -1; }},
        {"negative stride", [](GeometryChunkData& c) { c.streams[0].stride = -20; }},
        {"too many streams", [](GeometryChunkData& c) { c.streams.resize(17, c.streams[0]); }},
        {"element past the stride", [](GeometryChunkData& c) { c.elements[1].offset = 16; }},
        {"element in a missing stream", [](GeometryChunkData& c) { c.elements[1].stream = 1; }},
        {"unknown element type", [](GeometryChunkData& c) { c.elements[0].type = gfx::DeclUnused; }},
        {"index past the vertices", [](GeometryChunkData& c) { c.indices[2] = 3; }},
        {"negative index", [](GeometryChunkData& c) { c.indices[2] = -1; }},
        {"short vertex data", [](GeometryChunkData& c) { c.streams[0].bytes.resize(40); }},
    };
    for (const Case& c : cases)
    {
        // The triangle is built anew for each case, so that no damage carries over to the next.
        GeometryChunkData data = Triangle();
        c.damage(data);
        kxMemoryStream stream = ChunkStream(data);
        kxGeometryChunk chunk;
        EXPECT_FALSE(ReadGeometryChunk(stream, *video, chunk)) << c.what;
    }
    // Lying counts allocate nothing on the way out.
    kxMemoryOutputStream out;
    out.WriteInt32(0x7FFFFFFF);
    kxMemoryStream elements(u"e", out.Bytes());
    std::vector<gfx::VertexElement> list;
    EXPECT_FALSE(ReadVertexElements(elements, list));
    // The capacity is checked and not the size, because a vector that was grown and then cleared
    // would have size 0 but still keep its memory.
    EXPECT_EQ(list.capacity(), 0u);
}

TEST_F(GeometryRecordsTest, MovingAChunkHandsItsBuffersOver)
{
    kxMemoryStream stream = ChunkStream(Triangle(2));
    kxGeometryChunk source;
    ASSERT_TRUE(ReadGeometryChunk(stream, *video, source));
    std::vector<kxGeometryChunk> chunks;
    chunks.push_back(std::move(source));
    // Growing the vector may move its elements to new memory, so the first chunk can be moved a
    // second time here and must still hold its buffers.
    chunks.resize(4);
    // The source is looked at after the move on purpose: it has to be left empty, so that its
    // destruction cannot affect what the new owner holds.
    EXPECT_EQ(source.format, nullptr);
    EXPECT_TRUE(source.vertexBuffers.empty());
    EXPECT_EQ(source.indexBuffer, nullptr);
    EXPECT_EQ(chunks[0].vertexBuffers.size(), 2u);
    EXPECT_NE(chunks[0].indexBuffer, nullptr);
}

TEST_F(GeometryRecordsTest, MaterialParametersRegisterTexturesAndValueBlocksOnTheShader)
{
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::vector<std::uint8_t> colourBytes(sizeof colour);
    std::memcpy(colourBytes.data(), colour, sizeof colour);
    // A value block of a texture pointer's size under a sampler's name stays bytes.
    const std::vector<std::uint8_t> pointerSized(kParameterTexture, 0xAB);
    // Textures and values alternate, so a parameter that read the wrong number of bytes would
    // spoil the next one. Flag has no bytes at all, and Tex2 has a texture's kind of name but a
    // value's type.
    const MaterialParamData written[] = {
        MaterialParamData::Texture(u"Tex0", u"Missing.KXT"),
        MaterialParamData::Value(u"Tint", 3, colourBytes),
        MaterialParamData::Value(u"Flag", 7, {}),
        MaterialParamData::Texture(u"Tex1", u"Other.KXT"),
        MaterialParamData::Value(u"Tex2", 2, pointerSized),
    };
    kxMemoryOutputStream out;
    for (const MaterialParamData& param : written)
    {
        WriteMaterialParam(out, param);
    }
    kxMemoryStream stream(u"params", out.Bytes());
    TestShader shader;
    std::vector<kxMaterialParam> params(std::size(written));
    std::vector<std::u16string> textureNames;
    for (kxMaterialParam& param : params)
    {
        std::u16string textureName;
        ASSERT_TRUE(ReadMaterialParam(stream, param, textureName));
        kxTexture* texture = nullptr;
        // The stored type decides what a parameter is, not its name or size. Only for textures is
        // the name that was read passed on to the video, which returns an object even though
        // neither file was ever added.
        if (param.type == kMaterialParamTexture)
        {
            textureNames.push_back(textureName);
            texture = video->GetTexture(textureName);
            EXPECT_NE(texture, nullptr);
        }
        const std::int32_t id = AddMaterialParam(shader, param, texture);
        const kxParameterSlot* slot = shader.FindSlot(id);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->kind,
                  param.type == kMaterialParamTexture ? kMaterialTextureKind : kMaterialValueKind);
        // For value blocks this expects null. With Tex2 it shows that bytes which happen to have a
        // pointer's size are never handed out as a texture.
        EXPECT_EQ(slot->Texture(), texture);
        if (texture != nullptr)
        {
            // The test deletes the texture itself once the slot has been compared; the checks
            // after the loop look only at value slots.
            delete texture;
        }
    }
    EXPECT_EQ(stream.Remaining(), 0);
    EXPECT_EQ(textureNames, (std::vector<std::u16string>{u"Missing.KXT", u"Other.KXT"}));
    const kxParameterSlot* tint = shader.FindSlot(ParameterId(u"Tint"));
    ASSERT_EQ(tint->Size(), sizeof colour);
    EXPECT_EQ(std::memcmp(tint->Data(), colour, sizeof colour), 0);
    const kxParameterSlot* flag = shader.FindSlot(ParameterId(u"Flag"));
    // An empty value still gets a slot, with size 0 and no data pointer, so a reader of the slot
    // has to look at the size before the data.
    EXPECT_EQ(flag->Size(), 0u);
    EXPECT_EQ(flag->Data(), nullptr);

    // A value size beyond the bytes left is refused without allocating it.
    kxMemoryOutputStream lying;
    WriteMaterialParam(lying, MaterialParamData::Value(u"Big", 5, {}));
    std::vector<std::uint8_t> bytes = lying.Bytes();
    // A value without bytes ends with its 4-byte size, so the last four bytes can be overwritten
    // to claim 1 GiB with nothing behind it.
    StoreLE32(&bytes[bytes.size() - 4], 0x40000000);
    kxMemoryStream bad(u"bad", bytes);
    kxMaterialParam param;
    std::u16string textureName;
    EXPECT_FALSE(ReadMaterialParam(bad, param, textureName));
    EXPECT_EQ(param.value.capacity(), 0u);
}

TEST_F(GeometryRecordsTest, MarkersRoundTripAndShortOnesFail)
{
    const kxMarker written{u"EXHAUST", Vec3{1, 2, 3}, Vec3{-4, 5.5f, 6}};
    kxMemoryOutputStream out;
    WriteMarker(out, written);
    kxMemoryStream stream(u"marker", out.Bytes());
    kxMarker read;
    ASSERT_TRUE(ReadMarker(stream, read));
    EXPECT_EQ(read.name, written.name);
    EXPECT_EQ(read.first, written.first);
    EXPECT_EQ(read.second, written.second);

    std::vector<std::uint8_t> shortBytes = out.Bytes();
    // One missing byte is enough: the last number of the marker can no longer be read whole, and
    // the read has to report failure instead of returning a marker with a made-up coordinate.
    shortBytes.pop_back();
    kxMemoryStream shortStream(u"short", shortBytes);
    EXPECT_FALSE(ReadMarker(shortStream, read));
}

} // namespace
