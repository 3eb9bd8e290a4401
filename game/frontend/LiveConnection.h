#pragma once
// kxLiveConnection: the multiplayer screen's connection in Internet mode. It asks the game service for the
// hosted games, to list a new game when the player creates one, and for the address of a game the player
// joins; hosting and joining then use the game transport as on the local network. The service's host comes
// from the configuration (NetworkSettings.h); without one nothing is listed.
#include <cstdint>
#include <string>

#include "engine/net/GameServiceClient.h"
#include "game/frontend/MPScreen.h"

class kxLiveConnection final : public kxMPConnection
{
public:
    // A listed game: its identifier, a blank, 64 bytes of name and 64 of host data.
    static constexpr std::int32_t kListingNameSize = 64;

    explicit kxLiveConnection(kxMPScreen* screen);
    // Closes the service's connection; nothing is posted.
    ~kxLiveConnection() override;

    // The service's replies of this frame.
    void Update(float dt) override;
    // The list anew from the service.
    void Refresh() override;
    // Asks the service where host record i is ("/Game_HostAddress.php"); "HA_OK" joins it.
    void Join(std::int32_t index) override;
    // Asks the service to list a new game; "CH_OK" hosts it.
    void Create() override;

    // "GH_OK": one listed game; "CH_OK": host; "HA_OK": join the address; any other word changes nothing.
    void OnServiceReply(const std::u16string& word, const std::uint8_t* data, std::int32_t size);

    kxGameServiceFor<kxLiveConnection> service{*this};
    // A service is configured.
    bool configured = false;
    // What the replies of this frame asked for, done once they are read.
    bool hostNow = false;
    std::u16string joinAddress;

private:
    void AddListedHost(const std::uint8_t* data, std::int32_t size);
    void HostListedGame();
    void JoinAddress(const std::u16string& address);
};
