#pragma once
// The game's own widget set, which draws the select menu, its setup screens and the in-game score screens.
// Every screen is a tree of widgets placed at fixed pixel positions of an 800 x 600 space; its root is a
// panel (Panel.h) hosted by an engine state or by an entity of the running game, which owns the screen's
// focus stack. Input goes to the widgets through that stack: a widget that takes the mouse or keyboard
// pushes itself on top and pops itself when it loses them, and only the top counts as focused.
//
// This file holds what every widget shares: the placement, the drawable quad, the line of text, the hover
// and click tracker, the widget base with its key list, and the six GUI messages that widgets send straight
// to the panel that owns them.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/TypeName.h"
#include "engine/maths/Maths.h"

class kxFont;
class kxInputSystem;
class kxNewPanel;
class kxScrollPanel;
class kxTexture;
class kxWidget;

// The host's stack; its first element is the root panel, which stays.
using kxFocusStack = std::vector<kxWidget*>;

struct kxWidgetContext
{
    kxFocusStack* focus = nullptr;
    // Seconds: the engine frame's, or the world step's for the screens inside a running game.
    float frameTime = 0.0f;

    bool Empty() const { return focus == nullptr || focus->empty(); }
    bool IsTop(const kxWidget* widget) const { return !Empty() && focus->back() == widget; }
    // Only the root: no widget holds the focus.
    bool RootOnly() const { return focus != nullptr && focus->size() == 1; }
    void Push(kxWidget* widget);
    void Pop();
};

// The GUI messages, sent to the owner panel with the sender's id first.
extern const kxTypeName kxItemClicked;
extern const kxTypeName kxItemStateChanged;
extern const kxTypeName kxItemDoubleClicked;
extern const kxTypeName kxKeyUpMessage;
extern const kxTypeName kxKeyDownMessage;
extern const kxTypeName kxKeyPressedMessage;

struct kxItemPayload
{
    std::int32_t id = 0;
};

// A sender fills only its own fields: the lists the row, the text widgets the confirmed byte.
struct kxItemStateChangedPayload
{
    std::int32_t id = 0;
    std::int32_t row = 0;
    // 1 when Enter ended the editing, 0 when the edit box lost the focus.
    std::uint8_t confirmed = 0;
    std::uint8_t unused[3] = {};
};
static_assert(sizeof(kxItemStateChangedPayload) == 12);

struct kxKeyPayload
{
    std::int32_t id = 0;
    std::int32_t key = 0;
};

// Plays a 2-D sound at the widget-sound group's gain (which the front end puts under the menu group, so the
// sound volume scales it too); nothing for an empty name or without an audio device.
void PlayWidgetSound(const std::u16string& name);
// The engine's input system; null in a run without one.
kxInputSystem* WidgetInput();
// The mouse in the 800 x 600 space, whatever the video mode.
Vec2 WidgetMouse();
// The engine's running time, which paces the pulses.
float WidgetClock();
// The language table's text (its placeholder for a missing id); empty without one.
std::u16string LanguageText(std::int32_t id);
// The game's HUD face in size 8, 10, 12, 15 or 20; null for another size or before the game state exists.
kxFont* HudFont(std::int32_t size);

// Where a widget stands: measured from its parent panel's content origin.
struct kxWidgetRect
{
    Vec2 GetPosition() const { return Vec2{x, y}; }
    void SetPosition(float px, float py)
    {
        x = px;
        y = py;
    }
    Vec2 GetSize() const { return Vec2{width, height}; }
    void SetSize(float w, float h)
    {
        width = w;
        height = h;
    }
    float GetWidth() const { return width; }
    float GetHeight() const { return height; }
    // On the screen: the parent's absolute position and content offset added.
    Vec2 GetAbsolutePosition() const;
    // Inside the parent's viewport (which starts at the parent's clip rectangle).
    Vec2 GetDrawPosition() const;
    Vec2 ToDrawPosition(const Vec2& point) const;
    // Offset from the absolute position and size in; the screen rectangle cut vertically to the parent's
    // clip out. Without a parent the clip is all zero.
    void ClipToParent(Vec2& position, Vec2& size) const;
    // Rect form of ClipToParent for the widget's whole size.
    Rect HitRect() const;
    // The parent is dragging its scroll thumb: widgets ignore input meanwhile.
    bool IsParentDragging() const;

    // Null for a root.
    kxScrollPanel* parent = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    // Carried, never shown.
    std::u16string name = u"undef";
};

// What a quad and a text share: a colour, a pulse of its alpha and the visible byte.
struct kxGuiLook
{
    void SetVisible(std::uint8_t on) { visible = on; }
    void SetPulse(std::uint8_t on) { pulse = on; }
    bool IsPulsing() const { return pulse != 0; }
    float GetPulseSpeed() const { return pulseSpeed; }
    // |sin(pulse speed x the engine's running time)| within the pulse's bounds.
    float PulseAlpha() const;

    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};
    float pulseSpeed = 4.0f;
    float pulseMinimum = 0.3f;
    float pulseMaximum = 1.0f;
    std::uint8_t pulse = 0;
    std::uint8_t visible = 1;
};

