/*
 * Shows the taxi game's full-screen score tables and, in the single-player screen, exchanges the
 * player's result with an online score service. The shared panel builds the button, forwards input
 * and updates, and draws picture, widgets, tables and cursor in that order, leaving the tables to
 * each screen. Activating the single-player screen starts a thread that posts the score; an
 * accepted post raises a request flag, a later update asks for the list, and each list reply adds
 * a row. The thread and the update path share one service client, so updates leave it alone until
 * the thread reports that it is done.
 */
#include "game/taxi/TaxiHighScores.h"

#include <cmath>
#include <limits>

#include "engine/core/Lock.h"
#include "engine/core/Log.h"
#include "engine/core/MLP.h"
#include "engine/core/WideString.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "game/frontend/NetworkSettings.h"
#include "game/vehicles/car/Car.h"

namespace
{

// The game's identifier at the game service.
constexpr std::int32_t kScoreGameId = 6710075;
constexpr std::int32_t kOkText = 50000;
// The local table's headers: name, second text, cash, damage, fuel, net.
constexpr std::int32_t kNameHeaderText = 99000;
constexpr std::int32_t kCarHeaderText = 99001;
constexpr std::int32_t kCashHeaderText = 99002;
constexpr std::int32_t kDamageHeaderText = 99003;
constexpr std::int32_t kFuelHeaderText = 99004;
constexpr std::int32_t kNetHeaderText = 99005;
// A row's figures.
constexpr std::int32_t kCashText = 99012;
constexpr std::int32_t kDamageText = 99013;
constexpr std::int32_t kFuelText = 99014;
constexpr std::int32_t kNetText = 99015;
// The online table's headers and score.
constexpr std::int32_t kOnlineNameText = 99020;
constexpr std::int32_t kOnlineScoreText = 99021;
constexpr std::int32_t kOnlineEntryText = 99031;

constexpr float kHeaderY = 107.0f;
constexpr float kFirstRowY = 149.0f;
constexpr float kOnlineHeaderY = 258.0f;
constexpr float kFirstOnlineY = 300.0f;
// Local rows start at 149, 177, 205 and 233, so four of them begin above the online header at 258.
constexpr float kRowStep = 28.0f;
constexpr float kThreadPriority = 0.5f;
constexpr float kSettleSeconds = 0.1f;

// The parameter must be the kxTaxiHighScores pointer that Activate hands to the thread, because
// the cast from void* checks nothing.
std::uint32_t RunExchange(kxThread*, void* parameter)
{
    static_cast<kxTaxiHighScores*>(parameter)->Exchange();
    return 0;
}

// The game state's running time: the pulse's clock.
float StateTime()
{
    return gEngine != nullptr && gEngine->current != nullptr ? gEngine->current->time : 0.0f;
}

// A decimal score: an optional sign and at least one digit, within an int32; false for anything else.
bool ParseScore(const std::u16string& text, std::int32_t& score)
{
    const bool signed_ = !text.empty() && (text[0] == u'-' || text[0] == u'+');
    const bool negative = signed_ && text[0] == u'-';
    std::size_t at = signed_ ? 1 : 0;
    if (at >= text.size())
    {
        return false;
    }
    std::int64_t value = 0;
    for (; at < text.size(); ++at)
    {
        if (text[at] < u'0' || text[at] > u'9')
        {
            return false;
        }
        value = value * 10 + (text[at] - u'0');
        // One more than the int32 maximum is let through here so that -2147483648 can be read; the
        // same digits without a minus fail the check after the sign is applied. Testing at every
        // digit also keeps the 64-bit value from overflowing on long input.
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
        {
            return false;
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max())
    {
        return false;
    }
    score = static_cast<std::int32_t>(value);
    return true;
}

} // namespace

// Encodes a value for a form body, so that characters such as & and = inside it cannot split the
// fields: "Tom & Jo" becomes "Tom+%26+Jo". A literal plus turns into %2B, since a bare plus stands
// for a blank.
std::u16string FormEncode(const std::u16string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::u16string encoded;
    for (const char c : WideToAnsi(text))
    {
        // Unsigned, because a byte of 128 or more could be negative as a plain char and b >> 4
        // would then index outside kHex.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
            b == '.' || b == '~')
        {
            encoded += static_cast<char16_t>(b);
        }
        else if (b == ' ')
        {
            encoded += u'+';
        }
        else
        {
            encoded += u'%';
            encoded += static_cast<char16_t>(kHex[b >> 4]);
            encoded += static_cast<char16_t>(kHex[b & 15]);
        }
    }
    return encoded;
}

