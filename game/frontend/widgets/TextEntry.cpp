/*
 * Turns the characters that the input system delivers into edited, limited text and draws it with
 * a blinking caret. Each widget lends the input system its text receiver while it is active, and
 * its HandleInput then filters what has arrived, cuts the text to the width and length limits and
 * reports Enter to the owner. Update only advances a sine that Draw uses to show or hide the
 * caret. The active byte, the capture and the focus stack are three separate pieces of state, so
 * code that starts or ends editing has to change all of them together.
 */
#include "game/frontend/widgets/TextEntry.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "engine/core/Log.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"

namespace
{

constexpr int kLeftButton = 255;
constexpr int kEnter = 28;
constexpr int kPadEnter = 156;
constexpr int kBackspace = 14;
constexpr int kHome = 199;
constexpr int kLeft = 203;
constexpr int kRight = 205;
constexpr int kEnd = 207;
constexpr int kDelete = 211;
constexpr float kKeyDelay = 0.25f;
constexpr float kKeyInterval = 0.05f;
// Room kept free at the right of a text field.
constexpr float kTextMargin = 14.0f;
// The typed text stands this far right of the entry's text offset.
constexpr float kEntryTextIndent = 7.0f;
const Colour kWhite{1.0f, 1.0f, 1.0f, 1.0f};

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsLetter(char16_t c)
{
    // Digits are ruled out first, so the two classes never overlap. What counts as a letter beyond
    // that follows the C locale, and each UTF-16 unit is judged alone.
    return !IsDigit(c) && std::iswalpha(static_cast<wint_t>(c)) != 0;
}

bool EnterPressed()
{
    kxInputSystem* input = WidgetInput();
    return input != nullptr && (input->WasPressed(kEnter) || input->WasPressed(kPadEnter));
}

// Right and bottom edges are exclusive. Position and size are truncated separately: left 10.6 with
// width 20.9 covers the pixels 10 to 29.
bool Inside(const Vec2& mouse, float left, float top, float width, float height)
{
    // Whole pixels.
    const float x = std::trunc(mouse.x);
    const float y = std::trunc(mouse.y);
    left = std::trunc(left);
    top = std::trunc(top);
    return left <= x && x < left + std::trunc(width) && top <= y && y < top + std::trunc(height);
}

void BeginCapture(kxTextReceiver& receiver)
{
    if (kxInputSystem* input = WidgetInput())
    {
        // Removing first keeps a second BeginCapture from registering the same receiver twice.
        input->RemoveTextReceiver(&receiver);
        input->PushTextReceiver(&receiver);
    }
}

void EndCapture(kxTextReceiver& receiver)
{
    if (kxInputSystem* input = WidgetInput())
    {
        input->RemoveTextReceiver(&receiver);
    }
}

float Measure(kxFont* font, const std::u16string& value)
{
    // Without a font every text measures 0, so a width limit of zero or more cuts nothing.
    return font != nullptr ? font->MeasureString(value) : 0.0f;
}

void DrawCaret(kxFont* font, const Vec2& at, const Colour& colour)
{
    if (kxSpriteRenderer* overlay = gEngine->overlay.get(); overlay != nullptr && font != nullptr)
    {
        overlay->DrawStringAnchored(u"_", font, at, kAnchorTopLeft, colour, kxSpriteRenderer::AlphaShader(), true);
    }
}

// Drops characters from the end until the text fits every limit.
void Limit(std::u16string& text, kxFont* font, std::initializer_list<float> widths, std::int32_t maxLength)
{
    // Each width only shortens what the one before it left, so the tightest limit decides whatever
    // the order. A limit below zero empties the text, and the empty check then ends the loop.
    for (const float width : widths)
    {
        while (!text.empty() && Measure(font, text) > width)
        {
            text.pop_back();
        }
    }
    // A negative maximum means no length limit. It is tested before the cast, which would turn it
    // into a huge unsigned number.
    if (maxLength >= 0 && text.size() > static_cast<std::size_t>(maxLength))
    {
        text.resize(static_cast<std::size_t>(maxLength));
    }
}

} // namespace

