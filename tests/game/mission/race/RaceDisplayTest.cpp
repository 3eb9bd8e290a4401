// The race manager's display: what the local player sees while racing and on the finish screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "RaceTestSupport.h"
#include "game/mission/TextOverlay.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/runtime/Engine.h"
#include "game/mission/race/Checkpoint.h"
#include "game/mission/race/Finish.h"
#include "support/LogCapture.h"
#include "tools/language/LanguageWriter.h"

namespace
{

class RaceDisplayTest : public RaceFixture
{
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        screen = std::make_unique<TextOverlayInUse>();
        ASSERT_TRUE(screen->opened);
        overlay = screen->overlay;
        scope.game.hudFont = &font;
        race = new kxFinish();
        manager.Add(race);
        gate = new kxCheckpoint();
        manager.Add(gate);
    }

    void TearDown() override
    {
        RaceFixture::TearDown();
        screen.reset();
        GameConfig.highScores.clear();
    }

    std::vector<kxCar*> Start(std::size_t count)
    {
        std::vector<kxCar*> cars;
        std::vector<std::int32_t> ids;
        for (std::size_t i = 0; i < count; ++i)
        {
            kxCar* car = MakeCar(Vec3{100.0f * static_cast<float>(i + 1), 0.0f, 0.0f});
            car->checkpoints = {gate->id};
            car->checkpointTime = 30.0f;
            cars.push_back(car);
            ids.push_back(car->id);
        }
        race->racerSources = {Source(ids)->id};
        race->StartNow();
        float dt = 0.1f;
        kxSend(race, kxUpdate, dt);
        return cars;
    }

    void Render()
    {
        overlay->texts.clear();
        kxRenderPayload payload;
        payload.passIndex = 31;
        kxSend(race, kxRender, payload);
    }

    BlankFont font;
    std::unique_ptr<TextOverlayInUse> screen;
    TextOverlay* overlay = nullptr;
    kxFinish* race = nullptr;
    kxCheckpoint* gate = nullptr;
};

TEST_F(RaceDisplayTest, TheHudShowsLapTimeLeftAndPlaceWithItsOrdinal)
{
    race->lapCount = 2;
    std::vector<kxCar*> cars = Start(5);
    carGame.localCar = cars[2]->id;
    Render();
    EXPECT_TRUE(overlay->Has(u"1/2"));
    EXPECT_TRUE(overlay->Has(u"0:30"));
    EXPECT_TRUE(overlay->Has(u"3"));
    EXPECT_TRUE(overlay->Has(RaceText(60044)));
    // One standings line per racer, ordered by place.
    const auto line = std::find_if(overlay->texts.begin(), overlay->texts.end(),
                                   [](const DrawnText& t) { return t.text == u"3. "; });
    ASSERT_NE(line, overlay->texts.end());
    EXPECT_EQ(line->at.y, 2 * 10.0f + 85.0f);

    // Nothing when the local player's car is not racing.
    carGame.localCar = 0;
    Render();
    EXPECT_TRUE(overlay->texts.empty());
}

TEST_F(RaceDisplayTest, TheFinishScreenNamesTheLastPlaceAndTheTimes)
{
    std::vector<kxCar*> cars = Start(2);
    carGame.localCar = cars[1]->id;
    float dt = 65.234f;
    kxSend(race, kxUpdate, dt);
    for (kxCar* car : cars)
    {
        kxTriggerFinishPayload reached{car->id, gate->id};
        kxSend(race, kxTriggerFinish, reached);
    }
    ASSERT_EQ(race->localFinished, 1);
    Render();
    EXPECT_TRUE(overlay->Has(RaceText(60013))) << "last of two";
    EXPECT_FALSE(overlay->Has(RaceText(60011)));
    EXPECT_TRUE(overlay->Has(RaceText(60020))) << "the result is decided";
    EXPECT_TRUE(overlay->Has(RaceText(60023) + u" 1:05.33"));
    EXPECT_TRUE(overlay->Has(u"1:05.33"));
}

} // namespace

