/*
 * Runs a play session's on-screen messages and target arrow, loads its map images and finds world
 * markers by name. AddMessage fills a queue, OnUpdate runs down the timer and drops the front
 * message, and OnRender draws that front message. AddArrowTarget collects targets, from which
 * OnUpdate moves and fades a single arrow for GetArrow to report. The constructor also replaces
 * the game state's main camera, so a session must be created after the state it belongs to.
 */
#include "game/session/Game.h"

#include <algorithm>

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/net/NetNode.h"
#include "engine/render/Font.h"
#include "engine/render/Shader.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/mission/actions/ScreenNodes.h"
#include "game/session/GameState.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/cartypes/EntityCamera.h"

namespace
{

// The message in the last pass, over the HUD and the cut-scene's bars; in the font of size 19 with its
// outline, lines up to 640 wide, the last ending above the band in which the taxi's captions and the race's
// announcements show (120 above the middle of the 800 by 600 screen, in fonts up to size 45), so that a
// message and a caption that come together never cover each other.
constexpr std::int32_t kMessagePass = 31;
constexpr int kMessageFont = 7;
constexpr float kMessageWidth = 640.0f;
constexpr float kMessageBottom = 116.0f;
// A message too long for the room above the band begins here.
constexpr float kMessageTopMargin = 8.0f;
constexpr float kMessageLineGap = 4.0f;
constexpr float kMessageFadeOut = 0.5f;

kxShader* CreateMapShader(kxVideo* video, const char16_t* fileName)
{
    kxShader* shader = video->CreateShader(fileName);
    if (shader != nullptr && gEngine->overlay != nullptr)
    {
        shader->SetParent(gEngine->overlay.get());
    }
    return shader;
}

} // namespace

kxGame::kxGame()
{
    if (GameState != nullptr)
    {
        if (GameState->camera != nullptr)
        {
            GameState->camera->Delete();
            GameState->camera = nullptr;
        }
        auto* camera = new kxEntityCamera();
        camera->mainView = true;
        GameState->camera = camera;
        GameState->entities->Add(camera);
        GameState->world.camera = camera;
        GameState->mapView = kxGameState::MapView{};
    }
    if (kxVideo* video = gEngine->video.get())
    {
        mapMask = video->GetTexture(u"MapMask.KXT");
        mapMaskShader = CreateMapShader(video, u"kxSprite_MapMask.KXS");
        map = video->GetTexture(u"Map.KXT");
        mapShader = CreateMapShader(video, u"kxSprite_Map.KXS");
        mapBorder = video->GetTexture(u"MapBorder.KXT");
        mapDot = video->GetTexture(u"MapDot.KXT");
    }
    player = new kxPlayer();
    arrowColour.a = 0.0f;
    hudText.clear();
    hudFont = gEngine->font.get();
    hudScale = 1.0f;
    hudSwitch = true;
}

kxGame::~kxGame()
{
    // The game state would otherwise keep pointing at a deleted session until the next one replaces it.
    if (GameState != nullptr && GameState->gameMode == this)
    {
        // Only this session's own pointer is cleared; a newer session that has already taken its
        // place stays.
        GameState->gameMode = nullptr;
    }
    // The session owns these, and the mini map is handed the same raw pointers, which must not be
    // used past this point.
    delete mapShader;
    delete mapMaskShader;
    delete mapDot;
    delete mapBorder;
    delete map;
    delete mapMask;
}

void kxGame::Prepare()
{
    messages.clear();
}

void kxGame::AddMessage(std::int32_t style, const std::u16string& text)
{
    // No world step has taken anything off the timer yet: the message before has not been on screen, and
    // this one follows it instead (a fare giving up and the next fare calling in the same step).
    if (!messages.empty() && messageTimer == kMessageTime)
    {
        // A full queue drops the new message and keeps those already waiting.
        if (messages.size() < kMaxMessages)
        {
            messages.push_back(kxGameMessage{style, text});
        }
        return;
    }
    // Once the timer has moved, a new message throws out the one on show and any waiting behind
    // it.
    messageTimer = kMessageTime;
    messageAlpha = 1.0f;
    messages.clear();
    messages.push_back(kxGameMessage{style, text});
}

void kxGame::ShowMessage(std::int32_t style, std::int32_t key)
{
    AddMessage(style, *gEngine->language.GetText(key));
    PlayMessageSound(key);
}

void kxGame::PlayMessageSound(std::int32_t key)
{
    // The text's key also names its sound: key 60005 plays 60005.WAV from the Audio folder if that
    // exists, else the common beep.
    std::u16string sound = FormatWide("Audio\\%d.WAV", key);
    if (!kxFileSystem::Exists(sound))
    {
        sound = u"MessageBeep.WAV";
    }
    if (gEngine->audio != nullptr)
    {
        gEngine->audio->PlaySound(sound, SoundVolumeOption.value, nullptr);
    }
}

