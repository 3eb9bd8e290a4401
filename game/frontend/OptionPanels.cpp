/*
 * Fills the shared choice lists, hooks change handlers to the option values and builds the three
 * option panels around them. The panels take their texts from the lists, so the list builders have
 * to run first. A change made in a panel reaches its handler as a pointer to the new value, and
 * the handler passes it on to the video device, a volume group or the bindings. The video code
 * also shares three item pointers, through which a new shader detail opens or closes the choices
 * that depend on it.
 */
#include "game/frontend/OptionPanels.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "engine/core/WideString.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/menu/MenuItems.h"
#include "engine/runtime/menu/MenuScreen.h"
#include "game/common/GameConfig.h"
#include "game/common/VolumeGroups.h"
#include "game/frontend/Controllers.h"

namespace
{

constexpr char16_t kBackground[] = u"Options.KXT";
constexpr float kSaveDelay = 0.1f;

std::vector<std::u16string> onOff;
std::vector<std::u16string> percent;
std::vector<std::u16string> adapter;
std::vector<std::u16string> threeLevels;
std::vector<std::u16string> twoLevels;
std::vector<std::u16string> fourLevels;

// Values no option of the store holds: the adapter shown, the panels' back items.
kxOptionValue<std::int32_t> adapterValue(0);
// Back items need a value to point at, and these hold no setting. InstallOptionHandlers gives a
// handler to videoBack alone of the three.
kxOptionValue<bool> videoBack(false);
kxOptionValue<bool> audioBack(false);
kxOptionValue<bool> controlsBack(false);

kxChoiceItem* shaderDetailItem = nullptr;
kxChoiceItem* carLightsItem = nullptr;
kxChoiceItem* worldShadowsItem = nullptr;

// The video panel owns the three items above: they are forgotten with it, so that a later option change
// touches no item of a panel that is gone.
class kxVideoPanel final : public kxMenuScreen
{
public:
    using kxMenuScreen::kxMenuScreen;
    ~kxVideoPanel() override
    {
        for (kxChoiceItem** item : {&shaderDetailItem, &carLightsItem, &worldShadowsItem})
        {
            // Only pointers to this panel's own items are cleared: if another Video panel was
            // built in the meantime, they already point at its items and must stay. The items can
            // still be compared here because the base destructor runs after this body.
            if (std::any_of(items.begin(), items.end(), [&](const auto& own) { return own.get() == *item; }))
            {
                *item = nullptr;
            }
        }
    }
};

// The controls panel's texts of binding records 0 to 13.
constexpr std::array<std::int32_t, kActionCount> kBindingTexts = {141, 142, 143, 144, 145, 146, 147,
                                                                  148, 150, 149, 151, 152, 155, 156};

std::u16string PanelText(std::int32_t id)
{
    return *gEngine->language.GetText(id);
}

// Assigns the countdown rather than adding to it, so a further change starts the wait over.
void ArmSave()
{
    GameConfig.saveCountdown = kSaveDelay;
}

// For options with nothing to apply at the moment of the change; the new value is ignored here.
template <class T> void SaveOnly(kxOptionValue<T>&, T*)
{
    ArmSave();
}

kxVideo* Video()
{
    return gEngine->video.get();
}

// The device takes both settings in one call, so a change of either must pass the other along. At
// 50 and 50 it receives 0.25 and about 0.167.
void ApplyGamma(std::int32_t brightness, std::int32_t contrast)
{
    if (Video() != nullptr)
    {
        Video()->SetGamma(static_cast<float>(brightness) * 0.005f, static_cast<float>(contrast) * 0.0033333334f);
    }
}

// An empty line that still counts as an item, so it takes up a full row in LayOutOptionsPanel.
kxTextItem* Spacer()
{
    return new kxTextItem(u"", false, nullptr);
}

// The item keeps working on the option through the pointer, so the value must outlive the panel.
kxChoiceItem* Choice(std::int32_t text, const std::vector<std::u16string>& list, kxOptionValue<std::int32_t>& value)
{
    return new kxChoiceItem(PanelText(text), list, &value, nullptr);
}

// Shown at the first entry while disabled; the stored value stays.
void Disable(kxChoiceItem& item)
{
    item.previewIndex = 0;
    item.SetEnabled(false);
}

} // namespace

const std::vector<std::u16string>& OnOffTexts()
{
    return onOff;
}

kxChoiceItem* ShaderDetailItem()
{
    return shaderDetailItem;
}

kxChoiceItem* CarLightsItem()
{
    return carLightsItem;
}

kxChoiceItem* WorldShadowsItem()
{
    return worldShadowsItem;
}

void BuildOnOffAndPercentLists()
{
    onOff = {PanelText(520), PanelText(521)};
    percent.clear();
    // Runs to 100 inclusive, giving 101 entries, so that an entry's index is its percentage and
    // ApplyGamma can use the stored index as it is.
    for (std::int32_t p = 0; p <= 100; ++p)
    {
        percent.push_back(FormatWide("%d%%", p));
    }
}

