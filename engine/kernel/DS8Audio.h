#pragma once
// The program's audio device. This is a stand-in that says so in the log and plays nothing; the real
// device replaces this header and its source.
class kxAudio;

class DS8Audio
{
public:
    static kxAudio* Create();
};
