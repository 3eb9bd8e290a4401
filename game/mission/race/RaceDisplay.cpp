// The race manager's drawing: the announcement, the heads-up display while the local player races and
// the finish screen after, on the overlay's 800 by 600 virtual screen in the overlay pass.
#include <algorithm>
#include <set>
#include <utility>
#include <string_view>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "game/common/HighScoreScreen.h"
#include "game/mission/core/MissionGame.h"
#include "game/mission/logic/KeyTimeTriggers.h"
#include "game/mission/race/Checkpoint.h"
#include "game/mission/race/Finish.h"
#include "game/vehicles/car/Car.h"

namespace
{

constexpr std::int32_t kRaceOverlayPass = 31;
// Rows of the standings and the result table, the table's column heads above them, and the finish screen's
// three lines of the local racer's times, measured from the bottom.
constexpr float kRowStep = 10.0f;
constexpr float kHeadsTop = 5.0f;
constexpr float kRaceLineStep = 22.0f;
constexpr float kLastLineTop = -45.0f;

constexpr Colour kGreen{0.0f, 1.0f, 0.0f, 1.0f};
constexpr Colour kRed{1.0f, 0.0f, 0.0f, 1.0f};

// Texts of the race display.
constexpr std::int32_t kLapText = 60005;
constexpr std::int32_t kPlaceText = 60010;
constexpr std::int32_t kLastText = 60013;
constexpr std::int32_t kTimedOutText = 60014;
constexpr std::int32_t kWreckedText = 60015;
constexpr std::int32_t kDecidedText = 60020;
constexpr std::int32_t kUndecidedText = 60021;
constexpr std::int32_t kTopSpeedText = 60022;
constexpr std::int32_t kBestLapText = 60023;
constexpr std::int32_t kTotalText = 60024;
constexpr std::int32_t kOutOfTimeText = 60030;
constexpr std::int32_t kWreckText = 60031;
constexpr std::int32_t kBehindText = 60032;
constexpr std::int32_t kOrdinalText = 60042;
// The texts after the ordinals are the checkpoint's and the announcements': places further back share
// the last ordinal.
constexpr std::int32_t kLastOrdinal = 7;
// The finish screen names the first three places; further back it shows the number and its ordinal.
constexpr std::int32_t kNamedPlaces = 3;

kxFont* Font(std::int32_t size)
{
    return MissionGame != nullptr ? MissionGame->HudFont(size) : nullptr;
}

struct Painter
{
    void Text(const std::u16string& text, std::int32_t size, Vec2 at, std::int32_t screen,
              const Colour& colour = kWhite) const
    {
        if (kxFont* font = Font(size))
        {
            overlay->DrawStringAnchored(text, font, at, screen, colour, kxSpriteRenderer::AlphaShader(),
                                        true);
        }
    }
    // Centred on x.
    void Centred(const std::u16string& text, std::int32_t size, float x, float y, std::int32_t screen) const
    {
        if (kxFont* font = Font(size))
        {
            Text(text, size, Vec2{x - 0.5f * font->MeasureString(text), y}, screen);
        }
    }
    void Image(kxTexture* texture, std::int32_t codes) const
    {
        if (texture != nullptr)
        {
            overlay->DrawImageAnchored(texture, texture->GetFullRect(), codes, Vec2{0.0f, 0.0f}, codes,
                                       kWhite, kxSpriteRenderer::AlphaShader());
        }
    }

    kxSpriteRenderer* overlay;
};

float Height(std::int32_t size)
{
    kxFont* font = Font(size);
    return font != nullptr ? font->GetHeight() : 0.0f;
}

// The distance between lines of a font: the given one, or more when the font stands taller than that with its
// outline and descenders, so that no line runs into the next.
float LineStep(std::int32_t size, float given)
{
    kxFont* font = Font(size);
    return font != nullptr ? std::max(given, 1.25f * font->GetHeight() + 2.0f * font->spacingY) : given;
}

float Width(std::int32_t size, const std::u16string& text)
{
    kxFont* font = Font(size);
    return font != nullptr ? font->MeasureString(text) : 0.0f;
}

std::u16string RacerLine(const kxRacer& racer, const kxCar* car)
{
    return FormatWide("%d. %s", racer.place + 1, car != nullptr ? car->racerName.c_str() : racer.name.c_str());
}

const kxCar* CarOf(const kxFinish& race, const kxRacer& racer)
{
    kxMessageHandler* entity = kxEntityManager::FindEntity(race.owner, racer.car);
    return entity != nullptr && entity->GetTypeId() == kxCar::StaticTypeName().id
               ? static_cast<const kxCar*>(entity)
               : nullptr;
}

// The conversion letter of a format with exactly one conversion besides "%%" (flags, width and precision
// as digits only); 0 for any other format. The formats are language texts, read from files.
char16_t OneConversion(const std::u16string& format)
{
    char16_t found = 0;
    for (std::size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != u'%')
        {
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == u'%')
        {
            continue;
        }
        while (i < format.size() &&
               std::u16string_view(u"-+ #0123456789.").find(format[i]) != std::u16string_view::npos)
        {
            ++i;
        }
        if (i >= format.size() || found != 0)
        {
            return 0;
        }
        found = format[i];
    }
    return found;
}

} // namespace

