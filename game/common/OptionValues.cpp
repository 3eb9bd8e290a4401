/*
 * Holds the options' starting values and two readers that combine a stored value with whether its
 * menu item is enabled.
 */
#include "game/common/OptionValues.h"

kxOptionValue<std::int32_t> VideoModeOption(0);
kxOptionValue<std::int32_t> TextureDetailOption(2);
kxOptionValue<std::int32_t> ShaderDetailOption(2);
kxOptionValue<std::int32_t> MotionBlurOption(1);
kxOptionValue<std::int32_t> WorldShadowsOption(1);
kxOptionValue<std::int32_t> CarLightsOption(3);
kxOptionValue<std::int32_t> BrightnessOption(10);
kxOptionValue<std::int32_t> ContrastOption(25);
kxOptionValue<float> SoundVolumeOption(0.6f);
kxOptionValue<float> MusicVolumeOption(0.6f);

std::vector<std::u16string> VideoModeTexts;

bool WaterReflectionsAvailable()
{
    return WorldShadowsOption.value != 0 && WorldShadowsOption.ItemEnabled();
}

std::int32_t CarLightsSetting()
{
    // A disabled item hides the setting without changing it: a stored 3 reads as 0 until the item
    // is enabled again.
    return CarLightsOption.ItemEnabled() ? CarLightsOption.value : 0;
}
