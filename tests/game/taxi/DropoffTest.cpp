// The drop-off: its passenger list as passengers come and go, the links it hands them, when it shows on the
// street and the mini-map, and its name.
#include <gtest/gtest.h>

#include "TaxiFixture.h"
#include "game/taxi/Dropoff.h"
#include "game/vehicles/cartypes/EntityCamera.h"

namespace
{

using DropoffTest = TaxiFixture;

TEST_F(DropoffTest, PassengersComeAndGoOneOccurrenceAtATimeAndTakeItsLinks)
{
    auto* dropoff = Add(new kxDropoff());
    dropoff->links = {11, 12};
    dropoff->failureLinks = {13};
    for (int i = 0; i < 2; ++i)
    {
        kxAddPassengerPayload add;
        add.passengerId = 77;
        kxSend(dropoff, kxAddPassenger, add);
        EXPECT_EQ(add.deliveryLinks, (std::vector<std::int32_t>{11, 12}));
        EXPECT_EQ(add.failureLinks, std::vector<std::int32_t>{13});
    }
    kxDelPassengerPayload del;
    del.passengerId = 77;
    kxSend(dropoff, kxDelPassenger, del);
    EXPECT_EQ(dropoff->passengers, std::vector<std::int32_t>{77});
    kxSend(dropoff, kxDelPassenger, del);
    EXPECT_TRUE(dropoff->passengers.empty());
    // A passenger leaving the scene says so itself.
    kxPassenger* passenger = MakePassenger(Vec3{}, dropoff->id);
    EXPECT_EQ(dropoff->passengers, std::vector<std::int32_t>{passenger->id});
    passenger->Delete();
    EXPECT_TRUE(dropoff->passengers.empty());
}

TEST_F(DropoffTest, ItShowsOnlyOnceTriggeredAndOnlyForAPassengerThatAsksForIt)
{
    kxEntityCamera camera;
    camera.mainView = true;
    auto* dropoff = Add(new kxDropoff());
    kxCar* cab = MakeCar(Vec3{});
    carGame.localCar = cab->id;
    kxPassenger* passenger = MakePassenger(Vec3{500.0f, 0.0f, 0.0f}, dropoff->id);
    const auto answer = [&] {
        kxVisTestPayload test;
        test.camera = &camera;
        kxSend(dropoff, kxVisTest, test);
        return test.visible;
    };
    EXPECT_FALSE(answer()) << "waiting on foot: not asked for";
    passenger->car = cab->id;
    EXPECT_TRUE(answer()) << "carried by the local car";
    EXPECT_FALSE(dropoff->visible) << "no model yet: nothing to see on the street";
    EXPECT_EQ(dropoff->hudTexture, nullptr) << "untriggered: no mini-map icon";
    kxTriggerRenderPayload marker;
    kxSend(dropoff, kxTriggerRender, marker);
    EXPECT_NE(dropoff->model, nullptr) << "the editor's marker loads the model";
    EXPECT_EQ(dropoff->hudTexture, nullptr);
    std::int32_t subject = 0;
    dropoff->enabled = 0;
    kxSend(dropoff, kxTriggerMessage, subject);
    EXPECT_NE(dropoff->hudTexture, nullptr) << "a trigger shows it, disabled or not";
    passenger->active = false;
    EXPECT_FALSE(answer()) << "a finished passenger no longer asks";
}

TEST_F(DropoffTest, ItsNameIsTheLanguageTextOfItsNameId)
{
    auto* dropoff = Add(new kxDropoff());
    dropoff->nameId = 99310;
    kxGetNamePayload name;
    kxSend(dropoff, kxGetName, name);
    EXPECT_EQ(name.name, RaceText(99310));
}

} // namespace