namespace
{

// A language text the race display cannot fill is drawn every frame: told once for each text it has been, and
// counted against the language table the texts came from.
bool FirstToldOf(std::int32_t key, const std::u16string& format)
{
    static std::set<std::pair<std::int32_t, std::u16string>> told;
    return told.emplace(key, format).second;
}

const std::u16string kLanguageTable = u"of the language texts";

} // namespace

std::u16string WithNumber(std::int32_t key, double value)
{
    const std::u16string format = RaceText(key);
    switch (OneConversion(format))
    {
    case u'd':
    case u'i':
        return FormatWideW(format.c_str(), static_cast<int>(value));
    case u'f':
    case u'e':
    case u'g':
        return FormatWideW(format.c_str(), value);
    default:
        if (FirstToldOf(key, format))
        {
            const kxLogSourceScope source(kxLogSource::File(kLanguageTable));
            LogWarning(gLog, "Race text %d does not take one number: shown as it stands", key);
        }
        return format;
    }
}

namespace
{

// A language text that takes one text.
std::u16string WithText(std::int32_t key, const std::u16string& value)
{
    const std::u16string format = RaceText(key);
    if (OneConversion(format) != u's')
    {
        if (FirstToldOf(key, format))
        {
            const kxLogSourceScope source(kxLogSource::File(kLanguageTable));
            LogWarning(gLog, "Race text %d does not take one text: shown as it stands", key);
        }
        return format;
    }
    return FormatWideW(format.c_str(), value.c_str());
}

} // namespace

void kxFinish::OnRender(const kxRenderPayload* payload)
{
    kxSpriteRenderer* overlay = gEngine != nullptr ? gEngine->overlay.get() : nullptr;
    if (overlay == nullptr || payload->passIndex != kRaceOverlayPass ||
        (highScoreScreen != nullptr && highScoreScreen->IsActive()))
    {
        return;
    }
    const bool hud = MissionGame == nullptr || MissionGame->HudVisible();
    // The pause's word takes the middle of the screen; the race's own words there wait for the game.
    const bool paused = MissionGame != nullptr && MissionGame->Paused();
    if (hud && messageTime > 0.0f && !paused)
    {
        kxFont* font = Font(45);
        if (font != nullptr)
        {
            overlay->DrawStringAnchored(
                message, font, Vec2{-0.5f * font->MeasureString(message), -font->GetHeight() - 120.0f},
                kAnchorCentre, Colour{1.0f, 1.0f, 1.0f, AnnouncementAlpha(messageTime)},
                kxSpriteRenderer::AlphaShader(), true);
        }
    }
    if (raceRunning == 0)
    {
        return;
    }
    const std::int32_t localCar = LocalRaceCar();
    const auto local =
        std::find_if(racers.begin(), racers.end(),
                     [localCar](const kxRacer& r) { return localCar != 0 && r.car == localCar; });
    if (local == racers.end())
    {
        return; // the local player is not racing: nothing of a racer to show
    }
    if (localFinished == 0)
    {
        if (hud)
        {
            DrawHud(*local);
        }
    }
    else
    {
        DrawFinishScreen(*local, paused);
    }
}

void kxFinish::DrawHud(const kxRacer& local)
{
    const Painter paint{gEngine->overlay.get()};
    paint.Image(raceTexture, kAnchorTopLeft);
    kxGetCheckpointPayload clock;
    SendToEntity(kxGetCheckpoint, owner, local.car, clock, 0);
    paint.Centred(RaceText(kLapText), 9, 50.0f, 20.0f, kAnchorTopLeft);
    paint.Centred(FormatWide("%d/%d", local.laps + 1, lapCount), 19, 50.0f, 30.0f, kAnchorTopLeft);
    paint.Centred(FormatMinutesSeconds(clock.time), 27, 156.0f, 45.0f - Height(27), kAnchorTopLeft);

    const std::u16string number = FormatWide("%d", local.place + 1);
    paint.Text(number, 22, Vec2{-189.0f, -55.0f}, kAnchorBottomRight);
    paint.Text(RaceText(kOrdinalText + std::clamp(local.place, 0, kLastOrdinal)), 10,
               Vec2{-189.0f + 1.25f * Width(22, number), -55.0f + Height(22) - Height(10) / 2.0f},
               kAnchorBottomRight);

    for (const kxRacer& racer : racers)
    {
        const float y = static_cast<float>(racer.place) * LineStep(9, kRowStep) + 85.0f;
        paint.Text(RacerLine(racer, CarOf(*this, racer)), 9, Vec2{23.0f, y}, kAnchorTopLeft);
        if (&racer == &local)
        {
            continue;
        }
        float gap = 0.0f;
        if (local.place < racer.place && TimeGap(local, racer, gap))
        {
            paint.Text(u"+" + FormatRaceTime(gap), 9, Vec2{145.0f, y}, kAnchorTopLeft, kGreen);
        }
        else if (racer.place < local.place && TimeGap(racer, local, gap))
        {
            paint.Text(u"-" + FormatRaceTime(gap), 9, Vec2{145.0f, y}, kAnchorTopLeft, kRed);
        }
    }
}

