#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "CarTestSupport.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/mesh/Mesh.h"
#include "game/common/DamageScale.h"
#include "game/effects/marks/SpeedTrail.h"
#include "game/effects/particles/ParticleMakers.h"
#include "game/effects/projectiles/Explosion.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/DamageObject.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/drivers/Player.h"
#include "platform/gfx/NullDevice.h"

namespace
{

constexpr float kSimulationStep = 1.0f / 75.0f;
constexpr float kPi = 3.1415927f;

class CarSimulationTest : public CarFixture
{
protected:
    void SetUp() override
    {
        CarFixture::SetUp();
        coupe.gearCount = 4;
        // Reverse, neutral, then gears 1 to 4.
        coupe.gearRatios = {-3.0f, 0.0f, 3.2f, 2.1f, 1.5f, 1.1f};
        coupe.differentialRatio = 3.4f;
        coupe.transmissionEfficiency = 0.75f;
        coupe.torque = {100.0f, 200.0f, 400.0f};
        coupe.torqueScale = 2.0f;
        coupe.steeringAngle = 0.6f;
        coupe.brakePower = 1.0f;
        coupe.fuelDivisor = 1.0f;
        coupe.firstAxle = Vec3{0.0f, 3.5f, -15.0f};
        coupe.secondAxle = Vec3{0.0f, 3.5f, 15.0f};
        for (auto& row : DamageScale)
        {
            for (float& scale : row)
            {
                scale = 1.0f;
            }
        }
    }

    // A silent coupe in the scene, every wheel on the ground, moving at the world velocity.
    kxCar* Car(const Vec3& velocity = ZeroVector)
    {
        auto* car = new kxCar(&coupe, 0, true);
        car->Spawn(Vec3{0.0f, 0.0f, 200.0f}, IdentityQuaternion, ZeroVector, 0);
        car->body->SetLinearVelocity(velocity);
        Ground(*car, true);
        return car;
    }

    static void Ground(kxCar& car, bool grounded)
    {
        for (float& t : car.wheelAirTime)
        {
            t = grounded ? 0.0f : 1.0f;
        }
    }

    static void Step(kxCar& car, float dt = kSimulationStep)
    {
        kxSend(&car, kxUpdate, dt);
    }

    static void Hit(kxCar& car, float amount, std::int32_t kind, kxCollisionGeom* where = nullptr,
                    std::uint8_t forced = 0)
    {
        kxDamagePayload hit;
        hit.amount = amount;
        hit.type = kind;
        hit.hitGeometry = where;
        hit.forced = forced;
        kxSend(&car, kxDamageMessage, hit);
    }
};

// Hears deaths.
class Listener : public kxEntity
{
    KX_DECLARE_TYPE(Listener)
    KX_DECLARE_HANDLERS(Listener, kxEntity, kxOn<kxEntityKilled, &Listener::OnKilled>)

public:
    void OnKilled(const kxEntityKilledPayload* p) { heard.push_back(*p); }
    std::vector<kxEntityKilledPayload> heard;
};

TEST_F(CarSimulationTest, TorqueCurveAndWheelSpeedsInterpolateAndClamp)
{
    kxCar* car = Car();
    // Samples 100, 200, 400 at 0, 500 and 1000 rpm, scaled by 2.
    for (const auto& [rpm, torque] : {std::pair{0.0f, 200.0f}, std::pair{250.0f, 300.0f}, std::pair{500.0f, 400.0f},
                                      std::pair{750.0f, 600.0f}, std::pair{1000.0f, 800.0f},
                                      std::pair{5000.0f, 800.0f}, std::pair{-100.0f, 200.0f}})
    {
        EXPECT_FLOAT_EQ(car->EngineTorque(rpm), torque) << rpm;
    }
    // Standing still, gears 1 and -1 keep the engine at 1000; rolling at 100 forward, a gear's speed is the
    // wheels' turns times the ratios; a gear past the last reads the last ratio.
    const float perRatio = 100.0f / 3.5f * 3.4f * 60.0f / 6.2831855f;
    const struct
    {
        Vec3 velocity;
        std::int32_t gear;
        float rpm;
    } cases[] = {
        {ZeroVector, 1, 1000.0f},
        {ZeroVector, -1, 1000.0f},
        {ZeroVector, 2, 0.0f},
        {Vec3{0.0f, 0.0f, -100.0f}, 2, perRatio * 2.1f},
        {Vec3{0.0f, 0.0f, -100.0f}, 9, perRatio * 1.1f},
        {Vec3{0.0f, 0.0f, 100.0f}, 3, -perRatio * 1.5f},
    };
    for (const auto& c : cases)
    {
        car->body->SetLinearVelocity(c.velocity);
        EXPECT_NEAR(car->RpmForGear(c.gear), c.rpm, 0.01f) << c.gear << " at " << c.velocity.z;
    }
    // No torque samples or wheels of radius 0 give no drive and no wheel speed.
    coupe.torque.clear();
    EXPECT_EQ(car->EngineTorque(1000.0f), 0.0f);
    for (float& radius : coupe.wheelRadii)
    {
        radius = 0.0f;
    }
    car->body->SetLinearVelocity(Vec3{0.0f, 0.0f, -100.0f});
    EXPECT_EQ(car->RpmForGear(2), 0.0f);
}

// Three wheels that touched something within 0.15 s carry the car; a dead car is never on its wheels.
TEST_F(CarSimulationTest, ThreeWheelsOnTheGroundMakeTheCarGrounded)
{
    kxCar* car = Car();
    const struct
    {
        float airTimes[4];
        float health;
        bool grounded;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f, 0.0f}, 2000.0f, true},   {{0.0f, 0.0f, 0.0f, 1.0f}, 2000.0f, true},
        {{0.15f, 0.15f, 1.0f, 0.0f}, 2000.0f, true}, {{0.0f, 0.2f, 0.0f, 0.2f}, 2000.0f, false},
        {{0.16f, 0.0f, 0.0f, 1.0f}, 2000.0f, false}, {{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, false},
    };
    for (const auto& c : cases)
    {
        std::copy(std::begin(c.airTimes), std::end(c.airTimes), car->wheelAirTime);
        car->health = c.health;
        EXPECT_EQ(car->IsGrounded(), c.grounded)
            << c.airTimes[0] << " " << c.airTimes[1] << " " << c.airTimes[2] << " " << c.airTimes[3];
    }
}