void BuildVideoLists()
{
    kxVideo* video = Video();
    adapter = {video != nullptr ? video->adapterDescription : std::u16string{}};
    VideoModeTexts.clear();
    if (video != nullptr)
    {
        for (const kxDisplayMode& mode : video->displayModes)
        {
            const std::u16string text = FormatWide("%d*%d@%d", mode.width, mode.height, mode.bitsPerPixel);
            // Modes with the same size and depth share one entry. An index into VideoModeTexts is
            // therefore no index into displayModes: with modes A, A, B, the text of B is at 1 and
            // its mode at 2.
            if (std::find(VideoModeTexts.begin(), VideoModeTexts.end(), text) == VideoModeTexts.end())
            {
                VideoModeTexts.push_back(text);
            }
        }
    }
    threeLevels = {PanelText(66400), PanelText(66401), PanelText(66402)};
    twoLevels = {PanelText(640), PanelText(641)};
    fourLevels = {PanelText(650), PanelText(651), PanelText(652), PanelText(653)};
}

// Handlers must read the new value through the pointer, since the option may still hold the old
// one. Brightness and contrast therefore take their own value from the pointer and only the
// other's from its option.
void InstallOptionHandlers()
{
    VideoModeOption.onChanged = &SaveOnly<std::int32_t>;
    TextureDetailOption.onChanged = [](kxOptionValue<std::int32_t>&, std::int32_t* level) {
        if (Video() != nullptr)
        {
            // The device's scale runs the other way: level 0 becomes 2 and level 2 becomes 0.
            Video()->SetTextureDetail(2 - *level);
        }
        ArmSave();
    };
    ShaderDetailOption.onChanged = [](kxOptionValue<std::int32_t>& self, std::int32_t* level) {
        if (Video() != nullptr)
        {
            // Levels 0, 1 and 2 become 4, 3 and 2; the clamp keeps a level outside the list within
            // that range.
            Video()->SetDetail(4 - std::clamp(*level, 0, 2));
        }
        ArmSave();
        // The availability below reads the new level.
        self.value = *level;
        UpdateVideoOptionAvailability();
    };
    MotionBlurOption.onChanged = &SaveOnly<std::int32_t>;
    WorldShadowsOption.onChanged = &SaveOnly<std::int32_t>;
    CarLightsOption.onChanged = &SaveOnly<std::int32_t>;
    BrightnessOption.onChanged = [](kxOptionValue<std::int32_t>&, std::int32_t* value) {
        ApplyGamma(*value, ContrastOption.value);
        ArmSave();
    };
    ContrastOption.onChanged = [](kxOptionValue<std::int32_t>&, std::int32_t* value) {
        ApplyGamma(BrightnessOption.value, *value);
        ArmSave();
    };
    SoundVolumeOption.onChanged = [](kxOptionValue<float>&, float* gain) {
        MenuGroup.SetGain(*gain);
        ConsoleGroup.SetGain(*gain);
        ArmSave();
    };
    MusicVolumeOption.onChanged = [](kxOptionValue<float>&, float* gain) {
        MusicGroup.SetGain(*gain);
        ArmSave();
    };
    videoBack.onChanged = &SaveOnly<bool>;
    // The choice is an index into the discovered devices, and one outside the list is ignored. A
    // result of 0 or more from OnControllerChanged replaces the choice, while a negative one
    // leaves it as picked.
    ControllerChoice.onChanged = [](kxOptionValue<std::int32_t>&, std::int32_t* choice) {
        const std::vector<std::int32_t>& devices = ControllerChoiceDevices();
        if (*choice < 0 || *choice >= static_cast<std::int32_t>(devices.size()))
        {
            return;
        }
        const std::int32_t shown = OnControllerChanged(devices[static_cast<std::size_t>(*choice)]);
        if (shown >= 0)
        {
            *choice = shown;
        }
    };
    for (kxOptionValue<kxKeyBinding>& record : KeyBindings)
    {
        record.onChanged = &OnBindingChanged;
    }
}

// Does not set the availability itself: UpdateVideoOptionAvailability has to run once the panel is
// built.
kxMenuScreen* BuildVideoPanel()
{
    // Until the new items exist, their availability is not to be touched.
    shaderDetailItem = nullptr;
    carLightsItem = nullptr;
    worldShadowsItem = nullptr;
    auto* panel = new kxVideoPanel(u"Video", kBackground);
    auto* adapterItem = Choice(66405, adapter, adapterValue);
    panel->AddItem(adapterItem);
    panel->AddItem(Spacer());
    panel->AddItem(Choice(66406, VideoModeTexts, VideoModeOption));
    panel->AddItem(Choice(66407, threeLevels, TextureDetailOption));
    shaderDetailItem = Choice(66408, threeLevels, ShaderDetailOption);
    panel->AddItem(shaderDetailItem);
    panel->AddItem(Choice(66414, onOff, MotionBlurOption));
    worldShadowsItem = Choice(66409, twoLevels, WorldShadowsOption);
    panel->AddItem(worldShadowsItem);
    carLightsItem = Choice(66413, fourLevels, CarLightsOption);
    panel->AddItem(carLightsItem);
    panel->AddItem(Spacer());
    auto* brightness = Choice(66410, percent, BrightnessOption);
    auto* contrast = Choice(66411, percent, ContrastOption);
    panel->AddItem(brightness);
    panel->AddItem(contrast);
    panel->AddItem(Spacer());
    panel->AddItem(new kxBackItem(PanelText(66412), &videoBack));
    brightness->wrap = false;
    contrast->wrap = false;
    // The adapter is shown for information only, as its value is no stored option.
    adapterItem->SetEnabled(false);
    LayOutOptionsPanel(*panel);
    return panel;
}

