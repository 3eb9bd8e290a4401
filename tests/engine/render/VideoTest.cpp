// The video device over the recording null device: creation choices, state caches, statistics, gamma,
// constants, queries, format fallbacks, buffers, loss and reset, drawing, and the texture cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/render/DeviceResource.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/Texture.h"
#include "engine/render/formats/ParameterSet.h"
#include "support/LogCapture.h"
#include "tools/kxt/KxtWriter.h"

namespace
{

// Compares whole lines, so a logged line that merely contains the text does not match. Tests that
// expect a message must spell it out in full, prefix included.
bool LoggedLine(const LogCapture& log, const std::u16string& line)
{
    return std::find(log.Lines().begin(), log.Lines().end(), line) != log.Lines().end();
}

// Gives each test a fresh device over the recording null system. `null` and `files` are borrowed
// pointers: `null` points into the system handed to `video`, so it may be used only while that
// video lives. Settings in `null->config` that shape creation have to be made before Open.
class VideoTest : public ::testing::Test
{
protected:
    // Some tests call this again by hand to start over within one body. `files`, `null` and
    // `video` are then all replaced, and the old video is destroyed by the assignment to `video`,
    // so textures made from it have to be gone by then.
    void SetUp() override
    {
        // `window` is only a token here, never a window to read.
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
        files = InstallMemorySource();
        auto system = gfx::CreateNullSystem();
        // The raw pointer has to be taken here, because `system` is empty once it has been moved
        // into the video.
        null = system.get();
        video = std::make_unique<D3D9Video>(std::move(system));
    }

    void TearDown() override
    {
        // The device goes before the file sources. Textures held in locals of a test body are
        // already gone, since the body ends before TearDown runs.
        video.reset();
        kxFileSystem::RemoveAllSources();
    }

    // The empty list asks for no back buffer textures; a test that wants some passes a list with
    // one entry for each.
    bool Open(std::int32_t w = 800, std::int32_t h = 600)
    {
        std::vector<kxTexture*> none;
        return video->Open(window, kxVideoMode{w, h}, none);
    }

    // The name is stored in upper case, as the memory source keys its files. Adding a name again
    // replaces the bytes, which lets a loop reuse one file name for many contents.
    void AddFile(const std::u16string& name, const std::vector<std::uint8_t>& bytes)
    {
        files->files[MemoryFileSource::Upper(name)] = bytes;
    }

    kxWindow* window = reinterpret_cast<kxWindow*>(this);
    MemoryFileSource* files = nullptr;
    gfx::NullSystem* null = nullptr;
    std::unique_ptr<D3D9Video> video;
};

// One row of the creation test: the caps and adapter ids given to the null device, then the
// processing flag and the deviceFlags value that must follow from them.
struct ProcessingCase
{
    std::uint32_t vertexShaderMajor;
    bool hardwareTransform;
    std::uint32_t vendor, device;
    std::uint32_t expectedFlag;
    std::int32_t expectedDeviceFlags;
};

TEST_F(VideoTest, CreationChoosesVertexProcessingAndLogsTheVersions)
{
    // The first two rows have the same caps and differ only in the adapter ids, so the ids alone
    // can turn hardware processing into mixed. The third row also has a lower shader version, and
    // the last, without hardware transform, must end in software processing with deviceFlags 0.
    const ProcessingCase cases[] = {
        {3, true, 0x1234, 1, gfx::CreateHardwareVertexProcessing, 3},
        {3, true, 0x10DE, 0x0187, gfx::CreateMixedVertexProcessing, 2},
        {2, true, 0x1002, 0x5157, gfx::CreateMixedVertexProcessing, 2},
        {0, false, 0, 0, gfx::CreateSoftwareVertexProcessing, 0},
    };
    for (const ProcessingCase& c : cases)
    {
        // A new system for each row, because the caps are read while the device is created and
        // must be in place before Open.
        SetUp();
        null->config.caps.vertexShaderMajor = c.vertexShaderMajor;
        null->config.caps.hardwareTransformAndLight = c.hardwareTransform;
        null->config.identifier.vendorId = c.vendor;
        null->config.identifier.deviceId = c.device;
        LogCapture log(3);
        ASSERT_TRUE(Open());
        char expected[64];
        // The flags are recorded as one decimal number, so the expected text is built from the
        // row's flag combined with FpuPreserve, which must be present in each processing mode.
        std::snprintf(expected, sizeof expected, "CreateDevice %u 800 600",
                      c.expectedFlag | gfx::CreateFpuPreserve);
        EXPECT_EQ(null->Count(expected), 1u) << c.vendor;
        EXPECT_EQ(video->deviceFlags, c.expectedDeviceFlags);
        EXPECT_TRUE(LoggedLine(log, u"D3D9Video: Created renderer."));
        EXPECT_TRUE(LoggedLine(log, u"D3D9Video: PixelShaderVersion = ps_2_0"));
        EXPECT_EQ(video->pixelShaderVersion, 30);
        EXPECT_EQ(video->displayModes.size(), 2u);
        EXPECT_EQ(video->displayModes[1].bitsPerPixel, 32);
    }
}

// After a failed Open the video has no device, yet the game may go on calling it. The four calls
// after the log check have no expectation of their own: getting past them without a crash is the
// test.
TEST_F(VideoTest, AFailedCreationIsLoggedAndLaterCallsDoNothing)
{
    null->config.failCreateDevice = true;
    LogCapture log(1);
    EXPECT_FALSE(Open());
    EXPECT_TRUE(LoggedLine(log, u"D3D9Video: Cannot create renderer."));
    video->BeginScene();
    video->Clear(3, Colour{1, 0, 0, 1}, 1.0f, 0);
    video->Draw(kxRange{0, 3}, 4);
    video->Present();
    kxTextureDesc desc;
    desc.width = desc.height = desc.imageWidth = desc.imageHeight = 4;
    // Without a device the result is still an object, but one that reports itself invalid. That
    // differs from a format with no usable fallback, where CreateTexture returns null, so callers
    // have to handle both.
    std::unique_ptr<kxTexture> texture(video->CreateTexture(desc));
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->IsValid());
    EXPECT_TRUE(LoggedLine(log, u"D3D9Video: Failed creating texture"));
}

TEST_F(VideoTest, ClearColoursOutOfRangeAreClampedNotWrapped)
{
    ASSERT_TRUE(Open());
    null->ClearCalls();
    // Traced by channel: red 1.5 clamps to ff, green -0.1 to 00, blue 0.5 gives 127.5 and is cut
    // to 7f, alpha 2.0 clamps to ff. Packed as alpha, red, green, blue this is ffff007f.
    video->Clear(1, Colour{1.5f, -0.1f, 0.5f, 2.0f}, 1.0f, 0);
    EXPECT_EQ(null->Count("Clear 1 ffff007f"), 1u);
}

