#pragma once
// A link with a real round trip between two network namespaces of this process: each holds a TUN device, and a
// thread passes every packet from one to the other after a delay. Unlike a proxy, it delays the handshake too,
// as a player far away meets it. The namespaces are the calling thread's: while the link is open the thread
// works in the joiner's, and sockets made inside InHost belong to the host's; a socket keeps its namespace
// whichever thread uses it.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace nettest
{

class SlowLink
{
public:
    // 10.77.0.1 (the joiner) and 10.77.0.2 (the host), network order.
    static constexpr std::uint32_t kJoinerAddress = 0x0A4D0001u;
    static constexpr std::uint32_t kHostAddress = 0x0A4D0002u;

    SlowLink() = default;
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;
    ~SlowLink() { Close(); }

    // Makes both namespaces and starts the relay, each packet held `oneWaySeconds`; false with the reason when
    // this machine does not let the process make them.
    bool Open(double oneWaySeconds, std::string& why)
    {
        delay = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(oneWaySeconds));
        original = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (original < 0)
        {
            why = std::string("no namespace of this thread to come back to: ") + std::strerror(errno);
            return false;
        }
        if (!MakeSide(hostSide, "vrhost", kHostAddress, why) || !(hostNamespace = OwnNamespace(why), hostNamespace >= 0) ||
            setns(original, CLONE_NEWNET) != 0 || !MakeSide(joinerSide, "vrjoin", kJoinerAddress, why) ||
            !(joinerNamespace = OwnNamespace(why), joinerNamespace >= 0))
        {
            Close();
            return false;
        }
        running = true;
        relay = std::thread([this] { Relay(); });
        return true;
    }

    // Runs `work` in the host's namespace, then comes back to the joiner's.
    void InHost(const std::function<void()>& work) const
    {
        setns(hostNamespace, CLONE_NEWNET);
        work();
        setns(joinerNamespace, CLONE_NEWNET);
    }

    void Close()
    {
        running = false;
        if (relay.joinable())
        {
            relay.join();
        }
        if (original >= 0)
        {
            setns(original, CLONE_NEWNET);
        }
        for (int* fd : {&hostSide, &joinerSide, &hostNamespace, &joinerNamespace, &original})
        {
            if (*fd >= 0)
            {
                close(*fd);
                *fd = -1;
            }
        }
    }

private:
    struct Packet
    {
        std::chrono::steady_clock::time_point due;
        std::vector<char> bytes;
    };

    static int OwnNamespace(std::string& why)
    {
        const int fd = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
        {
            why = std::string("cannot open the new namespace: ") + std::strerror(errno);
        }
        return fd;
    }

    // A new namespace for this thread with the TUN device `name` at `address`/24, up.
    static bool MakeSide(int& tun, const char* name, std::uint32_t address, std::string& why)
    {
        if (unshare(CLONE_NEWNET) != 0)
        {
            why = std::string("the machine refuses a network namespace: ") + std::strerror(errno);
            return false;
        }
        tun = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (tun < 0)
        {
            why = std::string("no TUN device: ") + std::strerror(errno);
            return false;
        }
        ifreq request{};
        std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        if (ioctl(tun, TUNSETIFF, &request) != 0)
        {
            why = std::string("cannot make a TUN device: ") + std::strerror(errno);
            return false;
        }
        const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const auto set = [&](unsigned long what, std::uint32_t value) {
            ifreq r{};
            std::strncpy(r.ifr_name, name, IFNAMSIZ - 1);
            auto* in = reinterpret_cast<sockaddr_in*>(&r.ifr_addr);
            in->sin_family = AF_INET;
            in->sin_addr.s_addr = htonl(value);
            return ioctl(control, what, &r) == 0;
        };
        ifreq up{};
        std::strncpy(up.ifr_name, name, IFNAMSIZ - 1);
        const bool made = control >= 0 && set(SIOCSIFADDR, address) && set(SIOCSIFNETMASK, 0xFFFFFF00u) &&
                          ioctl(control, SIOCGIFFLAGS, &up) == 0 && (up.ifr_flags |= IFF_UP | IFF_RUNNING, true) &&
                          ioctl(control, SIOCSIFFLAGS, &up) == 0;
        if (!made)
        {
            why = std::string("cannot set the TUN device up: ") + std::strerror(errno);
        }
        if (control >= 0)
        {
            close(control);
        }
        return made;
    }

    // Every packet goes to the other side once its time has come, in the order it came.
    void Relay()
    {
        std::deque<Packet> toHost;
        std::deque<Packet> toJoiner;
        while (running)
        {
            const auto now = std::chrono::steady_clock::now();
            for (auto [queue, to] : {std::pair{&toHost, hostSide}, std::pair{&toJoiner, joinerSide}})
            {
                while (!queue->empty() && queue->front().due <= now)
                {
                    [[maybe_unused]] const ssize_t written =
                        write(to, queue->front().bytes.data(), queue->front().bytes.size());
                    queue->pop_front();
                }
            }
            auto next = now + std::chrono::milliseconds(50);
            for (const auto* queue : {&toHost, &toJoiner})
            {
                if (!queue->empty() && queue->front().due < next)
                {
                    next = queue->front().due;
                }
            }
            pollfd sides[2] = {{joinerSide, POLLIN, 0}, {hostSide, POLLIN, 0}};
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
            poll(sides, 2, static_cast<int>(std::max<long long>(wait, 0) + 1));
            for (auto [from, queue] : {std::pair{joinerSide, &toHost}, std::pair{hostSide, &toJoiner}})
            {
                char bytes[65536];
                ssize_t got = 0;
                while ((got = read(from, bytes, sizeof bytes)) > 0)
                {
                    queue->push_back({std::chrono::steady_clock::now() + delay, std::vector<char>(bytes, bytes + got)});
                }
            }
        }
    }

    std::chrono::steady_clock::duration delay{};
    int original = -1;
    int hostSide = -1;
    int joinerSide = -1;
    int hostNamespace = -1;
    int joinerNamespace = -1;
    std::atomic<bool> running{false};
    std::thread relay;
};

} // namespace nettest
