#pragma once
// The widgets that take typed text through the input system's text receivers: kxTextEntry, a prompt with a
// line of typed text appended at its end (the lobby's chat line; the widget's own string is the receiver,
// so the window's Backspace works on it), and kxEditBox, a one-line field with a movable caret, cursor keys,
// Delete and Backspace, whose receiver is a buffer it moves into the text at the caret on every input pass.
// Both report the end of editing with kxItemStateChanged and the confirmed byte: 1 when Enter ended it, 0
// when the edit box lost the focus.
#include <cstdint>
#include <string>

#include "engine/input/InputSystem.h"
#include "game/frontend/widgets/Widget.h"

// Which typed characters a text widget keeps.
enum kxTextFilter : std::int32_t
{
    kAnyCharacter = 0,
    kDigitsOnly = 1,
    kLettersOnly = 2,
    kLettersAndDigits = 3,
};

// The characters of `text` that pass the filter.
std::u16string FilterText(const std::u16string& text, std::int32_t filter);

class kxTextEntry : public kxWidget
{
public:
    kxTextEntry();
    // Ends the capture and releases the frame picture.
    ~kxTextEntry() override;

    void HandleInput(kxWidgetContext& context) override;
    void Update(kxWidgetContext& context) override;
    void Draw(kxWidgetContext& context) override;

    // Starts or ends the capture on the text.
    void SetActive(std::uint8_t on);
    std::u16string GetText() const { return text.text; }
    void SetText(const std::u16string& value) { text.text = value; }
    // Locked: the text of now is kept and put back on every input pass.
    void SetLocked(std::uint8_t on);

    std::uint8_t active = 0;
    std::u16string prompt;
    Vec2 textOffset;
    // Owned.
    kxTexture* framePicture = nullptr;
    // Where the prompt was drawn on the screen last: the hit areas start there.
    Vec2 lastDrawPosition;
    kxFont* font = nullptr;
    // The typed text, and the capture target.
    kxTextReceiver text;
    // No click needed, and Enter does not end the capture.
    std::uint8_t alwaysActive = 0;
    std::uint8_t locked = 0;
    float caretTime = 0.0f;
    float caretPhase = 0.0f;
    std::int32_t filter = kAnyCharacter;
    std::int32_t maxLength = 256;
    float maxWidth = 1024.0f;
    std::uint8_t confirmed = 0;
    std::u16string savedText;

private:
    float TextWidth() const;
};

class kxEditBox : public kxWidget
{
public:
    kxEditBox();
    // Ends the capture.
    ~kxEditBox() override;

    void HandleInput(kxWidgetContext& context) override;
    void Update(kxWidgetContext& context) override;
    void Draw(kxWidgetContext& context) override;

    // The caption's text; the typed buffer is emptied.
    void SetText(const std::u16string& value);
    const std::u16string& GetText() const { return caption.GetText(); }

    // Its text is the edited text; its offset x the text's left margin.
    kxGuiText caption;
    kxHotSpot hotSpot;
    std::uint8_t active = 0;
    // The capture target, emptied into the text on each input pass.
    kxTextReceiver typed;
    // A click does not start editing and Enter does not end it.
    std::uint8_t readOnly = 0;
    std::int32_t caret = 0;
    std::int32_t maxLength = 256;
    Colour caretColour{1.0f, 1.0f, 1.0f, 1.0f};
    float caretTime = 0.0f;
    float caretPhase = 0.0f;
    float maxWidth = 1024.0f;
    std::int32_t filter = kAnyCharacter;

private:
    void StopEditing(std::uint8_t confirmedByEnter);
    float Measure(const std::u16string& value) const;
};