kxTaxiScorePanel::kxTaxiScorePanel(const char16_t* background)
{
    if (gEngine != nullptr && gEngine->video != nullptr)
    {
        backgroundTexture = gEngine->video->GetTexture(background);
        cursor = gEngine->video->GetTexture(u"Mouse.KXT");
    }
}

kxTaxiScorePanel::~kxTaxiScorePanel()
{
    delete backgroundTexture;
    delete cursor;
}

void kxTaxiScorePanel::Activate()
{
    built = 1;
    // The button is a member that is added again below, so the list is emptied first to keep a
    // second activation from holding it twice.
    children.clear();
    okButton.caption.SetText(LanguageText(kOkText));
    okButton.caption.SetFont(HudFont(15));
    okButton.caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    okButton.background.SetColour(0.0f, 0.0f, 0.0f, 0.0f);
    // Text and font must be set before this line, as the caption's width decides the position: a
    // caption 100 wide puts the button at 625.
    okButton.SetPosition(725.0f - okButton.caption.Width(), 20.0f);
    okButton.SetSize(200.0f, 30.0f);
    okButton.caption.SetPositionInLine(Vec2{20.0f, 0.0f}, 30.0f);
    okButton.SetOwner(this);
    AddWidget(&okButton);
    focus.clear();
    focus.push_back(this);
    // Over the full-screen picture only the children are drawn: neither the panel's background nor its
    // frame, which would cover the picture.
    background.SetVisible(0);
    drawFrame = 0;
}

void kxTaxiScorePanel::OnItemClicked(const kxItemPayload* payload)
{
    if (payload->id == okButton.GetId())
    {
        finished = 1;
    }
}

void kxTaxiScorePanel::OnUserInput(const float* step)
{
    if (built != 0)
    {
        kxWidgetContext context{&focus, *step};
        HandleInput(context);
    }
}

void kxTaxiScorePanel::OnUpdate(const float* dt)
{
    if (built != 0)
    {
        UpdateScreen(*dt);
    }
}

// kxTaxiHighScores wraps this step with its service work, so the widgets are updated there through
// a call to this version.
void kxTaxiScorePanel::UpdateScreen(float dt)
{
    kxWidgetContext context{&focus, dt};
    Update(context);
}

void kxTaxiScorePanel::OnRender(const kxRenderPayload* payload)
{
    kxSpriteRenderer* overlay = gEngine != nullptr ? gEngine->overlay.get() : nullptr;
    if (built == 0 || payload->passIndex != kPass || overlay == nullptr)
    {
        return;
    }
    // All positions in the panel and its tables are given on an 800 by 600 screen, whatever the
    // real size; the reset at the end closes this setting.
    overlay->SetVirtualResolution(800, 600);
    if (backgroundTexture != nullptr)
    {
        overlay->DrawImage(backgroundTexture, backgroundTexture->GetFullRect(), Vec2{}, kWhite,
                           kxSpriteRenderer::AlphaShader());
    }
    kxWidgetContext context{&focus, gEngine->frameTime};
    Draw(context);
    DrawTables();
    // Drawn last so that the pointer lies over the tables and the button.
    if (cursor != nullptr)
    {
        overlay->DrawImage(cursor, cursor->GetFullRect(), WidgetMouse(), kWhite, kxSpriteRenderer::AlphaShader());
    }
    overlay->ResetVirtualResolution();
}

