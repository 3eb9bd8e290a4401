#pragma once
// The session object of scripted missions. This is a stand-in that loads no script; the real scripted
// game replaces this header and its source.
#include <string>

#include "game/session/Game.h"

class kxScriptGame : public kxGame
{
    KX_DECLARE_TYPE(kxScriptGame)

public:
    explicit kxScriptGame(const std::u16string& path);

    void Prepare() override;
    void Start() override;
};
