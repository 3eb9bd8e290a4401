#pragma once
// The taxi mode's two score screens, shown by the rush end node when a taxi match ends: panels of the widget
// set that draw a fixed table over a full-screen picture, close with one button and take the game's input,
// update, click and render messages (drawn in pass 31). kxMPTaxiHighScores lists every driver of a network
// match. kxTaxiHighScores lists the player's own result and reports it to the game service's score pages:
// a thread of its own connects and posts the score; each "AS_OK" brings one request for the level's list,
// whose "GS_OK" replies ("name score") fill the online table in arrival order, the player's own new entry
// pulsing.
//
// The exchange thread and the main thread share the service client one after the other: the main thread
// reads replies and posts the list request only once the thread has ended (and been joined), so the two
// never use the one socket at the same time.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/net/GameServiceClient.h"
#include "game/common/ScoreScreen.h"
#include "game/frontend/widgets/Button.h"
#include "game/frontend/widgets/Panel.h"

class kxEvent;
class kxTexture;
class kxThread;

// One entry of the online list.
struct kxOnlineScore
{
    std::u16string name;
    std::int32_t score = 0;
};

// What both screens share: the pictures, the OK button, the focus stack and the column headers.
class kxTaxiScorePanel : public kxNewPanel, public kxScoreScreen
{
public:
    static constexpr std::int32_t kPass = 31;

    // The full-screen picture and the mouse pointer are looked up now (none without a video device).
    explicit kxTaxiScorePanel(const char16_t* background);
    ~kxTaxiScorePanel() override;

    kxEntity* Receiver() override { return this; }
    // Builds the OK button and the focus stack.
    void Activate() override;

    // The OK button closes the screen.
    void OnItemClicked(const kxItemPayload* payload);
    void OnUserInput(const float* step);
    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);

    kxTexture* backgroundTexture = nullptr;
    kxTexture* cursor = nullptr;
    kxButton okButton;
    kxFocusStack focus;
    std::uint8_t built = 0;

protected:
    // The screen's own drawing between the background with its children and the pointer.
    virtual void DrawTables() = 0;
    virtual void UpdateScreen(float dt);
    // Text in the HUD font of size 10 at the point, in the colour.
    static void DrawText(const std::u16string& text, float x, float y, const Colour& colour = Colour{1, 1, 1, 1});
    // The cash, damage, fuel and net columns of a row at the height.
    static void DrawFigures(const kxScoreEntry& row, float y, bool chargeRepairs);
};

class kxMPTaxiHighScores final : public kxTaxiScorePanel
{
    KX_DECLARE_TYPE(kxMPTaxiHighScores)
    KX_DECLARE_HANDLERS(kxMPTaxiHighScores, kxNewPanel, kxOn<kxUserInput, &kxMPTaxiHighScores::OnUserInput>,
                        kxOn<kxUpdate, &kxMPTaxiHighScores::OnUpdate>,
                        kxOn<kxItemClicked, &kxMPTaxiHighScores::OnItemClicked>,
                        kxOn<kxRender, &kxMPTaxiHighScores::OnRender>)

public:
    kxMPTaxiHighScores();

protected:
    void DrawTables() override;
};

class kxTaxiHighScores final : public kxTaxiScorePanel
{
    KX_DECLARE_TYPE(kxTaxiHighScores)
    KX_DECLARE_HANDLERS(kxTaxiHighScores, kxNewPanel, kxOn<kxUserInput, &kxTaxiHighScores::OnUserInput>,
                        kxOn<kxUpdate, &kxTaxiHighScores::OnUpdate>,
                        kxOn<kxItemClicked, &kxTaxiHighScores::OnItemClicked>,
                        kxOn<kxRender, &kxTaxiHighScores::OnRender>)

public:
    // More online entries than this are not kept: a service cannot grow the list without end.
    static constexpr std::size_t kMaxOnlineScores = 64;

    kxTaxiHighScores();
    // Waits for the exchange thread to end.
    ~kxTaxiHighScores() override;

    // The base's building, then the exchange thread starts (when a service is configured).
    void Activate() override;
    // A reply of the service: "GS_OK" adds its entry ("name score", split at the last blank), "AS_OK" asks
    // for the list at the next update; anything else, and a "GS_OK" without a blank or a number after it, is
    // ignored.
    void OnServiceReply(const std::u16string& word, const std::uint8_t* data, std::int32_t size);

    // The exchange thread's work: connect, say so, post the score.
    void Exchange();

    kxGameServiceFor<kxTaxiHighScores> service{*this};
    kxThread* exchangeThread = nullptr;
    // Set by the exchange thread once it has connected.
    kxEvent* started = nullptr;
    // Set by the exchange thread as its last act.
    std::atomic<bool> exchangeDone{false};
    std::uint8_t scoresRequested = 0;
    std::vector<kxOnlineScore> onlineScores;
    // Where the score pages are; an empty host leaves the online list out.
    std::u16string serviceHost;
    int servicePort = 80;

protected:
    void DrawTables() override;
    void UpdateScreen(float dt) override;

private:
    // Joins the exchange thread once it has ended; true when the main thread may use the client.
    bool ClientFree();
};

// The score form's encoding of a text: its 8-bit bytes, letters, digits and "-_.~" as they are, the blank
// as "+", every other byte as "%" and two upper-case hex digits, so that a name cannot add a field.
std::u16string FormEncode(const std::u16string& text);

// The maker the rush end node uses.
kxScoreScreen* MakeTaxiScoreScreen(bool multiplayer);