TEST_F(VideoTest, StateCachesStartUnsetAfterEveryOpenAndFilterRepeats)
{
    ASSERT_TRUE(Open());
    null->ClearCalls();
    // Zero is a deliberate choice of value. A cache that started out filled with zeros would
    // swallow the first call, whereas one that starts unset lets it through and drops just the
    // second.
    video->SetRenderStateCached(gfx::RsZEnable, 0);
    video->SetRenderStateCached(gfx::RsZEnable, 0);
    video->SetSamplerStateCached(3, gfx::SampAddressU, 1);
    video->SetSamplerStateCached(3, gfx::SampAddressU, 1);
    video->SetTextureStageStateCached(1, gfx::TssColorOp, 4);
    video->SetTextureStageStateCached(1, gfx::TssColorOp, 4);
    EXPECT_EQ(null->Count("SetRenderState 7 0"), 1u);
    EXPECT_EQ(null->Count("SetSamplerState 3 1 1"), 1u);
    EXPECT_EQ(null->Count("SetTextureStageState 1 1 4"), 1u);

    // Binding one texture twice is one texture change.
    kxTextureDesc desc;
    desc.width = desc.height = desc.imageWidth = desc.imageHeight = 4;
    std::unique_ptr<kxTexture> texture(video->CreateTexture(desc));
    video->BeginScene();
    video->SetTexture(0, texture.get());
    video->SetTexture(0, texture.get());
    // The statistic and the device call are checked together: the repeated binding must neither
    // reach the device nor be counted.
    EXPECT_EQ(video->statistics[kxStatTextureChanges], 1);
    EXPECT_EQ(null->Count("SetTexture 0 set"), 1u);

    // A reset refills the caches, so the same value reaches the device again.
    video->SetTexture(0, nullptr);
    // Loss followed by Present is what carries out a reset. The recorded calls are cleared
    // afterwards, so states the device sets up during the reset do not count towards the check
    // below.
    video->SimulateDeviceLoss();
    video->Present();
    null->ClearCalls();
    video->SetRenderStateCached(gfx::RsZEnable, 0);
    EXPECT_EQ(null->Count("SetRenderState 7 0"), 1u);
}

TEST_F(VideoTest, GammaRampsAndAMinimisedWindow)
{
    ASSERT_TRUE(Open());
    // With both arguments zero the ramp is a straight line of 256 for each step, so its last entry
    // is 255 * 256 = 65280 and not 65535.
    video->SetGamma(0.0f, 0.0f);
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ(video->gammaRamp.red[i], i * 256) << i;
    }
    // The second argument trims both ends: 0.25 of 256 entries is 64 on each side. The remaining
    // 128 entries climb with a doubled step of 512, hence 0 at entry 64, 512 at 65 and 127 * 512 =
    // 65024 at 191, before white starts at 192.
    video->SetGamma(0.0f, 0.25f);
    // 64 entries held at black (the ramp then starts from black too), 64 at white.
    EXPECT_EQ(std::count(std::begin(video->gammaRamp.green), std::begin(video->gammaRamp.green) + 64, 0), 64);
    EXPECT_EQ(std::count(std::begin(video->gammaRamp.green), std::end(video->gammaRamp.green), 65535), 64);
    EXPECT_EQ(video->gammaRamp.blue[64], 0);
    EXPECT_EQ(video->gammaRamp.blue[191], 127 * 512);
    EXPECT_EQ(video->gammaRamp.blue[65], 512);
    // The slope does not depend on the black level: a raised black level saturates earlier.
    video->SetGamma(0.5f, 0.0f);
    // Half of 65535 cut to a whole number is 32767. With the unchanged step of 256, entry 200
    // would be 32767 + 51200 = 83967, so it has to be held at 65535 instead of wrapping around in
    // 16 bits.
    EXPECT_EQ(video->gammaRamp.red[0], 32767);
    EXPECT_EQ(video->gammaRamp.red[200], 65535);

    std::vector<kxTexture*> none;
    // A size of zero by zero is the minimised case. Open must return false without resetting the
    // device and must keep the old size, so that rendering can go on with 800 when the window
    // comes back.
    EXPECT_FALSE(video->Open(nullptr, kxVideoMode{0, 0}, none));
    EXPECT_EQ(null->Count("Reset"), 0u);
    EXPECT_EQ(video->width, 800);
}

