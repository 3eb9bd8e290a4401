#pragma once
// Plays one intro movie inside the engine window, blocking until it ends or Escape or Enter is pressed.
// This is a stand-in that can open no movie, so every existing movie is skipped as one that cannot be
// played; the real player replaces this header and its source.
#include <string>

class kxWindow;

class kxIntroMoviePlayer
{
public:
    bool Open(const std::u16string& fileName);
    void Play(kxWindow* window);
    void Close();

    bool playing = false;
};
