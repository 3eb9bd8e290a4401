/*
 * Tests how mission records are read from script files and how a mission section chooses and draws
 * the current one. The fixture writes five scripts under different names and folders; the tests
 * read them through ReadMissionRecords or let a kxMissionSection built on a RecordingPanel do it.
 * GameConfig.missionCounter ties the two together: it decides which records are locked and which
 * record is current, so it is set before the records are read or the section is built.
 */
#include <gtest/gtest.h>

#include "engine/render/Texture.h"
#include "game/frontend/FrontEndTestSupport.h"
#include "game/frontend/MissionSection.h"
#include "game/session/GameState.h"

namespace
{

class MissionSectionTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // The name and description are text ids here; the record read from this script must hold
        // the language texts themselves.
        WriteMission(u"Mission1.kxScript", {{"name", 51001}, {"description", 51011}, {"aiMode", 3}, {"playOnce", 1}});
        // Of the four forced car slots the first alone has a name, so this script yields one fixed
        // car and three free ones.
        WriteMission(u"Mission2.kxScript",
                     {{"playOnce", 1},
                      {"forcedCars", std::vector<kxScriptForcedCar>{{u"Police", 1}, {}, {}, {}}}});
        WriteMission(u"Mission3.kxScript", {{"playOnce", 1}, {"aiMode", 4}});
        // This name does not match Mission*.kxScript, so it must not turn up among the
        // single-player records.
        WriteMission(u"Other.kxScript", {});
        // The one script with playOnce 0: it must come out unlocked whatever the counter says.
        WriteMission(u"MP\\Match.kxScript", {{"aiMode", 1}, {"playOnce", 0}});
    }

    static std::vector<std::u16string> Files(const std::vector<kxMissionRecord>& records)
    {
        std::vector<std::u16string> files;
        for (const kxMissionRecord& record : records)
        {
            // at() throws on a record without a script file, so such a record fails the test
            // instead of being read out of bounds.
            files.push_back(record.scriptFiles.at(0));
        }
        return files;
    }
};

TEST_F(MissionSectionTest, RecordsComeFromTheStartNodesOfTheListedScriptsWhichAreDeletedAgain)
{
    GameConfig.missionCounter = 2;
    const std::vector<kxMissionRecord> single = ReadMissionRecords(u"Scripts\\Mission*.kxScript", 2);
    const std::vector<kxMissionRecord> multi = ReadMissionRecords(u"Scripts\\MP\\*.kxScript", 2);
    // The records are examined after the scripts' entities are gone, so they have to carry their
    // own texts and numbers.
    EXPECT_TRUE(entities.entities.empty()) << "the scripts' roots are gone";

    EXPECT_EQ(Files(single), (std::vector<std::u16string>{u"SCRIPTS\\MISSION1.KXSCRIPT", u"SCRIPTS\\MISSION2.KXSCRIPT",
                                                          u"SCRIPTS\\MISSION3.KXSCRIPT"}));
    EXPECT_EQ(Files(multi), (std::vector<std::u16string>{u"SCRIPTS\\MP\\MATCH.KXSCRIPT"}));
    // An assertion that stops the test, because the indices up to 2 below would run past a shorter
    // list.
    ASSERT_EQ(single.size(), 3u);
    EXPECT_EQ(single[0].name, LanguageText(51001));
    EXPECT_EQ(single[0].description, LanguageText(51011));
    EXPECT_EQ(single[0].value, 3);
    EXPECT_EQ(single[2].value, 4);
    // With the counter at 2 only the third of the career-order missions is open.
    EXPECT_EQ(single[0].locked, 1);
    EXPECT_EQ(single[1].locked, 1);
    EXPECT_EQ(single[2].locked, 0);
    EXPECT_EQ(multi[0].locked, 0) << "not in career order";
    // A slot without a car name leaves the car free.
    EXPECT_EQ(single[0].slots[0].car, 0);
    // The script spells the car Police; hashing without regard to case makes it equal to the hash
    // of POLICE.
    EXPECT_EQ(single[1].slots[0].car, static_cast<std::int32_t>(HashNameNoCase(u"POLICE")));
    EXPECT_EQ(single[1].slots[0].colour, 1);
    for (const kxMissionRecord& record : single)
    {
        EXPECT_EQ(record.secondFlag, 0);
    }
}

