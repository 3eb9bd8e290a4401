#pragma once
// The input devices in the Controls panel: the keyboard and every game controller the input system
// reports, each with its entry of bindings in the settings. Discovery at start-up matches the controllers
// to their stored entries (or gives a new one its product's default bindings); choosing a controller loads
// its entry into the 14 binding records; rebinding a key takes it from every other action and writes the
// records back into the entry.
#include <cstdint>
#include <string>
#include <vector>

#include "game/common/OptionValues.h"

struct kxBindingPair;
struct kxKeyBinding;

// The Controls panel's values: the controller choice (an index into ControllerChoiceTexts), the on/off
// choice and the slider of the selected controller.
extern kxOptionValue<std::int32_t> ControllerChoice;
extern kxOptionValue<std::int32_t> ControllerOption;
extern kxOptionValue<float> ControllerSetting;

// Text 170 (the keyboard), then the name of every controller the input system could describe.
const std::vector<std::u16string>& ControllerChoiceTexts();
// The device number of each choice; a controller whose description could not be read has no choice, so
// the two need not agree.
const std::vector<std::int32_t>& ControllerChoiceDevices();

// Matches the input system's controllers to the stored entries; returns the device number of the entry to
// select once the Controls panel exists (the keyboard when the stored selection is gone).
std::int32_t DiscoverControllers();
// Selects the entry of the device: the records and the panel's choice and slider take its values, and the
// settings are saved. Returns the controller choice's index for the device (-1 when none).
std::int32_t OnControllerChanged(std::int32_t device);
// A binding record was edited: its new code leaves every other action, then the records go to the entry.
void OnBindingChanged(kxOptionValue<kxKeyBinding>& record, kxKeyBinding* binding);
// Unbinds the code in every record.
void ClearKeyFromBindings(std::int32_t code);
// The 14 records, the on/off choice and the slider into the selected entry.
void StoreBindings();
// A new controller entry's bindings: controller `index`'s axes and buttons as its product wants them.
std::vector<kxBindingPair> DefaultControllerBindings(std::int32_t productId, std::int32_t index);
// The four products whose first controller becomes the selected entry when first seen.
bool IsKnownController(std::int32_t productId);
