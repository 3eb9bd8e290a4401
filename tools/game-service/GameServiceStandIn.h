#pragma once
// A small stand-in for the game-service web host, answering the game's form POSTs over HTTP/1.1 from
// memory, one request per connection:
//   "/Game_CreateHost.php" (GameID)           lists the caller's address as a host: "<CH_OK>"
//   "/Game_UpdateHost.php" (Data, escaped)    the caller's game name and host data: "<UH_OK>"
//   "/Game_DestroyHost.php"                   the caller's listing goes: "<DH_OK>"
//   "/Game_GetHosts.php" (GameID)             "<GH_OK id name host-data>" per game that sent its data
//   "/Game_HostAddress.php" (GameID, HostID)  "<HA_OK address>", or "<HA_NOTOK>"
//   "/Game_Meter5_AddScore.php" (GameID, LevelID, Name, Score)  "<AS_OK>"
//   "/Game_Meter5_GetScore.php" (GameID, LevelID)               "<GS_OK name score>" for the ten best
// A host is known by the address its requests come from. Reply data is dollar-escaped ("$" and two hex
// digits for bytes below 32, above 126, "$", "<" and ">"). Each request is written to the log stream as one
// line: the page, and the caller's address.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

class GameServiceStandIn
{
public:
    struct Host
    {
        std::int32_t id = 0;
        std::int32_t gameId = 0;
        std::string address;
        std::string name;
        // The 64 bytes a listing carries after the name.
        std::vector<std::uint8_t> data = std::vector<std::uint8_t>(64);
        // The host has sent its game's name and data: only then is it listed.
        bool described = false;
    };

    explicit GameServiceStandIn(std::ostream* log = nullptr) : log(log) {}
    ~GameServiceStandIn();
    GameServiceStandIn(const GameServiceStandIn&) = delete;
    GameServiceStandIn& operator=(const GameServiceStandIn&) = delete;

    // Listens on the address and port (0: a free one, which Port gives); false when it cannot.
    bool Listen(const std::string& address, int port);
    int Port() const { return port; }
    // Serves on a thread of its own until Stop or destruction.
    void Start();
    void Stop();
    // Serves on this thread until `stop` is set.
    void Serve(const std::atomic<bool>& stop);

    // The answer to one request: the page and the form body, from the address.
    std::string Answer(const std::string& page, const std::string& body, const std::string& from);

    std::vector<Host> Hosts();
    // The pages asked for so far, in order.
    std::vector<std::string> Requests();

private:
    struct Score
    {
        std::int32_t gameId = 0;
        std::int32_t level = 0;
        std::string name;
        std::int32_t score = 0;
    };
    void Handle(int connection, const std::string& from);

    std::ostream* log = nullptr;
    int listener = -1;
    int port = 0;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<Host> hosts;
    std::vector<Score> scores;
    std::vector<std::string> requests;
    std::int32_t nextId = 1;
};

// Dollar escape as the service sends data, and the form's own "$XX" decoding.
std::string ServiceEscape(const std::string& bytes);
std::string ServiceUnescape(const std::string& text);
