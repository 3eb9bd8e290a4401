/*
 * Answers a game's host-listing and score requests over HTTP from lists held in memory. Serve
 * accepts one connection at a time and passes it to Handle, which collects the request, cuts out
 * page and body and sends back what Answer returns. Answer picks the action by page, and one mutex
 * guards the lists it shares with Hosts and Requests, so those may be called from other threads
 * while serving. Listen must succeed before Start or Serve, since serving ends at once without a
 * listening socket.
 */
#include "tools/game-service/GameServiceStandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>

namespace
{

// A request larger than this is not one of the game's.
constexpr std::size_t kMaxRequest = 16384;
// This limits each wait for more bytes, not the whole request.
constexpr int kReadTimeoutMs = 2000;

// Splits "GameID=7&Name=Bob" into GameID "7" and Name "Bob". A piece without "=" is dropped, a
// repeated name keeps its last value, and only the first "=" splits, so a value may contain more.
// Values stay escaped as sent.
std::map<std::string, std::string> ParseForm(const std::string& body)
{
    std::map<std::string, std::string> fields;
    std::size_t at = 0;
    while (at < body.size())
    {
        std::size_t end = body.find('&', at);
        if (end == std::string::npos)
        {
            end = body.size();
        }
        const std::string pair = body.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos)
        {
            std::string value = pair.substr(equals + 1);
            // The create request ends its body with a line break.
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
            {
                value.pop_back();
            }
            fields[pair.substr(0, equals)] = value;
        }
        at = end + 1;
    }
    return fields;
}

// A missing field and one that is not a number both give 0, which is why creating a host refuses
// game 0.
std::int32_t Number(const std::map<std::string, std::string>& form, const char* name)
{
    const auto found = form.find(name);
    return found != form.end() ? static_cast<std::int32_t>(std::strtol(found->second.c_str(), nullptr, 10)) : 0;
}

// Escaping the data keeps a "<" or ">" inside it from looking like the end of a reply. Spaces pass
// unescaped and separate the fields.
std::string Reply(const std::string& word, const std::string& data = {})
{
    return "<" + word + (data.empty() ? std::string() : " " + ServiceEscape(data)) + ">";
}

} // namespace

std::string ServiceEscape(const std::string& bytes)
{
    std::string text;
    for (const char c : bytes)
    {
        // Where char is signed, byte E9 would be negative and print as more than two digits; as
        // unsigned it becomes "$E9", which with its terminator just fills the four characters.
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b > 126 || b == '$' || b == '<' || b == '>')
        {
            char hex[4];
            std::snprintf(hex, sizeof hex, "$%02X", b);
            text += hex;
        }
        else
        {
            text += c;
        }
    }
    return text;
}

std::string ServiceUnescape(const std::string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // A "$" without two hex digits after it is kept as plain text, so "$41" gives "A" while
        // "a$4" comes back unchanged.
        if (text[i] == '$' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        {
            bytes.push_back(static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16)));
            i += 2;
        }
        else
        {
            bytes.push_back(text[i]);
        }
    }
    return bytes;
}

GameServiceStandIn::~GameServiceStandIn()
{
    // The serving thread must have ended before the socket it polls is closed.
    Stop();
    if (listener >= 0)
    {
        ::close(listener);
    }
}

bool GameServiceStandIn::Listen(const std::string& address, int wanted)
{
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
    {
        return false;
    }
    // Lets a restarted service bind its port again while old connections are still winding down.
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(wanted));
    local.sin_addr.s_addr = ::inet_addr(address.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(listener, 16) != 0)
    {
        ::close(listener);
        // Marks the socket as gone, so the destructor does not close it a second time and Serve
        // returns at once.
        listener = -1;
        return false;
    }
    // With port 0 the system picks the port, so the real one is read back.
    socklen_t length = sizeof local;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length);
    port = ntohs(local.sin_port);
    return true;
}

