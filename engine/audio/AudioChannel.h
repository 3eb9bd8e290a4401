#pragma once
// A channel is one playing instance of a sound: what game code keeps to start, stop, loop, pitch, pan,
// attenuate and position it. Its volume is its own gain as a node of the volume tree. Values out of range
// are clamped; 3-D operations on a channel that is not 3-D do nothing.
#include "engine/audio/VolumeGroup.h"
#include "engine/maths/Maths.h"

class kxAudioChannel : public kxGainNode
{
public:
    void SetGain(float value) final { SetVolume(value); }
    float GetGain() final { return GetVolume(); }

    virtual void SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    // A new channel on the same sound with default settings (3-D when this one is).
    virtual kxAudioChannel* Clone() = 0;
    virtual void Play(bool loop) = 0;
    virtual void Stop() = 0;
    virtual void Rewind() = 0;
    virtual void StopAndRewind() = 0;
    virtual void SetPitch(float pitch) = 0;
    virtual void SetIgnoreTimeScale(bool ignore) = 0;
    virtual void SetPriority(float priority) = 0;
    virtual void SetTime(float seconds) = 0;
    virtual float GetTime() = 0;
    // Seconds of the sound that the output has taken since Play started it: what a listener has heard,
    // give or take the output's latency. For a stream, of the decoder's own data only. Channels that
    // cannot tell answer with GetTime.
    virtual float GetHeardTime() { return GetTime(); }
    virtual float GetLength() = 0;
    virtual bool IsPlaying() = 0;
    virtual void Make2D() = 0;
    virtual void Make3D() = 0;
    virtual void SetPan(float pan) = 0;
    virtual void SetDistances(float minimum, float maximum) = 0;
    virtual void GetDistances(float& minimum, float& maximum) = 0;
    virtual void SetPosition(const Vec3& position) = 0;
    virtual void SetVelocity(const Vec3& velocity) = 0;
};