kxMenuScreen* BuildAudioPanel()
{
    auto* panel = new kxMenuScreen(u"Audio", kBackground);
    panel->AddItem(new kxSliderItem(PanelText(130), &SoundVolumeOption));
    panel->AddItem(new kxSliderItem(PanelText(131), &MusicVolumeOption));
    panel->AddItem(Spacer());
    panel->AddItem(new kxBackItem(PanelText(132), &audioBack));
    LayOutOptionsPanel(*panel);
    return panel;
}

kxMenuScreen* BuildControlsPanel()
{
    auto* panel = new kxMenuScreen(u"Controls", kBackground);
    panel->AddItem(new kxChoiceItem(PanelText(140), ControllerChoiceTexts(), &ControllerChoice, nullptr));
    panel->AddItem(Spacer());
    for (std::size_t k = 0; k < kActionCount; ++k)
    {
        // Text and binding record are paired by index. The text ids are not consecutive: record 8
        // shows 150 and record 9 shows 149.
        panel->AddItem(new kxKeyBindingItem(PanelText(kBindingTexts[k]), &KeyBindings[k]));
    }
    panel->AddItem(Spacer());
    panel->AddItem(new kxChoiceItem(PanelText(153), onOff, &ControllerOption, nullptr));
    panel->AddItem(new kxSliderItem(PanelText(154), &ControllerSetting));
    panel->AddItem(Spacer());
    panel->AddItem(new kxBackItem(PanelText(160), &controlsBack));
    LayOutOptionsPanel(*panel);
    return panel;
}

void LayOutOptionsPanel(kxMenuScreen& panel)
{
    const auto count = static_cast<std::int32_t>(panel.items.size());
    // Centres the column on 277, whatever the number of items. The Video panel's 13 items start at
    // 277 - 117 = 160 and end at 376; the Audio panel's 4 start at 241.
    const std::int32_t top = 277 - (count * 18) / 2;
    for (std::int32_t k = 0; k < count; ++k)
    {
        panel.items[static_cast<std::size_t>(k)]->SetPosition(IntPoint{135, top + 18 * k}, false);
    }
    // The shortcuts go by index, so the back item must be added last and the layout done after it.
    panel.AddShortcut(kxKey::Escape, count - 1);
    panel.AddShortcut(kxKey::Backspace, count - 1);
}

void UpdateVideoOptionAvailability()
{
    if (shaderDetailItem == nullptr || carLightsItem == nullptr)
    {
        return;
    }
    // Without a video device the version counts as 0, which disables all three items.
    const std::int32_t version = Video() != nullptr ? Video()->pixelShaderVersion : 0;
    const std::int32_t shaderDetail = ShaderDetailOption.value;
    if (version != 0)
    {
        shaderDetailItem->SetEnabled(true);
    }
    else
    {
        Disable(*shaderDetailItem);
    }
    if (version < 14 || shaderDetail == 0)
    {
        Disable(*carLightsItem);
    }
    else if (version > 14)
    {
        // Rewrites the whole mask, one entry per choice, so that nothing remains of an earlier
        // restriction.
        carLightsItem->enabledChoices.assign(carLightsItem->choices.size(), true);
        carLightsItem->SetEnabled(true);
    }
    else
    {
        // Shadows need more than this version has: only off and the local car without shadows.
        carLightsItem->enabledChoices.assign(carLightsItem->choices.size(), false);
        for (std::size_t i = 0; i < carLightsItem->enabledChoices.size() && i < 2; ++i)
        {
            carLightsItem->enabledChoices[i] = true;
        }
        // Unlike Disable, this lowers the stored value: a stored 3 becomes 1, so that it names a
        // choice still enabled.
        CarLightsOption.value = std::min(CarLightsOption.value, 1);
        carLightsItem->SetEnabled(true);
    }
    if (worldShadowsItem == nullptr)
    {
        return;
    }
    // Stricter than the car lights: version 20 with shader detail 1 opens all car light choices
    // but leaves world shadows disabled.
    if (version >= 20 && shaderDetail == 2)
    {
        worldShadowsItem->SetEnabled(true);
    }
    else
    {
        Disable(*worldShadowsItem);
    }
}