// Relies on OnRender having checked the engine and the overlay, so it may be called only while
// drawing. Without a font the text is left out.
void kxTaxiScorePanel::DrawText(const std::u16string& text, float x, float y, const Colour& colour)
{
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    if (kxFont* font = HudFont(10))
    {
        overlay->DrawStringAnchored(text, font, Vec2{x, y}, kAnchorTopLeft, colour, kxSpriteRenderer::AlphaShader(),
                                    false);
    }
}

// Damage is kept as a fraction and shown times 100, so 0.35 reads as 35. The net figure equals the
// cash unless repairs are charged, when the penalty for damage and fuel comes off.
void kxTaxiScorePanel::DrawFigures(const kxScoreEntry& row, float y, bool chargeRepairs)
{
    const float net = chargeRepairs ? row.cash - ComputePenalty(row.damageCounter, row.fuelUsed) : row.cash;
    DrawText(FormatWideW(LanguageText(kCashText).c_str(), static_cast<double>(row.cash)), 284.0f, y);
    DrawText(FormatWideW(LanguageText(kDamageText).c_str(), static_cast<double>(row.damageCounter * 100.0f)), 410.0f, y);
    DrawText(FormatWideW(LanguageText(kFuelText).c_str(), static_cast<double>(row.fuelUsed)), 534.0f, y);
    DrawText(FormatWideW(LanguageText(kNetText).c_str(), static_cast<double>(net)), 684.0f, y);
}

kxMPTaxiHighScores::kxMPTaxiHighScores() : kxTaxiScorePanel(u"MPScores.KXT")
{
}

void kxMPTaxiHighScores::DrawTables()
{
    const std::pair<std::int32_t, float> headers[] = {{kNameHeaderText, 35.0f},   {kCarHeaderText, 164.0f},
                                                      {kCashHeaderText, 284.0f},   {kDamageHeaderText, 390.0f},
                                                      {kFuelHeaderText, 480.0f},   {kNetHeaderText, 618.0f}};
    for (const auto& [text, x] : headers)
    {
        DrawText(LanguageText(text), x, kHeaderY);
    }
    float y = kFirstRowY;
    for (const kxScoreEntry& row : entries)
    {
        DrawText(row.name, 34.0f, y);
        DrawText(row.text, 160.0f, y);
        DrawFigures(row, y, true);
        y += kRowStep;
    }
}

kxTaxiHighScores::kxTaxiHighScores()
    : kxTaxiScorePanel(u"SPScores.KXT"), started(new kxEvent(true)), serviceHost(GameServiceHost()),
      servicePort(GameServicePort())
{
    service.gameId = kScoreGameId;
}

kxTaxiHighScores::~kxTaxiHighScores()
{
    // The thread is closed before the event is deleted because Exchange, which runs on it, sets
    // that event.
    if (exchangeThread != nullptr)
    {
        exchangeThread->Close();
    }
    delete started;
}

void kxTaxiHighScores::Activate()
{
    kxTaxiScorePanel::Activate();
    LogMessage(gLog, "kxTaxiHighScores: the score table shows");
    // Reset before the thread exists; done later, it could wipe out the signal that Exchange has
    // already given.
    started->Reset();
    scoresRequested = 0;
    // Without a host only the local table is used. A thread that has not been collected yet means
    // a post is already under way, so no second one is started.
    if (serviceHost.empty() || exchangeThread != nullptr)
    {
        return;
    }
    // Cleared before the thread starts. The other way round, a quick exchange could set the flag
    // first and have it overwritten, and ClientFree would go on returning false.
    exchangeDone = false;
    exchangeThread = new kxThread(&RunExchange, this, kThreadPriority);
    SleepSeconds(kSettleSeconds);
}

// Runs on the exchange thread. The done flag is set last because from then on the update path may
// use the service client.
void kxTaxiHighScores::Exchange()
{
    service.SetServer(serviceHost, servicePort);
    started->Set();
    service.Post(u"/Game_Meter5_AddScore.php", FormatWide("GameID=%d&LevelID=%d&Name=", kScoreGameId, winCount) +
                                                   FormEncode(playerName) + FormatWide("&Score=%d", money));
    exchangeDone = true;
}

