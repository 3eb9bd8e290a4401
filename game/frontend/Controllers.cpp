/*
 * Keeps three sets of data in step: the controller entries in the settings, the live KeyBindings
 * records and the values of the Controls panel. DiscoverControllers must run first, because it
 * assigns the device numbers by which OnControllerChanged finds an entry. Device 0 is the keyboard
 * and device i + 1 is joystick i. Joystick codes in an entry include the joystick's position, each
 * one having a block of kJoystickCodes codes from kFirstJoystickCode on.
 */
#include "game/frontend/Controllers.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"

kxOptionValue<std::int32_t> ControllerChoice(0);
kxOptionValue<std::int32_t> ControllerOption(0);
kxOptionValue<float> ControllerSetting(0.0f);

namespace
{

std::vector<std::u16string> choiceTexts;
std::vector<std::int32_t> choiceDevices;

// The device of a stored entry that no connected controller has claimed.
constexpr std::int32_t kNotPresent = -1;

// Without an input system the name is that of a default-built binding, so the records can be
// filled all the same.
std::u16string ControlName(std::int32_t code)
{
    kxInputSystem* input = gEngine->input;
    return input != nullptr ? input->GetControlName(code) : kxKeyBinding{}.primaryName;
}

// Per product: actions 0 to 11 as axis codes (128 and up) or button numbers of the controller, or a key
// (kKey + scan code); actions 12 and 13 stay unbound.
constexpr std::int32_t kKey = 100000;
struct ProductDefaults
{
    std::uint32_t productId;
    std::int32_t actions[12];
};
constexpr ProductDefaults kKnownProducts[] = {
    {0x17d650db, {134, 135, 128, 129, 0, 1, 9, 8, 2, 4, 3, 5}},
    {0x334d7d82, {130, 131, 128, 129, 0, 1, 7, 6, 4, 2, 3, 5}},
    {0x4e4cda83, {134, 135, 128, 129, 2, 3, 1, 0, kKey + 35, kKey + 38, 5, 4}},
    {0xc4d0252b, {130, 131, 128, 129, 3, 2, 5, 4, 7, 6, 0, 1}},
};
// The same codes as the last row of the table. That row still counts, because IsKnownController
// looks at the table alone.
constexpr std::int32_t kOtherProducts[12] = {130, 131, 128, 129, 3, 2, 5, 4, 7, 6, 0, 1};

const ProductDefaults* FindProduct(std::int32_t productId)
{
    for (const ProductDefaults& product : kKnownProducts)
    {
        // Compared as unsigned, since an id such as 0xc4d0252b has its top bit set and is negative
        // in the signed form the entries hold.
        if (product.productId == static_cast<std::uint32_t>(productId))
        {
            return &product;
        }
    }
    return nullptr;
}

// Entry k's pairs as the records show them.
void LoadRecords(const kxControllerEntry& entry)
{
    for (std::size_t k = 0; k < kActionCount; ++k)
    {
        // An entry with fewer pairs than there are actions leaves the remaining records with
        // default pairs, so nothing of the previously loaded entry lingers.
        const kxBindingPair pair = k < entry.bindings.size() ? entry.bindings[k] : kxBindingPair{};
        KeyBindings[k].value =
            kxKeyBinding{pair.primary, ControlName(pair.primary), pair.secondary, ControlName(pair.secondary)};
    }
}

void SetControllerItemsEnabled(bool enabled)
{
    for (kxMenuItem* item : {ControllerOption.item, ControllerSetting.item})
    {
        if (item != nullptr)
        {
            item->SetEnabled(enabled);
        }
    }
}

} // namespace

const std::vector<std::u16string>& ControllerChoiceTexts()
{
    return choiceTexts;
}

const std::vector<std::int32_t>& ControllerChoiceDevices()
{
    return choiceDevices;
}

bool IsKnownController(std::int32_t productId)
{
    return FindProduct(productId) != nullptr;
}

std::vector<kxBindingPair> DefaultControllerBindings(std::int32_t productId, std::int32_t index)
{
    const ProductDefaults* product = FindProduct(productId);
    const std::int32_t* actions = product != nullptr ? product->actions : kOtherProducts;
    // The first code of this controller's block. In the third table row, action 0 becomes base +
    // 134, while action 8 is kKey + 35 and becomes plain scan code 35 without the base.
    const std::int32_t base = kFirstJoystickCode + kJoystickCodes * index;
    std::vector<kxBindingPair> pairs(kActionCount);
    for (std::size_t k = 0; k < 12; ++k)
    {
        pairs[k].primary = actions[k] >= kKey ? actions[k] - kKey : base + actions[k];
    }
    return pairs;
}

