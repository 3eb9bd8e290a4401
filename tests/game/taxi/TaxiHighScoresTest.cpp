// The taxi score screens: what they draw, the OK button, the service's replies, and the score exchange
// against a small score service on the loopback address.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "engine/core/MLP.h"
#include "game/frontend/FrontEndTestSupport.h"
#include "game/session/GameState.h"
#include "game/taxi/TaxiHighScores.h"
#include "game/vehicles/car/Car.h"
#include "support/FakeScoreService.h"

namespace
{

// A state whose running time the pulse reads.
class StillState final : public MLP
{
};

class TaxiHighScoresTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // The HUD faces measure ten pixels a character.
        for (int i = kGameFontCount - 5; i < kGameFontCount; ++i)
        {
            GameFonts[i] = gEngine->font.get();
        }
        // At a running time of 0 the pulse is at its lowest, half the alpha.
        gEngine->current = &state;
        files->files[u"TEXTURES\\SPSCORES.KXT"] = {};
        files->files[u"TEXTURES\\MPSCORES.KXT"] = {};
    }
    void TearDown() override
    {
        gEngine->current = nullptr;
        for (int i = kGameFontCount - 5; i < kGameFontCount; ++i)
        {
            GameFonts[i] = nullptr;
        }
        ScreenFixture::TearDown();
    }

    // The game's frame for the screen: input, update, the overlay pass 31.
    void Frame(kxTaxiScorePanel& screen)
    {
        float step = 0.05f;
        kxSend(&screen, kxUserInput, step);
        kxSend(&screen, kxUpdate, step);
        input.NextFrame();
        drawn->records.clear();
        kxRenderPayload payload;
        payload.passIndex = kxTaxiScorePanel::kPass;
        kxSend(&screen, kxRender, payload);
    }
    // Frames until the condition holds; the service answers within a few frames, and the limit, far past any
    // machine's pace, is only for a service that never does.
    template <typename Condition> bool FramesUntil(kxTaxiScorePanel& screen, Condition done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            Frame(screen);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    std::vector<std::u16string> Texts() const
    {
        std::vector<std::u16string> texts;
        for (const OverlayRecord& r : drawn->Of("text"))
        {
            texts.push_back(r.text);
        }
        return texts;
    }
    // Nothing but the texts and the pointer goes over the background picture: no fill that shows (the
    // panel's frame once covered the whole screen in yellow).
    void ExpectThePictureUncovered() const
    {
        for (const OverlayRecord& r : drawn->Of("fill"))
        {
            EXPECT_EQ(r.colour.a, 0.0f) << "a fill from (" << r.rect.left << ", " << r.rect.top << ") to ("
                                        << r.rect.right << ", " << r.rect.bottom << ")";
        }
    }
    static void Reply(kxTaxiHighScores& screen, const char16_t* word, const std::string& data)
    {
        screen.OnServiceReply(word, reinterpret_cast<const std::uint8_t*>(data.data()),
                              static_cast<std::int32_t>(data.size()));
    }

    StillState state;
};

TEST_F(TaxiHighScoresTest, ListRepliesSplitAtTheLastBlankAndOnlyScoresAreAnswered)
{
    kxTaxiHighScores screen;
    const struct
    {
        const char16_t* word;
        std::string data;
    } replies[] = {
        {u"GS_OK", "Ann Lee 1200"},   {u"GS_OK", "Bo 900"},       {u"GS_OK", "NoBlank"},
        {u"GS_OK", "Cy 12x"},         {u"GS_OK", "Dee "},         {u"GS_OK", "Ed 99999999999"},
        {u"GS_OK", "Flo -40"},        {u"XX_OK", "Gus 5"},        {u"GS_OK", ""},
    };
    for (const auto& r : replies)
    {
        Reply(screen, r.word, r.data);
    }
    ASSERT_EQ(screen.onlineScores.size(), 3u);
    EXPECT_EQ(screen.onlineScores[0].name, u"Ann Lee") << "the inner blank kept";
    EXPECT_EQ(screen.onlineScores[0].score, 1200);
    EXPECT_EQ(screen.onlineScores[1].name, u"Bo") << "arrival order";
    EXPECT_EQ(screen.onlineScores[2].score, -40);
    EXPECT_EQ(screen.scoresRequested, 0);
    Reply(screen, u"AS_OK", "");
    EXPECT_EQ(screen.scoresRequested, 1);

    for (std::size_t i = 0; i < 2 * kxTaxiHighScores::kMaxOnlineScores; ++i)
    {
        Reply(screen, u"GS_OK", "Many 1");
    }
    EXPECT_EQ(screen.onlineScores.size(), kxTaxiHighScores::kMaxOnlineScores);
}

TEST_F(TaxiHighScoresTest, AFormFieldHoldsTheWholeName)
{
    EXPECT_EQ(FormEncode(u"Ann & Co=1"), u"Ann+%26+Co%3D1");
    EXPECT_EQ(FormEncode(u"a%b+c~d_e.f-g"), u"a%25b%2Bc~d_e.f-g");
    EXPECT_EQ(FormEncode(u""), u"");
}