TEST_F(CarSimulationTest, TheGearboxPrefersLaterGearsOnTiesAndHoldsTheCurrentOneByTheHysteresis)
{
    kxCar* car = Car();
    // A flat curve and equal ratios make every gear's drive the same.
    coupe.torque = {300.0f, 300.0f};
    coupe.gearRatios = {-3.0f, 0.0f, 2.0f, 2.0f, 2.0f, 2.0f};
    const struct
    {
        std::int32_t current;
        float hysteresis;
        bool grounded;
        std::int32_t chosen;
    } cases[] = {
        {1, 0.0f, true, 4},  {2, 0.5f, true, 2},  {3, 0.5f, true, 4},
        {1, 0.5f, true, 1},  {2, 0.5f, false, 2}, {7, 0.0f, false, 4},
    };
    for (const auto& c : cases)
    {
        car->gear = c.current;
        Ground(*car, c.grounded);
        EXPECT_EQ(car->ChooseGear(c.hysteresis), c.chosen) << c.current << " " << c.hysteresis;
    }
    // With falling ratios the first gear drives hardest at a standstill.
    coupe.gearRatios = {-3.0f, 0.0f, 3.2f, 2.1f, 1.5f, 1.1f};
    car->gear = 1;
    Ground(*car, true);
    EXPECT_EQ(car->ChooseGear(0.1f), 1);
}

TEST_F(CarSimulationTest, SteeringFactorAndSteeringTowardATarget)
{
    kxCar* car = Car();
    const struct
    {
        float speed;
        float demand;
        float factor;
    } factors[] = {
        {0.0f, 1.0f, 1.0f},    {29.0f, 0.0f, 1.0f},  {30.0f, 0.0f, 1.0f},  {167.5f, 0.0f, 0.6f},
        {305.0f, 0.0f, 0.15f}, {305.0f, 1.0f, 0.1f}, {1000.0f, -1.0f, 0.2f},
    };
    for (const auto& f : factors)
    {
        car->demand = f.demand;
        EXPECT_NEAR(car->SteerFactor(Vec3{0.0f, 0.0f, -f.speed}), f.factor, 1e-5f) << f.speed;
    }
    // The car at the origin looks along -z; the argument points from the target to the car. Positive
    // steering turns left.
    const struct
    {
        Vec3 target;
        std::int32_t gear;
        float steer;
    } cases[] = {
        {Vec3{0.0f, 0.0f, -100.0f}, 1, 0.0f},        // ahead
        {Vec3{100.0f, 0.0f, -100.0f}, 1, -kPi / 4},  // ahead to the right
        {Vec3{-100.0f, 0.0f, -100.0f}, 1, kPi / 4},  // ahead to the left
        {Vec3{100.0f, 0.0f, 100.0f}, 1, -1.0f},      // behind to the right: full lock
        {Vec3{-100.0f, 0.0f, 100.0f}, 1, 1.0f},      // behind to the left
        {Vec3{100.0f, 0.0f, -100.0f}, -1, kPi / 4},  // reversing turns the other way
        {Vec3{100.0f, 0.0f, -100.0f}, 0, 0.0f},      // neutral does not steer
    };
    car->body->SetPosition(ZeroVector);
    car->steerFactor = 1.0f;
    for (const auto& c : cases)
    {
        car->gear = c.gear;
        Vec3 fromTarget = ZeroVector - c.target;
        fromTarget.Normalize();
        EXPECT_NEAR(car->SteerToward(fromTarget, false), 0.0f, 1e-5f);
        EXPECT_NEAR(car->steer, c.steer, 1e-5f) << c.target.x << " " << c.target.z << " gear " << c.gear;
        EXPECT_NEAR(car->wheelAngle, c.steer * 0.6f, 1e-5f);
    }
    // Full lock cannot give a sharp turn at speed: the rest is returned. A car shoved by another holds
    // its wheel when asked to respect that.
    car->gear = 1;
    car->steerFactor = 0.5f;
    Vec3 aheadRight{-1.0f, 0.0f, 1.0f};
    aheadRight.Normalize();
    EXPECT_NEAR(car->SteerToward(aheadRight, false), kPi / 2 - 1.0f, 1e-5f);
    car->driftBlock = 0.5f;
    car->aiHold = 1;
    car->SteerToward(aheadRight, true);
    EXPECT_EQ(car->steer, 0.0f);
}

