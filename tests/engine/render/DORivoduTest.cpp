/*
 * Takes the DORivodu engine through one whole life, from creation and Init through opening,
 * reading and closing two sources to Shutdown and Release, and checks when a frame counts as new.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/DORivodu.h"

namespace
{

TEST(DORivodu, StaticPicturesShowOneFrameDynamicOnesOneEveryUpdate)
{
    kxDFEngine* df = CreateDORivodu();
    ASSERT_NE(df, nullptr);
    EXPECT_GE(df->Init(33554432, "/game\\Misc\\DF"), 0);
    kxDFSource* still = nullptr;
    kxDFSource* moving = nullptr;
    ASSERT_GE(df->Open("DFS_Billboard", &still), 0);
    ASSERT_GE(df->Open("dfd_Screen", &moving), 0);

    kxDFFrameInfo frame;
    still->GetFrame(&frame);
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.height, 64);
    EXPECT_EQ(frame.format, 1);
    EXPECT_EQ(frame.newFrame, 1);
    // No Update came in between, and this picture has already been handed out once.
    still->GetFrame(&frame);
    EXPECT_EQ(frame.newFrame, 0);

    moving->GetFrame(&frame);
    // Copied, since the same frame record is filled again after Update; 64 × 64 × 4 = 16384 bytes.
    const std::vector<std::uint8_t> first(frame.pixels, frame.pixels + 64 * 64 * 4);
    df->Update(0.5f);
    moving->GetFrame(&frame);
    EXPECT_EQ(frame.newFrame, 1);
    EXPECT_NE(std::vector<std::uint8_t>(frame.pixels, frame.pixels + 64 * 64 * 4), first);
    still->GetFrame(&frame);
    EXPECT_EQ(frame.newFrame, 0);

    kxDFReport seen;
    still->ReportVisibility(0, &seen);
    df->Close(still);
    df->Close(moving);
    df->Shutdown(0);
    df->Release();
}

} // namespace
