#include "engine/render/DORivodu.h"

#include <vector>

kxDFEngine* DFEngine = nullptr;
kxDFProvider* DFProvider = nullptr;

namespace
{

// Our own component: every name opens as a small picture in format 1 (4 bytes per pixel). A static
// picture reports one new frame; a dynamic one ("DFD_") a new frame after every update, its colours
// shifting with the time, so both refresh paths of the textures have something to show.
class kxDFStandInSource final : public kxDFSource
{
public:
    kxDFStandInSource(bool isDynamic, float* clock) : dynamic(isDynamic), time(clock), pixels(kSize * kSize * 4)
    {
        Paint();
    }

    void ReportVisibility(std::int32_t, const kxDFReport*) override {}

    void GetFrame(kxDFFrameInfo* frame) override
    {
        if (dynamic && paintedAt != *time)
        {
            Paint();
        }
        frame->width = kSize;
        frame->height = kSize;
        frame->format = 1;
        frame->pixels = pixels.data();
        frame->newFrame = fresh ? 1 : 0;
        fresh = false;
    }

private:
    static constexpr std::int32_t kSize = 64;

    void Paint()
    {
        paintedAt = *time;
        const auto shift = static_cast<std::uint8_t>(static_cast<std::int32_t>(paintedAt * 64.0f) & 0xFF);
        for (std::int32_t y = 0; y < kSize; ++y)
        {
            for (std::int32_t x = 0; x < kSize; ++x)
            {
                std::uint8_t* p = &pixels[static_cast<std::size_t>((y * kSize + x) * 4)];
                p[0] = static_cast<std::uint8_t>(x * 4 + shift);
                p[1] = static_cast<std::uint8_t>(y * 4);
                p[2] = static_cast<std::uint8_t>(((x / 8 + y / 8) & 1) != 0 ? 255 : 64);
                p[3] = 255;
            }
        }
        fresh = true;
    }

    bool dynamic;
    const float* time;
    float paintedAt = 0.0f;
    bool fresh = false;
    std::vector<std::uint8_t> pixels;
};

class kxDFStandIn final : public kxDFEngine
{
public:
    // The folder and the memory budget have no use here: the pictures are generated.
    std::int32_t Init(std::int32_t, const char*) override { return 0; }
    void Release() override { delete this; }
    std::int32_t Open(const char* name, kxDFSource** picture) override
    {
        if (name == nullptr || picture == nullptr)
        {
            return -1;
        }
        const bool isDynamic = (name[0] == 'D' || name[0] == 'd') && (name[1] == 'F' || name[1] == 'f') &&
                               (name[2] == 'D' || name[2] == 'd');
        *picture = new kxDFStandInSource(isDynamic, &time);
        return 0;
    }
    void Close(kxDFSource* picture) override { delete picture; }
    void Shutdown(std::int32_t) override {}
    void Update(float frameTime) override { time += frameTime; }
    void EnterZone(const char*) override {}
    void Prepare(std::int32_t, float) override {}

private:
    float time = 0.0f;
};

} // namespace

kxDFEngine* CreateDORivodu()
{
    return new kxDFStandIn();
}
