/*
 * Checks a car preview against a table of three types: which cars it offers, which one it shows,
 * and how it turns. The owned cars in GameConfig are set before a preview is constructed, and the
 * offered list is then read from its cars. Selecting, forcing and releasing are checked through
 * the shown pointer and the kept indices. Turning is checked frame by frame, with the input set
 * before each Update.
 */
#include <gtest/gtest.h>

#include "game/frontend/CarPreview.h"
#include "game/frontend/FrontEndTestSupport.h"

namespace
{

class CarPreviewTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        SetCarTypes({{u"Coupe", 1, 2}, {u"Police", 2, 2}, {u"T32", 1, 2}});
    }

    static std::vector<std::u16string> Names(const kxCarPreview& preview)
    {
        std::vector<std::u16string> names;
        for (const kxCarType* type : preview.cars)
        {
            names.push_back(type->name);
        }
        return names;
    }
};

TEST_F(CarPreviewTest, TheCareersOwnCarsAreOfferedInTheirOrderElseEveryType)
{
    struct Case
    {
        const char* name;
        std::vector<std::u16string> owned;
        std::vector<std::u16string> offered;
    };
    // Owned names match types without regard to case, so "COUPE" finds Coupe, and T32 comes first
    // because it is owned first. When no name matches, the whole table is offered, as for an empty
    // list.
    const Case cases[] = {
        {"a new career", {}, {u"Coupe", u"Police", u"T32"}},
        {"two owned cars", {u"T32", u"COUPE"}, {u"T32", u"Coupe"}},
        {"owned cars of no type there is", {u"Hovercraft"}, {u"Coupe", u"Police", u"T32"}},
    };
    for (const Case& c : cases)
    {
        GameConfig.ownedCars.clear();
        for (const std::u16string& name : c.owned)
        {
            GameConfig.ownedCars.push_back(kxOwnedCar{name, 1.0f, 60.0f});
        }
        const kxCarPreview preview(420.0f, 180.0f);
        EXPECT_EQ(Names(preview), c.offered) << c.name;
        EXPECT_NE(preview.GetTexture(), nullptr) << "its own picture";
    }
}

TEST_F(CarPreviewTest, AForcedCarHoldsTheChoiceUntilItIsReleased)
{
    kxCarPreview preview(420.0f, 180.0f);
    preview.SelectCar(2, 1);
    EXPECT_EQ(preview.shown, CarTypes[2].get());

    EXPECT_TRUE(preview.ForceCar(CarTypes[1]->id, 0));
    EXPECT_EQ(preview.shown, CarTypes[1].get());
    EXPECT_FALSE(preview.ForceCar(CarTypes[1]->id, 1)) << "already forced";
    // A choice made while a car is forced is dropped, not kept for later: the index stays 2, so
    // the release brings back T32 in colour 1.
    preview.SelectCar(0, 0);
    EXPECT_EQ(preview.carIndex, 2) << "no choice while forced";
    EXPECT_EQ(preview.shown, CarTypes[1].get());

    EXPECT_TRUE(preview.ReleaseCar());
    EXPECT_EQ(preview.shown, CarTypes[2].get()) << "the last choice again";
    EXPECT_EQ(preview.colourIndex, 1);
    EXPECT_FALSE(preview.ReleaseCar());

    EXPECT_TRUE(preview.ForceCar(static_cast<std::int32_t>(HashNameNoCase(u"Hovercraft")), 0));
    EXPECT_NE(preview.shown, nullptr) << "a type no car has shows some type";
}

TEST_F(CarPreviewTest, ADragBelowThePicturesTopTurnsTheCarWithTheSquareOfTheMouseSpeed)
{
    kxCarPreview preview(420.0f, 180.0f);
    preview.SetScreenPosition(Vec2{300.0f, 200.0f});
    const float dt = 0.25f;

    // The picture's top edge is at y 200, so 229 is 29 pixels down and 230, pressed later, is 30,
    // the first row that starts a drag.
    PressAt(400, 229);
    preview.Update(dt);
    EXPECT_FALSE(preview.dragging) << "the top 30 pixels start no drag";
    EXPECT_EQ(preview.angle, 0.25f) << "it turns by itself at a radian a second";
    Release(255);
    input.NextFrame();
    preview.Update(dt);

    PressAt(400, 230);
    input.motion = Vec3{10.0f, 0.0f, 0.0f};
    preview.Update(dt);
    EXPECT_TRUE(preview.dragging);
    // Two free updates of 0.25 gave 0.5. A dragged frame adds no turning of its own: motion 10
    // gives -0.1, and motion -20 below gives +0.4, four times as much for twice the speed and the
    // other way.
    EXPECT_FLOAT_EQ(preview.angle, 0.5f - 0.1f);
    input.NextFrame();
    input.cursorAt = IntPoint{900, 900};
    input.motion = Vec3{-20.0f, 0.0f, 0.0f};
    preview.Update(dt);
    EXPECT_FLOAT_EQ(preview.angle, 0.4f + 0.4f) << "the drag goes on outside the picture";

    Release(255);
    input.NextFrame();
    preview.Update(dt);
    EXPECT_FALSE(preview.dragging);
    EXPECT_FLOAT_EQ(preview.angle, 0.8f + 0.25f);
}

} // namespace
