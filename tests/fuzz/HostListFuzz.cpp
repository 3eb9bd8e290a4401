// The multiplayer screen's host lists on bytes from outside: announcement datagrams through the local
// network's connection, the service's "GH_OK" listings and "HA_OK" addresses through the Internet one.
// Nothing may crash; each list keeps one row per host record, names within their fields, and an address
// reply is taken as text within its bytes (the join itself is not made).
//
// Input: records of {u8 kind, ...}: kind % 4 = 0 an announcement datagram (the next 140 bytes), 1 time
// passing (the next byte in tenths of a second), 2 a listing and 3 an address reply (a length byte, then
// that many bytes).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/net/NetMessages.h"
#include "engine/render/D3D9Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/frontend/LiveConnection.h"
#include "game/frontend/MPScreen.h"
#include "platform/gfx/NullDevice.h"

namespace
{

struct Screens
{
    Screens()
    {
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
        auto video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
        std::vector<kxTexture*> none;
        video->Open(nullptr, kxVideoMode{800, 600}, none);
        gEngine->video = std::move(video);
        // Port 0: the local connection listens where nothing announces.
        setenv("VR_GAME_PORT", "0", 1);
        unsetenv("VR_GAME_SERVICE");
        GameConfig.connectionMode = 1;
        local.Activate();
        GameConfig.connectionMode = 0;
        live.Activate();
    }

    kxMPScreen local;
    kxMPScreen live;
};

void Check(const kxMPScreen& screen)
{
    const std::vector<kxHostRecord>& hosts = screen.connection->hosts;
    if (screen.hostList.rows.size() != hosts.size())
    {
        std::abort();
    }
    for (std::size_t i = 0; i < hosts.size(); ++i)
    {
        if (hosts[i].message.sessionName.size() > 64 || screen.hostList.rows[i].cells[1].text.GetText().size() > 28)
        {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Screens* screens = new Screens();
    auto& local = dynamic_cast<kxMPScreen_Local&>(*screens->local.connection);
    auto& live = dynamic_cast<kxLiveConnection&>(*screens->live.connection);
    local.hosts.clear();
    screens->local.hostList.Clear();
    live.hosts.clear();
    screens->live.hostList.Clear();

    std::size_t at = 0;
    while (at < size)
    {
        const std::uint8_t kind = data[at++] % 4;
        if (kind == 0)
        {
            if (at + kAnnouncementSize > size)
            {
                break;
            }
            kxServerMessagePayload message = DecodeAnnouncement(data + at);
            message.address = u"10.0.0.7";
            at += kAnnouncementSize;
            local.Handle(static_cast<std::int32_t>(kxServerMessage.Id()), &message, sizeof message, 0);
        }
        else if (kind == 1)
        {
            if (at >= size)
            {
                break;
            }
            local.Update(0.1f * static_cast<float>(data[at++]));
        }
        else
        {
            if (at >= size)
            {
                break;
            }
            const std::size_t length = data[at++];
            if (at + length > size)
            {
                break;
            }
            const std::vector<std::uint8_t> bytes(data + at, data + at + length);
            at += length;
            live.OnServiceReply(kind == 2 ? u"GH_OK" : u"HA_OK", bytes.data(), static_cast<std::int32_t>(bytes.size()));
            if (live.joinAddress.size() > length)
            {
                std::abort();
            }
            live.joinAddress.clear();
        }
        Check(screens->local);
        Check(screens->live);
    }
    return 0;
}
