#include "platform/core/PictureFit.h"

#include <gtest/gtest.h>

namespace
{

TEST(PictureFit, ThePictureFillsOneSideAndIsCentredWithBars)
{
    const struct
    {
        std::int32_t areaWidth, areaHeight;
        platform::PictureFit expected;
    } cases[] = {
        {800, 600, {0, 0, 800, 600}},       // same size: no scaling
        {1280, 1024, {0, 32, 1280, 960}},   // 5:4 desktop: bars above and below
        {1920, 1080, {240, 0, 1440, 1080}}, // wide desktop: bars left and right
        {640, 480, {0, 0, 640, 480}},       // smaller window: scaled down
        {1001, 700, {34, 0, 933, 700}},     // odd sizes round to the nearest pixel
        {0, 600, {0, 0, 0, 0}},             // minimised
    };
    for (const auto& c : cases)
    {
        const platform::PictureFit fit = platform::FitPicture(800, 600, c.areaWidth, c.areaHeight);
        EXPECT_EQ(fit.x, c.expected.x) << c.areaWidth << "x" << c.areaHeight;
        EXPECT_EQ(fit.y, c.expected.y) << c.areaWidth << "x" << c.areaHeight;
        EXPECT_EQ(fit.width, c.expected.width) << c.areaWidth << "x" << c.areaHeight;
        EXPECT_EQ(fit.height, c.expected.height) << c.areaWidth << "x" << c.areaHeight;
    }
}

TEST(PictureFit, WindowPositionsMapIntoThePictureAndBack)
{
    const platform::PictureFit fit = platform::FitPicture(800, 600, 1280, 1024);
    const struct
    {
        std::int32_t windowX, windowY, pictureX, pictureY;
    } cases[] = {
        {0, 32, 0, 0},         // the picture's top-left corner
        {1279, 991, 799, 599}, // its bottom-right pixel
        {640, 512, 400, 300},  // the centre
        {0, 0, 0, -20},        // on the top bar: above the picture
        {0, 1023, 0, 619},     // on the bottom bar: below it
    };
    for (const auto& c : cases)
    {
        std::int32_t x = c.windowX;
        std::int32_t y = c.windowY;
        platform::WindowToPicture(fit, 800, 600, x, y);
        EXPECT_EQ(x, c.pictureX) << c.windowX << "," << c.windowY;
        EXPECT_EQ(y, c.pictureY) << c.windowX << "," << c.windowY;
    }
    // Every picture pixel placed in the window maps back to itself, at a scale that is no whole number.
    for (std::int32_t p = 0; p < 600; ++p)
    {
        std::int32_t x = p;
        std::int32_t y = p;
        platform::PictureToWindow(fit, 800, 600, x, y);
        platform::WindowToPicture(fit, 800, 600, x, y);
        ASSERT_EQ(x, p);
        ASSERT_EQ(y, p);
    }
}

} // namespace
