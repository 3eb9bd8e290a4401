#pragma once
// Buttons and labels of the widget set. A button is a clickable rectangle with a caption, or with several
// text lines centred in it, that takes the focus while the mouse is over it, plays a mouse-over sound and
// a click (or refuse) sound and reports clicks to its owner. A label is a caption that pulses while one of
// the widgets it belongs to (its buddies) has the focus.
#include <cstdint>
#include <string>
#include <vector>

#include "game/frontend/widgets/Widget.h"

// Seconds since any button last played its mouse-over sound, for the whole run; the sound plays again only
// after 0.1 seconds. The select menu advances it.
extern float MouseOverLimiter;

class kxButton : public kxWidget
{
public:
    static constexpr float kMouseOverPause = 0.1f;

    void HandleInput(kxWidgetContext& context) override;
    void Draw(kxWidgetContext& context) override;

    // Sets line i when it exists, else appends a line with the text.
    void SetLine(std::int32_t index, const std::u16string& text);
    void ClearLines() { lines.clear(); }

    kxGuiText caption;
    kxHotSpot hotSpot;
    Colour textColour{1.0f, 1.0f, 1.0f, 1.0f};
    std::u16string mouseOverSound = u"MouseOver.wav";
    std::u16string clickSound = u"click.wav";
    std::u16string refuseSound = u"false.wav";
    std::vector<kxGuiText> lines;
    // A click plays the refuse sound instead of the click sound; it is still reported.
    std::uint8_t refuse = 0;
};

class kxLabel : public kxWidget
{
public:
    void HandleInput(kxWidgetContext& context) override;
    void Draw(kxWidgetContext& context) override;

    void AddBuddy(kxWidget* widget) { buddies.push_back(widget); }

    kxGuiText caption;
    kxHotSpot hotSpot;
    // Not owned.
    std::vector<kxWidget*> buddies;
};