std::u16string FilterText(const std::u16string& text, std::int32_t filter)
{
    std::u16string kept;
    kept.reserve(text.size());
    for (const char16_t c : text)
    {
        // A filter value outside the enum falls through to the last case and keeps everything, as
        // kAnyCharacter does.
        const bool pass = filter == kDigitsOnly         ? IsDigit(c)
                          : filter == kLettersOnly      ? IsLetter(c)
                          : filter == kLettersAndDigits ? IsDigit(c) || IsLetter(c)
                                                        : true;
        if (pass)
        {
            kept.push_back(c);
        }
    }
    return kept;
}

kxTextEntry::kxTextEntry() : font(gEngine->font.get()) {}

kxTextEntry::~kxTextEntry()
{
    // The receiver is a member of this widget, so the input system must drop its pointer before
    // the member goes away.
    EndCapture(text);
    delete framePicture;
}

// The focus stack is not touched here. HandleInput pairs this with Push and Pop, and a caller that
// activates the entry itself has to see to the stack too.
void kxTextEntry::SetActive(std::uint8_t on)
{
    active = on;
    if (on != 0)
    {
        BeginCapture(text);
    }
    else
    {
        EndCapture(text);
    }
}

void kxTextEntry::SetLocked(std::uint8_t on)
{
    locked = on;
    if (on != 0)
    {
        // The copy is taken only at this moment, so a SetText made while locked lasts just until
        // the next input pass.
        savedText = text.text;
    }
}

float kxTextEntry::TextWidth() const
{
    return Measure(font, text.text);
}

void kxTextEntry::HandleInput(kxWidgetContext& context)
{
    kxInputSystem* input = WidgetInput();
    if (alwaysActive == 0 && active == 0 && input != nullptr && input->WasPressed(kLeftButton))
    {
        const Vec2 mouse = WidgetMouse();
        const float fontHeight = font != nullptr ? font->GetHeight() : 0.0f;
        const Vec2 at{lastDrawPosition.x + textOffset.x, lastDrawPosition.y + textOffset.y};
        // Either of two areas takes the click: the prompt, as wide as its measured text, or the
        // text field, which has the picture's size when there is one and otherwise maxWidth by one
        // font height.
        const bool onPrompt = Inside(mouse, lastDrawPosition.x, lastDrawPosition.y, Measure(font, prompt), fontHeight);
        const bool onText = framePicture != nullptr
                                ? Inside(mouse, at.x, at.y, framePicture->GetImageWidth(), framePicture->GetImageHeight())
                                : Inside(mouse, at.x, at.y, maxWidth, fontHeight);
        if (onPrompt || onText)
        {
            SetActive(1);
            context.Push(this);
        }
    }
    if ((active != 0 || alwaysActive != 0) && EnterPressed())
    {
        // An always active entry never pushed itself on a click, so there is nothing to pop and
        // its capture goes on after Enter.
        if (alwaysActive == 0)
        {
            SetActive(0);
            context.Pop();
        }
        confirmed = 1;
        kxItemStateChangedPayload payload;
        payload.id = widgetId;
        payload.confirmed = 1;
        Send(kxItemStateChanged, payload);
    }
    if (locked != 0)
    {
        text.text = savedText;
    }
    text.text = FilterText(text.text, filter);
    // The huge number stands for no limit when there is no picture.
    const float pictureWidth = framePicture != nullptr ? framePicture->GetImageWidth() - kTextMargin : 1.0e30f;
    // With a placement 300 wide, a picture 214 wide and maxWidth 1024 the limits are 286, 200 and
    // 1024, so the text stops at 200. The placement needs a width above the margin, or its limit
    // turns negative and the text is emptied on every pass.
    Limit(text.text, font, {placement.width - kTextMargin, pictureWidth, maxWidth}, maxLength);
    // The string may just have been replaced or shortened, so the cursor is put back at its end.
    text.cursor = static_cast<std::int32_t>(text.text.size());
}

void kxTextEntry::Update(kxWidgetContext& context)
{
    if (active != 0)
    {
        caretTime += context.frameTime;
        // The caret shows while the sine is positive: a full turn takes about 0.63 seconds, half
        // of it visible.
        caretPhase = std::sin(10.0f * caretTime);
    }
}