// Call Stop before starting again: assigning over a thread that is still running ends the program.
void GameServiceStandIn::Start()
{
    stopping = false;
    thread = std::thread([this] { Serve(stopping); });
}

// Waits for the thread, including a request it is in the middle of. It has no effect on a Serve
// call that was given another flag.
void GameServiceStandIn::Stop()
{
    stopping = true;
    if (thread.joinable())
    {
        thread.join();
    }
}

void GameServiceStandIn::Serve(const std::atomic<bool>& stop)
{
    while (!stop && listener >= 0)
    {
        pollfd waiting{listener, POLLIN, 0};
        // Waking every 50 ms lets the loop notice the stop flag when nobody connects.
        if (::poll(&waiting, 1, 50) <= 0)
        {
            continue;
        }
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int connection = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
        if (connection < 0)
        {
            continue;
        }
        char from[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, from, sizeof from);
        Handle(connection, from);
        ::close(connection);
    }
}

void GameServiceStandIn::Handle(int connection, const std::string& from)
{
    std::string request;
    std::size_t headerEnd = std::string::npos;
    std::size_t wanted = 0;
    char buffer[4096];
    while (request.size() < kMaxRequest)
    {
        // The 4 is the blank line's "\r\n\r\n": with headers ending at 100 and a body of 20 bytes,
        // the request is complete at 124.
        if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + wanted)
        {
            break;
        }
        pollfd readable{connection, POLLIN, 0};
        if (::poll(&readable, 1, kReadTimeoutMs) <= 0)
        {
            // A caller that falls silent gets no answer, while one that closes its side after full
            // headers is answered with what arrived.
            return;
        }
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
        {
            break;
        }
        request.append(buffer, static_cast<std::size_t>(got));
        if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos)
        {
            std::string headers = request.substr(0, headerEnd);
            // Header names may come in any case, so a lowered copy is searched; the request itself
            // keeps its case.
            std::transform(headers.begin(), headers.end(), headers.begin(), [](unsigned char c) { return std::tolower(c); });
            const std::size_t field = headers.find("content-length:");
            wanted = field != std::string::npos ? std::strtoul(headers.c_str() + field + 15, nullptr, 10) : 0;
            // The cap also keeps the sum in the completeness test from overflowing.
            wanted = std::min(wanted, kMaxRequest);
        }
    }
    if (headerEnd == std::string::npos)
    {
        return;
    }
    // The page stands between the first two spaces, as in "POST /Game_GetHosts.php HTTP/1.1". The
    // method is not looked at.
    const std::size_t pageStart = request.find(' ');
    const std::size_t pageEnd = pageStart != std::string::npos ? request.find(' ', pageStart + 1) : std::string::npos;
    if (pageEnd == std::string::npos)
    {
        return;
    }
    const std::string page = request.substr(pageStart + 1, pageEnd - pageStart - 1);
    const std::string body = request.substr(headerEnd + 4, wanted);
    const std::string answer = Answer(page, body, from);
    // The status is 200 even for a refusal; the reply word carries the outcome. MSG_NOSIGNAL keeps
    // a caller that has hung up from ending the process with SIGPIPE.
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                 std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer;
    ::send(connection, response.data(), response.size(), MSG_NOSIGNAL);
}

