#pragma once
// The player's options: each a value holder that an option item of the front end's panels is bound to.
// A holder hears every change before it is stored; the front end installs what it does then (apply the
// option at once, arm the settings save). The settings store loads and saves the values, the game reads
// them: the world its water reflections, the cars their lights, the game state its motion blur, the
// sounds their gain.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/runtime/menu/MenuItem.h"

template <class T> class kxOptionValue final : public kxMenuValue<T>
{
public:
    // Called with the holder and the value about to be stored, which it may alter.
    using Handler = void (*)(kxOptionValue& self, T* proposed);

    explicit kxOptionValue(T initial = T{}) { this->value = initial; }
    void Change(T* proposed) override
    {
        if (onChanged != nullptr)
        {
            onChanged(*this, proposed);
        }
    }
    // The bound item takes input; true while no item is bound (a run without the panels).
    bool ItemEnabled() const { return this->item == nullptr || this->item->Enabled(); }

    Handler onChanged = nullptr;
};

// Video: the index of the chosen mode in VideoModeTexts; texture and shader detail 0..2; motion blur,
// world shadows (the water reflections) 0/1; car lights 0 off, 1 the local car without shadows, 2 with
// shadows, 3 every car with shadows; brightness and contrast 0..100.
extern kxOptionValue<std::int32_t> VideoModeOption;
extern kxOptionValue<std::int32_t> TextureDetailOption;
extern kxOptionValue<std::int32_t> ShaderDetailOption;
extern kxOptionValue<std::int32_t> MotionBlurOption;
extern kxOptionValue<std::int32_t> WorldShadowsOption;
extern kxOptionValue<std::int32_t> CarLightsOption;
extern kxOptionValue<std::int32_t> BrightnessOption;
extern kxOptionValue<std::int32_t> ContrastOption;
// Audio, 0..1: the sound volume is the gain of the menus' and the game's sounds.
extern kxOptionValue<float> SoundVolumeOption;
extern kxOptionValue<float> MusicVolumeOption;

// The display modes the Video panel offers, "%d*%d@%d", in the video device's order, each once.
extern std::vector<std::u16string> VideoModeTexts;

// The world-shadows option is on and its item enabled (the device and the shader detail can show them).
bool WaterReflectionsAvailable();
// The car-lights option while its item is enabled, else 0.
std::int32_t CarLightsSetting();
