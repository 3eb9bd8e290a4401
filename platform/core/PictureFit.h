#pragma once
// Where the game's picture (its back buffer) lands in a window of another size: scaled as large as fits,
// its aspect kept, centred, with bars on the other two sides. The present draws it there, and cursor
// positions in the window are mapped back into the picture with the same arithmetic.
#include <cstdint>

namespace platform
{

struct PictureFit
{
    std::int32_t x = 0; // left edge in the window; the top edge follows
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The picture's rectangle in an area of areaWidth by areaHeight (top-left origin). Empty sizes give an
// empty rectangle.
constexpr PictureFit FitPicture(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t areaWidth,
                                std::int32_t areaHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0)
    {
        return {};
    }
    const std::int64_t pw = pictureWidth;
    const std::int64_t ph = pictureHeight;
    PictureFit fit;
    if (static_cast<std::int64_t>(areaWidth) * ph <= static_cast<std::int64_t>(areaHeight) * pw)
    {
        fit.width = areaWidth;
        fit.height = static_cast<std::int32_t>((areaWidth * ph + pw / 2) / pw);
    }
    else
    {
        fit.height = areaHeight;
        fit.width = static_cast<std::int32_t>((areaHeight * pw + ph / 2) / ph);
    }
    fit.x = (areaWidth - fit.width) / 2;
    fit.y = (areaHeight - fit.height) / 2;
    return fit;
}

// A window position in the picture's pixels; points on the bars lie outside 0..size-1.
constexpr void WindowToPicture(const PictureFit& fit, std::int32_t pictureWidth, std::int32_t pictureHeight,
                               std::int32_t& x, std::int32_t& y)
{
    if (fit.width <= 0 || fit.height <= 0)
    {
        return;
    }
    const std::int64_t dx = static_cast<std::int64_t>(x) - fit.x;
    const std::int64_t dy = static_cast<std::int64_t>(y) - fit.y;
    // Rounded towards minus infinity, so a point left of the picture stays negative.
    const auto scale = [](std::int64_t d, std::int64_t size, std::int64_t span)
    {
        const std::int64_t n = d * size;
        return static_cast<std::int32_t>(n >= 0 ? n / span : -((-n + span - 1) / span));
    };
    x = scale(dx, pictureWidth, fit.width);
    y = scale(dy, pictureHeight, fit.height);
}

// A picture position in the window: the first window pixel that maps back to that picture pixel.
constexpr void PictureToWindow(const PictureFit& fit, std::int32_t pictureWidth, std::int32_t pictureHeight,
                               std::int32_t& x, std::int32_t& y)
{
    if (pictureWidth <= 0 || pictureHeight <= 0)
    {
        return;
    }
    const auto scale = [](std::int64_t p, std::int64_t span, std::int64_t size)
    {
        const std::int64_t n = p * span;
        return static_cast<std::int32_t>(n >= 0 ? (n + size - 1) / size : -(-n / size));
    };
    x = fit.x + scale(x, fit.width, pictureWidth);
    y = fit.y + scale(y, fit.height, pictureHeight);
}

} // namespace platform
