#pragma once
// The game's entity registry and physics world as the folders below the session see them: the game state
// installs both when it makes them and removes them when it goes, so cars, pickups and effects find
// entities by identifier and reach the physics space without reaching up into the session.
class kxEntityManager;
class kxPhysicsWorld;

// Null while there is no game state.
extern kxEntityManager* GameEntities;
extern kxPhysicsWorld* GamePhysics;