TEST_F(CarSimulationTest, EngineBrakesHandbrakeAndFuel)
{
    // In neutral or in the air the engine runs free: +6000 per second at full throttle, -4000 without,
    // between 1000 and the top of the curve (3 samples: 1500).
    kxCar* car = Car();
    const struct
    {
        float rpm;
        float throttle;
        float after;
    } engine[] = {{1000.0f, 1.0f, 1300.0f}, {1200.0f, 0.0f, 1000.0f}, {1100.0f, 0.0f, 1000.0f}, {1400.0f, 1.0f, 1500.0f}};
    for (const auto& e : engine)
    {
        car->gear = 0;
        car->rpm = e.rpm;
        car->throttle = e.throttle;
        Step(*car, 0.05f);
        EXPECT_NEAR(car->rpm, e.after, 0.01f) << e.rpm;
    }

    // Slower than 10 the brakes stop the car at once; faster they push, leaving the velocity to the
    // physics. Rolling backwards in a forward gear brakes fully.
    const struct
    {
        float vz;
        std::int32_t gear;
        float throttle;
        float brake;
        float after;
    } brakes[] = {
        {-5.0f, 2, 0.0f, 1.0f, 0.0f}, {-50.0f, 2, 0.0f, 1.0f, -50.0f}, {-5.0f, 2, 1.0f, 0.0f, -5.0f},
        {5.0f, 2, 1.0f, 0.0f, 0.0f},
    };
    for (const auto& b : brakes)
    {
        kxCar* moving = Car(Vec3{0.0f, 0.0f, b.vz});
        moving->gear = b.gear;
        moving->throttle = b.throttle;
        moving->brake = b.brake;
        Step(*moving);
        EXPECT_NEAR(moving->GetLinearVelocity().z, b.after, 0.01f) << b.vz << " brake " << b.brake;
    }

    // A handbrake held above half for a second stops working until it is let go.
    car->handbrake = 1.0f;
    for (int i = 0; i < 74; ++i)
    {
        Step(*car);
    }
    EXPECT_EQ(car->EffectiveHandbrake(), 1.0f);
    Step(*car);
    Step(*car);
    EXPECT_EQ(car->EffectiveHandbrake(), 0.0f);
    car->handbrake = 0.4f;
    Step(*car);
    EXPECT_EQ(car->EffectiveHandbrake(), 0.4f);

    // A step burning 2 takes 1 from the tank, and a tank never runs below empty.
    for (const auto& [tank, left] : {std::pair{60.0f, 59.0f}, std::pair{0.5f, 0.0f}})
    {
        kxCar* fast = Car(Vec3{0.0f, 0.0f, -1000.0f});
        fast->fuel = tank;
        Ground(*fast, false);
        Step(*fast, 1.0f);
        EXPECT_NEAR(fast->fuelUsed, 2.0f, 1e-3f) << tank;
        EXPECT_NEAR(fast->fuel, left, 1e-3f) << tank;
    }
}

