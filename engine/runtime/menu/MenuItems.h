#pragma once
// The five items the front end builds its option and control screens from: a key binding that captures
// the next key, mouse movement or controller axis; a slider over 0..1 with its bar and sound; a back item
// that returns to the previous screen; a plain text line; and a choice among texts. Each edits a value of
// the front end's (kxMenuValue); an item given none edits its own.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/runtime/menu/MenuItem.h"

class kxAudioChannel;
class kxTexture;

// The controls bound to one game action: a primary and a secondary input code (-1 for none) with their
// names as the input system gives them.
struct kxKeyBinding
{
    std::int32_t primaryCode = -1;
    std::u16string primaryName = u"----";
    std::int32_t secondaryCode = -1;
    std::u16string secondaryName = u"----";

    bool operator==(const kxKeyBinding&) const = default;
};

class kxKeyBindingItem : public kxMenuItem
{
public:
    kxKeyBindingItem(const std::u16string& itemText, kxMenuValue<kxKeyBinding>* bound);

    bool MouseOver(const IntPoint& point) override;
    // Not capturing: the base input, the arrows choose the column, Delete clears it. Capturing: the first
    // key or button pressed, else a mouse movement of more than 5, else a controller axis or slider at 0.9
    // or beyond, goes into the chosen column.
    void HandleInput(const IntPoint& cursor) override;
    void Draw() override;
    // Starts or ends capturing; the screen's own keys, mouse and cursor are off while capturing.
    void Activate(std::int32_t how) override;

    // The name as drawn: shortened to below 151 pixels, with "..." when shortened.
    std::u16string FitName(const std::u16string& name);

    // The column the key-binding items edit, shared by all: 0 primary, 1 secondary.
    static std::int32_t column;

    kxMenuValue<kxKeyBinding>* value;
    bool capturing = false;
    bool twoColumns = true;
    IntPoint primaryColumn{250, 0};
    IntPoint secondaryColumn{400, 0};

private:
    // The code captured this frame, or -1.
    std::int32_t CaptureCode();
    void Capture(std::int32_t code);

    kxMenuValue<kxKeyBinding> ownValue;
};

class kxSliderItem : public kxMenuItem
{
public:
    kxSliderItem(const std::u16string& itemText, kxMenuValue<float>* bound);
    ~kxSliderItem() override;

    bool MouseOver(const IntPoint& point) override;
    bool SetHighlight(bool on) override;
    // The arrows move the value by the frame time; the left button on the bar sets it.
    void HandleInput(const IntPoint& cursor) override;
    // Fades the slider sound out after a change.
    void Update(float dt) override;
    void Draw() override;

    // Clamped to 0..1 and stored; the slider sound's pitch and pan follow the value.
    void SetValue(float v);
    // The bar's rectangle: at the element corner plus the bar offset, the bar texture's size.
    IntRect BarRect() const;

    // Shared by all sliders while any exists: the bar, the sound and its level.
    static kxTexture* BarTexture();
    static kxAudioChannel* SoundChannel();
    static float soundLevel;

    kxMenuValue<float>* value;
    std::u16string leftLabel;
    std::u16string rightLabel;
    kxFont* labelFont = nullptr;
    IntPoint barOffset{250, 0};

private:
    kxMenuValue<float> ownValue;
};

class kxBackItem : public kxMenuItem
{
public:
    kxBackItem(const std::u16string& itemText, kxMenuValue<bool>* bound);

    // Returns to the engine's previous state with "Back.WAV" (the value is false while it goes), then sets
    // the value.
    void Activate(std::int32_t how) override;

    kxMenuValue<bool>* value;

private:
    kxMenuValue<bool> ownValue;
};

// A line of text that is never highlighted; greyed or in full colour.
class kxTextItem : public kxMenuItem
{
public:
    kxTextItem(const std::u16string& itemText, bool greyed, kxFont* itemFont);
};

class kxChoiceItem : public kxMenuItem
{
public:
    kxChoiceItem(const std::u16string& itemText, const std::vector<std::u16string>& choiceTexts,
                 kxMenuValue<std::int32_t>* bound, kxFont* itemFont);

    bool MouseOver(const IntPoint& point) override;
    // The base input; left and right step through the choices.
    void HandleInput(const IntPoint& cursor) override;
    void Draw() override;
    // Enter and a left click step forward, a right click back.
    void Activate(std::int32_t how) override;

    // The next (previous) enabled choice, wrapping unless wrap is off; with none enabled, the next
    // (previous) choice. "Click.WAV" plays.
    void Next();
    void Previous();
    // The choice shown: the value's, or the preview while disabled; -1 when that is no choice.
    std::int32_t ShownIndex() const;

    std::vector<std::u16string> choices;
    kxMenuValue<std::int32_t>* value;
    std::vector<bool> enabledChoices;
    std::int32_t previewIndex = -1;
    IntPoint choiceOffset{250, 0};
    bool changed = false;
    bool wrap = true;

private:
    // Searches from `start` in steps of `step` for an enabled choice, over every choice once.
    std::int32_t FindEnabled(std::int32_t start, std::int32_t step) const;
    void Choose(std::int32_t index);

    kxMenuValue<std::int32_t> ownValue;
};