// Two filters stand before an upload. The first recognises the same slot with an unchanged
// changeCount and touches neither statistic; the second compares the bytes and counts a skip. The
// steps below pass through them one after the other.
TEST_F(VideoTest, ConstantUploadsAreSkippedByOwnerAndByEqualBytes)
{
    ASSERT_TRUE(Open());
    float matrix[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    kxParameterSlot slot;
    slot.kind = 3;
    slot.pointer = matrix;
    // The low part, 64, equals the byte size of the matrix, 16 floats of 4 bytes, which is also
    // the size of the four registers in the range. The scalar further down uses 4 in the same way.
    slot.typeBits = 0x80000000u | 64;
    null->ClearCalls();
    video->BeginScene();
    video->SetVertexShaderConstants(kxRange{4, 4}, &slot);
    video->SetVertexShaderConstants(kxRange{4, 4}, &slot);
    EXPECT_EQ(null->Count("SetVertexShaderConstantF 4 4"), 1u);
    EXPECT_EQ(video->statistics[kxStatConstantsSent], 1);
    // The repeated call shows up in neither counter: it was stopped by the slot check, before any
    // bytes were compared.
    EXPECT_EQ(video->statistics[kxStatConstantsSkipped], 0);
    // A raised changeCount gets the slot past the first filter. The matrix itself is the same, so
    // the byte comparison stops the upload and this time the skip is counted.
    ++slot.changeCount;
    video->SetVertexShaderConstants(kxRange{4, 4}, &slot);
    EXPECT_EQ(video->statistics[kxStatConstantsSkipped], 1);
    // New data needs both steps: the changed value and a raised changeCount. Code that writes
    // through the pointer has to raise the count, or the slot still looks like the one already
    // sent.
    matrix[0] = 100;
    ++slot.changeCount;
    video->SetVertexShaderConstants(kxRange{4, 4}, &slot);
    EXPECT_EQ(video->statistics[kxStatConstantsSent], 2);
    // A float held in the slot, on the pixel side; a null pointer uploads nothing.
    kxParameterSlot scalar;
    scalar.kind = 0;
    scalar.number = 0.5f;
    scalar.inPlace = true;
    scalar.typeBits = 0x80000000u | 4;
    video->SetPixelShaderConstants(kxRange{2, 1}, &scalar);
    EXPECT_EQ(null->Count("SetPixelShaderConstantF 2 1"), 1u);
    kxParameterSlot empty;
    empty.kind = 1;
    empty.typeBits = 0x80000000u | 64;
    video->SetPixelShaderConstants(kxRange{8, 4}, &empty);
    // Registers 126 to 129 are asked for here and nothing is uploaded, not even the first of them.
    // The shortened text in the next check counts each pixel constant upload, so one means that
    // only the scalar at register 2 went through.
    video->SetPixelShaderConstants(kxRange{126, 4}, &scalar);
    EXPECT_EQ(null->Count("SetPixelShaderConstantF"), 1u);
}

// Keeps each answer in order of arrival, so a test can see both what was reported and that it was
// reported once.
class RecordingQuery : public kxOcclusionQuery
{
public:
    void OnResult(bool noPixelPassed) override { results.push_back(noPixelPassed); }
    std::vector<bool> results;
};

TEST_F(VideoTest, AQueryStaysPendingUntilItsAnswerArrives)
{
    // The latency makes the first poll come back without an answer, and zero samples is the case
    // that must be reported as no pixel passed.
    null->config.queryLatency = 1;
    null->config.querySamples = 0;
    ASSERT_TRUE(Open());
    RecordingQuery query;
    // Starts at 1 so that the test can see it brought down to 0 by the time the answer has been
    // delivered.
    query.frameCountdown = 1;
    video->AttachQuery(&query);
    ASSERT_NE(query.deviceQuery, nullptr);
    video->BeginQuery(&query);
    video->EndQuery(&query);
    EXPECT_TRUE(query.pending);
    video->PollQueries(false);
    EXPECT_TRUE(query.pending);
    // A poll without an answer must not call OnResult, as the query would otherwise take a missing
    // answer for a visibility result.
    EXPECT_TRUE(query.results.empty());
    video->PollQueries(true);
    EXPECT_FALSE(query.pending);
    ASSERT_EQ(query.results.size(), 1u);
    EXPECT_TRUE(query.results[0]);
    EXPECT_EQ(query.frameCountdown, 0);
    // A detached query's device query goes back to the pool and serves the next one.
    gfx::Query* deviceQuery = query.deviceQuery;
    video->DetachQuery(&query);
    EXPECT_EQ(query.deviceQuery, nullptr);
    RecordingQuery other;
    video->AttachQuery(&other);
    // Comparing the pointers proves the reuse: a newly created device query would have another
    // address while the pooled one is still alive.
    EXPECT_EQ(other.deviceQuery, deviceQuery);
    // The queries are locals, so each is detached before it goes out of scope and the video is
    // left with no pointer to it.
    video->DetachQuery(&other);
}

// One row of the fallback test: the formats the device refuses, the format asked for, and the
// device format that must be chosen in the end.
struct FallbackCase
{
    std::set<gfx::Format> unsupported;
    std::int32_t requested;
    gfx::Format expected;
};

TEST_F(VideoTest, TexturesFollowTheFormatFallbackChains)
{
    // The first row shows that a chain need not begin with the requested format: A8 is stored as
    // L8 even on a device that refuses nothing, and real A8 comes second. The DXT3 rows remove one
    // more format each time, so the choice moves on from A8R8G8B8 to A4R4G4B4.
    const std::vector<FallbackCase> cases{
        {{}, kxFormatA8, gfx::FormatL8},
        {{gfx::FormatL8}, kxFormatA8, gfx::FormatA8},
        {{gfx::FormatDXT3, gfx::FormatDXT5}, kxFormatDXT3, gfx::FormatA8R8G8B8},
        {{gfx::FormatDXT3, gfx::FormatDXT5, gfx::FormatA8R8G8B8}, kxFormatDXT3, gfx::FormatA4R4G4B4},
        {{gfx::FormatR32F, gfx::FormatR16F}, kxFormatR32F, gfx::FormatL16},
        {{gfx::FormatR8G8B8}, kxFormatR8G8B8, gfx::FormatX8R8G8B8},
    };
    for (const FallbackCase& c : cases)
    {
        SetUp();
        null->config.unsupported = c.unsupported;
        ASSERT_TRUE(Open());
        kxTextureDesc desc;
        desc.format = c.requested;
        desc.width = desc.height = desc.imageWidth = desc.imageHeight = 8;
        std::unique_ptr<kxTexture> texture(video->CreateTexture(desc));
        ASSERT_NE(texture, nullptr);
        // Reads the format of the device resource, where the outcome of the fallback can be seen;
        // the request is printed on failure to tell the rows apart.
        EXPECT_EQ(static_cast<kxTexture2DObject*>(texture.get())->resource->format, c.expected)
            << c.requested;
    }
    // Nothing in the chain: no texture.
    SetUp();
    null->config.unsupported = {gfx::FormatDXT3, gfx::FormatDXT5, gfx::FormatA8R8G8B8, gfx::FormatA4R4G4B4};
    ASSERT_TRUE(Open());
    kxTextureDesc desc;
    desc.format = kxFormatDXT3;
    desc.width = desc.height = desc.imageWidth = desc.imageHeight = 8;
    EXPECT_EQ(video->CreateTexture(desc), nullptr);
    // Depth: a format that does not match the target is passed over.
    null->config.unmatchedDepth = {gfx::FormatD24S8};
    // The config was changed after Open and still takes effect, because depth formats are checked
    // when the surface is created. D24S8 is supported but does not match the target, so D32 is
    // taken.
    std::unique_ptr<kxDepthStencil> depth(
        video->CreateDepthStencil(kxVideoMode{64, 64}, kxFormatD24S8, false, nullptr));
    EXPECT_EQ(depth->format, gfx::FormatD32);
    null->config.unsupported = {gfx::FormatD32, gfx::FormatD16};
    // Makes the creation itself fail. The result is then an object with a null surface plus a
    // block of log lines describing the request, and not a null pointer.
    null->config.failResourceCreation = true;
    LogCapture log(1);
    std::unique_ptr<kxDepthStencil> none(
        video->CreateDepthStencil(kxVideoMode{64, 32}, kxFormatD16, true, nullptr));
    EXPECT_EQ(none->surface, nullptr);
    // The capture began after the first depth stencil was made, so the four lines belong to this
    // failure alone. The count is asserted first because the lines are then read by index.
    ASSERT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(log.Lines()[0], u"D3D9Video: Failed creating DepthStencil surface");
    EXPECT_EQ(log.Lines()[1], u"D3D9Video: Size = 64, 32");
    EXPECT_EQ(log.Lines()[3], u"D3D9Video: AutoDiscard = 1");
}

// Covers three things that share or reuse memory: the moving window of a dynamic buffer, the
// 32-bit staging of a 16-bit index buffer, and the vertex declarations held in common by equal
// formats.
TEST_F(VideoTest, DynamicHoldersIndexStagingAndSharedVertexFormats)
{
    ASSERT_TRUE(Open());
    // Wrap: 4 vertices at cursor 65532 of 65536 start again at 0 with a discard lock.
    std::unique_ptr<kxDynamicBuffer> holder = video->CreateDynamicVertexBuffer(20, 65536, true);
    // Moves the cursor straight to the end instead of filling the buffer. 65532 + 4 is exactly
    // 65536, so a batch that would just fit also wraps.
    holder->cursor = 65532;
    null->ClearCalls();
    ASSERT_NE(holder->Lock(4), nullptr);
    // Offset 0, 4 vertices of 20 bytes, and 8192, the Direct3D discard flag. Discarding lets the
    // driver hand out new memory, so vertices that are still being drawn are not overwritten.
    EXPECT_EQ(null->Count("Lock 0 80 8192"), 1u);
    holder->Unlock(4);
    EXPECT_EQ(holder->vertices->base, 0);
    EXPECT_EQ(holder->cursor, 4);
    ASSERT_NE(holder->Lock(4), nullptr);
    // The next batch starts behind the first, at 4 * 20 = 80 bytes. The flag 4096 is Direct3D's
    // no-overwrite lock, a promise to leave the earlier vertices alone, which spares a wait for
    // the graphics card.
    EXPECT_EQ(null->Count("Lock 80 80 4096"), 1u);
    holder->Unlock(4);
    // After a lock and unlock, base is the first vertex of the latest batch while cursor is where
    // the next one goes. Draws add the base, so they find the batch without knowing about the
    // wrap.
    EXPECT_EQ(holder->vertices->base, 4);

    // A 16-bit buffer written through 32-bit elements keeps every value.
    std::unique_ptr<kxIndexBuffer> indices(video->CreateIndexBuffer(3, 100, false, true));
    // The second argument decides the width: 100 fits in 16 bits, while the 70000 used below is
    // beyond 65535 and needs 32-bit indices.
    ASSERT_TRUE(indices->Is16Bit());
    // Locks three indices. Element(5) below lies outside them and must still give a place that can
    // be written to, whose value is then dropped.
    ASSERT_NE(indices->Lock(kxRange{0, 3}, 0), nullptr);
    *indices->Element(0) = 7;
    *indices->Element(1) = 8;
    *indices->Element(2) = 9;
    *indices->Element(5) = 1; // outside the locked range: not written
    indices->Unlock();
    auto* b16 = static_cast<D3D9IndexBuffer16*>(indices.get());
    void* data = nullptr;
    // Reads the device buffer directly, past the staging, to see what was really stored. Offset
    // and size 0 lock the whole buffer in Direct3D 9. Three 16-bit values make the 6 bytes
    // compared next.
    ASSERT_EQ(b16->buffer->Lock(0, 0, &data, 0), gfx::Ok);
    const std::uint16_t expected[3] = {7, 8, 9};
    EXPECT_EQ(std::memcmp(data, expected, 6), 0);
    b16->buffer->Unlock();
    std::unique_ptr<kxIndexBuffer> wide(video->CreateIndexBuffer(3, 70000, false, true));
    EXPECT_FALSE(wide->Is16Bit());

    // Equal element lists share one declaration until the last handle goes.
    const std::vector<gfx::VertexElement> elements{{0, 0, gfx::DeclFloat2, 0, gfx::UsagePosition, 0}};
    // Taken as a base value because the video may already hold formats of its own after opening.
    const std::size_t formatsBefore = video->vertexFormats.size();
    null->ClearCalls();
    auto* a = video->GetVertexFormat(elements);
    auto* b = video->GetVertexFormat(elements);
    EXPECT_EQ(a->shared, b->shared);
    // One element is recorded as 2, which fits the end marker that closes a Direct3D 9
    // declaration. Two requests must lead to one creation.
    EXPECT_EQ(null->Count("CreateVertexDeclaration 2"), 1u);
    null->ClearCalls();
    // The two handles differ but stand for one declaration, so the second call has nothing new to
    // bind and must not reach the device.
    video->SetVertexFormat(a);
    video->SetVertexFormat(b);
    EXPECT_EQ(null->Count("SetVertexDeclaration"), 1u);
    // Unbinds before the handles are deleted. The entry has to survive the first delete, since `b`
    // still uses it, and vanish with the second.
    video->SetVertexFormat(nullptr);
    delete a;
    EXPECT_EQ(video->vertexFormats.size(), formatsBefore + 1);
    delete b;
    EXPECT_EQ(video->vertexFormats.size(), formatsBefore);
}

// Puts both events into one list, so that their order can be checked as well as their number.
class RecordingListener : public kxDeviceListener
{
public:
    void OnDeviceLost(kxVideo*) override { calls.push_back("lost"); }
    void OnDeviceReset(kxVideo*) override { calls.push_back("reset"); }
    std::vector<std::string> calls;
};

// Creates one resource of each kind, loses the device and looks at each again. Render targets,
// dynamic resources, depth surfaces and queries must be released and remade, whereas the managed
// texture must come through with the same device object.
TEST_F(VideoTest, DeviceLossReleasesAndRestoresEveryDefaultPoolResource)
{
    ASSERT_TRUE(Open());
    RecordingListener listener;
    video->AddDeviceListener(&listener);
    kxTextureDesc desc;
    desc.width = desc.height = desc.imageWidth = desc.imageHeight = 16;
    desc.renderTarget = true;
    std::unique_ptr<kxTexture> target(video->CreateTexture(desc));
    desc.renderTarget = false;
    std::unique_ptr<kxTexture> managed(video->CreateTexture(desc));
    desc.kind = kxTextureCube;
    desc.dynamic = true;
    std::unique_ptr<kxTexture> cube(video->CreateTexture(desc));
    std::unique_ptr<kxDynamicBuffer> vertices = video->CreateDynamicVertexBuffer(16, 64, true);
    std::unique_ptr<kxDynamicBuffer> indices = video->CreateDynamicIndexBuffer(64, 64, true);
    std::unique_ptr<kxDepthStencil> depth(
        video->CreateDepthStencil(kxVideoMode{16, 16}, kxFormatD24S8, false, target.get()));
    RecordingQuery query;
    video->AttachQuery(&query);
    // Some resources are left bound on purpose: a binding that the device still held would keep
    // the object from being released before the reset.
    video->SetTexture(0, managed.get());
    video->SetVertexBuffer(0, vertices->vertices.get());
    // Uses part of the buffer first, so that the loss strikes a holder whose cursor has already
    // moved.
    vertices->Lock(4);
    vertices->Unlock(4);
    // Remembered to prove that the managed texture is kept and not quietly recreated.
    gfx::BaseTexture* managedDevice = static_cast<kxSampledTexture*>(managed.get())->DeviceTexture();

    LogCapture log(3);
    video->SimulateDeviceLoss();
    video->Present();
    // The null device refuses a reset while any default-pool resource lives, so a clean reset shows that
    // every one was released.
    EXPECT_FALSE(LoggedLine(log, u"D3D9Video: Reset failed!"));
    // No recorded calls are cleared in this test, so the counts here and for the gamma ramp reach
    // back to the opening. One reset at the opened size is expected in all that time.
    EXPECT_EQ(null->Count("Reset 800 600"), 1u);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"lost", "reset"}));
    EXPECT_TRUE(target->IsValid());
    EXPECT_NE(static_cast<kxSampledTexture*>(cube.get())->DeviceTexture(), nullptr);
    EXPECT_EQ(static_cast<kxSampledTexture*>(managed.get())->DeviceTexture(), managedDevice);
    EXPECT_NE(depth->surface, nullptr);
    EXPECT_NE(query.deviceQuery, nullptr);
    EXPECT_EQ(vertices->vertices->base, 0);
    // A second lock shows that the holder has a working device buffer again, not just a base put
    // back to 0.
    EXPECT_NE(vertices->Lock(4), nullptr);
    vertices->Unlock(4);
    EXPECT_TRUE(LoggedLine(log, u"D3D9Video: Texture created"));
    EXPECT_TRUE(LoggedLine(log, u"D3D9Video: DepthStencil surface created"));
    // The gamma ramp is set twice so the driver applies it.
    EXPECT_EQ(null->Count("SetGammaRamp"), 2u);

    // A device that cannot be reset yet is only logged.
    null->config.failReset = true;
    video->SimulateDeviceLoss();
    video->Present();
    EXPECT_TRUE(LoggedLine(log, u"D3D9Video: Reset failed!"));
    // Both the query and the listener are locals and have to be taken off the video, which
    // outlives them, before the test returns.
    video->DetachQuery(&query);
    video->RemoveDeviceListener(&listener);
}