// One step from rest on the ground: the tyres bleed the sideways speed (less under the handbrake, not in
// the air), sharp steering at speed starts a drift that a bump holds back, and the body leans with the
// change of speed and into the turn.
TEST_F(CarSimulationTest, GripDriftAndLeanOfOneStep)
{
    const float dt = kSimulationStep;
    const struct
    {
        const char* what;
        Vec3 velocity;
        bool grounded;
        float handbrake;
        float sideways;
    } grips[] = {
        {"rolling", Vec3{50.0f, 0.0f, 0.0f}, true, 0.0f, 50.0f * (1.0f - 10.0f * dt)},
        {"handbrake", Vec3{50.0f, 0.0f, 0.0f}, true, 1.0f, 50.0f - 10.0f * dt * 25.0f},
        {"slow slide", Vec3{-20.0f, 0.0f, 0.0f}, true, 1.0f, -20.0f + 10.0f * dt * 20.0f},
        {"airborne", Vec3{50.0f, 0.0f, 0.0f}, false, 0.0f, 50.0f},
    };
    for (const auto& g : grips)
    {
        kxCar* car = Car(g.velocity);
        Ground(*car, g.grounded);
        car->handbrake = g.handbrake;
        Step(*car);
        EXPECT_NEAR(car->GetLinearVelocity().x, g.sideways, 1e-3f) << g.what;
        car->Delete();
    }

    const struct
    {
        const char* what;
        float speed;
        float handbrake;
        float driftBlock;
        float drift;
    } drifts[] = {
        {"full lock at speed", 200.0f, 0.0f, 0.0f, 0.6f * 5.0f * dt},
        {"held back by a bump", 200.0f, 0.0f, 0.5f, 0.0f},
        {"slow, without the handbrake", 20.0f, 0.0f, 0.0f, 0.0f},
        {"slow, with the handbrake", 20.0f, 1.0f, 0.0f, 0.6f * 5.0f * dt},
    };
    for (const auto& d : drifts)
    {
        kxCar* car = Car(Vec3{0.0f, 0.0f, -d.speed});
        car->steer = 1.0f;
        car->handbrake = d.handbrake;
        car->driftBlock = d.driftBlock;
        Step(*car);
        EXPECT_NEAR(car->driftAngle, d.drift, 1e-4f) << d.what;
        car->Delete();
    }

    const struct
    {
        const char* what;
        float before;
        float steer;
        float pitch;
        float roll;
    } leans[] = {
        {"speeding up", -190.0f, 0.0f, 0.025f * 10.0f * dt, 0.0f},
        {"slowing down", -210.0f, 0.0f, -0.05f * 10.0f * dt, 0.0f},
        {"turning left", -200.0f, 1.0f, 0.0f, std::pow(1.0f - (1.05f - 0.9f * 170.0f * 0.0036363637f), 0.4f) * 0.6f *
                                                   0.1f * 2.0f * dt},
    };
    for (const auto& l : leans)
    {
        kxCar* car = Car(Vec3{0.0f, 0.0f, -200.0f});
        car->prevLocalVelocity = Vec3{0.0f, 0.0f, l.before};
        car->steer = l.steer;
        Step(*car);
        EXPECT_NEAR(car->pitchLean, l.pitch, 1e-5f) << l.what;
        EXPECT_NEAR(car->rollLean, l.roll, 1e-5f) << l.what;
        car->Delete();
    }
}

// A resting body sleeps until a pedal, the wheel, the handbrake or the boost wakes it; asleep it steps
// nothing of its own.
TEST_F(CarSimulationTest, ASleepingCarWakesForItsControls)
{
    const struct
    {
        const char* what;
        float throttle;
        float steer;
        float handbrake;
        bool boost;
        bool wakes;
    } cases[] = {
        {"nothing", 0.0f, 0.0f, 0.0f, false, false}, {"throttle", 0.5f, 0.0f, 0.0f, false, true},
        {"wheel", 0.0f, -0.2f, 0.0f, false, true},   {"handbrake", 0.0f, 0.0f, 0.3f, false, true},
        {"boost", 0.0f, 0.0f, 0.0f, true, true},
    };
    for (const auto& c : cases)
    {
        kxCar* car = Car();
        car->body->Disable();
        car->throttle = c.throttle;
        car->steer = c.steer;
        car->handbrake = c.handbrake;
        car->boost->SetActive(c.boost);
        const float spin = car->spinAngle[0];
        Step(*car);
        EXPECT_EQ(car->body->IsEnabled(), c.wakes) << c.what;
        EXPECT_EQ(car->spinAngle[0] != spin, c.wakes) << c.what;
        car->Delete();
    }
}

// The trails' rings are written to a video whose effects draw in every pass.
class TrailVideo : public D3D9Video
{
public:
    TrailVideo() : D3D9Video(gfx::CreateNullSystem()) {}
    kxShader* CreateShader(const std::u16string&) override { return new TestShader; }
};

