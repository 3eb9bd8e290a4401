#pragma once
// The loading screen between the menus and the game. This is a stand-in that fades in and loads nothing;
// the real screen replaces this header and its source.
#include <string>

#include "engine/kernel/MLP.h"

class kxLoadScreen : public MLP
{
public:
    explicit kxLoadScreen(int flags);

    void Activate() override;
    void Update() override;

    std::u16string scriptPath;
    std::u16string worldPath = u"Maps\\World.KXW";
};
