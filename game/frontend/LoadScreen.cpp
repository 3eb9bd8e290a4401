#include "game/frontend/LoadScreen.h"

#include "engine/kernel/Engine.h"
#include "engine/kernel/Log.h"

kxLoadScreen::kxLoadScreen(int)
{
    name = u"Loading";
}

void kxLoadScreen::Activate()
{
    LogMessage(gLog, "kxLoadScreen: stand-in screen, %s on %s is not loaded", scriptPath.c_str(), worldPath.c_str());
}

void kxLoadScreen::Update()
{
    alpha = alpha + gEngine->frameTime < 1.0f ? alpha + gEngine->frameTime : 1.0f;
}