// Above 400 every trail point of the type streams a trail, a ring of size 2 at the point around the car's
// long axis whose strength grows from a quarter at 400 to 1 at 500; at 400 and below they end and go back.
TEST_F(CarSimulationTest, SpeedTrailsStreamAbove400)
{
    ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
    TrailVideo video;
    std::vector<kxTexture*> none;
    ASSERT_TRUE(video.Open(reinterpret_cast<kxWindow*>(&video), kxVideoMode{16, 16}, none));
    coupe.trailPoints = {Vec3{-6.0f, 6.0f, 22.0f}, Vec3{6.0f, 6.0f, 22.0f}};
    kxCar* car = Car();
    const struct
    {
        float speed;
        std::size_t trails;
        float strength;
    } cases[] = {{450.0f, 2, 0.5f}, {401.0f, 2, 0.25f}, {400.0f, 0, 0.0f}, {100.0f, 0, 0.0f}, {600.0f, 2, 1.0f}};
    for (const auto& c : cases)
    {
        car->body->SetLinearVelocity(Vec3{0.0f, 0.0f, -c.speed});
        Step(*car);
        EXPECT_EQ(car->trails.size(), c.trails) << c.speed;
        EXPECT_EQ(std::count(car->trails.begin(), car->trails.end(), nullptr), 0) << c.speed;
        EXPECT_EQ(SpeedTrailPool.size(), 2u - c.trails) << c.speed << ": ended trails go back to the pool";
        for (std::size_t i = 0; i < car->trails.size(); ++i)
        {
            kxSpeedTrail* trail = car->trails[i];
            kxVertexBuffer* buffer = trail->buffers.vertices.get();
            const auto* ring = static_cast<const float*>(
                buffer->Lock(kxRange{trail->vertexCursor - kxSpeedTrail::kRingVertices, 1}, 0));
            ASSERT_NE(ring, nullptr);
            const Vec3 at{ring[0], ring[1], ring[2]};
            const Vec3 axis{ring[6], ring[7], ring[8]};
            const float size = ring[10];
            const float strength = ring[11];
            buffer->Unlock();
            EXPECT_LT((at - coupe.trailPoints[i].TransformCoord(car->GetTransform(true))).Length(), 1e-3f)
                << c.speed;
            EXPECT_GT(axis.z, 0.99f) << c.speed << ": along the car, backwards";
            EXPECT_EQ(size, 2.0f);
            EXPECT_FLOAT_EQ(strength, c.strength) << c.speed;
        }
    }
    // The trails go before the video their buffers live on.
    car->body->SetLinearVelocity(ZeroVector);
    Step(*car);
    for (kxSpeedTrail* trail : std::vector<kxSpeedTrail*>(SpeedTrailPool))
    {
        trail->Delete();
    }
}

// The brakes push along the car's own length, not along its sliding heading.
TEST_F(CarSimulationTest, BrakesPushAlongTheCarWhileItDrifts)
{
    for (const float drift : {0.0f, 0.3f, -0.3f})
    {
        kxCar* car = Car(Vec3{0.0f, 0.0f, -200.0f});
        car->driftAngle = drift;
        car->brake = 1.0f;
        Step(*car);
        const Vec3 set = car->GetLinearVelocity();
        physics.Step(kSimulationStep);
        const Vec3 pushed = car->GetLinearVelocity() - set;
        EXPECT_GT(pushed.z, 1.0f) << drift;
        EXPECT_NEAR(pushed.x, 0.0f, 0.01f * pushed.z) << drift;
        car->Delete();
    }
}

// Tyre smoke asks whether the steering asked for is sharp, the skid sound and the marks whether the wheels
// have turned; smoke and sound take the handbrake that still works, the marks the lever as held.
TEST_F(CarSimulationTest, SmokeFollowsTheSteeringAskedAndMarksTheLeverHeld)
{
    SmokeMaker smoke(u"Smoke.KXT");
    kxCar* car = Car(Vec3{0.0f, 0.0f, -200.0f});
    car->visible = 1;
    car->directSteering = 0;
    car->steer = 1.0f;
    Step(*car);
    EXPECT_LT(std::fabs(car->wheelAngle), 0.1f) << "the wheels are still turning in";
    EXPECT_FALSE(smoke.active.empty());

    smoke.ReleaseAll();
    kxCar* held = Car(Vec3{0.0f, 0.0f, -200.0f});
    held->visible = 1;
    held->handbrake = 1.0f;
    held->handbrakeHold = 2.0f;
    Step(*held);
    EXPECT_TRUE(smoke.active.empty()) << "a handbrake held past a second smokes no more";
    kxContactPayload contact{};
    contact.self = held->wheels[2].get();
    contact.other = held->GetChassis();
    contact.depth = 0.01f;
    contact.normal = Vec3{0.0f, 1.0f, 0.0f};
    kxSend(held, kxContact, contact);
    EXPECT_NE(held->skidMarks[2], nullptr) << "but its wheels still mark the road";
}

// A sleeping car keeps its jolt until it wakes.
TEST_F(CarSimulationTest, TheJoltFadesOnlyWhileTheCarIsAwake)
{
    for (const bool awake : {true, false})
    {
        kxCar* car = Car();
        car->jolt = Vec3{5.0f, 0.0f, 0.0f};
        if (!awake)
        {
            car->body->Disable();
        }
        Step(*car);
        EXPECT_NEAR(car->jolt.x, awake ? 5.0f * (1.0f - 5.0f * kSimulationStep) : 5.0f, 1e-4f) << awake;
        car->Delete();
    }
}

