#pragma once
// The three option panels, "Video", "Audio" and "Controls": engine menu screens over "Options.KXT" whose
// items are bound to the option values. Each value's change handler applies the option at once (to the
// video device, the volume groups or the bindings) and arms the settings save.
#include <string>
#include <vector>

class kxChoiceItem;
class kxMenuScreen;

// The shared choice lists: on/off, 0% to 100%, the adapter, the display modes (into VideoModeTexts), three,
// two and four levels.
void BuildOnOffAndPercentLists();
void BuildVideoLists();
const std::vector<std::u16string>& OnOffTexts();

// The handlers of the Video and Audio values.
void InstallOptionHandlers();
kxMenuScreen* BuildVideoPanel();
kxMenuScreen* BuildAudioPanel();
// After the controllers were discovered: the controller choice lists them.
kxMenuScreen* BuildControlsPanel();

// Items k from 0 left-aligned at (135, 277 - 18 n / 2 + 18 k); Escape and Backspace pick the last (back)
// item.
void LayOutOptionsPanel(kxMenuScreen& panel);
// Enables or disables the Video items that depend on the pixel-shader version and the shader detail.
void UpdateVideoOptionAvailability();

// The Video panel's items whose availability changes (null before the panel exists).
kxChoiceItem* ShaderDetailItem();
kxChoiceItem* CarLightsItem();
kxChoiceItem* WorldShadowsItem();