// A buffer, vertex format or texture made where a bound one was (the allocator hands the same address
// back) is bound anew.
TEST_F(VideoTest, ABufferMadeWhereABoundOneWasIsBoundAgain)
{
    ASSERT_TRUE(Open());
    video->BeginScene();
    const std::vector<gfx::VertexElement> elements{{0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0}};
    kxTextureDesc desc;
    desc.width = desc.height = desc.imageWidth = desc.imageHeight = 4;
    // The objects of a round die at its end while still bound. From the second round on a new
    // object may get the old address, and a cache comparing nothing but pointers would then
    // wrongly take it for the bound one.
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<kxVertexBuffer> vertices(video->CreateVertexBuffer(16, 64, true, true));
        std::unique_ptr<kxIndexBuffer> indices(video->CreateIndexBuffer(64, 64, true, true));
        std::unique_ptr<kxVertexFormat> format(video->GetVertexFormat(elements));
        std::unique_ptr<kxTexture> texture(video->CreateTexture(desc));
        // Cleared once everything has been created, so that just the four bindings are counted.
        // The word "set" in two of the checks picks out bindings as opposed to unbindings.
        null->ClearCalls();
        video->SetVertexBuffer(0, vertices.get());
        video->SetIndexBuffer(indices.get());
        video->SetVertexFormat(format.get());
        video->SetTexture(0, texture.get());
        EXPECT_EQ(null->Count("SetStreamSource 0"), 1u) << round;
        EXPECT_EQ(null->Count("SetIndices"), 1u) << round;
        EXPECT_EQ(null->Count("SetVertexDeclaration set"), 1u) << round;
        EXPECT_EQ(null->Count("SetTexture 0 set"), 1u) << round;
    }
    video->EndScene();
}