// The drawn wheels lean back against the body's lean: on a leaning car they stand where the upright car's
// would, turned by the wheel angle and rolled by their spin.
TEST_F(CarSimulationTest, DrawnWheelsStayUprightWhileTheBodyLeans)
{
    kxCar* car = Car();
    car->steerFactor = 1.0f;
    car->wheelAngle = 0.2f;
    for (const auto& [pitch, roll] : {std::pair{0.0f, 0.0f}, std::pair{0.025f, 0.0f}, std::pair{-0.05f, 0.04f}})
    {
        car->pitchLean = pitch;
        car->rollLean = roll;
        for (int wheel = 0; wheel < 4; ++wheel)
        {
            car->spinAngle[wheel] = 0.7f * static_cast<float>(wheel);
            car->suspension[wheel] = -0.5f;
            const Matrix4 drawn = car->WheelTransform(wheel, IdentityMatrix, true).Multiply(car->GetTransform(true));
            const Matrix4 upright = car->WheelTransform(wheel, car->Transform(), false);
            float apart = 0.0f;
            for (int row = 0; row < 4; ++row)
            {
                for (int column = 0; column < 3; ++column)
                {
                    apart = std::max(apart, std::fabs(drawn.m[row][column] - upright.m[row][column]));
                }
            }
            EXPECT_LT(apart, 1e-3f) << "wheel " << wheel << " pitch " << pitch << " roll " << roll;
        }
    }
}

TEST_F(CarSimulationTest, OnlyAPersonsFlippedCarRightsItself)
{
    for (const std::uint8_t person : {1, 0})
    {
        kxCar* car = Car();
        auto* slot = new kxPlayer();
        entities.Add(slot);
        slot->SetCar(car->id);
        auto* driver = new kxDriver();
        driver->playerControlled = person;
        driver->SetPlayer(slot);
        driver->Register(0);
        car->body->SetRotation(Quaternion::FromAxisAngle(Vec3{0.0f, 0.0f, 1.0f}, kPi));
        for (int i = 0; i < 100; ++i)
        {
            car->chassisContactTime = 0.0f;
            Step(*car);
        }
        Matrix4 m = IdentityMatrix;
        m.SetRotation(car->GetRotation());
        EXPECT_EQ(m.Row(1).y > 0.9f, person == 1) << int(person);
    }
}

TEST_F(CarSimulationTest, TheFollowingCameraWidensWithSpeed)
{
    const struct
    {
        float speed;
        std::int32_t mode;
        float degrees;
    } cases[] = {{0.0f, 0, 40.0f}, {694.45f, 0, 100.0f}, {2000.0f, 0, 100.0f}, {0.0f, 10, 75.0f}};
    for (const auto& c : cases)
    {
        kxCar* car = Car(Vec3{0.0f, 0.0f, -c.speed});
        Ground(*car, false);
        camera.targetId = car->id;
        camera.mode = c.mode;
        camera.SetFov(0.6981318f);
        for (int i = 0; i < 600; ++i)
        {
            car->body->SetLinearVelocity(Vec3{0.0f, 0.0f, -c.speed});
            Step(*car);
        }
        EXPECT_NEAR(camera.fov * 180.0f / kPi, c.degrees, 0.1f) << c.speed;
        car->Delete();
    }
}

TEST_F(CarSimulationTest, CrashSoundLevelsFromTheDamageOfOneWindow)
{
    // Fractions of the maximum health dealt within one 0.05 s window, and the level they sound.
    const struct
    {
        std::vector<float> hits;
        std::int32_t level;
    } cases[] = {
        {{0.002f}, -1}, {{0.003f}, 0},  {{0.006f}, 1}, {{0.011f}, 2},
        {{0.02f}, 3},   {{0.06f}, 4},   {{0.11f}, 5},  {{0.003f, 0.003f}, 1},
    };
    for (const auto& c : cases)
    {
        kxCar* car = Car();
        for (const float hit : c.hits)
        {
            Hit(*car, hit * 2000.0f, kxDamagePayload::kBullet);
        }
        for (int i = 0; i < 6; ++i)
        {
            Ground(*car, true);
            Step(*car);
        }
        EXPECT_EQ(car->lastCrashLevel, c.level) << c.hits[0] << " x " << c.hits.size();
        car->Delete();
    }
}

