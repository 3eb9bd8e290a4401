#pragma once
// A host and one client over loopback in this process, connected when it is made (`connected` says whether
// that worked), disconnected when it goes. The entities of both nodes are the test's to delete first.
#include <functional>

#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "platform/core/Clock.h"

struct LoopbackPeers
{
    LoopbackPeers()
    {
        hostNode.AttachServer(&server);
        playerNode.AttachClient(&client);
        connected = server.Start(u"127.0.0.1", 0, false) && client.Connect(u"127.0.0.1", server.Port()) &&
                    PumpUntil([&] { return !server.Peers().empty() && server.Peers()[0]->active; });
    }
    ~LoopbackPeers()
    {
        client.Disconnect();
        server.Stop();
    }
    LoopbackPeers(const LoopbackPeers&) = delete;
    LoopbackPeers& operator=(const LoopbackPeers&) = delete;

    // Host and client take turns (`asHost` and `asClient` run before each) until `done` holds, 5000 turns at
    // the most; whether it held.
    bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& asHost = [] {},
                   const std::function<void()>& asClient = [] {})
    {
        for (int i = 0; i < 5000 && !done(); ++i)
        {
            asHost();
            server.Update(0.01f);
            asClient();
            client.Update(0.01f, true);
            platform::SleepMilliseconds(1);
        }
        return done();
    }

    kxServerNode hostNode;
    kxNetServer server;
    kxClientNode playerNode;
    kxNetClient client;
    bool connected = false;
};
