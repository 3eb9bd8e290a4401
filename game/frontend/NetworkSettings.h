#pragma once
// Where the multiplayer screens meet the other machines. The game port is 24958 and announcements go to the
// broadcast address; the game service has no fixed host: "VR_GAME_SERVICE" names it as host[:port] (port 80
// when none), and without it the Internet mode lists nothing. "VR_GAME_PORT" and "VR_BROADCAST_ADDRESS"
// move the transport elsewhere (tests run several games on one machine).
#include <string>

constexpr int kDefaultGamePort = 24958;
constexpr int kDefaultServicePort = 80;

int GamePort();
// Empty for the transport's own default.
std::u16string BroadcastAddress();
// Empty when no service is configured.
std::u16string GameServiceHost();
int GameServicePort();

// "host[:port]": the port is the decimal number after the first ":", `defaultPort` without one; false when
// the host is empty or the port is not a number from 1 to 65535.
bool SplitHostPort(const std::u16string& text, int defaultPort, std::u16string& host, int& port);