std::int32_t DiscoverControllers()
{
    std::vector<kxControllerEntry>& entries = GameConfig.controllers;
    // The stored selection is taken out and cleared. With -1 in its place the first
    // OnControllerChanged skips StoreBindings, which would otherwise overwrite an entry with
    // records not yet loaded from it.
    std::int32_t remembered = GameConfig.selectedController;
    GameConfig.selectedController = -1;
    // A file without entries still drives with the keyboard.
    if (entries.empty())
    {
        kxControllerEntry keyboard;
        keyboard.bindings.assign(kKeyboardBindings.begin(), kKeyboardBindings.end());
        entries.push_back(keyboard);
    }
    // The keyboard is choice 0, device 0 and entry 0, which is why the search for a controller's
    // entry starts at the second one.
    choiceTexts.assign(1, *gEngine->language.GetText(170));
    choiceDevices.assign(1, 0);
    entries[0].device = 0;
    entries[0].gameController = 0;

    kxInputSystem* input = gEngine->input;
    const std::int32_t controllers = input != nullptr ? input->GetJoystickCount() : 0;
    for (std::int32_t i = 0; i < controllers; ++i)
    {
        std::u16string name;
        std::uint32_t product = 0;
        std::uint32_t instance = 0;
        if (!input->GetJoystickInfo(i, name, product, instance))
        {
            LogWarning(gLog, "kxFrontEnd: controller %d cannot be described; it is left out", i);
            continue;
        }
        const auto productId = static_cast<std::int32_t>(product);
        choiceTexts.push_back(name);
        choiceDevices.push_back(i + 1);
        // Two controllers of one product each take an entry of their own.
        const auto found = std::find_if(entries.begin() + 1, entries.end(), [&](const kxControllerEntry& e) {
            return e.productId == productId && e.device == kNotPresent;
        });
        if (found != entries.end())
        {
            found->device = i + 1;
            for (kxBindingPair& pair : found->bindings)
            {
                for (std::int32_t* code : {&pair.primary, &pair.secondary})
                {
                    // Moves joystick codes into the block of controller i: by nothing for the
                    // first controller, by 2 * kJoystickCodes for the third. Keyboard codes lie
                    // below the limit and stay as they are.
                    if (*code >= kFirstJoystickCode)
                    {
                        *code += kJoystickCodes * i;
                    }
                }
            }
            continue;
        }
        kxControllerEntry entry;
        entry.productId = productId;
        entry.bindings = DefaultControllerBindings(productId, i);
        entry.option = 1;
        entry.setting = 1.0f;
        entry.gameController = 1;
        entry.device = i + 1;
        entries.push_back(entry);
        // Only the first controller can replace the stored selection, and only when its entry has
        // just been made. If the keyboard was the sole entry, the new one makes two and index 1 is
        // remembered.
        if (i == 0 && IsKnownController(productId))
        {
            remembered = static_cast<std::int32_t>(entries.size()) - 1;
        }
    }
    // A stored selection whose controller is gone (or any entry before it) falls back to the keyboard.
    if (remembered < 0 || remembered >= static_cast<std::int32_t>(entries.size()) ||
        std::any_of(entries.begin(), entries.begin() + remembered + 1,
                    [](const kxControllerEntry& e) { return e.device == kNotPresent; }))
    {
        remembered = 0;
    }
    // Gives the device and not the index, since OnControllerChanged looks entries up by device.
    return entries[static_cast<std::size_t>(remembered)].device;
}

std::int32_t OnControllerChanged(std::int32_t device)
{
    std::vector<kxControllerEntry>& entries = GameConfig.controllers;
    if (entries.empty())
    {
        return -1;
    }
    // The records still hold the edits of the entry selected so far; they have to be written back
    // before LoadRecords replaces them.
    if (GameConfig.selectedController >= 0)
    {
        StoreBindings();
    }
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const kxControllerEntry& e) { return e.device == device; });
    // Device -1 is refused separately, because the search would match the entry of an absent
    // controller.
    if (found == entries.end() || device == kNotPresent)
    {
        LogWarning(gLog, "kxFrontEnd: no controller entry for device %d", device);
        return -1;
    }
    GameConfig.selectedController = static_cast<std::int32_t>(found - entries.begin());
    GameConfig.Save();
    LoadRecords(*found);
    ControllerOption.value = found->option;
    ControllerSetting.value = found->setting;
    SetControllerItemsEnabled(found->gameController != 0);
    // Position and device number can differ: if the first of two controllers could not be
    // described, the devices are 0 and 2, and device 2 is choice 1.
    const auto choice = std::find(choiceDevices.begin(), choiceDevices.end(), device);
    return choice != choiceDevices.end() ? static_cast<std::int32_t>(choice - choiceDevices.begin()) : -1;
}

void ClearKeyFromBindings(std::int32_t code)
{
    // Both columns are checked in each record. A code of -1 merely finds the unbound places and
    // leaves them unbound.
    for (kxOptionValue<kxKeyBinding>& record : KeyBindings)
    {
        kxKeyBinding& binding = record.value;
        if (binding.primaryCode == code)
        {
            binding.primaryCode = -1;
            binding.primaryName = ControlName(-1);
        }
        if (binding.secondaryCode == code)
        {
            binding.secondaryCode = -1;
            binding.secondaryName = ControlName(-1);
        }
    }
}

void StoreBindings()
{
    kxControllerEntry* entry = GameConfig.SelectedController();
    if (entry == nullptr)
    {
        return;
    }
    // A short list is lengthened before the loop writes by index; pairs beyond kActionCount are
    // left alone.
    if (entry->bindings.size() < kActionCount)
    {
        entry->bindings.resize(kActionCount);
    }
    for (std::size_t k = 0; k < kActionCount; ++k)
    {
        entry->bindings[k] = kxBindingPair{KeyBindings[k].value.primaryCode, KeyBindings[k].value.secondaryCode};
    }
    entry->option = ControllerOption.value != 0 ? 1 : 0;
    entry->setting = ControllerSetting.value;
}

void OnBindingChanged(kxOptionValue<kxKeyBinding>& record, kxKeyBinding* binding)
{
    // The column tells which of the two codes was just edited; only that one is taken from the
    // other actions.
    const std::int32_t key = kxKeyBindingItem::column == 1 ? binding->secondaryCode : binding->primaryCode;
    // Must come before the assignment. Afterwards it would find the new code in this record too
    // and unbind it again.
    ClearKeyFromBindings(key);
    record.value = *binding;
    StoreBindings();
    // Starts a short countdown instead of calling Save at once, as OnControllerChanged does.
    GameConfig.saveCountdown = 0.1f;
}
