/*
 * Checks how camera mode files are read and written against records built with the tools'
 * EncodeCam. The stream tests feed encoded bytes straight to the reader and look at its result and
 * the fields it fills. The file tests go through a temporary game folder, where a failed read
 * shows only as default values and perhaps a log line. The last test runs the other way, comparing
 * what the writer puts on disk with the encoder's bytes.
 */
#include <gtest/gtest.h>

#include <memory>

#include "CarFolder.h"
#include "engine/core/Stream.h"
#include "game/vehicles/cartypes/CamMode.h"
#include "support/LogCapture.h"
#include "tools/cartype/CarFiles.h"

namespace
{

// The flags and low field of view differ from the defaults a failed read gives (70 against 75, 0
// against 1, 1 against 0), so a field left unread shows up.
CamData Sample(std::int32_t version)
{
    CamData data;
    data.version = version;
    data.eyeOffset = {3.0f, 4.0f, 5.0f};
    data.rotation = {0.1f, 0.2f, 0.3f, 0.9f};
    data.lookAtOffset = {-1.0f, 2.0f, -30.0f};
    data.fovLow = 70.0f;
    data.targetVisible = 0;
    data.rigid = 1;
    data.fovHigh = 90.0f;
    data.speed1 = 100.0f;
    data.speed2 = 800.0f;
    return data;
}

bool Read(const std::vector<std::uint8_t>& bytes, kxCamMode& mode)
{
    kxMemoryStream stream(u"test.cam", bytes);
    return ReadCamMode(stream, mode);
}

TEST(CamMode, BothVersionsReadAndTheOlderHasNoSpeedBlend)
{
    struct Case
    {
        std::int32_t version;
        float fovHigh;
        float speed1;
        float speed2;
    };
    // Version 2 ends after the rigid byte: the high-speed view is the low-speed one and nothing blends.
    for (const Case& c : {Case{2, 70.0f, 0.0f, 0.0f}, Case{3, 90.0f, 100.0f, 800.0f}})
    {
        SCOPED_TRACE(c.version);
        kxCamMode mode;
        // The version 2 sample also holds 90, 100 and 800, yet the mode must come back with
        // fovHigh 70, taken from fovLow, and both speeds 0.
        ASSERT_TRUE(Read(EncodeCam(Sample(c.version)), mode));
        EXPECT_EQ(mode.eyeOffset, (Vec3{3.0f, 4.0f, 5.0f}));
        EXPECT_EQ(mode.rotation, (Quaternion{0.1f, 0.2f, 0.3f, 0.9f}));
        EXPECT_EQ(mode.lookAtOffset, (Vec3{-1.0f, 2.0f, -30.0f}));
        EXPECT_EQ(mode.fovLow, 70.0f);
        EXPECT_EQ(mode.targetVisible, 0);
        EXPECT_EQ(mode.rigid, 1);
        EXPECT_EQ(mode.fovHigh, c.fovHigh);
        EXPECT_EQ(mode.speed1, c.speed1);
        EXPECT_EQ(mode.speed2, c.speed2);
    }
}

TEST(CamMode, BytesThatAreNoCameraFileGiveTheDefaultMode)
{
    std::vector<std::uint8_t> noMagic = EncodeCam(Sample(3));
    noMagic[2] = 'Y';
    std::vector<std::uint8_t> cut = EncodeCam(Sample(3));
    // One byte short is enough to refuse the whole record: the eye offset is expected to be zero
    // although its bytes are intact.
    cut.resize(cut.size() - 1);
    std::vector<std::uint8_t> cutOld = EncodeCam(Sample(2));
    cutOld.resize(20);
    for (const auto& bytes :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'K', 'X', '2'}, noMagic, cut, cutOld})
    {
        kxCamMode mode;
        // A value that is neither the sample's nor the default, so that 75 afterwards proves the
        // failed read reset the mode rather than left it alone.
        mode.fovLow = 1.0f;
        EXPECT_FALSE(Read(bytes, mode)) << bytes.size();
        EXPECT_EQ(mode.fovLow, 75.0f);
        EXPECT_EQ(mode.fovHigh, 75.0f);
        EXPECT_EQ(mode.eyeOffset, Vec3{});
        EXPECT_EQ(mode.targetVisible, 1);
        EXPECT_EQ(mode.rigid, 0);
    }
}

// Only reads and writes by path need the folder; the stream tests above do without it.
class CamModeFile : public CarFolder
{
};

TEST_F(CamModeFile, AMissingOrDamagedFileGivesTheDefaultModeAndALogLine)
{
    std::vector<std::uint8_t> cut = EncodeCam(Sample(3));
    cut.resize(40);
    Write("Vehicles/Coupe/2.CAM", cut);
    struct Case
    {
        const char16_t* path;
        bool report;
        const char16_t* logged;
    };
    // The flag silences only the missing file; a damaged one is logged even with it off.
    for (const Case& c : {Case{u"Vehicles\\Coupe\\1.CAM", true, u"Vehicles\\Coupe\\1.CAM is missing!"},
                          Case{u"Vehicles\\Coupe\\1.CAM", false, nullptr},
                          Case{u"Vehicles\\Coupe\\2.CAM", false, u"is not a valid camera file"}})
    {
        // Made anew for each row before the read, so the first row's line cannot spoil the second
        // row's check for an empty log.
        LogCapture log;
        const kxCamMode mode = ReadCamMode(c.path, c.report);
        EXPECT_EQ(mode.fovLow, 75.0f);
        EXPECT_EQ(mode.targetVisible, 1);
        EXPECT_EQ(mode.rigid, 0);
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Has(c.logged));
        }
        else
        {
            EXPECT_TRUE(log.Lines().empty());
        }
    }
}

TEST_F(CamModeFile, WritingPutsTheFirstFourModesOnTheCentreLine)
{
    for (std::int32_t index = 0; index < 8; ++index)
    {
        SCOPED_TRACE(index);
        kxCamMode mode;
        mode.mode = index;
        mode.eyeOffset = {3.0f, 4.0f, 5.0f};
        mode.rotation = {0.1f, 0.2f, 0.3f, 0.9f};
        mode.lookAtOffset = {-1.0f, 2.0f, -30.0f};
        mode.fovLow = 70.0f;
        mode.targetVisible = 0;
        mode.rigid = 1;
        mode.fovHigh = 90.0f;
        mode.speed1 = 100.0f;
        mode.speed2 = 800.0f;
        // The writer changes the caller's mode as well as the file, which is why the mode is built
        // afresh for each index and its x checked afterwards.
        ASSERT_TRUE(WriteCamMode(Root() + u"Mode.CAM", mode));

        // The same bytes as the layout written field by field, with x zeroed in the record for modes 0 to 3.
        CamData expected = Sample(3);
        if (index <= 3)
        {
            expected.eyeOffset.x = 0.0f;
            expected.lookAtOffset.x = 0.0f;
        }
        EXPECT_EQ(mode.eyeOffset.x, expected.eyeOffset.x);
        const std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(u"Mode.CAM");
        // Sized from the file itself, so surplus bytes at the end would also fail the comparison.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream->Size()));
        stream->ReadBytes(bytes.data(), stream->Size());
        EXPECT_EQ(bytes, EncodeCam(expected));
        EXPECT_EQ(ReadCamMode(u"Mode.CAM", true).eyeOffset, expected.eyeOffset);
    }
}

} // namespace