std::string GameServiceStandIn::Answer(const std::string& page, const std::string& body, const std::string& from)
{
    // Held for the whole answer and not recursive, so nothing below may call Hosts or Requests.
    const std::lock_guard<std::mutex> lock(mutex);
    requests.push_back(page);
    if (log != nullptr)
    {
        *log << "game-service: " << page << " from " << from << std::endl;
    }
    const std::map<std::string, std::string> form = ParseForm(body);
    const auto mine = [&](const Host& h) { return h.address == from; };
    if (page == "/Game_CreateHost.php")
    {
        const std::int32_t game = Number(form, "GameID");
        if (game == 0)
        {
            return Reply("CH_NOTOK");
        }
        // Dropping the caller's earlier listing keeps one host per address, which the update's
        // search relies on. The new listing gets a fresh id and stays out of GetHosts until its
        // data arrives.
        std::erase_if(hosts, mine);
        Host host;
        host.id = nextId++;
        host.gameId = game;
        host.address = from;
        hosts.push_back(host);
        return Reply("CH_OK");
    }
    if (page == "/Game_UpdateHost.php")
    {
        const auto found = std::find_if(hosts.begin(), hosts.end(), mine);
        const auto data = form.find("Data");
        if (found == hosts.end() || data == form.end())
        {
            return Reply("UH_NOTOK");
        }
        std::string bytes = ServiceUnescape(data->second);
        // Short data is padded with zeros and long data cut, so the reads up to byte 112 stay in
        // range.
        bytes.resize(112, '\0');
        // The name ends at its first zero byte, or after 64 bytes if it has none.
        found->name = std::string(bytes.c_str(), strnlen(bytes.c_str(), 64));
        // The host message's settings from byte 64 are the listing's host data.
        std::fill(found->data.begin(), found->data.end(), 0);
        // These 48 bytes fill the front of the 64; the last 16 stay zero.
        std::copy(bytes.begin() + 64, bytes.begin() + 112, found->data.begin());
        found->described = true;
        return Reply("UH_OK");
    }
    if (page == "/Game_DestroyHost.php")
    {
        std::erase_if(hosts, mine);
        return Reply("DH_OK");
    }
    if (page == "/Game_GetHosts.php")
    {
        const std::int32_t game = Number(form, "GameID");
        std::string replies;
        for (const Host& host : hosts)
        {
            if (host.gameId == game && host.described)
            {
                std::string name = host.name.substr(0, 64);
                // Padding with spaces puts the host data at a fixed distance from the name's start
                // once the reply is unescaped.
                name.resize(64, ' ');
                replies += Reply("GH_OK", std::to_string(host.id) + " " + name +
                                              std::string(host.data.begin(), host.data.end()));
            }
        }
        return replies;
    }
    if (page == "/Game_HostAddress.php")
    {
        const std::int32_t game = Number(form, "GameID");
        const std::int32_t id = Number(form, "HostID");
        const auto found =
            std::find_if(hosts.begin(), hosts.end(), [&](const Host& h) { return h.id == id && h.gameId == game; });
        return found != hosts.end() ? Reply("HA_OK", found->address) : Reply("HA_NOTOK");
    }
    if (page == "/Game_Meter5_AddScore.php")
    {
        const auto name = form.find("Name");
        scores.push_back(Score{Number(form, "GameID"), Number(form, "LevelID"),
                               name != form.end() ? name->second : std::string(), Number(form, "Score")});
        return Reply("AS_OK");
    }
    if (page == "/Game_Meter5_GetScore.php")
    {
        const std::int32_t game = Number(form, "GameID");
        const std::int32_t level = Number(form, "LevelID");
        std::vector<Score> table;
        std::copy_if(scores.begin(), scores.end(), std::back_inserter(table),
                     [&](const Score& s) { return s.gameId == game && s.level == level; });
        // Sorts a copy, highest first; equal scores keep the order they were sent in.
        std::stable_sort(table.begin(), table.end(), [](const Score& a, const Score& b) { return a.score > b.score; });
        std::string replies;
        for (std::size_t i = 0; i < table.size() && i < 10; ++i)
        {
            replies += Reply("GS_OK", table[i].name + " " + std::to_string(table[i].score));
        }
        return replies;
    }
    return Reply("NOTOK");
}

std::vector<GameServiceStandIn::Host> GameServiceStandIn::Hosts()
{
    // The caller gets a copy, which later requests do not change.
    const std::lock_guard<std::mutex> lock(mutex);
    return hosts;
}

std::vector<std::string> GameServiceStandIn::Requests()
{
    const std::lock_guard<std::mutex> lock(mutex);
    return requests;
}
