#pragma once
// What the session installs for the folders below it: the game's entity registry, physics world, city
// collision mesh and shared parameter sets (set when it makes them and cleared when they go), so cars,
// pickups, cameras and effects find entities by identifier, reach the physics and parent their shaders to the
// world without reaching up into the session; and the session's switches that they read.
#include <cstdint>
#include <vector>

class kxCollisionGeom;
class kxEntityManager;
class kxParameterSet;
class kxPhysicsWorld;
class kxViewRay;

// Null while there is no game state.
extern kxEntityManager* GameEntities;
extern kxPhysicsWorld* GamePhysics;
// The city's static collision mesh; null while no city with triangles is loaded.
extern kxCollisionGeom* GameWorldGeometry;
// The space of the city's movable objects; null while none is placed.
extern kxCollisionGeom* GameDynamicObjects;
// The ring numbers of the decals lying on that mesh, which it queues while they are in view; null with it.
extern std::vector<std::int32_t>* GameWorldDecals;
// The world's parameter set (the root of every world shader's parameters) and the game-wide set under it.
extern kxParameterSet* GameWorldParameters;
extern kxParameterSet* GameParameters;
// Set by "-TEST" and never cleared: debug commands, test keys and the free camera are available.
extern std::uint8_t TestMode;
// False when the language's text 666 reads "No blood".
extern bool BloodEnabled;
// The test mode's camera editing: cameras leave their field of view alone.
extern bool CamEditMode;
// The shared ray query against the world; null while there is no game state.
extern kxViewRay* GameViewRay;
// Cameras keep their field of view instead of widening it with the mode (no console control yet).
extern bool FixedFieldOfView;
