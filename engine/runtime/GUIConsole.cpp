/*
 * Collects log lines, edits a typed command line and draws both on a panel that slides over the
 * screen. Activate and Deactivate set the direction of the slide and attach or detach the text
 * receiver; UpdateConsole then advances slide and blink, from which Render draws. On Enter,
 * HandleConsoleInput echoes the typed line to the log, remembers it in history and queues the
 * command. The output lines are shared with logging threads and need the log's lock, while
 * history, queue and inputLine are used without it.
 */
#include "engine/runtime/GUIConsole.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/core/WideString.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"

namespace
{

constexpr float kRepeatDelay = 0.25f;
constexpr float kRepeatInterval = 0.05f;
// Both anchoring arguments of the console's text: no flag that moves anything.
constexpr std::int32_t kConsoleAnchor = 9;

// Without an input system no key counts as pressed, so callers need no null check.
bool KeyRepeats(kxInputSystem* input, int code)
{
    return input != nullptr && input->WasPressedOrRepeated(code, kRepeatDelay, kRepeatInterval);
}

void PlayConsoleSound(kxVolumeGroup* group)
{
    if (gEngine->audio != nullptr)
    {
        const float gain = group != nullptr ? group->GetEffectiveGain() : gEngine->volume.GetEffectiveGain();
        gEngine->audio->PlaySound(u"Console.WAV", gain, nullptr);
    }
}

} // namespace

// Both base classes have a member called name, so each assignment must say which one it sets.
kxGUIConsole::kxGUIConsole()
{
    MLP::name = u"kxGUIConsole";
    kxConsoleSink::name = u"kxEngine default graphical console";
}

void kxGUIConsole::Write(const std::u16string& text)
{
    lines.insert(lines.begin(), text);
}

// Returns a copy, which the caller can walk after the lock is released.
std::vector<std::u16string> kxGUIConsole::Lines() const
{
    kxLockGuard guard(gLog->lock);
    return lines;
}

void kxGUIConsole::Activate()
{
    if (background == nullptr && gEngine->video != nullptr)
    {
        background = gEngine->video->GetTexture(u"Console.KXT");
    }
    open = true;
    PlayConsoleSound(volumeGroup);
    if (gEngine->input != nullptr)
    {
        // The input system receives the address of inputLine, and Deactivate must pass the same
        // one. Neither method clears the text, so a half-typed line survives closing.
        gEngine->input->PushTextReceiver(&inputLine);
    }
}

void kxGUIConsole::Deactivate()
{
    // Only the direction changes here; the panel stays visible until UpdateConsole has brought
    // slide down to 0.
    open = false;
    PlayConsoleSound(volumeGroup);
    if (gEngine->input != nullptr)
    {
        gEngine->input->RemoveTextReceiver(&inputLine);
    }
}

void kxGUIConsole::HandleConsoleInput(float)
{
    kxInputSystem* input = gEngine->input;
    if (KeyRepeats(input, kxKey::Up))
    {
        const auto shown = std::min(static_cast<std::int32_t>(history.size()), maxHistory);
        // With three entries, repeated Up gives 0, 1, 2, 2. With no history, shown - 1 is -1, so
        // nothing is looked up.
        historyIndex = std::min(historyIndex + 1, shown - 1);
        if (historyIndex != -1)
        {
            inputLine.text = history[static_cast<std::size_t>(historyIndex)];
            inputLine.cursor = static_cast<std::int32_t>(inputLine.text.size());
        }
    }
    if (KeyRepeats(input, kxKey::Down))
    {
        // Down stops at the newest entry and does not go back to an empty prompt.
        historyIndex = std::max(historyIndex - 1, 0);
        if (!history.empty())
        {
            inputLine.text = history[static_cast<std::size_t>(historyIndex)];
            inputLine.cursor = static_cast<std::int32_t>(inputLine.text.size());
        }
    }

    kxFont* font = gEngine->font.get();
    if (font != nullptr && gEngine->video != nullptr)
    {
        const auto limit = static_cast<float>(gEngine->video->viewportWidth - 30);
        // The escaped text is measured because that is what Render draws. Running after the
        // history keys, this also shortens recalled lines, always from the end.
        while (!inputLine.text.empty() && font->MeasureString(EscapeColourCodes(inputLine.text)) > limit)
        {
            inputLine.text.pop_back();
        }
        inputLine.cursor = std::min(inputLine.cursor, static_cast<std::int32_t>(inputLine.text.size()));
    }

    if (KeyRepeats(input, kxKey::Enter) || KeyRepeats(input, kxKey::PadEnter))
    {
        // Only the queued copy is trimmed and upper-cased: " fps 1 " is queued as "FPS 1", while
        // history keeps it as typed.
        std::u16string command = Trim(inputLine.text);
        ToUpper(command);
        // A caret the player typed is text, in the echo as on the prompt, never a colour code.
        gLog->Send(0, EscapeColourCodes(inputLine.text));
        history.insert(history.begin(), inputLine.text);
        historyIndex = -1;
        inputLine.text.clear();
        inputLine.cursor = 0;
        queue.push_back(std::move(command));
    }
}