TEST_F(CarSimulationTest, WhatDamageReachesTheCar)
{
    // A blow in the air (kind 3) scaled by 8 / mass and a third: heard, but no health lost.
    kxCar* car = Car();
    Ground(*car, false);
    Hit(*car, 10.0f, kxDamagePayload::kMelee);
    EXPECT_NEAR(car->frameDamage, 10.0f * 1000.0f / 1200.0f * 8.0f / 3.0f, 1e-3f);
    EXPECT_EQ(car->health, 2000.0f);

    // Another car's chassis is not this car.
    kxCar* other = Car();
    Hit(*car, 100.0f, kxDamagePayload::kBullet, other->GetChassis());
    EXPECT_EQ(car->health, 2000.0f);

    // Far from every tracked entity only forced damage counts; no tracked entity disables the test.
    Ground(*car, true);
    game.points = {kxActivityPoint{1, Vec3{0.0f, 0.0f, 2500.0f}, IdentityQuaternion, 1}};
    Hit(*car, 100.0f, kxDamagePayload::kBullet);
    EXPECT_EQ(car->health, 2000.0f);
    Hit(*car, 100.0f, kxDamagePayload::kBullet, nullptr, 1);
    EXPECT_EQ(car->health, 1900.0f);
    game.points[0].position = Vec3{0.0f, 0.0f, 2100.0f};
    Hit(*car, 100.0f, kxDamagePayload::kBullet);
    EXPECT_EQ(car->health, 1800.0f);
    game.points.clear();
    Hit(*car, 100.0f, kxDamagePayload::kBullet);
    EXPECT_EQ(car->health, 1700.0f);
    EXPECT_FLOAT_EQ(car->damageCounter, 300.0f / 2000.0f);
    // The damage counter, which the repair bill reads, stops at 1 however much more the wreck took.
    Hit(*car, 3000.0f, kxDamagePayload::kBullet);
    EXPECT_EQ(car->damageCounter, 1.0f);
}

TEST_F(CarSimulationTest, DeathTellsTheListenersWhoKilledAndAClientWaitsForTheHost)
{
    auto* listener = new Listener();
    entities.Add(listener);
    kxCar* shooter = Car();
    for (const bool named : {true, false})
    {
        kxCar* car = Car();
        car->listeners = {listener->id, 99999};
        kxDamagePayload hit;
        hit.amount = 5000.0f;
        hit.type = kxDamagePayload::kInstantKill;
        hit.source = named ? shooter : nullptr;
        const std::size_t explosions = ActiveExplosions.size();
        kxSend(car, kxDamageMessage, hit);
        EXPECT_EQ(ActiveExplosions.size(), explosions) << "a sinking car splashes instead";
        EXPECT_EQ(car->health, 0.0f);
        EXPECT_EQ(car->fuel, 0.0f);
        EXPECT_EQ(car->inWater, 1) << "sunk, not blown up";
        ASSERT_FALSE(listener->heard.empty());
        EXPECT_EQ(listener->heard.back().killerId, named ? shooter->id : car->id);
        EXPECT_EQ(listener->heard.back().killedId, car->id);
        // A dead car takes no more damage.
        Hit(*car, 100.0f, kxDamagePayload::kBullet);
        EXPECT_EQ(car->health, 0.0f);
    }
    game.network = true;
    kxCar* remote = Car();
    Hit(*remote, 5000.0f, kxDamagePayload::kBullet);
    EXPECT_FLOAT_EQ(remote->health, 0.001f);
}

TEST_F(CarSimulationTest, ContactsSetGripAndSuspensionAndSpendTheSparkBudget)
{
    kxCar* car = Car();
    kxCollisionPlane wall{1.0f, 0.0f, 0.0f, 0.0f};
    wall.SetCategoryBits(1);
    coupe.suspensionErp = 0.3f;
    coupe.suspensionCfm = 0.001f;
    const auto touch = [&](kxCollisionGeom* self, kxCollisionGeom* other) {
        kxContactPayload contact{};
        contact.self = self;
        contact.other = other;
        contact.depth = 0.01f;
        contact.use = 1;
        contact.goOn = 1;
        contact.normal = Vec3{0.0f, 1.0f, 0.0f};
        kxSend(car, kxContact, contact);
        return contact;
    };
    // A wheel takes the suspension's softness and is pushed up.
    Ground(*car, false);
    kxContactPayload wheel = touch(car->wheels[2].get(), &wall);
    EXPECT_EQ(wheel.softErp, 0.3f);
    EXPECT_EQ(wheel.softCfm, 0.001f);
    EXPECT_EQ(wheel.friction, 0.0f);
    EXPECT_EQ(car->wheelAirTime[2], 0.0f);
    EXPECT_NEAR(car->suspension[2], 0.05f, 1e-6f);
    // The chassis grinds while the car is not on its wheels, and at most the budget's sparks fly.
    car->visible = 1;
    for (const auto& [budget, left] : {std::pair{3, 0}, std::pair{20, 12}})
    {
        car->sparkBudget = budget;
        kxContactPayload chassis = touch(car->GetChassis(), &wall);
        EXPECT_EQ(chassis.friction, 500.0f);
        EXPECT_EQ(chassis.softErp, 0.99f);
        EXPECT_EQ(car->sparkBudget, left) << budget;
    }
    // Car contacts far from every tracked entity are dropped.
    kxCar* other = Car();
    game.points = {kxActivityPoint{1, Vec3{0.0f, 0.0f, 5000.0f}, IdentityQuaternion, 1}};
    kxContactPayload far = touch(car->GetChassis(), other->GetChassis());
    EXPECT_EQ(far.use, 0);
    EXPECT_EQ(far.goOn, 0);
    game.points.clear();
    other->bumpFlag = 0;
    kxContactPayload near = touch(car->GetChassis(), other->GetChassis());
    EXPECT_EQ(near.use, 1);
    EXPECT_EQ(car->driftBlock, 0.5f);
    EXPECT_EQ(car->aiHold, 1);
}