// Tells whether the update path may use the service client. The first call after the exchange has
// finished also closes the thread and clears the pointer, which lets a later Activate post again.
bool kxTaxiHighScores::ClientFree()
{
    if (exchangeThread == nullptr)
    {
        return true;
    }
    if (!exchangeDone)
    {
        return false;
    }
    exchangeThread->Close();
    exchangeThread = nullptr;
    return true;
}

void kxTaxiHighScores::UpdateScreen(float dt)
{
    const bool clientFree = ClientFree();
    // The flag is dropped as the request goes out, so one accepted post leads to one request.
    // While the thread still holds the client, the flag stays up and the request waits.
    if (clientFree && scoresRequested != 0)
    {
        service.Post(u"/Game_Meter5_GetScore.php", FormatWide("GameID=%d&LevelID=%d", kScoreGameId, winCount));
        scoresRequested = 0;
    }
    kxTaxiScorePanel::UpdateScreen(dt);
    if (clientFree)
    {
        service.ReadReplies();
    }
}

void kxTaxiHighScores::OnServiceReply(const std::u16string& word, const std::uint8_t* data, std::int32_t size)
{
    if (word == u"AS_OK")
    {
        scoresRequested = 1;
        return;
    }
    if (word != u"GS_OK")
    {
        return;
    }
    const std::u16string text =
        size > 0 && data != nullptr ? AnsiToWide(reinterpret_cast<const char*>(data), size) : std::u16string();
    // Splitting at the last blank lets names contain blanks: "Max Power 1200" gives the name "Max
    // Power" and the score 1200.
    const std::size_t blank = text.rfind(u' ');
    kxOnlineScore entry;
    if (blank == std::u16string::npos || !ParseScore(text.substr(blank + 1), entry.score))
    {
        LogWarning(gLog, "kxTaxiHighScores: a score reply without a name and a number is ignored");
        return;
    }
    // Once the table is full, later replies are dropped, so the rows that arrived first stay, in
    // order of arrival.
    if (onlineScores.size() >= kMaxOnlineScores)
    {
        return;
    }
    entry.name = text.substr(0, blank);
    onlineScores.push_back(entry);
}

void kxTaxiHighScores::DrawTables()
{
    const std::pair<std::int32_t, float> headers[] = {
        {kCashHeaderText, 284.0f}, {kDamageHeaderText, 390.0f}, {kFuelHeaderText, 480.0f}, {kNetHeaderText, 618.0f}};
    for (const auto& [text, x] : headers)
    {
        DrawText(LanguageText(text), x, kHeaderY);
    }
    float y = kFirstRowY;
    for (const kxScoreEntry& row : entries)
    {
        // Repairs are charged here only for a row marked as wrecked, whereas the multiplayer table
        // charges them on every row.
        DrawFigures(row, y, row.wrecked != 0);
        y += kRowStep;
    }
    DrawText(LanguageText(kOnlineNameText), 154.0f, kOnlineHeaderY);
    DrawText(LanguageText(kOnlineScoreText), 388.0f, kOnlineHeaderY);
    // Opacity swings between 0.5 and 1: at time 0 it is 0.5, and at about 0.79 seconds, where the
    // sine reaches 1, it is full.
    const float pulse = std::fabs(std::sin(2.0f * StateTime())) * 0.5f + 0.5f;
    bool pulsed = false;
    y = kFirstOnlineY;
    for (const kxOnlineScore& entry : onlineScores)
    {
        // Only the first row that matches both name and money pulses, so an equal result further
        // down stays steady.
        const bool own = !pulsed && entry.name == playerName && entry.score == money;
        pulsed = pulsed || own;
        const Colour colour{1.0f, 1.0f, 1.0f, own ? pulse : 1.0f};
        DrawText(entry.name, 154.0f, y, colour);
        DrawText(FormatWideW(LanguageText(kOnlineEntryText).c_str(), entry.score), 388.0f, y, colour);
        y += kRowStep;
    }
}

// Returns a newly allocated screen and keeps no pointer to it.
kxScoreScreen* MakeTaxiScoreScreen(bool multiplayer)
{
    if (multiplayer)
    {
        return new kxMPTaxiHighScores();
    }
    return new kxTaxiHighScores();
}