void kxTextEntry::Draw(kxWidgetContext& /*context*/)
{
    const Vec2 at = placement.GetDrawPosition();
    // The hit areas are tested against the mouse: where the prompt stands on the screen.
    lastDrawPosition = placement.GetAbsolutePosition();
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    if (overlay == nullptr || font == nullptr)
    {
        return;
    }
    overlay->DrawStringAnchored(prompt, font, at, kAnchorTopLeft, kWhite, kxSpriteRenderer::AlphaShader(), true);
    const Vec2 textAt{at.x + textOffset.x, at.y + textOffset.y};
    if (framePicture != nullptr)
    {
        overlay->DrawImage(framePicture, framePicture->GetFullRect(), textAt, kWhite, kxSpriteRenderer::AlphaShader());
    }
    overlay->DrawStringAnchored(text.text, font, Vec2{textAt.x + kEntryTextIndent, textAt.y}, kAnchorTopLeft, kWhite,
                                kxSpriteRenderer::AlphaShader(), true);
    if (active != 0 && caretPhase > 0.0f)
    {
        DrawCaret(font, Vec2{textAt.x + kEntryTextIndent + TextWidth(), textAt.y}, kWhite);
    }
}

kxEditBox::kxEditBox()
{
    background.SetColour(0.0f, 0.0f, 0.0f, 1.0f);
    caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
}

kxEditBox::~kxEditBox()
{
    EndCapture(typed);
}

// Pending characters are dropped so that they don't land in the new text. The caret keeps its
// place where it can: 5 becomes 3 in a text of three characters, while 2 stays 2.
void kxEditBox::SetText(const std::u16string& value)
{
    caption.SetText(value);
    typed.text.clear();
    typed.cursor = 0;
    caret = std::min(caret, static_cast<std::int32_t>(value.size()));
}

float kxEditBox::Measure(const std::u16string& value) const
{
    // The leading colons pick the function at the top, since the plain name would find this method
    // and call it again.
    return ::Measure(caption.GetFont(), value);
}

// The focus stack is left to the caller. The message goes out last, so the owner's handler already
// finds the box inactive and the capture ended.
void kxEditBox::StopEditing(std::uint8_t confirmedByEnter)
{
    active = 0;
    EndCapture(typed);
    LogTrace(gLog, "kxEditBox %d: typing done", widgetId);
    kxItemStateChangedPayload payload;
    payload.id = widgetId;
    payload.confirmed = confirmedByEnter;
    Send(kxItemStateChanged, payload);
}

