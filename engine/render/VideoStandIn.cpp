// Stand-in video device: logs that it is one, draws nothing and sleeps a display refresh per frame so the
// frame loop runs at a sane rate.
#include "engine/kernel/Log.h"
#include "engine/render/Video.h"
#include "platform/core/Clock.h"

namespace
{

class kxStandInVideo final : public kxVideo
{
public:
    kxStandInVideo() { LogMessage(gLog, "kxVideo: stand-in device, nothing is drawn"); }

    bool Open(kxWindow*, const kxVideoMode& mode, std::vector<kxTexture*>& backBuffers) override
    {
        width = mode.width;
        height = mode.height;
        backBuffers.assign(backBuffers.size(), nullptr);
        return true;
    }
    void BeginScene() override
    {
        for (std::int32_t& counter : statistics)
        {
            counter = 0;
        }
    }
    void Clear(std::int32_t, const Colour&, float, std::int32_t) override {}
    void EndScene() override {}
    void Present() override { platform::SleepMilliseconds(16); }
    bool Screenshot(std::vector<std::uint32_t>&) override { return false; }
};

} // namespace

kxVideo* CreateVideo()
{
    return new kxStandInVideo();
}