namespace
{

// A font taller than the rows' ten units with its outline spreads the standings and the result table so
// that no line runs into the next, the table's first row below its column heads.
TEST_F(RaceDisplayTest, ATallFontKeepsTheRowsAndHeadsApart)
{
    font.glyphs[u'A'] = kxGlyph{nullptr, 0.0f, 0.0f, 10.0f, 14.0f, 10.0f};
    font.spacingY = 2.0f;
    const float box = 14.0f;
    std::vector<kxCar*> cars = Start(3);
    carGame.localCar = cars[0]->id;
    const auto at = [this](const std::u16string& text)
    {
        const auto found = std::find_if(overlay->texts.begin(), overlay->texts.end(),
                                        [&text](const DrawnText& t) { return t.text == text; });
        return found != overlay->texts.end() ? found->at.y : -1000.0f;
    };
    Render();
    EXPECT_GE(at(u"2. ") - at(u"1. "), box);
    EXPECT_GE(at(u"3. ") - at(u"2. "), box);

    for (kxCar* car : cars)
    {
        kxTriggerFinishPayload reached{car->id, gate->id};
        kxSend(race, kxTriggerFinish, reached);
    }
    ASSERT_EQ(race->localFinished, 1);
    Render();
    EXPECT_GE(at(u"1. ") - at(RaceText(60024)), box) << "the first row below the column heads";
    EXPECT_GE(at(u"2. ") - at(u"1. "), box);
}

// Past the third place the place texts would run into the time-out text: fifth of six is shown by number.
TEST_F(RaceDisplayTest, AFinishPastTheNamedPlacesShowsItsNumber)
{
    std::vector<kxCar*> cars = Start(6);
    carGame.localCar = cars[5]->id;
    for (kxCar* car : cars)
    {
        kxTriggerFinishPayload reached{car->id, gate->id};
        kxSend(race, kxTriggerFinish, reached);
    }
    ASSERT_EQ(race->racers[5].place, 5);
    race->racers[5].place = 4; // as if it finished fifth
    race->racers[4].place = 5;
    Render();
    EXPECT_TRUE(overlay->Has(u"5" + RaceText(60046)));
    EXPECT_FALSE(overlay->Has(RaceText(60014)));
}

} // namespace

namespace
{

// The formats come from the language files: one that does not take what the screen gives is shown as it
// stands, with a line in the log, instead of reading an argument of another type.
TEST_F(RaceDisplayTest, LanguageFormatsThatDoNotFitAreShownAsTheyStand)
{
    kxIdNameMap& texts = *gEngine->language.texts;
    struct Case
    {
        std::u16string topSpeed;
        std::u16string behind;
        std::u16string speedShown;
        std::u16string behindShown;
    };
    const std::vector<Case> cases{
        {u"Top %.0f", u"+%s", u"Top 0", u"+0:00.00"},
        {u"Top %s %n", u"%d behind", u"Top %s %n", u"%d behind"},
        {u"Top %d%%", u"%s %s", u"Top 0%", u"%s %s"},
    };
    for (const Case& c : cases)
    {
        texts[60022] = c.topSpeed;
        texts[60032] = c.behind;
        DeleteAll(manager);
        race = new kxFinish();
        manager.Add(race);
        gate = new kxCheckpoint();
        manager.Add(gate);
        std::vector<kxCar*> cars = Start(2);
        carGame.localCar = cars[1]->id;
        // The local car finishes; the other still races, behind it.
        kxTriggerFinishPayload reached{cars[1]->id, gate->id};
        kxSend(race, kxTriggerFinish, reached);
        race->racers[0].place = 1;
        race->racers[0].checkpointsPassed = 0;
        race->racers[0].distance = race->racers[1].history.back().distance;
        LogCapture capture;
        Render();
        EXPECT_TRUE(overlay->Has(c.speedShown)) << std::string(c.topSpeed.begin(), c.topSpeed.end());
        EXPECT_TRUE(overlay->Has(c.behindShown)) << std::string(c.behind.begin(), c.behind.end());
        EXPECT_EQ(capture.Has(u"shown as it stands"),
                  c.speedShown == c.topSpeed || c.behindShown == c.behind);
        // The screen is drawn every frame; the log is told once.
        const std::size_t lines = capture.Lines().size();
        Render();
        EXPECT_EQ(capture.Lines().size(), lines);
    }
    // However many texts that do not fit, the language table writes no more than any one outside source may.
    LogCapture capture;
    for (int i = 0; i < 3 * static_cast<int>(kxLogManager::kSourceBurst); ++i)
    {
        texts[60022] = FormatWide("Top %d ", i) + u"%s";
        Render();
    }
    EXPECT_LE(capture.Lines().size(), static_cast<std::size_t>(kxLogManager::kSourceBurst));
    texts.erase(60022);
    texts.erase(60032);
}

} // namespace

