#pragma once
// The game's entity registry as the folders below the session see it: the game state installs its
// registry when it makes it and removes it when it goes, so cars and effects find entities by identifier
// without reaching up into the session.
class kxEntityManager;

// Null while there is no game state.
extern kxEntityManager* GameEntities;