TEST_F(VideoTest, DrawsRunEveryFragmentFromTheBufferBasesAndCountStatistics)
{
    ASSERT_TRUE(Open());
    TestShader shader;
    // With two fragments each accepted draw must reach the device twice, which is where the counts
    // of 2 below come from.
    shader.fragments = 2;
    std::unique_ptr<kxVertexBuffer> vertices(video->CreateVertexBuffer(16, 64, false, true));
    std::unique_ptr<kxIndexBuffer> indices(video->CreateIndexBuffer(64, 64, false, true));
    vertices->SetBase(10);
    indices->SetBase(5);
    video->SetVertexBuffer(0, vertices.get());
    video->SetIndexBuffer(indices.get());
    video->SetShader(&shader, 0, 0);
    video->BeginScene();
    null->ClearCalls();
    video->Draw(kxRange{2, 6}, gfx::TriangleList);
    video->DrawIndexed(kxRange{3, 6}, kxRange{0, 4}, gfx::TriangleList);
    video->Draw(kxRange{0, 6}, 7);
    video->Draw(kxRange{0, 1}, gfx::TriangleStrip);
    // Start vertex 12 is base 10 plus 2, and 6 vertices make 2 triangles. In the indexed call 10
    // is the vertex base, 0 and 4 are the vertex range, and start index 8 is base 5 plus 3.
    EXPECT_EQ(null->Count("DrawPrimitive 4 12 2"), 2u);
    EXPECT_EQ(null->Count("DrawIndexedPrimitive 4 10 0 4 8 2"), 2u);
    // Two of the four draws count. Type 7 is not a primitive type, and one vertex makes no strip.
    // Draw calls are counted per fragment, 2 * 2 = 4, but primitives and vertices once per draw: 2
    // + 2 = 4 and 6 + 4 = 10.
    EXPECT_EQ(video->statistics[kxStatDrawCalls], 4);
    EXPECT_EQ(video->statistics[kxStatPrimitives], 4);
    EXPECT_EQ(video->statistics[kxStatVertices], 10);
    // Null unbinds the stream and every higher one.
    video->SetVertexBuffer(1, vertices.get());
    null->ClearCalls();
    video->SetVertexBuffer(0, nullptr);
    // Streams 0 and 1 held a buffer, so there are two calls; the empty streams above them cost
    // none.
    EXPECT_EQ(null->Count("SetStreamSource"), 2u);
    video->SetIndexBuffer(nullptr);
    // The shader is a local of this test and the video outlives it, so the video must not keep the
    // pointer.
    video->SetShader(nullptr, 0, 0);

    // The stand-in line shader has no description: debug drawing draws nothing.
    null->ClearCalls();
    video->DrawLine(Vec3{0, 0, 0}, Vec3{1, 1, 1}, Colour{1, 1, 1, 1});
    EXPECT_EQ(null->Count("DrawPrimitiveUP"), 0u);

    // One push and one pop bring the back buffer back.
    kxTextureDesc desc;
    desc.width = desc.height = desc.imageWidth = desc.imageHeight = 32;
    desc.renderTarget = true;
    std::unique_ptr<kxTexture> target(video->CreateTexture(desc));
    video->PushRenderTarget(target.get());
    EXPECT_EQ(video->GetRenderTarget(), target.get());
    EXPECT_EQ(video->viewportWidth, 32);
    // Null stands for the back buffer. The stack keeps one bottom entry for it, which is why its
    // size is 1 after the last pop, and the viewport follows the current target in both
    // directions.
    EXPECT_EQ(video->PopRenderTarget(), nullptr);
    EXPECT_EQ(video->GetRenderTarget(), nullptr);
    EXPECT_EQ(video->viewportWidth, 800);
    EXPECT_EQ(video->renderTargets.size(), 1u);
}