// Without local rows the single-player screen draws the local table's four headers and the online
// headers; the player's own entry pulses once, however often it is listed. Nothing before Activate.
TEST_F(TaxiHighScoresTest, TheSinglePlayerPageAndItsPulsingEntry)
{
    kxTaxiHighScores screen;
    screen.serviceHost.clear();
    Frame(screen);
    EXPECT_TRUE(drawn->records.empty());
    screen.playerName = u"Ann";
    screen.money = 700;
    screen.Activate();
    Frame(screen);
    EXPECT_NE(ToUpperCopy(drawn->Of("image").front().text).find(u"SPSCORES.KXT"), std::u16string::npos);
    ExpectThePictureUncovered();
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{LanguageText(50000), LanguageText(99002), LanguageText(99003),
                                                   LanguageText(99004), LanguageText(99005), LanguageText(99020),
                                                   LanguageText(99021)}));

    for (const char* reply : {"Bo 900", "Ann 700", "Ann 700", "Ann 650"})
    {
        Reply(screen, u"GS_OK", reply);
    }
    screen.entries.push_back(kxScoreEntry{u"", u"", 700.0f, 0.5f, 10.0f, 1});
    Frame(screen);
    std::vector<float> nameAlphas;
    for (const OverlayRecord& r : drawn->Of("text"))
    {
        if (r.rect.left == 154.0f && r.rect.top >= 300.0f)
        {
            nameAlphas.push_back(r.colour.a);
        }
    }
    EXPECT_EQ(nameAlphas, (std::vector<float>{1.0f, 0.5f, 1.0f, 1.0f}));
    // The wrecked cab's row is charged the bill; the figures stand at their columns.
    std::optional<OverlayRecord> net;
    for (const OverlayRecord& r : drawn->Of("text"))
    {
        net = r.rect.left == 684.0f && r.rect.top == 149.0f ? r : net;
    }
    ASSERT_TRUE(net.has_value());
    EXPECT_EQ(net->text, FormatWideW(LanguageText(99015).c_str(), static_cast<double>(700.0f - ComputePenalty(0.5f, 10.0f))));
}

TEST_F(TaxiHighScoresTest, TheMultiplayerPageListsEveryDriverAndNeverCallsTheService)
{
    FakeScoreService service;
    setenv("VR_GAME_SERVICE", ("127.0.0.1:" + std::to_string(service.port)).c_str(), 1);
    kxMPTaxiHighScores screen;
    unsetenv("VR_GAME_SERVICE");
    screen.entries = {kxScoreEntry{u"Ann", u"Coupe", 300.0f, 0.0f, 0.0f, 0}, kxScoreEntry{u"Bo", u"T32", 100.0f, 0.2f, 5.0f, 0}};
    screen.Activate();
    for (int i = 0; i < 5; ++i)
    {
        Frame(screen);
    }
    EXPECT_NE(ToUpperCopy(drawn->Of("image").front().text).find(u"MPSCORES.KXT"), std::u16string::npos);
    ExpectThePictureUncovered();
    const std::vector<std::u16string> texts = Texts();
    for (const std::u16string& expected : {std::u16string(u"Ann"), std::u16string(u"Coupe"), std::u16string(u"T32"),
                                           LanguageText(99000), LanguageText(99001)})
    {
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end());
    }
    EXPECT_TRUE(service.Requests().empty());
}

// OK closes either screen; a click elsewhere does not.
TEST_F(TaxiHighScoresTest, TheOkButtonClosesBothScreens)
{
    kxMPTaxiHighScores multi;
    kxTaxiHighScores single;
    single.serviceHost.clear();
    for (kxTaxiScorePanel* screen : {static_cast<kxTaxiScorePanel*>(&multi), static_cast<kxTaxiScorePanel*>(&single)})
    {
        screen->Activate();
        PressAt(100, 400);
        Frame(*screen);
        Release(255);
        Frame(*screen);
        EXPECT_EQ(screen->finished, 0);
        const kxButton& ok = screen->okButton;
        EXPECT_EQ(ok.placement.x, 725.0f - ok.caption.Width());
        PressAt(static_cast<int>(ok.placement.x) + 5, 30);
        Frame(*screen);
        EXPECT_EQ(screen->finished, 1);
    }
}

// The score goes to the service from the exchange thread, its name in one form field; the "AS_OK" brings
// one list request, whose replies fill the online table.
TEST_F(TaxiHighScoresTest, TheScoreIsPostedAndTheListFetched)
{
    FakeScoreService service;
    service.listReplies = "<GS_OK Bo 900>";
    setenv("VR_GAME_SERVICE", ("127.0.0.1:" + std::to_string(service.port)).c_str(), 1);
    kxTaxiHighScores screen;
    unsetenv("VR_GAME_SERVICE");
    screen.playerName = u"Ann & Co=1";
    screen.money = 700;
    screen.winCount = 3;
    screen.Activate();
    ASSERT_TRUE(FramesUntil(screen, [&] { return screen.onlineScores.size() == 2; }));
    for (int i = 0; i < 10; ++i)
    {
        Frame(screen);
    }
    const std::vector<FakeScoreService::Request> requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u) << "one score, one list";
    EXPECT_EQ(requests[0].page, "/Game_Meter5_AddScore.php");
    EXPECT_EQ(requests[0].form, (std::map<std::string, std::string>{
                                    {"GameID", "6710075"}, {"LevelID", "3"}, {"Name", "Ann & Co=1"}, {"Score", "700"}}));
    EXPECT_EQ(requests[1].page, "/Game_Meter5_GetScore.php");
    EXPECT_EQ(requests[1].body, "GameID=6710075&LevelID=3");
    EXPECT_EQ(screen.onlineScores[1].name, u"Ann & Co=1");
    EXPECT_EQ(screen.exchangeThread, nullptr) << "joined";
}

} // namespace
