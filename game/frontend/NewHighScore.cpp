#include "game/frontend/NewHighScore.h"

kxHighScoreScreen* NewHighScoreScreen()
{
    return new kxNewHighScore();
}
