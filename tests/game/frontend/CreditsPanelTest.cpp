// The closing picture: keys do nothing for its first five seconds, and nothing on it says so until then;
// from then on a line names the keys, and they end the program.
#include <gtest/gtest.h>

#include "FrontEndFixture.h"
#include "game/frontend/CreditsPanel.h"

namespace
{

class DemoPanelTest : public FrontEndFixture
{
protected:
    // Whether the last frame's drawing held the key line.
    bool HintShown() const { return overlay->Find("text", *gEngine->language.GetText(kxDemoPanel::kHintText)) != nullptr; }
    void Frame(kxDemoPanel& panel, float dt, int key = -1)
    {
        gEngine->frameTime = dt;
        input.NextFrame();
        if (key >= 0)
        {
            input.pressed = {key};
        }
        panel.HandleInput();
        panel.Update();
        overlay->drawn.clear();
        panel.DrawContents();
    }
};

TEST_F(DemoPanelTest, KeysCountAndAreNamedOnlyAfterFiveSeconds)
{
    kxDemoPanel panel(u"Demo.KXT");
    panel.Activate();
    for (int i = 0; i < 49; ++i)
    {
        Frame(panel, 0.1f, i % 10 == 0 ? kxKey::Escape : -1);
        EXPECT_FALSE(HintShown()) << i;
    }
    EXPECT_TRUE(gEngine->Running()) << "keys in the first five seconds do nothing";
    Frame(panel, 0.2f);
    EXPECT_TRUE(HintShown());
    Frame(panel, 0.1f, kxKey::Enter);
    EXPECT_FALSE(gEngine->Running());
    panel.Deactivate();
    panel.Release();
}

} // namespace