TEST_F(CarSimulationTest, DoorsOpenOutwardsToAQuarterTurnAndWearAtTheirStops)
{
    kxCar* car = Car();
    const struct
    {
        bool door;
        Vec3 at;
        // Sideways acceleration for doors, lengthwise for panels.
        Vec3 push;
        float lower;
        float upper;
        float stop;
    } cases[] = {
        {true, Vec3{8.0f, 5.0f, -2.0f}, Vec3{-400.0f, 0.0f, 0.0f}, 0.0f, 1.5707964f, 1.5707964f},
        {true, Vec3{8.0f, 5.0f, -2.0f}, Vec3{400.0f, 0.0f, 0.0f}, 0.0f, 1.5707964f, 0.0f},
        {true, Vec3{-8.0f, 5.0f, -2.0f}, Vec3{400.0f, 0.0f, 0.0f}, -1.5707964f, 0.0f, -1.5707964f},
        {true, Vec3{0.0f, 5.0f, -2.0f}, Vec3{400.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
        {false, Vec3{0.0f, 9.0f, -20.0f}, Vec3{0.0f, 0.0f, 400.0f}, 0.0f, 1.5707964f, 1.5707964f},
    };
    for (const auto& c : cases)
    {
        kxMeshNode node;
        node.position = c.at;
        node.worldBox = Box{c.at, Vec3{1.0f, 4.0f, 6.0f}};
        kxCar::DamageObject part(car, 0, node, c.door);
        EXPECT_EQ(part.lower, c.lower);
        EXPECT_EQ(part.upper, c.upper);
        EXPECT_EQ(part.geometry != nullptr, c.door);
        for (int i = 0; i < 300; ++i)
        {
            part.Swing(c.push, kSimulationStep);
        }
        EXPECT_NEAR(part.angle, c.stop, 0.2f) << c.at.x << " " << c.at.z;
        EXPECT_GE(part.angle, c.lower);
        EXPECT_LE(part.angle, c.upper);
    }
    // A door slammed against its stop wears by the square of its speed; worn through, it falls.
    kxMeshNode right;
    right.position = Vec3{8.0f, 5.0f, 0.0f};
    kxCar::DamageObject door(car, 0, right, true);
    door.angle = 1.5f;
    door.speed = 20.0f;
    door.Swing(ZeroVector, kSimulationStep);
    EXPECT_EQ(door.angle, 1.5707964f);
    EXPECT_EQ(door.speed, 0.0f);
    EXPECT_LT(door.health, 2.0f - 3.9f);
    EXPECT_FALSE(door.Attached());
    door.velocity = ZeroVector;
    door.Swing(ZeroVector, 0.5f);
    EXPECT_NEAR(door.velocity.y, -49.05f, 1e-3f);
}

// A car driving into a parked one of the same mass on flat ground pushes it on, and the parked car never
// leaves faster than the rammer came: both cars add their softness to the contact between them.
TEST_F(CarSimulationTest, ARammedCarLeavesNoFasterThanTheCarThatRammedIt)
{
    physics.CreateQuadTree(Vec3{}, Vec3{5000.0f, 5000.0f, 5000.0f}, 4);
    physics.SetGravity(Vec3{0.0f, -147.15f, 0.0f});
    kxCollisionPlane ground{0.0f, 1.0f, 0.0f, 0.0f};
    ground.SetCategoryBits(1);
    ground.AddToSpace(&physics);
    kxCar* parked = Car();
    kxCar* rammer = Car();
    // Forward is -z: the rammer comes from behind at 80 km/h, a little to one side.
    const float speed = 220.0f;
    rammer->Place(Vec3{4.0f, 0.0f, 260.0f}, IdentityQuaternion, Vec3{0.0f, 0.0f, -speed});
    physics.ApplyPending();
    float fastest = 0.0f;
    for (int i = 0; i < 75; ++i)
    {
        physics.Collide();
        physics.Step(kSimulationStep);
        fastest = std::max(fastest, parked->GetLinearVelocity().Length());
    }
    EXPECT_GT(fastest, 100.0f) << "the parked car is pushed on";
    EXPECT_LE(fastest, speed);
    ground.RemoveFromSpace(&physics);
}

} // namespace