void kxFinish::DrawFinishScreen(const kxRacer& local, bool paused)
{
    const Painter paint{gEngine->overlay.get()};
    paint.Image(finishTopTexture, kAnchorTopLeft);
    paint.Image(finishBottomTexture, kAnchorBottomLeft);

    // The place texts run into the time-out and wreck texts: places past the named ones (and not last)
    // show their number and ordinal.
    std::u16string first;
    if (local.timedOut != 0)
    {
        first = RaceText(kTimedOutText);
    }
    else if (local.wrecked != 0)
    {
        first = RaceText(kWreckedText);
    }
    else if (local.place + 1 == static_cast<std::int32_t>(racers.size()))
    {
        first = RaceText(kLastText);
    }
    else if (local.place >= 0 && local.place < kNamedPlaces)
    {
        first = RaceText(kPlaceText + local.place);
    }
    else
    {
        first = FormatWide("%d", local.place + 1) +
                RaceText(kOrdinalText + std::clamp(local.place, 0, kLastOrdinal));
    }
    if (!paused)
    {
        paint.Centred(first, 45, 0.0f, -100.0f, kAnchorCentre);
        paint.Centred(RaceText(result != 0 ? kDecidedText : kUndecidedText), 9, 0.0f,
                      1.6f * Height(45) - 100.0f, kAnchorCentre);
    }

    const kxCar* car = CarOf(*this, local);
    const std::u16string speed = WithNumber(kTopSpeedText, car != nullptr ? car->topSpeed * 0.36 : 0.0);
    const float lineStep = LineStep(19, kRaceLineStep);
    paint.Text(speed, 19, Vec2{5.0f - Width(19, speed) / 2.0f, kLastLineTop - 2.0f * lineStep},
               kAnchorBottomCentre);
    const auto bestOf = [](const kxRacer& r)
    { return *std::min_element(r.lapTimes.begin(), r.lapTimes.end()); };
    const auto totalOf = [](const kxRacer& r)
    {
        float total = 0.0f;
        for (const float lap : r.lapTimes)
        {
            total += lap;
        }
        return total;
    };
    if (!local.lapTimes.empty())
    {
        const std::u16string best = RaceText(kBestLapText) + u" " + FormatRaceTime(bestOf(local));
        const std::u16string total = RaceText(kTotalText) + u" " + FormatRaceTime(totalOf(local));
        paint.Text(best, 19, Vec2{5.0f - Width(19, best) / 2.0f, kLastLineTop - lineStep}, kAnchorBottomCentre);
        paint.Text(total, 19, Vec2{5.0f - Width(19, total) / 2.0f, kLastLineTop}, kAnchorBottomCentre);
    }

    paint.Text(RaceText(kTotalText), 9, Vec2{155.0f, kHeadsTop}, kAnchorTopLeft);
    paint.Text(RaceText(kBestLapText), 9, Vec2{280.0f, kHeadsTop}, kAnchorTopLeft);
    const float rowStep = LineStep(9, kRowStep);
    for (const kxRacer& racer : racers)
    {
        const float y = static_cast<float>(racer.place + 1) * rowStep + kHeadsTop;
        paint.Text(RacerLine(racer, CarOf(*this, racer)), 9, Vec2{23.0f, y}, kAnchorTopLeft);
        std::u16string time;
        float gap = 0.0f;
        if (racer.finished != 0)
        {
            time = FormatRaceTime(totalOf(racer));
        }
        else if (racer.timedOut != 0)
        {
            time = RaceText(kOutOfTimeText);
        }
        else if (racer.wrecked != 0)
        {
            time = RaceText(kWreckText);
        }
        else if (local.place < racer.place && TimeGap(local, racer, gap))
        {
            time = WithText(kBehindText, FormatRaceTime(gap));
        }
        paint.Text(time, 9, Vec2{155.0f, y}, kAnchorTopLeft);
        if (!racer.lapTimes.empty())
        {
            paint.Text(FormatRaceTime(bestOf(racer)), 9, Vec2{280.0f, y}, kAnchorTopLeft);
        }
    }
}
