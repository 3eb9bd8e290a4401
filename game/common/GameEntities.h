#pragma once
// The game's entity registry, physics world and shared parameter sets as the folders below the session see
// them: the game state installs them when it makes them and removes them when it goes, so cars, pickups and
// effects find entities by identifier, reach the physics space and parent their shaders to the world
// without reaching up into the session.
class kxEntityManager;
class kxParameterSet;
class kxPhysicsWorld;

// Null while there is no game state.
extern kxEntityManager* GameEntities;
extern kxPhysicsWorld* GamePhysics;
// The world's parameter set (the root of every world shader's parameters) and the game-wide set under it.
extern kxParameterSet* GameWorldParameters;
extern kxParameterSet* GameParameters;