TEST_F(VideoTest, CubeVolumeAndRenderSurfaceKindsReachTheirParts)
{
    ASSERT_TRUE(Open());
    kxTextureDesc desc;
    desc.kind = kxTextureCube;
    // A cube is described by its edge alone; height and width are left at their defaults.
    desc.imageWidth = 16;
    desc.levels = 3;
    std::unique_ptr<kxTexture> cube(video->CreateTexture(desc));
    ASSERT_EQ(cube->kind, kxTextureCube);
    EXPECT_EQ(cube->GetImageSize().x, 16.0f);
    EXPECT_EQ(cube->GetLevelCount(), 3);
    kxTexture* face = static_cast<kxCubeTextureObject*>(cube.get())->GetFace(4);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->kind, kxTextureCubeFace);
    EXPECT_EQ(face->GetImageWidth(), 16.0f);
    const std::uint32_t red = 0xFFFF0000;
    std::vector<std::uint32_t> pixels(16 * 16, red);
    // The pitch of 64 is 16 pixels of 4 bytes. The upload goes through the face and is read back
    // through it, so the face must pass both on to its own side of the cube.
    face->UploadLevel(Rect{0, 0, 16, 16}, 0, kxLockedLevel{pixels.data(), 64}, kxFormatA8R8G8B8);
    const kxLockedLevel locked = face->LockLevel(Rect{0, 0, 16, 16}, 0);
    ASSERT_NE(locked.bits, nullptr);
    EXPECT_EQ(*static_cast<const std::uint32_t*>(locked.bits), red);
    face->UnlockLevel(0);
    // Faces run from 0 to 5, and an index past the end gives null. The slices of the volume below
    // follow the same rule: with a depth of 5, slice 4 exists and slice 5 is null.
    EXPECT_EQ(static_cast<kxCubeTextureObject*>(cube.get())->GetFace(6), nullptr);

    desc.kind = kxTextureVolume;
    desc.imageWidth = 8;
    desc.imageHeight = 4;
    desc.width = 5; // the depth
    desc.levels = 1;
    std::unique_ptr<kxTexture> volume(video->CreateTexture(desc));
    auto* volumeObject = static_cast<kxVolumeTextureObject*>(volume.get());
    EXPECT_EQ(volumeObject->GetDepth(), 5);
    ASSERT_NE(volumeObject->GetSlice(4), nullptr);
    EXPECT_EQ(volumeObject->GetSlice(4)->kind, kxTextureVolumeSlice);
    EXPECT_EQ(volumeObject->GetSlice(4)->GetImageHeight(), 4.0f);
    EXPECT_EQ(volumeObject->GetSlice(5), nullptr);
    EXPECT_EQ(null->Count("CreateVolumeTexture 8 4 5 1"), 1u);

    desc.kind = kxTexture2D;
    desc.imageWidth = 32;
    desc.imageHeight = 16;
    desc.dynamic = true;
    std::unique_ptr<kxTexture> surface(video->CreateRenderSurface(desc));
    EXPECT_EQ(surface->kind, kxTextureRenderSurface);
    // The descriptor still carries width 5 from the volume. The surface must take its size from
    // imageWidth and imageHeight, 32 by 16, and ignore that leftover.
    EXPECT_EQ(surface->GetImageSize().x, 32.0f);
    EXPECT_EQ(surface->GetFormat(), 0);
    EXPECT_EQ(null->Count("CreateRenderTarget 32 16 21 1"), 1u);
    // A render surface is a target of its own.
    video->PushRenderTarget(surface.get());
    EXPECT_EQ(video->viewportHeight, 16);
    video->PopRenderTarget();
    // Render surfaces are not restored: like every default-pool object they must be gone before a reset.
    surface.reset();
    // The length of the list says how many back buffer textures are wanted, and Open fills them
    // in. A null window with a real size changes the mode of the device that is already open.
    std::vector<kxTexture*> backBuffers(2);
    ASSERT_TRUE(video->Open(nullptr, kxVideoMode{640, 480}, backBuffers));
    ASSERT_NE(backBuffers[1], nullptr);
    EXPECT_EQ(backBuffers[1]->GetImageWidth(), 640.0f);
    for (kxTexture* buffer : backBuffers)
    {
        // Open hands the back buffer textures over to the caller, who has to delete them.
        delete buffer;
    }
}

// Builds the bytes of a one-colour texture file. The width is widened before the multiplication,
// so the byte count is not worked out in 32 bits.
std::vector<std::uint8_t> SolidKxt(std::int32_t w, std::int32_t h, std::uint32_t argb, float bias = 0.0f,
                                   bool mips = false)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
    {
        std::memcpy(&pixels[i], &argb, 4);
    }
    KxtImage image = MakeKxt(w, h, pixels, false, mips);
    image.lodBias = bias;
    return EncodeKxt(image);
}

TEST_F(VideoTest, TheCacheSharesAFileAndGivesEachMissingNameItsOwnCheckerboard)
{
    ASSERT_TRUE(Open());
    AddFile(u"TEXTURES\\WALL.KXT", SolidKxt(8, 8, 0xFF102030));
    // The name is given in lower case and without its folder, yet it must find the file under
    // TEXTURES. Both requests yield separate handles on one device texture.
    kxTexture* a = video->GetTexture(u"wall.kxt");
    kxTexture* b = video->GetTexture(u"wall.kxt");
    ASSERT_NE(a, b);
    EXPECT_EQ(static_cast<kxSampledTexture*>(a)->DeviceTexture(),
              static_cast<kxSampledTexture*>(b)->DeviceTexture());
    EXPECT_EQ(b->name, u"TEXTURES\\WALL.KXT");
    // Addressing belongs to the handle: changing `a` leaves `b` at its default, and a clone of `a`
    // starts from the default too instead of copying the 3.
    a->SetAddressU(3);
    EXPECT_EQ(static_cast<kxSampledTexture*>(b)->addressU, 1);
    kxTexture* c = a->Clone();
    EXPECT_EQ(static_cast<kxSampledTexture*>(c)->addressU, 1);
    ASSERT_EQ(video->textureCache.size(), 1u);
    // Three textures made from this file are alive here, yet the list holds two, so its length is
    // not a count of the users.
    EXPECT_EQ(video->textureCache[0].handles.size(), 2u);

    kxTexture* missing1 = video->GetTexture(u"nothere.kxt");
    kxTexture* missing2 = video->GetTexture(u"nothere.kxt");
    ASSERT_NE(missing1, missing2);
    // A missing name is not shared, unlike a file that exists: each request makes a checkerboard
    // and a cache entry of its own, which takes the cache from 1 to 3 entries.
    EXPECT_NE(static_cast<kxSampledTexture*>(missing1)->DeviceTexture(),
              static_cast<kxSampledTexture*>(missing2)->DeviceTexture());
    EXPECT_EQ(video->textureCache.size(), 3u);
    EXPECT_EQ(missing1->GetWidth(), 64.0f);
    const kxLockedLevel locked = missing1->LockLevel(Rect{0, 0, 64, 64}, 0);
    ASSERT_NE(locked.bits, nullptr);
    const auto* texels = static_cast<const std::uint8_t*>(locked.bits);
    EXPECT_EQ(texels[0], 0);   // top-left is black
    // The checkerboard has three bytes per texel, so byte 3 is the first byte of the second texel.
    EXPECT_EQ(texels[3], 255); // its right neighbour white
    missing1->UnlockLevel(0);

    delete a;
    delete b;
    delete c;
    delete missing1;
    delete missing2;
    // Entries go away with their last user, so deleting all five textures must leave nothing
    // behind.
    EXPECT_TRUE(video->textureCache.empty());
}

// One damaged file. The text in `what` names the case when a check fails, and a null `message`
// means that the usual complaint must not be logged.
struct BadFileCase
{
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char16_t* message; // null: no message
};

