// The passenger's body: its ragdoll's hinges hold the limbs together from the pose they were made in through
// a fall, wherever the fall starts; the damage a car passes to its fare names its message.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <string>

#include "TaxiFixture.h"
#include "engine/physics/Joint.h"
#include "engine/physics/RigidBody.h"
#include "game/vehicles/cartypes/EntityCamera.h"

namespace
{

using PassengerBodyTest = TaxiFixture;

// The widest gap between the two ends of the passenger's hinges: where the hinge sits on the parent limb's
// body and where it sits on the child's.
float WidestHingeGap(const kxPassenger& passenger, std::string& limb)
{
    float widest = 0.0f;
    for (const kxPassenger::Limb& each : passenger.limbs)
    {
        if (each.joint == nullptr)
        {
            continue;
        }
        dVector3 onParent;
        dVector3 onChild;
        dJointGetHingeAnchor(each.joint->OdeJoint(), onParent);
        dJointGetHingeAnchor2(each.joint->OdeJoint(), onChild);
        const float gap = (Vec3{static_cast<float>(onParent[0]), static_cast<float>(onParent[1]),
                                static_cast<float>(onParent[2])} -
                           Vec3{static_cast<float>(onChild[0]), static_cast<float>(onChild[1]),
                                static_cast<float>(onChild[2])})
                              .Length();
        if (gap > widest)
        {
            widest = gap;
            limb = WideToAnsi(each.bone->name);
        }
    }
    return widest;
}

// A car's chassis touches one of the passenger's limbs: it falls at any speed.
void KnockDown(kxPassenger& passenger, kxCar& car)
{
    kxContactPayload contact{};
    for (const kxPassenger::Limb& limb : passenger.limbs)
    {
        contact.self = contact.self == nullptr ? limb.geometry.get() : contact.self;
    }
    ASSERT_NE(contact.self, nullptr) << "the sample figure's bones carry boxes";
    contact.other = car.GetChassis();
    contact.otherOwner = &car;
    contact.use = 1;
    kxSend(&passenger, kxContact, contact);
    ASSERT_GT(passenger.fallTimeLeft, 0.0f);
}

} // namespace

// A posed figure's hinges meet within 5 cm. In a fall the world's solver lets a hinge give under the body's
// weight on the ground, up to some 25 cm for the sample figure: a hinge made away from its bodies opens by a
// limb's length (40 units and more).
constexpr float kPosedSlack = 0.5f;
constexpr float kFallingSlack = 3.0f;

TEST_F(PassengerBodyTest, AKnockedDownFaresHingesHoldItsLimbsTogetherWhileItFallsAndLies)
{
    WritePassengerType();
    kxCar* car = MakeCar(Vec3{300.0f, 0.0f, 0.0f}, Vec3{}, false);
    kxPassenger* passenger = MakePassenger(Vec3{0.0f, 0.0f, 50.0f}, 0, u"Pedestrians\\PedMan");
    ASSERT_FALSE(passenger->limbs.empty());
    std::string limb;
    EXPECT_LT(WidestHingeGap(*passenger, limb), kPosedSlack) << limb << ": as made";

    // Near the camera the waving animation poses the limbs.
    kxEntityCamera camera;
    camera.mainView = true;
    camera.SetPosition(Vec3{0.0f, 20.0f, 0.0f});
    kxVisTestPayload test;
    test.camera = &camera;
    kxSend(passenger, kxVisTest, test);
    ASSERT_TRUE(passenger->nearCamera);
    Run(0.5f);
    EXPECT_LT(WidestHingeGap(*passenger, limb), kPosedSlack) << limb << ": posed by the animation";

    KnockDown(*passenger, *car);
    float widest = 0.0f;
    std::string widestLimb;
    float time = 0.0f;
    float widestAt = 0.0f;
    // The fall lasts 3 s: it tumbles and comes to lie on the ground.
    for (; passenger->fallTimeLeft > kStep; time += kStep)
    {
        physics.Collide();
        physics.Step(kStep);
        Run(kStep);
        const float gap = WidestHingeGap(*passenger, limb);
        if (gap > widest)
        {
            widest = gap;
            widestLimb = limb;
            widestAt = time;
        }
    }
    EXPECT_GT(time, 2.5f);
    EXPECT_LT(widest, kFallingSlack) << widestLimb << " at " << widestAt << " s into the fall";
    EXPECT_LT(passenger->position.y, 20.0f) << "it lies on the ground";
    EXPECT_LT((passenger->position - Vec3{0.0f, 0.0f, 50.0f}).Length(), 30.0f) << "where it stood";
}

// Far from the camera the limbs are not posed, yet a fare knocked down there falls where it stands, limbs
// joined: not where its body was made or last seen.
TEST_F(PassengerBodyTest, AFareKnockedDownOutOfTheCamerasRangeFallsWhereItStands)
{
    WritePassengerType();
    kxCar* car = MakeCar(Vec3{300.0f, 0.0f, 0.0f}, Vec3{}, false);
    kxPassenger* passenger = MakePassenger(Vec3{0.0f, 0.0f, 50.0f}, 0, u"Pedestrians\\PedMan");
    const Vec3 stands{1000.0f, 0.0f, -400.0f};
    passenger->SetPosition(stands);
    ASSERT_FALSE(passenger->nearCamera);
    KnockDown(*passenger, *car);
    float widest = 0.0f;
    std::string limb;
    for (int step = 0; step < 20; ++step)
    {
        physics.Collide();
        physics.Step(kStep);
        Run(kStep);
        widest = std::max(widest, WidestHingeGap(*passenger, limb));
    }
    EXPECT_LT((passenger->position - stands).Length(), 30.0f);
    EXPECT_LT(widest, kFallingSlack) << limb;
}

TEST_F(PassengerBodyTest, ThePassengerDamagePayloadRecordsItsMessagesName)
{
    const kxPassengerDamagePayload hurt;
    EXPECT_EQ(hurt.fraction, 0.0f);
    EXPECT_EQ(hurt.sourceId, 0);
    const kxIdNameMap names = IdNameRegistrySnapshot();
    const auto found = names.find(kxPassengerDamage.Id());
    ASSERT_NE(found, names.end());
    EXPECT_EQ(found->second, u"kxPassengerDamage");
}
