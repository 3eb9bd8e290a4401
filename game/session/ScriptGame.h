#pragma once
// The session object of scripted missions. This is a minimal form: it loads the script through the mission
// runtime's reader, starts its roots and offers "LOADSCRIPT" in test mode; the real scripted game replaces
// this header and its source.
#include <cstdint>
#include <string>
#include <vector>

#include "game/session/Game.h"

class kxScriptGame : public kxGame
{
    KX_DECLARE_TYPE(kxScriptGame)

public:
    explicit kxScriptGame(const std::u16string& path);
    ~kxScriptGame() override;

    // The script's nodes replace those of the game's entities.
    void Prepare() override;
    // Where this machine runs the mission: the roots are triggered, then kxTriggerPreCache goes out.
    void Start() override;
    // The earlier script's nodes destroy themselves and the file's nodes are read in full.
    void LoadScript(const std::u16string& path);

    std::vector<std::int32_t> rootHandles;
};