// A drawable rectangle: filled with its colour, or covered by its texture (in opaque white).
class kxGuiQuad : public kxGuiLook
{
public:
    kxGuiQuad() = default;
    // Releases the texture when the quad owns it.
    ~kxGuiQuad();
    kxGuiQuad(const kxGuiQuad&) = delete;
    kxGuiQuad& operator=(const kxGuiQuad&) = delete;
    // The texture goes with the quad.
    kxGuiQuad(kxGuiQuad&& other) noexcept;
    kxGuiQuad& operator=(kxGuiQuad&& other) noexcept;

    void SetDefaults();
    void SetColour(float r, float g, float b, float a) { colour = Colour{r, g, b, a}; }
    // Looked up through the video device and kept (owned).
    void SetTexture(const std::u16string& name);
    // Shown, not owned.
    void ShowTexture(kxTexture* shown);
    kxTexture* GetTexture() const { return texture; }
    void Draw(const Vec2& position, const Vec2& size) const;

    kxTexture* texture = nullptr;
    std::uint8_t ownsTexture = 1;

private:
    void ReleaseTexture();
};

// A line of text in a colour, with an optional pulse and drop shadow; a colour raised in alpha fades up.
class kxGuiText : public kxGuiLook
{
public:
    // The engine's default font.
    kxGuiText();

    void SetText(const std::u16string& value) { text = value; }
    const std::u16string& GetText() const { return text; }
    void SetFont(kxFont* value) { font = value; }
    kxFont* GetFont() const { return font; }
    // The colour and the colour drawn alike.
    void SetColour(float r, float g, float b, float a);
    // offset x = point x; offset y = point y + a quarter of what the line is taller than the font.
    void SetPositionInLine(const Vec2& point, float lineHeight);
    // Width in the font; 0 without one.
    float Width() const;
    void Draw(const Vec2& position);

    std::u16string text;
    kxFont* font = nullptr;
    std::uint8_t shadow = 0;
    Vec2 offset;
    Colour current{1.0f, 1.0f, 1.0f, 1.0f};
};

// Tracks the mouse over one rectangle: hover, held button, clicks, and with auto-repeat a click again after
// 1.5 seconds held, then every 0.15 seconds.
class kxHotSpot
{
public:
    static constexpr float kRepeatDelay = 1.5f;
    static constexpr float kRepeatInterval = 0.15f;

    void Clear();
    // `dt` is the time the button has been held since the last update.
    void Update(const Rect& rectangle, float dt);
    bool IsOver() const { return over != 0; }
    const Rect& GetRect() const { return rect; }
    // The left button now, wherever the mouse is.
    static bool IsMouseDown();

    std::uint8_t held = 0;
    std::uint8_t over = 0;
    Rect rect;
    float holdTime = 0.0f;
    float repeatTime = 0.0f;
    std::uint8_t autoRepeat = 0;
    // Set on the frame of a click or a repeat; the owner consumes it.
    std::uint8_t clicked = 0;
    // The left button went down this frame outside.
    std::uint8_t pressedOutside = 0;
    // The right button went down this frame inside.
    std::uint8_t rightClick = 0;
};

// One key binding of a widget: kind 0 fires on release, 1 on press, 2 on every input pass while held.
struct kxWidgetKey
{
    std::int32_t kind = 1;
    std::int32_t code = 0;
    // Played when the entry fires; empty for none.
    std::u16string sound;
};

class kxWidget
{
public:
    // Takes the next id of the run.
    kxWidget();
    virtual ~kxWidget() = default;
    kxWidget(const kxWidget&) = delete;
    kxWidget& operator=(const kxWidget&) = delete;

    // The base runs the key list.
    virtual void HandleInput(kxWidgetContext& context);
    virtual void Update(kxWidgetContext& /*context*/) {}
    virtual void Draw(kxWidgetContext& /*context*/) {}
    // Panels move their clip rectangle with them.
    virtual void SetPosition(float x, float y) { placement.SetPosition(x, y); }
    virtual void SetSize(float width, float height) { placement.SetSize(width, height); }

    void SetOwner(kxNewPanel* panel) { ownerPanel = panel; }
    kxNewPanel* GetOwner() const { return ownerPanel; }
    void SetEnabled(std::uint8_t on) { enabled = on; }
    bool IsEnabled() const { return enabled != 0; }
    bool IsDisabled() const { return enabled == 0; }
    void SetVisible(std::uint8_t on) { visible = on; }
    bool IsVisible() const { return visible != 0; }
    bool IsHidden() const { return visible == 0; }
    std::int32_t GetId() const { return widgetId; }
    // Appends a key-list entry.
    void AddKey(std::int32_t kind, std::int32_t code, const std::u16string& sound = {});

    // The owner's receiver gets the message synchronously, sender 0; nothing without an owner.
    void Send(const kxTypeName& message, void* payload, std::int32_t size) const;
    template <typename Payload>
    void Send(const kxTypeName& message, Payload& payload) const
    {
        Send(message, &payload, static_cast<std::int32_t>(sizeof(Payload)));
    }

    // Silent unless the focus stack holds only the root.
    void RunKeyList(const kxWidgetContext& context);

    kxWidgetRect placement;
    kxGuiQuad background;
    std::uint8_t enabled = 1;
    std::uint8_t visible = 1;
    kxNewPanel* ownerPanel = nullptr;
    std::int32_t widgetId = 0;
    std::vector<kxWidgetKey> keys;
};