namespace
{

std::string ReadDataFile(const std::string& name)
{
    std::ifstream in(std::string(VR_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The width of the finish screen's top panel as the sample data's build writes it: "FinishTop.KXT <width> ...".
bool SampleTopPanelWidth(float& width)
{
    const std::string build = ReadDataFile("CMakeLists.txt");
    const std::string name = "\"FinishTop.KXT ";
    const std::size_t at = build.find(name);
    if (at == std::string::npos)
    {
        return false;
    }
    std::istringstream fields(build.substr(at + name.size()));
    fields >> width;
    return !fields.fail();
}

// The sample English texts in the engine's table while it lives; the table as it was after.
class SampleTexts
{
public:
    SampleTexts() : texts(*gEngine->language.texts), before(texts)
    {
        std::vector<kxLanguageEntry> entries;
        std::string error;
        loaded = ParseLanguageSource(ReadDataFile("language/English.txt"), entries, error) && !entries.empty();
        for (const kxLanguageEntry& entry : entries)
        {
            texts[entry.key] = entry.text;
        }
    }
    ~SampleTexts() { texts = before; }
    SampleTexts(const SampleTexts&) = delete;
    SampleTexts& operator=(const SampleTexts&) = delete;

    bool loaded = false;

private:
    kxIdNameMap& texts;
    const kxIdNameMap before;
};

// The finish screen's table with the sample English texts and the font the game draws it in (the second HUD
// face at size 9 with its outline of 2): every column head and cell, outline included, ends on the dark panel
// behind the table. The best-lap column once started past the panel's right edge.
TEST_F(RaceDisplayTest, TheFinishTableEndsOnItsPanel)
{
    float panelWidth = 0.0f;
    ASSERT_TRUE(SampleTopPanelWidth(panelWidth));
    const SampleTexts english;
    ASSERT_TRUE(english.loaded);
    const auto tableFont = kxTrueTypeFont::CreateWithRanges(nullptr, 31, RaceText(555661), 9, false, 0.0f, 2.0f,
                                                            kWhite, Colour{0.0f, 0.0f, 0.0f, 1.0f});
    ASSERT_GT(tableFont->MeasureString(u"0"), 0.0f) << "no face to measure with";
    scope.game.hudFont = tableFont.get();

    // The local racer won; behind it one finished, one ran out of time, one was wrecked and one still races.
    // Laps past ten minutes give the widest figures.
    std::vector<kxCar*> cars = Start(5);
    carGame.localCar = cars[0]->id;
    for (kxCar* car : {cars[0], cars[1]})
    {
        kxTriggerFinishPayload reached{car->id, gate->id};
        kxSend(race, kxTriggerFinish, reached);
    }
    ASSERT_EQ(race->localFinished, 1);
    race->racers[2].timedOut = 1;
    race->racers[3].wrecked = 1;
    for (kxRacer& racer : race->racers)
    {
        racer.lapTimes = {754.56f, 748.88f};
    }
    Render();

    std::vector<std::u16string> table;
    for (const DrawnText& t : overlay->texts)
    {
        if (t.screen != kAnchorTopLeft || t.text.empty())
        {
            continue;
        }
        table.push_back(t.text);
        const float right = t.at.x + tableFont->MeasureString(t.text) + 2.0f * tableFont->spacing;
        EXPECT_LE(right, panelWidth) << std::string(t.text.begin(), t.text.end()) << " at x " << t.at.x;
    }
    for (const std::int32_t shown : {60023, 60024, 60030, 60031})
    {
        EXPECT_NE(std::find(table.begin(), table.end(), RaceText(shown)), table.end()) << shown;
    }
    EXPECT_NE(std::find(table.begin(), table.end(), u"12:28.88"), table.end()) << "a best lap";
}

} // namespace
