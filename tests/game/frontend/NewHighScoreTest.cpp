/*
 * Tests the screen that shows a track's best times above the order of the race just driven. The
 * fixture puts two tables into GameConfig.highScores, gives the screen the index of one and a race
 * order, and leaves activation to the tests. After Activate the screen is driven by messages:
 * Frame sends input, update and render in turn, and one test hands it a click as raw bytes. The
 * done flag and IsActive tell whether the screen has ended.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/EngineMessages.h"
#include "game/frontend/FrontEndTestSupport.h"
#include "game/frontend/NewHighScore.h"
#include "game/session/GameState.h"

namespace
{

class NewHighScoreTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // The HUD faces of sizes 12 and 15 measure ten pixels a character.
        GameFonts[12] = GameFonts[13] = gEngine->font.get();
        // The first table is empty and the second has two times, so showing the wrong index would
        // be noticed.
        GameConfig.highScores = {kxHighScoreTable{u"Other", {}},
                                 kxHighScoreTable{u"Track", {{u"Ann", u"Coupe", {}, 61.5f}, {u"Bo", u"T32", {}, 75.0f}}}};
        screen = std::make_unique<kxNewHighScore>();
        screen->SetTable(1);
        // The negative time of the second racer must appear as a dash in the lower table.
        screen->SetRaceOrder({{u"Bo", u"T32", {}, 70.25f}, {u"Cy", u"Police", {}, -1.0f}});
    }
    void TearDown() override
    {
        // The screen goes first, while the fonts and the engine its widgets were made with still
        // exist.
        screen.reset();
        GameFonts[12] = GameFonts[13] = nullptr;
        GameConfig.highScores.clear();
        ScreenFixture::TearDown();
    }

    // The game's frame: input and update of a world step, then the overlay passes 30 and 31.
    void Frame()
    {
        float step = 0.05f;
        kxSend(screen.get(), kxUserInput, step);
        kxSend(screen.get(), kxUpdate, step);
        // Moves the input on after the screen has seen it, so a press made before Frame reaches
        // that frame's input message.
        input.NextFrame();
        for (const std::int32_t pass : {30, 31})
        {
            kxRenderPayload payload;
            payload.passIndex = pass;
            kxSend(screen.get(), kxRender, payload);
            if (pass == 30)
            {
                // The records are not cleared between the passes, so this count separates what
                // pass 30 drew from what pass 31 added.
                drawnIn30 = drawn->records.size();
            }
        }
    }
    // Flattens the table row by row; with four columns, two rows give eight texts.
    static std::vector<std::u16string> Cells(const kxListBox& table)
    {
        std::vector<std::u16string> cells;
        for (const kxListRow& row : table.rows)
        {
            for (const kxListCell& cell : row.cells)
            {
                cells.push_back(cell.text.GetText());
            }
        }
        return cells;
    }

    std::unique_ptr<kxNewHighScore> screen;
    std::size_t drawnIn30 = 0;
};

TEST_F(NewHighScoreTest, BeforeItIsActivatedTheScreenIgnoresInputUpdatesAndRenders)
{
    Frame();
    EXPECT_TRUE(drawn->records.empty());
    EXPECT_FALSE(screen->IsActive());
    EXPECT_TRUE(screen->children.empty());
}

TEST_F(NewHighScoreTest, ItDrawsInPass31OnlyTheLevelsBestTimesAboveThisRacesOrder)
{
    screen->Activate();
    Frame();
    EXPECT_EQ(drawnIn30, 0u) << "nothing in another pass";
    const std::vector<OverlayRecord> images = drawn->Of("image");
    ASSERT_GE(images.size(), 1u);
    EXPECT_EQ(images.front().rect.left, 0.0f) << "the picture first, at its own size";
    EXPECT_NE(drawn->Text(LanguageText(60202)), nullptr) << "the upper table's header";
    EXPECT_NE(drawn->Text(LanguageText(60203)), nullptr) << "the lower table's header";

    // Times are shown as minutes, seconds and hundredths: 61.5 seconds become 1:01.50 and 75
    // become 1:15.00.
    EXPECT_EQ(Cells(*screen->upperTable),
              (std::vector<std::u16string>{u"1", u"Ann", u"Coupe", u"1:01.50", u"2", u"Bo", u"T32", u"1:15.00"}));
    EXPECT_EQ(Cells(*screen->lowerTable),
              (std::vector<std::u16string>{u"1", u"Bo", u"T32", u"1:10.25", u"2", u"Cy", u"Police", u"-"}));
    EXPECT_EQ(screen->upperTable->placement.GetPosition().x, 15.0f);
    EXPECT_EQ(screen->lowerTable->placement.GetPosition().y, 335.0f);
}

TEST_F(NewHighScoreTest, OnlyTheContinueButtonEndsTheScreen)
{
    screen->Activate();
    const kxButton& button = *screen->continueButton;
    const float captionWidth = button.caption.Width();
    EXPECT_GT(captionWidth, 0.0f);
    // The right edge moves left as the caption grows: a caption 80 pixels wide would put it at
    // 870.
    EXPECT_EQ(button.placement.x + button.placement.width, 950.0f - captionWidth);
    EXPECT_EQ(button.caption.offset.x, 20.0f) << "the caption starts 20 pixels in";

    // A row of the upper table.
    PressAt(60, 200);
    Frame();
    Release(255);
    Frame();
    EXPECT_EQ(screen->done, 0);
    EXPECT_TRUE(screen->IsActive());

    // Five pixels inside the button's left edge, taken from its placement because that depends on
    // the caption's width.
    PressAt(static_cast<int>(button.placement.x) + 5, 80);
    Frame();
    EXPECT_EQ(screen->done, 1);
    EXPECT_FALSE(screen->IsActive());
}

// kxItemClicked is four bytes, the sender's id; the screen reads it from bytes built by hand.
TEST_F(NewHighScoreTest, AClickIsReadFromTheFourBytesOfItsLayout)
{
    screen->Activate();
    const auto click = [this](std::int32_t id) {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &id, 4);
        return static_cast<kxMessageHandler*>(screen.get())->Handle(kxItemClicked.Id(), bytes, 4, 0);
    };
    // The click on a table is answered with 1 although it ends nothing, so the return value alone
    // does not tell that the screen is done.
    EXPECT_EQ(click(screen->upperTable->GetId()), 1);
    EXPECT_EQ(screen->done, 0);
    click(screen->continueButton->GetId());
    EXPECT_EQ(screen->done, 1);
}

} // namespace
