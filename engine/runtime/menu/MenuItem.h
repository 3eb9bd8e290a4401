#pragma once
// The items of the engine's menu screens: a placed rectangle (kxGUIElement), a clickable, highlightable
// control (kxGUIControl) and a line of text whose highlight pulses (kxMenuItem). The concrete items
// (MenuItems.h) edit values that the front end owns through kxMenuValue, which hears every change before it
// is stored. Menu sounds play at the gain of the menu volume group, input comes from the engine's input
// system and text is drawn on the engine's overlay.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/maths/Maths.h"

class kxFont;
class kxMenuItem;
class kxMenuScreen;
class kxVolumeGroup;

// A value an item edits. The front end derives from it to hear each change: Change receives the value the
// item is about to store and may alter it; what it leaves is stored.
template <class T> class kxMenuValue
{
public:
    virtual ~kxMenuValue() = default;
    virtual void Change(T* proposed) { (void)proposed; }
    void Store(T proposed)
    {
        Change(&proposed);
        value = std::move(proposed);
    }

    // The item that edits this value, set by the item's constructor.
    kxMenuItem* item = nullptr;
    T value{};
};

// The group the menus' sounds play in; the front end makes it and hands it over. Without one they play at
// the engine's root gain.
void SetMenuVolumeGroup(kxVolumeGroup* group);
kxVolumeGroup* GetMenuVolumeGroup();
// Plays a sound by name at the menu group's effective gain.
void PlayMenuSound(const std::u16string& name);

// Left and top edges inside, right and bottom edges outside.
bool RectContains(const IntRect& rect, const IntPoint& point);

class kxGUIElement
{
public:
    // Element flags.
    static constexpr std::int32_t kShortcutPick = 1;
    static constexpr std::int32_t kTakesInput = 2;

    kxGUIElement() = default;
    virtual ~kxGUIElement() = default;
    kxGUIElement(const kxGUIElement&) = delete;
    kxGUIElement& operator=(const kxGUIElement&) = delete;

    // Moves the rectangle's corner to the point (its middle, when centre), keeping its size.
    virtual void SetPosition(const IntPoint& point, bool centre);
    virtual bool MouseOver(const IntPoint&) { return false; }
    virtual bool SetHighlight(bool) { return false; }
    virtual void HandleInput(const IntPoint&) {}
    virtual void Update(float) {}
    virtual void Draw() {}
    // how: 0 Enter, 1 left click, 2 right click, 3 another mouse button.
    virtual void Activate(std::int32_t) {}

    IntRect rect;
    std::int32_t elementFlags = kTakesInput;
};

class kxGUIControl : public kxGUIElement
{
public:
    // Control flags.
    static constexpr std::int32_t kHighlighted = 1;
    static constexpr std::int32_t kEnabled = 2;
    // Drawn in full colour even when disabled.
    static constexpr std::int32_t kBright = 4;
    // Reached by the arrow keys and the mouse.
    static constexpr std::int32_t kNavigable = 16;

    // The text rectangle (moved by the highlight) holds the point and the control is enabled.
    bool MouseOver(const IntPoint& point) override;
    // Refused for a disabled control, and for one that is not navigable unless a shortcut picks it. Taking
    // a highlight away is never refused, or a control that became disabled or was picked by a shortcut
    // would keep it.
    bool SetHighlight(bool on) override;
    virtual void SetEnabled(bool on);

    bool Enabled() const { return (controlFlags & kEnabled) != 0; }
    bool Highlighted() const { return (controlFlags & kHighlighted) != 0; }

    IntRect textRect;
    std::int32_t controlFlags = kEnabled | kNavigable;
    float repeatDelay = 0.25f;
    float repeatInterval = 0.05f;
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};

protected:
    // Whether the rectangle holds the point, for an enabled control; a click on a disabled one is refused
    // with "False.WAV".
    bool Hit(const IntRect& area, const IntPoint& point);
};

class kxMenuItem : public kxGUIControl
{
public:
    struct ExtraLine
    {
        std::u16string text;
        std::int32_t x = 0;
        std::int32_t y = 0;
        kxFont* font = nullptr;
    };

    // Pulse flags.
    static constexpr std::int32_t kRising = 1;

    // Without a font the engine's default font is used.
    kxMenuItem(const std::u16string& itemText, kxFont* itemFont);
    // A value bound to the item forgets it: the value outlives the screen that held the item.
    ~kxMenuItem() override;

    // The text's corner goes to the point (its middle, when centre) and the element follows it.
    void SetPosition(const IntPoint& point, bool centre) override;
    // The text, else any extra line.
    bool MouseOver(const IntPoint& point) override;
    // Mouse buttons activate with how 1 (left, over the item), 2 (right, over it) or 3 (the others,
    // anywhere); Enter with how 0.
    void HandleInput(const IntPoint& cursor) override;
    // The text rectangle follows the text; the highlight pulses between 0.25 and 1.
    void Update(float dt) override;
    void Draw() override;

    kxFont* Font();
    // The colour of the text at the current fade: dimmed while disabled, unless bright.
    Colour TextColour() const;
    // The element's corner, moved by the highlight offset while highlighted.
    IntPoint TextCorner() const;
    // Draws text with the menus' anchoring, shader and shadow.
    static void DrawText(const std::u16string& text, kxFont* font, const IntPoint& at, const Colour& colour);
    static float TextWidth(kxFont* font, const std::u16string& text);
    static float TextHeight(kxFont* font);

    std::int32_t pulseFlags = 0;
    float fade = 1.0f;
    kxFont* font = nullptr;
    std::u16string text;
    std::vector<ExtraLine> extraLines;
    IntPoint highlightOffset{-2, 2};
    // The screen that holds the item, set when it is added.
    kxMenuScreen* screen = nullptr;

protected:
    // The value's item is this one; a value of the caller's (not the item's own) forgets it as it goes.
    template <class T> void Bind(kxMenuValue<T>& bound, bool callersValue)
    {
        bound.item = this;
        boundItem = callersValue ? &bound.item : nullptr;
    }

private:
    kxMenuItem** boundItem = nullptr;
};
