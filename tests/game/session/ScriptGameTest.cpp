// The scripted session on a running game state: the sample script's start held, darkening, until a key,
// Enter and two seconds of world steps counted by its count node, and "LOADSCRIPT" replacing the script's
// nodes (or leaving none for a missing file).
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "engine/files/FileSystem.h"
#include "engine/render/RenderTestSupport.h"
#include "game/mission/logic/LogicNodes.h"
#include "game/mission/logic/StartTrigger.h"
#include "game/session/ScriptGame.h"
#include "tools/script/ScriptSource.h"

namespace
{

const char* const kAutoload = R"(
node start kxStartTrigger pauseOnStart=1 links=enter,wait
node enter kxKeyTrigger keys=28 links=both
node wait kxTimeTrigger duration=2 links=both
node both kxCountTrigger target=2
root start
)";

const char* const kPause = R"(
node start kxStartTrigger pauseOnStart=1
root start
)";

class ScriptGameTest : public GameFixture
{
protected:
    void SetUp() override
    {
        testMode = 1;
        GameFixture::SetUp();
        auto source = std::make_unique<MemoryFileSource>();
        AddScript(*source, u"Scripts\\Autoload.kxScript", kAutoload);
        AddScript(*source, u"Scripts\\Pause.kxScript", kPause);
        kxFileSystem::AddSource(std::move(source));
        gEngine->SetMLP(game.get(), true);
        session = new kxScriptGame(u"Scripts\\Autoload.kxScript");
        game->gameMode = session;
        game->entities->Add(session);
        session->Prepare();
        session->Start();
    }
    void TearDown() override
    {
        GameFixture::TearDown();
        kxFileSystem::RemoveAllSources();
    }

    static void AddScript(MemoryFileSource& source, const std::u16string& name, const char* text)
    {
        kxScript script;
        std::string error;
        ASSERT_TRUE(ParseScriptSource(text, script, error)) << error;
        source.files[MemoryFileSource::Upper(name)] = WriteScript(script);
    }

    template <typename Node>
    std::vector<Node*> Nodes()
    {
        std::vector<Node*> found;
        for (const auto& [id, entity] : game->entities->entities)
        {
            if (auto* node = dynamic_cast<Node*>(entity))
            {
                found.push_back(node);
            }
        }
        return found;
    }

    std::u16string CountText()
    {
        const std::vector<kxCountTrigger*> counts = Nodes<kxCountTrigger>();
        EXPECT_EQ(counts.size(), 1u);
        kxTriggerTextPayload payload{u"", 0};
        if (!counts.empty())
        {
            kxSend(counts[0], kxTriggerText, payload);
        }
        return payload.text;
    }

    kxScriptGame* session = nullptr;
};

TEST_F(ScriptGameTest, TheSampleScriptHoldsTheStartUntilAKeyThenCountsEnterAndTwoSeconds)
{
    EXPECT_EQ(session->scriptName, u"Autoload");
    ASSERT_EQ(session->rootHandles.size(), 1u);
    EXPECT_TRUE(game->startScreen);
    // Held: the screen darkens and no world step runs, so the time trigger waits.
    for (int i = 0; i < 30; ++i)
    {
        Frame(0.1);
    }
    EXPECT_EQ(game->startScreenFade, 1.0f);
    EXPECT_EQ(CountText(), u"0");

    input->pressed = {28};
    Frame(0.1);
    input->pressed.clear();
    EXPECT_FALSE(game->startScreen);
    EXPECT_EQ(CountText(), u"1");
    for (int i = 0; i < 19; ++i)
    {
        Frame(0.1);
    }
    EXPECT_EQ(CountText(), u"1");
    for (int i = 0; i < 3; ++i)
    {
        Frame(0.1);
    }
    EXPECT_EQ(CountText(), u"2");
    EXPECT_EQ(game->startScreenFade, 0.0f);
}

TEST_F(ScriptGameTest, LoadScriptReplacesTheScriptsNodes)
{
    input->pressed = {57};
    Frame(0.1);
    input->pressed.clear();
    ASSERT_FALSE(game->startScreen);

    ASSERT_TRUE(game->ExecuteCommand(u"LOADSCRIPT", u"Pause"));
    EXPECT_EQ(session->scriptName, u"Pause");
    EXPECT_TRUE(Nodes<kxCountTrigger>().empty());
    ASSERT_EQ(Nodes<kxStartTrigger>().size(), 1u);
    EXPECT_EQ(session->rootHandles, std::vector<std::int32_t>{Nodes<kxStartTrigger>()[0]->id});
    EXPECT_TRUE(game->startScreen);

    // A missing file leaves the game with no script at all.
    ASSERT_TRUE(game->ExecuteCommand(u"LOADSCRIPT", u"Missing"));
    game->entities->FlushDeletes();
    EXPECT_TRUE(Nodes<kxTrigger>().empty());
    EXPECT_TRUE(session->rootHandles.empty());
}

} // namespace