void kxGame::OnRender(const kxRenderPayload* payload)
{
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    kxFont* font = GameFonts[kMessageFont];
    // A frame stamped in subtitleFrame shows no message, yet OnUpdate keeps running its time down.
    if (payload->passIndex != kMessagePass || messages.empty() || messageTimer <= 0.0f || overlay == nullptr ||
        font == nullptr || subtitleFrame == gEngine->frameNumber)
    {
        return;
    }
    // Full strength until 0.5 is left on the timer, then a straight fade: at 0.25 the alpha is
    // halved.
    const float alpha = messageAlpha * std::min(1.0f, messageTimer / kMessageFadeOut);
    const std::vector<std::u16string> lines =
        WrapSubtitle(messages.front().text, kMessageWidth,
                     [font](const std::u16string& text, std::int32_t first, std::int32_t count)
                     { return font->MeasureText(text, first, count); });
    overlay->SetVirtualResolution(800, 600);
    const float lineStep = font->GetHeight() + kMessageLineGap;
    // Laid out upwards from the bottom: with a line step of 24, two lines start at 116 - 48 + 4 =
    // 72 and the second ends at 116. Five would start at 0 and are moved down to 8.
    float y = std::max(kMessageTopMargin,
                       kMessageBottom - static_cast<float>(lines.size()) * lineStep + kMessageLineGap);
    for (const std::u16string& line : lines)
    {
        const Vec2 at{400.0f - 0.5f * font->MeasureString(line), y};
        overlay->DrawStringAnchored(line, font, at, kAnchorTopLeft, Colour{1.0f, 1.0f, 1.0f, alpha},
                                    kxSpriteRenderer::AlphaShader(), false);
        y += lineStep;
    }
    overlay->ResetVirtualResolution();
}

void kxGame::AddArrowTarget(const Vec3& position, const Colour& colour)
{
    arrowStamp = gEngine->frameNumber;
    arrowTargets.push_back(kxArrowTarget{position, colour});
}

bool kxGame::GetArrow(Vec3& position, Colour& colour) const
{
    if (arrowColour.a == 0.0f)
    {
        return false;
    }
    position = arrowPosition;
    colour = arrowColour;
    return true;
}

void kxGame::OnUpdate(const float* frameTime)
{
    const float t = *frameTime;
    if (!messages.empty())
    {
        messageTimer -= t;
        if (messageTimer <= 0.0f)
        {
            messages.erase(messages.begin());
            messageTimer = kNextMessageTime;
        }
    }
    if (arrowTargets.empty())
    {
        arrowColour.a = std::max(arrowColour.a - t, 0.0f);
        return;
    }
    const Vec3 eye =
        GameState != nullptr && GameState->camera != nullptr ? GameState->camera->Position() : Vec3{};
    // Starts at the first target so that one is chosen even if all lie beyond the limit of 1e14,
    // which is a distance of 1e7 squared.
    const kxArrowTarget* nearest = &arrowTargets.front();
    float best = 1e14f;
    for (const kxArrowTarget& target : arrowTargets)
    {
        const float distance = (target.position - eye).LengthSquared();
        if (distance < best)
        {
            best = distance;
            nearest = &target;
        }
    }
    const Colour& c = nearest->colour;
    // Alpha is left out of the comparison because arrowColour.a is the running fade. The position
    // stays put until the colours match, so a visible arrow does not jump to a target of another
    // colour.
    if (c.r != arrowColour.r || c.g != arrowColour.g || c.b != arrowColour.b)
    {
        // Another colour: fade out, change colour while hidden, then fade in.
        arrowColour.a -= t;
        if (arrowColour.a <= 0.0f)
        {
            arrowColour = Colour{c.r, c.g, c.b, 0.0f};
        }
        return;
    }
    arrowPosition = nearest->position;
    // Growth scales with the target's alpha, so a fade from 0 takes one unit of time whatever that
    // alpha is: for 0.5, a step of 0.1 adds 0.05.
    arrowColour.a = std::min(c.a, arrowColour.a + c.a * t);
}

void kxGame::OnGameReset(const std::uint8_t* flag)
{
    messages.clear();
    activityPoints.clear();
    // A flag other than 0 keeps the session going with a new player; 0 ends it.
    if (*flag != 0)
    {
        player = new kxPlayer();
    }
    else
    {
        Delete();
    }
}

// Returns the index after the match, to be passed as start for the next search, or -1 when there
// is none. If the prefix GATE meets GATE_2 at index 4, restOfName is _2 and the result 5.
std::int32_t kxGame::FindMissionHelper(const std::u16string& name, std::int32_t start,
                                       std::u16string& restOfName, Vec3& position, Vec3& secondPosition,
                                       Vec3& direction) const
{
    std::u16string prefix = name;
    ToUpper(prefix);
    if (GameWorld != nullptr)
    {
        const kxArray<kxMarker>& markers = GameWorld->markers;
        for (std::int32_t i = std::max(start, 0); i < markers.count; ++i)
        {
            const kxMarker& marker = markers[i];
            if (StartsWith(marker.name, prefix))
            {
                restOfName = marker.name.substr(prefix.size());
                position = marker.first;
                secondPosition = marker.second;
                direction = marker.first - marker.second;
                direction.Normalize();
                return i + 1;
            }
        }
    }
    // Only a search from the beginning warns and fills in defaults. A continued one that runs out
    // has simply come to the end of the markers, and leaves the outputs as they were.
    if (start == 0)
    {
        LogWarning(gLog, "Cannot find missionhelper %s. Crash might result.", name.c_str());
        restOfName = name;
        position = ZeroVector;
        secondPosition = ZeroVector;
        direction = ZAxis;
    }
    return -1;
}