void kxGUIConsole::UpdateConsole(float frameTime)
{
    time += frameTime;
    blink = std::sin(10.0f * time);
    // A full slide takes one second of frame time. The clamps land exactly on 0, which the test in
    // Render relies on.
    slide = open ? std::min(slide + frameTime, 1.0f) : std::max(slide - frameTime, 0.0f);

    // Lines arrive from other threads under the log's lock, so they are cut under it too.
    {
        kxLockGuard guard(gLog->lock);
        // Trimming goes in batches: with maxLines 128 nothing is cut until 160 lines are held,
        // then the 32 oldest go at once.
        if (lines.size() * 4 >= static_cast<std::size_t>(maxLines) * 5)
        {
            lines.resize(static_cast<std::size_t>(maxLines));
        }
    }
    // With maxHistory 8 the cut comes at ten entries. historyIndex stays valid because Up never
    // takes it past maxHistory - 1.
    if (history.size() * 4 >= static_cast<std::size_t>(maxHistory) * 5)
    {
        history.resize(static_cast<std::size_t>(maxHistory));
    }
}

void kxGUIConsole::Render()
{
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    kxVideo* video = gEngine->video.get();
    kxFont* font = gEngine->font.get();
    if (slide == 0.0f || overlay == nullptr || video == nullptr)
    {
        return;
    }
    kxLockGuard guard(gLog->lock);

    const auto screenWidth = static_cast<float>(video->viewportWidth);
    const auto screenHeight = static_cast<float>(video->viewportHeight);
    const Colour colour{1.0f, 1.0f, 1.0f, 0.3f + 0.7f * slide};
    // With height 600 and slide 0.5, top is -300 and bottom 300. The integer cast keeps the panel
    // on whole pixels.
    const auto top = static_cast<float>(static_cast<std::int32_t>(-screenHeight * (1.0f - slide)));
    const float bottom = top + screenHeight;
    if (background != nullptr)
    {
        const Rect whole{0.0f, 0.0f, background->GetImageWidth(), background->GetImageHeight()};
        overlay->DrawImageScaled(background, whole, Rect{0.0f, top, screenWidth, bottom}, colour,
                                 kxSpriteRenderer::AlphaShader());
    }
    if (font == nullptr)
    {
        return;
    }

    const float h = font->GetHeight();
    const float promptY = bottom - 2.0f * h;
    const std::u16string prompt = u"> " + EscapeColourCodes(inputLine.text);
    overlay->DrawStringAnchored(prompt, font, Vec2{10.0f, promptY}, kConsoleAnchor, colour,
                                kxSpriteRenderer::AlphaShader(), true);
    if (blink > 0.0f)
    {
        overlay->DrawStringAnchored(u"_", font, Vec2{10.0f + font->MeasureString(prompt), promptY},
                                    kConsoleAnchor, colour, kxSpriteRenderer::AlphaShader(), true);
    }

    const float step = h + 2.0f;
    const float wrapWidth = screenWidth - 20.0f;
    // Lines are stacked upwards from the prompt. With h 20 and promptY 560, y starts at 520; a
    // one-piece line is drawn at 498 and a three-piece line above it at 432, 454 and 476.
    float y = promptY - 2.0f * h;
    for (const std::u16string& line : lines)
    {
        if (y + step < 0.0f)
        {
            break;
        }
        wrapPieces.clear();
        const auto length = static_cast<std::int32_t>(line.size());
        std::int32_t start = 0;
        // The body runs at least once, so an empty line gets the piece {0, 0} and shows as a blank
        // row. The clamp to length must come last, or that piece would reach past the text.
        do
        {
            std::int32_t end = font->FindCharAtWidth(line, wrapWidth, start, length - start);
            // A character wider than the screen still takes a piece of its own.
            end = std::max(end, start + 1);
            end = std::min(end, length);
            wrapPieces.emplace_back(start, end - start);
            start = end;
        } while (start < length);
        y -= static_cast<float>(wrapPieces.size()) * step;
        float pieceY = y;
        for (const auto& [first, count] : wrapPieces)
        {
            overlay->DrawTextAnchored(line, kxTextRange{first, count}, font, Vec2{10.0f, pieceY},
                                      kConsoleAnchor, colour, kxSpriteRenderer::AlphaShader(), true);
            pieceY += step;
        }
    }
}