TEST_F(VideoTest, DamagedTextureFilesGiveTheCheckerboardAndALogLine)
{
    ASSERT_TRUE(Open());
    const std::vector<std::uint8_t> good = SolidKxt(4, 4, 0xFF00FF00);
    // Returns a copy of the intact file with four bytes replaced, so each case breaks a single
    // field. Offset 3 is the version, right behind the three magic characters; it is not aligned,
    // which is why memcpy is used.
    auto with = [&](std::size_t offset, std::int32_t value)
    {
        std::vector<std::uint8_t> bytes = good;
        std::memcpy(&bytes[offset], &value, 4);
        return bytes;
    };
    std::vector<std::uint8_t> badCode = good;
    badCode[31] = 3;
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 5);
    // The first two rows mark a boundary: nine bytes are too short to be a texture, while ten are
    // enough for the frame count at byte 7 to be read, so two frames get their own message.
    const std::vector<BadFileCase> cases{
        {"nine bytes", {'K', 'X', '2', 2, 0, 0, 0, 1, 0}, u"T.KXT is not a valid texture"},
        {"ten bytes, two frames",
         {'K', 'X', '2', 2, 0, 0, 0, 2, 0, 0},
         u"Multiframe texture T.KXT is not supported"},
        {"wrong magic", {'K', 'X', '3', 2, 0, 0, 0, 1, 0, 0, 0}, u"T.KXT is not a valid texture"},
        {"version 3", with(3, 3), u"T.KXT is not a valid texture"},
        {"unknown format code", badCode, nullptr},
        {"truncated level", truncated, u"T.KXT is not a valid texture"},
        {"level larger than the texture", with(44, 1 << 20), u"T.KXT is not a valid texture"},
        {"negative level count", with(32, -1), u"T.KXT is not a valid texture"},
        {"huge level 0", with(36, 1 << 30), u"T.KXT is not a valid texture"},
    };
    for (const BadFileCase& c : cases)
    {
        // The same name serves all the cases. That works because the texture of the previous round
        // is gone by now and its cache entry with it, so the new bytes are really read.
        AddFile(u"T.KXT", c.bytes);
        LogCapture log(3);
        std::unique_ptr<kxTexture> texture(video->GetTexture(u"T.KXT"));
        ASSERT_NE(texture, nullptr) << c.what;
        // The intact file is 4 wide, so a width of 64 shows that the checkerboard was used and the
        // damaged file was not accepted.
        EXPECT_EQ(texture->GetWidth(), 64.0f) << c.what;
        EXPECT_EQ(texture->GetFormat(), kxFormatR8G8B8) << c.what;
        if (c.message)
        {
            EXPECT_TRUE(LoggedLine(log, c.message)) << c.what;
        }
        else
        {
            EXPECT_FALSE(LoggedLine(log, u"T.KXT is not a valid texture")) << c.what;
        }
    }
}

