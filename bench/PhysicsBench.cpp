// One physics world step (collision pass + quick step) with eight cars driving on a 50,000-triangle mesh,
// through the engine's wrapper and, by turns in the same benchmark, through ODE directly with the same
// space, solver iterations and contact rules.
#include <benchmark/benchmark.h>

#include <ode/ode.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Alternate.h"
#include "GroundMesh.h"
#include "engine/core/Entity.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace
{

constexpr float kPhysicsStep = 1.0f / 75.0f;
constexpr int kPhysicsCars = 8;
// 1,500 steps are 20 simulated seconds, or ten stretches of 150 steps: five driving one way and
// five back. A run is also a whole number of 10-step batches, so it ends exactly at a batch
// boundary.
constexpr int kStepsPerRun = 1500; // then the cars are put back where they started
constexpr int kStepsPerDirection = 150;
constexpr int kStepsPerBatch = 10;
constexpr float kWheelTorque = 60.0f;
const Vec3 kSpaceCentre{0.0f, 0.0f, 0.0f};
const Vec3 kSpaceExtents{300.0f, 100.0f, 450.0f};
constexpr int kSpaceDepth = 6;

const Vec3 kChassisHalf{1.0f, 0.3f, 2.0f};
constexpr float kChassisMass = 1200.0f;
constexpr float kWheelRadius = 0.4f;
constexpr float kWheelMass = 20.0f;

// Two rows of four: the remainder picks x from -15, -5, 5 and 15, the integer quotient picks z
// from -7 and 7. Car 5 starts at (-5, 1.5, 7).
Vec3 CarPosition(int car)
{
    return Vec3{static_cast<float>(car % 4) * 10.0f - 15.0f, 1.5f, static_cast<float>(car / 4) * 14.0f - 7.0f};
}

// Wheels outside the chassis so that a car's own parts do not touch.
Vec3 WheelOffset(int wheel)
{
    // Bit 0 picks the side and bit 1 the end, so wheel 3 is at (1.4, -0.4, 1.5). The nearest point
    // of the chassis is 0.4 away in x and 0.1 in y, about 0.412 in all, just over the 0.4 radius.
    // A wider chassis or larger wheels would make them touch, and Near would then give the hinged
    // pair contacts.
    return Vec3{(wheel & 1) ? 1.4f : -1.4f, -0.4f, (wheel & 2) ? 1.5f : -1.5f};
}

float DriveTorque(int step)
{
    // Integer division numbers the stretches: steps 0 to 149 give stretch 0 and +60, steps 150 to
    // 299 give stretch 1 and -60. The cars are thus driven back and forth rather than one way for
    // a whole run.
    return ((step / kStepsPerDirection) % 2 == 0) ? kWheelTorque : -kWheelTorque;
}

// A car's owner: listens to its contacts as a game entity would, and changes nothing.
class CarOwner : public kxEntity
{
    KX_DECLARE_TYPE(CarOwner)
    KX_DECLARE_HANDLERS(CarOwner, kxEntity, kxOn<kxCollision, &CarOwner::OnCollision>,
                        kxOn<kxContact, &CarOwner::OnContact>)
public:
    void OnCollision() { ++collisions; }
    void OnContact() { ++contacts; }
    int collisions = 0;
    int contacts = 0;
};

// Members are destroyed in reverse order, so hinges go before the bodies they join, each body
// before its shape, and the owner last, since the shapes hold its address. That address must not
// change while they do, so a scene keeps its cars behind unique_ptr.
struct WrappedCar
{
    CarOwner owner;
    std::unique_ptr<kxCollisionBox> chassisShape;
    std::unique_ptr<kxRigidBody> chassis;
    std::unique_ptr<kxCollisionSphere> wheelShapes[4];
    std::unique_ptr<kxRigidBody> wheels[4];
    std::unique_ptr<kxHingeJoint> hinges[4];
};

class WrappedScene
{
public:
    WrappedScene()
    {
        world.SetGravity(Vec3{0.0f, -9.81f, 0.0f});
        world.CreateQuadTree(kSpaceCentre, kSpaceExtents, kSpaceDepth);
        BuildGround(ground.Vertices(), ground.Triangles());
        ground.Build();
        ground.AddToSpace(&world);
        for (int c = 0; c < kPhysicsCars; ++c)
        {
            auto car = std::make_unique<WrappedCar>();
            car->chassisShape = std::make_unique<kxCollisionBox>(kChassisHalf);
            car->chassisShape->owner = &car->owner;
            car->chassisShape->AddToSpace(&world);
            car->chassis = std::make_unique<kxRigidBody>(&world);
            car->chassis->SetMass(kChassisMass);
            car->chassis->SetBoxInertia(kChassisHalf);
            car->chassis->SetGeometry(car->chassisShape.get());
            car->chassis->flags |= kxRigidBody::kWatched;
            for (int w = 0; w < 4; ++w)
            {
                car->wheelShapes[w] = std::make_unique<kxCollisionSphere>(kWheelRadius);
                car->wheelShapes[w]->owner = &car->owner;
                car->wheelShapes[w]->AddToSpace(&world);
                car->wheels[w] = std::make_unique<kxRigidBody>(&world);
                car->wheels[w]->SetMass(kWheelMass);
                car->wheels[w]->SetSphereInertia(kWheelRadius);
                car->wheels[w]->SetGeometry(car->wheelShapes[w].get());
                car->wheels[w]->flags |= kxRigidBody::kWatched;
                car->hinges[w] = std::make_unique<kxHingeJoint>(&world);
                car->hinges[w]->SetBodies(car->chassis.get(), car->wheels[w].get());
                car->hinges[w]->Attach();
            }
            cars.push_back(std::move(car));
        }
        Reset();
    }

    ~WrappedScene()
    {
        // Joints and bodies go before their geometries and the world.
        for (auto& car : cars)
        {
            for (int w = 0; w < 4; ++w)
            {
                car->hinges[w].reset();
                car->wheels[w].reset();
            }
            car->chassis.reset();
        }
        // The shapes go here, while the world and ground still exist: members are destroyed only
        // after this body has run.
        cars.clear();
    }

    void Reset()
    {
        for (int c = 0; c < kPhysicsCars; ++c)
        {
            WrappedCar& car = *cars[static_cast<std::size_t>(c)];
            const Vec3 at = CarPosition(c);
            Place(*car.chassis, at);
            for (int w = 0; w < 4; ++w)
            {
                const Vec3 wheelAt = at + WheelOffset(w);
                Place(*car.wheels[w], wheelAt);
                // ODE stores a hinge's anchor and axis relative to its bodies as they stand at the
                // call, so both are set after the chassis and the wheel have been placed.
                car.hinges[w]->SetAnchor(wheelAt);
                car.hinges[w]->SetAxis(1.0f, 0.0f, 0.0f);
            }
        }
        step = 0;
    }

    void Step()
    {
        const float torque = DriveTorque(step++);
        for (auto& car : cars)
        {
            for (auto& wheel : car->wheels)
            {
                // The torque is in the wheel's own frame, where x stays the axle however the car
                // turns. ODE clears applied torques after a step, so it is added again in each
                // one.
                wheel->AddRelTorque(Vec3{torque, 0.0f, 0.0f});
            }
        }
        // Collide comes first because it makes the contacts that Step then solves.
        world.Collide();
        world.Step(kPhysicsStep);
    }

    int step = 0;
    kxPhysicsWorld world;
    kxTriMeshGeom ground;
    std::vector<std::unique_ptr<WrappedCar>> cars;

private:
    static void Place(kxRigidBody& body, const Vec3& at)
    {
        body.SetPosition(at);
        body.SetRotation(IdentityQuaternion);
        body.SetLinearVelocity(ZeroVector);
        body.SetAngularVelocity(ZeroVector);
        // A body that has been put to sleep would otherwise stay where it was placed and not be
        // simulated.
        body.Enable();
    }
};

// The same scene with ODE's own calls, no messages and no wrapper.
class RawScene
{
public:
    RawScene()
    {
        dInitODE2(0);
        dAllocateODEDataForThread(dAllocateMaskAll);
        world = dWorldCreate();
        group = dJointGroupCreate(0);
        dWorldSetCFM(world, 1e-8);
        dWorldSetERP(world, 0.1);
        dWorldSetGravity(world, 0.0, -9.81, 0.0);
        const dVector3 c = {kSpaceCentre.x, kSpaceCentre.y, kSpaceCentre.z, 0.0};
        const dVector3 e = {kSpaceExtents.x, kSpaceExtents.y, kSpaceExtents.z, 0.0};
        space = dQuadTreeSpaceCreate(nullptr, c, e, kSpaceDepth);
        scratch.reset(new dContact[kxPhysicsWorld::kContactPoolSize]());
        BuildGround(vertices, triangles);
        meshData = dGeomTriMeshDataCreate();
        // ODE keeps pointers to these arrays rather than copies, so vertices and triangles are
        // members and must not change in size while the mesh exists. The index count is three per
        // triangle; the last argument is the stride from one triangle to the next.
        dGeomTriMeshDataBuildSingle(meshData, vertices.data(), sizeof(Vec3), static_cast<int>(vertices.size()),
                                    triangles.data(), static_cast<int>(triangles.size() * 3),
                                    sizeof(kxTriMeshGeom::Triangle));
        dCreateTriMesh(space, meshData, nullptr, nullptr, nullptr);
        for (int c = 0; c < kPhysicsCars; ++c)
        {
            Car car;
            car.chassis = dBodyCreate(world);
            dMass mass;
            // Density 1 gives 2 * 0.6 * 4 = 4.8 units of mass; dMassAdjust then scales mass and
            // inertia together by 250 to reach 1,200.
            dMassSetBox(&mass, 1.0, 2.0 * kChassisHalf.x, 2.0 * kChassisHalf.y, 2.0 * kChassisHalf.z);
            dMassAdjust(&mass, kChassisMass);
            dBodySetMass(car.chassis, &mass);
            dGeomSetBody(dCreateBox(space, 2.0 * kChassisHalf.x, 2.0 * kChassisHalf.y, 2.0 * kChassisHalf.z),
                         car.chassis);
            for (int w = 0; w < 4; ++w)
            {
                car.wheels[w] = dBodyCreate(world);
                dMassSetSphereTotal(&mass, kWheelMass, kWheelRadius);
                dBodySetMass(car.wheels[w], &mass);
                dGeomSetBody(dCreateSphere(space, kWheelRadius), car.wheels[w]);
                // With no joint group the hinge lasts until the world is destroyed, unlike the
                // contact joints, which go with their group after each step.
                car.hinges[w] = dJointCreateHinge(world, nullptr);
                dJointAttach(car.hinges[w], car.chassis, car.wheels[w]);
            }
            cars.push_back(car);
        }
        Reset();
    }

    // The space takes its geometries with it, so it goes before the mesh data that the ground
    // refers to; the world goes last and takes the bodies and hinges.
    ~RawScene()
    {
        dJointGroupDestroy(group);
        dSpaceDestroy(space);
        dGeomTriMeshDataDestroy(meshData);
        dWorldDestroy(world);
    }

    void Reset()
    {
        for (int c = 0; c < kPhysicsCars; ++c)
        {
            const Car& car = cars[static_cast<std::size_t>(c)];
            const Vec3 at = CarPosition(c);
            Place(car.chassis, at);
            for (int w = 0; w < 4; ++w)
            {
                const Vec3 wheelAt = at + WheelOffset(w);
                Place(car.wheels[w], wheelAt);
                dJointSetHingeAnchor(car.hinges[w], wheelAt.x, wheelAt.y, wheelAt.z);
                dJointSetHingeAxis(car.hinges[w], 1.0, 0.0, 0.0);
            }
        }
        step = 0;
    }

    void Step()
    {
        const float torque = DriveTorque(step++);
        for (const Car& car : cars)
        {
            for (dBodyID wheel : car.wheels)
            {
                dBodyAddRelTorque(wheel, torque, 0.0, 0.0);
            }
        }
        // Near counts up from here during dSpaceCollide, so after Step the field holds the joints
        // of that one step.
        contactJoints = 0;
        dSpaceCollide(space, this, &Near);
        dWorldSetQuickStepNumIterations(world, kxPhysicsWorld::kQuickStepIterations);
        dWorldQuickStep(world, kPhysicsStep);
        // Contact joints hold for one step only: left in the group, they would go on acting in the
        // next step beside the new ones.
        dJointGroupEmpty(group);
    }

    int step = 0;
    int contactJoints = 0;

private:
    struct Car
    {
        dBodyID chassis;
        dBodyID wheels[4];
        dJointID hinges[4];
    };

    static void Place(dBodyID body, const Vec3& at)
    {
        dBodySetPosition(body, at.x, at.y, at.z);
        const dQuaternion identity = {1.0, 0.0, 0.0, 0.0};
        dBodySetQuaternion(body, identity);
        dBodySetLinearVel(body, 0.0, 0.0, 0.0);
        dBodySetAngularVel(body, 0.0, 0.0, 0.0);
        dBodyEnable(body);
    }

    // The wrapper's rules for this scene: a pair is tested when a body in it is awake; each point becomes a
    // joint with friction 100 × 100.
    static void Near(void* data, dGeomID a, dGeomID b)
    {
        auto* self = static_cast<RawScene*>(data);
        dBodyID bodyA = dGeomGetBody(a);
        dBodyID bodyB = dGeomGetBody(b);
        // The ground has no body, so its pointer is null and it counts as not awake; a car part
        // resting asleep on it is skipped before the costly dCollide.
        if (!(bodyA != nullptr && dBodyIsEnabled(bodyA)) && !(bodyB != nullptr && dBodyIsEnabled(bodyB)))
        {
            return;
        }
        dContact* points = self->scratch.get();
        // The stride lets dCollide fill the geom part of whole dContact records. The buffer is
        // used from its start for each pair, since dJointCreateContact copies the contact.
        const int n = dCollide(a, b, kxPhysicsWorld::kMaxPairContacts, &points[0].geom, sizeof(dContact));
        if (bodyA == bodyB)
        {
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            // Clears what an earlier pair left in the shared buffer; with mode at zero, only mu
            // counts.
            points[i].surface = dSurfaceParameters{};
            points[i].surface.mu = 10000.0;
            dJointID joint = dJointCreateContact(self->world, self->group, &points[i]);
            dJointAttach(joint, bodyA, bodyB);
            ++self->contactJoints;
        }
    }

    dWorldID world;
    dJointGroupID group;
    dSpaceID space;
    dTriMeshDataID meshData;
    std::unique_ptr<dContact[]> scratch;
    std::vector<Vec3> vertices;
    std::vector<kxTriMeshGeom::Triangle> triangles;
    std::vector<Car> cars;
};

// One batch of steps of a scene, put back where it started (inside the batch, once every kStepsPerRun
// steps) before a batch that would run past the end of a run; adds the contact joints that `contactsOf`
// reads.
template <class Scene, class Contacts> void StepBatch(Scene& scene, long long& contacts, Contacts contactsOf)
{
    // With 10 steps a batch, a batch starting at step 1,490 ends at 1,500 and runs; the next one
    // would reach 1,510, so the scene is reset first and starts at 0.
    if (scene.step + kStepsPerBatch > kStepsPerRun)
    {
        scene.Reset();
    }
    for (int i = 0; i < kStepsPerBatch; ++i)
    {
        scene.Step();
        contacts += contactsOf(scene);
    }
}

void BM_PhysicsStepVsOde(benchmark::State& state)
{
    WrappedScene wrapped;
    RawScene raw;
    long long wrappedContacts = 0;
    long long rawContacts = 0;
    Alternate(
        state, kStepsPerBatch,
        [&] { StepBatch(wrapped, wrappedContacts, [](WrappedScene& s) { return s.world.GetStatistics().contactJoints; }); },
        [&] { StepBatch(raw, rawContacts, [](RawScene& s) { return s.contactJoints; }); });
    // Both sides step alike: the same contacts a step show that they simulate the same scene.
    const double steps = static_cast<double>((state.iterations() + 3) * kStepsPerBatch);
    state.counters["contacts/step"] = static_cast<double>(wrappedContacts) / steps;
    state.counters["reference_contacts/step"] = static_cast<double>(rawContacts) / steps;
    state.counters["triangles"] = static_cast<double>(wrapped.ground.Triangles().size());
}
// Manual time means that the reported figure is what is set on state during the run, not the clock
// around the loop.
BENCHMARK(BM_PhysicsStepVsOde)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
