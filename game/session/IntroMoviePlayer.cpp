#include "game/session/IntroMoviePlayer.h"

#include "engine/core/Log.h"

bool kxIntroMoviePlayer::Open(const std::u16string& fileName)
{
    LogMessage(gLog, "kxIntroMoviePlayer: stand-in player, %s is skipped", fileName.c_str());
    return false;
}

void kxIntroMoviePlayer::Play(kxWindow*) {}

void kxIntroMoviePlayer::Close()
{
    playing = false;
}
