#include <gtest/gtest.h>

#include "engine/render/Texture.h"
#include "game/frontend/FrontEndTestSupport.h"
#include "game/frontend/MissionSection.h"

namespace
{

class MissionSectionTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        WriteMission(u"Mission1.kxScript", {{"name", 51001}, {"description", 51011}, {"aiMode", 3}, {"playOnce", 1}});
        WriteMission(u"Mission2.kxScript",
                     {{"playOnce", 1},
                      {"forcedCars", std::vector<kxScriptForcedCar>{{u"Police", 1}, {}, {}, {}}}});
        WriteMission(u"Mission3.kxScript", {{"playOnce", 1}, {"aiMode", 4}});
        WriteMission(u"Other.kxScript", {});
        WriteMission(u"MP\\Match.kxScript", {{"aiMode", 1}, {"playOnce", 0}});
    }

    static std::vector<std::u16string> Files(const std::vector<kxMissionRecord>& records)
    {
        std::vector<std::u16string> files;
        for (const kxMissionRecord& record : records)
        {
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
    EXPECT_TRUE(entities.entities.empty()) << "the scripts' roots are gone";

    EXPECT_EQ(Files(single), (std::vector<std::u16string>{u"SCRIPTS\\MISSION1.KXSCRIPT", u"SCRIPTS\\MISSION2.KXSCRIPT",
                                                          u"SCRIPTS\\MISSION3.KXSCRIPT"}));
    EXPECT_EQ(Files(multi), (std::vector<std::u16string>{u"SCRIPTS\\MP\\MATCH.KXSCRIPT"}));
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
    const std::pair<std::int32_t, std::u16string> cases[] = {
        {0, u"SCRIPTS\\MISSION1.KXSCRIPT"}, {2, u"SCRIPTS\\MISSION3.KXSCRIPT"}, {4, u"SCRIPTS\\MISSION2.KXSCRIPT"}};
    for (const auto& [counter, file] : cases)
    {
        GameConfig.missionCounter = counter;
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
        EXPECT_NE(ToUpperCopy(picture->name).find(ToUpperCopy(u"Menu_" + character + u".KXT")), std::u16string::npos)
            << std::string(character.begin(), character.end());
    }
}

} // namespace