void kxEditBox::HandleInput(kxWidgetContext& context)
{
    if (IsDisabled() || placement.IsParentDragging())
    {
        return;
    }
    // The key list runs only while the root alone is on the stack, so these bindings are quiet
    // during editing, when the box itself is on it.
    RunKeyList(context);
    hotSpot.Update(placement.HitRect(), context.frameTime);
    // All edits below work on this copy, which goes back into the caption once, after the limits.
    std::u16string value = caption.GetText();
    const auto length = [&value] { return static_cast<std::int32_t>(value.size()); };
    if (hotSpot.clicked != 0)
    {
        hotSpot.clicked = 0;
        if (readOnly == 0 && active == 0)
        {
            active = 1;
            BeginCapture(typed);
            context.Push(this);
            LogTrace(gLog, "kxEditBox %d: takes the typing", widgetId);
        }
        const float left = placement.GetAbsolutePosition().x + caption.offset.x;
        const float mouse = WidgetMouse().x;
        // The caret goes before the first character whose right edge lies beyond the mouse. With
        // characters 10 wide and the mouse 25 into the text, the prefixes measure 10, 20 and 30,
        // so the caret becomes 2. A click on either side of the text leaves it at the end.
        caret = length();
        if (mouse >= left && mouse < left + Measure(value))
        {
            for (std::int32_t i = 1; i <= length(); ++i)
            {
                if (Measure(value.substr(0, static_cast<std::size_t>(i))) > mouse - left)
                {
                    caret = i - 1;
                    break;
                }
            }
        }
    }
    // The caption and the caret are public and may have changed since the last pass, so the caret
    // is brought into range before it is used as an index.
    caret = std::clamp(caret, 0, length());
    bool deleted = false;
    kxInputSystem* input = WidgetInput();
    if (context.IsTop(this) && input != nullptr)
    {
        if (input->WasPressedOrRepeated(kLeft, kKeyDelay, kKeyInterval))
        {
            --caret;
        }
        if (input->WasPressedOrRepeated(kRight, kKeyDelay, kKeyInterval))
        {
            ++caret;
        }
        if (input->WasPressed(kHome))
        {
            caret = 0;
        }
        if (input->WasPressed(kEnd))
        {
            caret = length();
        }
        caret = std::clamp(caret, 0, length());
        // Every press of the frame counts: on a slow frame a quick typist's three Backspaces are three.
        const auto presses = [input](int key) {
            // Real presses are counted first; a held key that repeats without a new press counts
            // as one.
            const int count = input->PressCount(key);
            return count > 0 ? count : (input->WasPressedOrRepeated(key, kKeyDelay, kKeyInterval) ? 1 : 0);
        };
        // Delete runs before Backspace and leaves the caret where it is. From "abcd" with the
        // caret at 2, one of each gives "abd", then "ad" with the caret at 1.
        for (int n = presses(kDelete); n > 0 && !value.empty() && caret < length(); --n)
        {
            value.erase(static_cast<std::size_t>(caret), 1);
            deleted = true;
        }
        for (int n = presses(kBackspace); n > 0 && !value.empty() && caret > 0; --n)
        {
            value.erase(static_cast<std::size_t>(caret - 1), 1);
            --caret;
            deleted = true;
        }
        caret = std::clamp(caret, 0, length());
    }
    // Another widget is on top now, so editing ends without a Pop, which would remove that widget
    // instead.
    if (active != 0 && !context.IsTop(this))
    {
        StopEditing(0);
    }
    if (hotSpot.pressedOutside != 0 && context.IsTop(this))
    {
        context.Pop();
        hotSpot.pressedOutside = 0;
        StopEditing(0);
    }
    // Only newly typed characters are filtered; text given through SetText is kept as it is.
    typed.text = FilterText(typed.text, filter);
    // After a deletion what was typed waits for the next pass, so nothing typed is lost; Enter in the same pass
    // ends the editing, so it takes what was typed first.
    const bool confirming = active != 0 && readOnly == 0 && EnterPressed();
    if (!deleted || confirming)
    {
        // Typing "bc" into "ad" with the caret at 1 gives "abcd" and moves the caret to 3.
        value.insert(static_cast<std::size_t>(caret), typed.text);
        caret += static_cast<std::int32_t>(typed.text.size());
        typed.text.clear();
        typed.cursor = 0;
    }
    // The cut is made at the end of the text, not at the caret. With a maximum of 4, typing "x" at
    // 1 in "abcd" gives "axbc". The caret may then stand past the end, hence the clamp.
    Limit(value, caption.GetFont(), {placement.width - caption.offset.x - kTextMargin, maxWidth}, maxLength);
    caret = std::clamp(caret, 0, length());
    caption.SetText(value);
    if (confirming)
    {
        // The caption already holds the final text when the owner hears of it. The handler runs
        // inside this call and may change the stack, so the top is checked again before the Pop.
        StopEditing(1);
        if (context.IsTop(this))
        {
            context.Pop();
        }
    }
}

void kxEditBox::Update(kxWidgetContext& context)
{
    if (active != 0 && IsEnabled())
    {
        caretTime += context.frameTime;
        caretPhase = std::sin(10.0f * caretTime);
    }
}

void kxEditBox::Draw(kxWidgetContext& /*context*/)
{
    if (IsHidden())
    {
        return;
    }
    const Vec2 at = placement.GetDrawPosition();
    background.Draw(at, placement.GetSize());
    caption.Draw(at);
    kxFont* font = caption.GetFont();
    if (active != 0 && caretPhase > 0.0f && font != nullptr)
    {
        const std::u16string before = caption.GetText().substr(0, static_cast<std::size_t>(std::max(caret, 0)));
        Colour colour = caretColour;
        // The sine is also the alpha, so this caret fades in and out instead of switching.
        colour.a = caretPhase;
        DrawCaret(font, Vec2{at.x + Measure(before) + caption.offset.x + 2.0f, at.y + std::trunc(font->GetHeight() / 4.0f)},
                  colour);
    }
}