TEST_F(MissionSectionTest, TheCareerCounterPicksTheCurrentMissionWrappingAndThePictureIsTheCharacters)
{
    files->files[u"TEXTURES\\MENU_.KXT"] = {};
    files->files[u"TEXTURES\\MENU_DRIVER.KXT"] = {};
    // The counter is taken modulo the three missions: 0 gives index 0, 2 gives index 2, and 4
    // wraps to index 1, the second mission.
    const std::pair<std::int32_t, std::u16string> cases[] = {
        {0, u"SCRIPTS\\MISSION1.KXSCRIPT"}, {2, u"SCRIPTS\\MISSION3.KXSCRIPT"}, {4, u"SCRIPTS\\MISSION2.KXSCRIPT"}};
    for (const auto& [counter, file] : cases)
    {
        GameConfig.missionCounter = counter;
        // The panel is declared before the section that is built on it, so it is destroyed after
        // it.
        RecordingPanel menu;
        const kxMissionSection section(&menu, false);
        ASSERT_NE(section.CurrentRecord(), nullptr);
        EXPECT_EQ(section.CurrentRecord()->scriptFiles[0], file) << counter;
        EXPECT_EQ(menu.children.size(), 2u) << "the two buttons";
    }

    for (const std::u16string character : {u"", u"Driver"})
    {
        GameConfig.characterName = character;
        RecordingPanel menu;
        const kxMissionSection section(&menu, false);
        const kxTexture* picture = section.groups[0].picture->background.GetTexture();
        ASSERT_NE(picture, nullptr);
        // Searching for the file name lets a folder stand in front of it, and upper-casing both
        // sides ignores case. The empty character name must lead to MENU_.KXT, Driver to
        // MENU_DRIVER.KXT.
        EXPECT_NE(ToUpperCopy(picture->name).find(ToUpperCopy(u"Menu_" + character + u".KXT")), std::u16string::npos)
            << std::string(character.begin(), character.end());
    }
}

// The player sees which mission Start plays: its name under the picture and its description in lines that fit
// the picture's width, below the name; a multiplayer section names none (the lobby draws the match).
TEST_F(MissionSectionTest, TheCurrentMissionIsNamedAndDescribedUnderThePicture)
{
    // These global pointers borrow the engine's font, so they are set back to null at the end of
    // the test.
    GameFonts[12] = GameFonts[13] = gEngine->font.get();
    GameConfig.missionCounter = 1;
    for (const bool multiplayer : {false, true})
    {
        RecordingPanel menu;
        kxMissionSection section(&menu, multiplayer);
        section.singlePlayer = multiplayer ? 0 : 1;
        // With two records and a counter of 1 the second one is current, whatever the scripts
        // supplied; its texts are then replaced by known ones.
        section.groups[0].records.resize(2);
        section.groups[0].records[1].name = u"Around the Block";
        section.groups[0].records[1].description = u"Two laps round the block against three racers in cars like yours.";
        // Forgets what was recorded before, so the texts found below come from this one Draw.
        drawn->records.clear();
        kxWidgetContext context = Context();
        section.Draw(context);
        const OverlayRecord* name = drawn->Text(u"Around the Block");
        if (multiplayer)
        {
            EXPECT_EQ(name, nullptr);
            continue;
        }
        ASSERT_NE(name, nullptr);
        EXPECT_GE(name->rect.top, section.position.y + 256.0f) << "under the picture";
        std::vector<OverlayRecord> lines;
        for (const OverlayRecord& r : drawn->Of("text"))
        {
            // Whatever text is not the name counts as a line of the description.
            if (r.text != name->text)
            {
                lines.push_back(r);
            }
        }
        ASSERT_GE(lines.size(), 2u) << "the description is wider than the picture";
        std::u16string joined;
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            // The lines are joined with one space, so wrapping may break at spaces but must not
            // lose, repeat or split a word.
            joined += (i == 0 ? u"" : u" ") + lines[i].text;
            EXPECT_GT(lines[i].rect.top, (i == 0 ? *name : lines[i - 1]).rect.top) << "line by line, below the name";
            // At ten pixels a character a line holds at most 23 characters. The description has
            // 65, so it needs at least three lines.
            EXPECT_LE(lines[i].text.size() * 10, 236u) << "inside the picture's width";
            EXPECT_LT(lines[i].rect.top + 12.0f, 410.0f) << "above the car's figures";
        }
        EXPECT_EQ(joined, section.groups[0].records[1].description) << "every word, in order";
    }
    GameFonts[12] = GameFonts[13] = nullptr;
}

} // namespace