TEST_F(VideoTest, TextureFilesSetBiasAddressingAndConvertOnFallback)
{
    ASSERT_TRUE(Open());
    {
        AddFile(u"BIAS.KXT", SolidKxt(8, 8, 0xFF0000FF, 1.0f, true));
        // Lives in an inner block, like the second texture, because the SetUp call further down
        // destroys the video they belong to.
        std::unique_ptr<kxTexture> biased(video->GetTexture(u"BIAS.KXT"));
        auto* sampled = static_cast<kxSampledTexture*>(biased.get());
        EXPECT_FLOAT_EQ(sampled->lodBias, -0.5f);
        // A side of 8 with mips gives the levels 8, 4, 2 and 1.
        EXPECT_EQ(biased->GetLevelCount(), 4);
        EXPECT_EQ(sampled->addressU, 1);
        null->ClearCalls();
        video->SetTexture(0, biased.get());
        const float bias = -0.5f;
        std::uint32_t bits;
        // Direct3D takes this float sampler state as a 32-bit integer with the same bits, so the
        // expected text is built from the bits of -0.5 and not from its rounded value.
        std::memcpy(&bits, &bias, 4);
        EXPECT_EQ(null->Count("SetSamplerState 0 8 " + std::to_string(bits)), 1u);
        video->SetTexture(0, nullptr);

        // A level 0 that is not a power of two clamps and turns mip filtering off, whatever the bias.
        KxtImage wide = MakeKxt(640, 480, std::vector<std::uint8_t>(640 * 480 * 4, 0x80), false, false);
        wide.lodBias = 3.0f;
        AddFile(u"WIDE.KXT", EncodeKxt(wide));
        std::unique_ptr<kxTexture> texture(video->GetTexture(u"WIDE.KXT"));
        sampled = static_cast<kxSampledTexture*>(texture.get());
        EXPECT_EQ(sampled->addressU, 3);
        EXPECT_EQ(sampled->addressV, 3);
        EXPECT_EQ(sampled->mipFilter, 0);
        EXPECT_EQ(texture->GetImageWidth(), 640.0f);
    }

    // DXT5 on a device without block formats: converted to A8R8G8B8 on upload, one row of blocks per pitch.
    SetUp();
    null->config.unsupported = {gfx::FormatDXT1, gfx::FormatDXT3, gfx::FormatDXT5};
    ASSERT_TRUE(Open());
    KxtImage dxt;
    dxt.imageWidth = dxt.imageHeight = 8;
    dxt.formatCode = 10;
    // Red throughout: both alpha end points are 255 and both colour end points are F800, pure red
    // in 5-6-5 bits stored low byte first. With indices of zero each pixel decodes to FFFF0000.
    std::vector<std::uint8_t> block{255, 255, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    KxtLevel level{8, 8, {}};
    // An 8 by 8 level is two by two blocks of 4 by 4 pixels, hence four copies of the 16 bytes.
    for (int i = 0; i < 4; ++i)
    {
        level.bytes.insert(level.bytes.end(), block.begin(), block.end());
    }
    dxt.levels.push_back(level);
    AddFile(u"BLOCKS.KXT", EncodeKxt(dxt));
    std::unique_ptr<kxTexture> blocks(video->GetTexture(u"BLOCKS.KXT"));
    EXPECT_EQ(blocks->GetFormat(), kxFormatA8R8G8B8);
    const kxLockedLevel locked = blocks->LockLevel(Rect{0, 0, 8, 8}, 0);
    ASSERT_NE(locked.bits, nullptr);
    // Looks at the last pixel, which lies in the second row of blocks. A conversion that mistook
    // the pitch of a block row for that of a pixel row would go wrong there first. The pitch is in
    // bytes and is divided by 4 to index whole pixels.
    EXPECT_EQ(static_cast<const std::uint32_t*>(locked.bits)[7 * locked.pitch / 4 + 7], 0xFFFF0000u);
    blocks->UnlockLevel(0);
}

TEST_F(VideoTest, AFolderAnimationPlaysOnceAndItsClonesShareTheFrames)
{
    ASSERT_TRUE(Open());
    for (int i = 0; i < 10; ++i)
    {
        // Yields F0 to F9; a single digit is appended, so the loop cannot go past ten files. The
        // index also goes into the blue channel, which makes the frames differ.
        AddFile(u"ANIM\\F" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".KXT",
                SolidKxt(4, 4, 0xFF000000u | i));
    }
    kxFolderAnimatedTexture animation(video.get(), u"ANIM\\*.KXT");
    ASSERT_EQ(animation.frames.size(), 10u);
    // Ten frames at 20 per second last half a second. The frame is the elapsed time times 20, cut
    // to a whole number, so 0.45 seconds gives frame 9.
    EXPECT_FLOAT_EQ(animation.duration, 0.5f);
    animation.Advance(0.45f);
    EXPECT_EQ(animation.currentFrame, 9);
    EXPECT_EQ(animation.GetFrame(), animation.frames[9]);
    animation.Advance(0.06f); // int(0.51 * 20) = 10: the last frame, not finished yet
    EXPECT_EQ(animation.currentFrame, 9);
    EXPECT_FALSE(animation.finished);
    animation.Advance(0.05f); // 11
    EXPECT_TRUE(animation.finished);
    std::unique_ptr<kxTexture> clone(animation.Clone());
    auto* copy = static_cast<kxFolderAnimatedTexture*>(clone.get());
    // Compares pointers, so the clone must refer to the very same frame textures. Its playback is
    // its own: it starts at frame 0 even though the original has finished.
    EXPECT_EQ(copy->frames, animation.frames);
    EXPECT_EQ(copy->currentFrame, 0);
    EXPECT_FALSE(copy->finished);
    EXPECT_EQ(clone->GetWidth(), 4.0f);
}

// Plays the part of an external picture source. It counts how often a frame is fetched and keeps
// copies of the reports, since the pointer it is given may not stay valid after the call.
class FakeSource : public kxDFSource
{
public:
    void ReportVisibility(std::int32_t kind, const kxDFReport* report) override
    {
        reports.push_back(*report);
        EXPECT_EQ(kind, 0);
    }
    void GetFrame(kxDFFrameInfo* frame) override
    {
        ++frames;
        frame->width = 2;
        frame->height = 2;
        frame->format = format;
        frame->pixels = pixels;
        frame->newFrame = newFrame;
    }
    std::int32_t format = 1;
    std::uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::uint8_t newFrame = 1;
    int frames = 0;
    std::vector<kxDFReport> reports;
};

// Hands out borrowed pointers to sources that it owns itself. Each source is allocated separately,
// so the pointers stay good while the vector grows.
class FakeProvider : public kxDFProvider
{
public:
    std::int32_t Open(const char* name, kxDFSource** source) override
    {
        names.push_back(name);
        sources.push_back(std::make_unique<FakeSource>());
        // The format is fixed as the source is opened, so nextFormat has to be set before the
        // texture is requested.
        sources.back()->format = nextFormat;
        *source = sources.back().get();
        return 0;
    }
    // Counts and frees nothing, so a test can still read the counters of a closed source.
    void Close(kxDFSource*) override { ++closed; }
    std::vector<std::string> names;
    std::vector<std::unique_ptr<FakeSource>> sources;
    std::int32_t nextFormat = 1;
    int closed = 0;
};

TEST_F(VideoTest, DFTexturesShareADeviceTextureAndRefreshOnlyAfterBeingSeen)
{
    ASSERT_TRUE(Open());
    FakeProvider provider;
    // The global points at a local of this test and is therefore set back to null at the end.
    DFProvider = &provider;
    std::int32_t frame = 7;
    // Holds the frame number at 7, so all draws below fall into one frame.
    video->frameNumber = [&]() { return frame; };
    std::unique_ptr<kxTexture> first(video->GetTexture(u"dfs_Screen.kxt"));
    std::unique_ptr<kxTexture> second(video->GetTexture(u"dfs_Screen.kxt"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The name passed on has lost its extension but kept its case. The source is opened once for
    // each texture, even where the picture is shared.
    EXPECT_EQ(provider.names, (std::vector<std::string>{"dfs_Screen", "dfs_Screen"}));
    // The second request for the name clones the first texture and reads no frame of its own.
    EXPECT_EQ(provider.sources[1]->frames, 0);
    EXPECT_EQ(static_cast<kxSampledTexture*>(first.get())->DeviceTexture(),
              static_cast<kxSampledTexture*>(second.get())->DeviceTexture());
    EXPECT_EQ(first->GetFormat(), kxFormatA8R8G8B8);
    EXPECT_EQ(DFTextures.size(), 2u);

    // Never drawn: Present uploads nothing more.
    video->Present();
    // The single read is the one made at creation; a texture that was not drawn must not cost a
    // fetch.
    EXPECT_EQ(provider.sources[0]->frames, 1);

    // Drawn without a camera: reported with area 0 once per frame, then refreshed by Present.
    TestShader shader;
    video->SetShader(&shader, 0, 0);
    video->SetTexture(0, first.get());
    video->Draw(kxRange{0, 3}, gfx::TriangleList);
    video->Draw(kxRange{0, 3}, gfx::TriangleList);
    // The second draw falls into the same frame. The stamp of 7 left by the first one keeps it
    // from being reported again.
    ASSERT_EQ(provider.sources[0]->reports.size(), 1u);
    EXPECT_EQ(provider.sources[0]->reports[0].visibleArea, 0);
    EXPECT_EQ(first->dfOwner->frameStamp, 7);
    video->Present();
    EXPECT_EQ(provider.sources[0]->frames, 2);
    // The wish to refresh is used up by Present, so without another draw the next Present has no
    // reason to fetch.
    EXPECT_FALSE(first->dfOwner->refreshWanted);
    video->SetShader(nullptr, 0, 0);
    video->SetTexture(0, nullptr);

    // A format the texture cannot take: logged, no texture.
    provider.nextFormat = 9;
    LogCapture log;
    EXPECT_EQ(video->GetTexture(u"DFD_Bad.kxt"), nullptr);
    EXPECT_TRUE(LoggedLine(log, u"Unknown DF format 9"));
    // Taken after the failed request, so that whatever was closed on its behalf does not disturb
    // the count of the two textures released next.
    const int closedBefore = provider.closed;
    first.reset();
    second.reset();
    EXPECT_EQ(provider.closed, closedBefore + 2);
    EXPECT_TRUE(DFTextures.empty());
    DFProvider = nullptr;
}


// What a global keeps of the device past any one owner goes as the device closes: newest first, while the
// device's own resources are still there (the texture it holds is alive), and the global is cleared so that
// the next device makes its own.
struct DeviceHolder
{
    // The body runs before the members are destroyed, so the number it notes still includes the
    // holder's own texture.
    ~DeviceHolder()
    {
        order->push_back(name);
        resourcesLeft->push_back(video->textureResources.size());
    }
    std::unique_ptr<kxTexture> texture;
    std::vector<std::string>* order = nullptr;
    std::vector<std::size_t>* resourcesLeft = nullptr;
    const char* name = "";
    // A plain pointer is needed here: unique_ptr::reset clears the fixture's `video` before it
    // deletes the object, so it could not be used from within this destructor.
    D3D9Video* video = nullptr;
};

TEST_F(VideoTest, WhatGlobalsKeepOfTheDeviceGoesAsItClosesNewestFirstBeforeItsResources)
{
    ASSERT_TRUE(Open());
    std::vector<std::string> order;
    std::vector<std::size_t> resourcesLeft;
    DeviceHolder* older = nullptr;
    DeviceHolder* newer = nullptr;
    kxTextureDesc desc;
    desc.width = desc.height = desc.imageWidth = desc.imageHeight = 8;
    for (auto [global, name] : {std::pair{&older, "older"}, std::pair{&newer, "newer"}})
    {
        *global = new DeviceHolder{std::unique_ptr<kxTexture>(video->CreateTexture(desc)), &order, &resourcesLeft,
                                   name, video.get()};
        // Registers the global itself and not just the object, which is how it can be set to null
        // when the device closes. The order of these calls decides the order of release.
        ReleaseWithVideo(*global);
    }
    const std::size_t resources = video->textureResources.size();
    video.reset();
    EXPECT_EQ(order, (std::vector<std::string>{"newer", "older"}));
    // The newer holder goes first and still sees all the resources. Its texture is released with
    // it, so the older one finds one fewer.
    EXPECT_EQ(resourcesLeft, (std::vector<std::size_t>{resources, resources - 1}));
    EXPECT_EQ(older, nullptr);
    EXPECT_EQ(newer, nullptr);
}

} // namespace
