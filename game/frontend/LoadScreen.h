#pragma once
// The loading screen between the menus and the game. This is a stand-in that shows nothing: once faded in
// it resets the game, gives the world a new sky ("Skies\Orange1"), runs the world loader one step per frame,
// creates the scripted game and pushes the game state. The real screen replaces this header and its source.
#include <string>

#include "engine/core/MLP.h"

class kxLoadScreen : public MLP
{
public:
    explicit kxLoadScreen(int flags);

    void Update() override;
    void Release() override;

    std::u16string scriptPath;
    std::u16string worldPath = u"Maps\\World.KXW";
    bool reset = false;
    bool started = false;
};
