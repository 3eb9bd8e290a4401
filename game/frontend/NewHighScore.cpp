/*
 * Shows the results screen after a race: the stored best times of one level above, the order of
 * the race just run below, and a button to go on. Activate reads tableIndex and raceOrder once to
 * build the tables, so both must be set before it is called; later changes to them do not reach
 * the rows. From then on the input, update and render handlers work while the active flag is set.
 * A click or a key ends in Leave, which clears that flag and raises done.
 */
#include "game/frontend/NewHighScore.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "game/mission/race/Finish.h"

namespace
{

constexpr std::int32_t kContinueText = 50000;
constexpr std::int32_t kRacerText = 60200;
constexpr std::int32_t kCarText = 60201;
constexpr std::int32_t kBestTimeText = 60202;
constexpr std::int32_t kRaceTimeText = 60203;
// Rank, racer, car and time columns; together 295 wide, which fits the narrower table's 360.
constexpr float kColumnWidths[] = {15.0f, 100.0f, 100.0f, 80.0f};
constexpr float kRowHeight = 14.0f;
const Colour kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Rank, racer, car, time; no time for a racer who did not finish.
kxListRow Row(std::int32_t rank, const kxHighScoreEntry& entry)
{
    kxListRow row(4);
    // A total time below zero marks a racer who did not finish; a time of exactly 0 is still
    // formatted as a time.
    const std::u16string texts[] = {FormatWide("%d", rank), entry.racerName, entry.carName,
                                    entry.totalTime < 0.0f ? std::u16string(u"-") : FormatRaceTime(entry.totalTime)};
    for (std::size_t i = 0; i < 4; ++i)
    {
        row.cells[i].text.SetText(texts[i]);
        row.cells[i].text.SetFont(HudFont(12));
    }
    row.key = rank;
    return row;
}

} // namespace

kxNewHighScore::kxNewHighScore()
{
    if (gEngine->video != nullptr)
    {
        backgroundTexture = gEngine->video->GetTexture(u"HighScore.KXT");
        cursor = gEngine->video->GetTexture(u"Mouse.KXT");
    }
    // Plain widgets stand in until Activate replaces them, so the pointers are not null before the
    // screen opens.
    continueButton = std::make_unique<kxButton>();
    lowerTable = std::make_unique<kxListBox>();
    upperTable = std::make_unique<kxListBox>();
}

kxNewHighScore::~kxNewHighScore()
{
    delete backgroundTexture;
    delete cursor;
}

// Both tables share this look and differ only in place, size and the heading of the last column,
// whose text id is lastHeader.
std::unique_ptr<kxListBox> kxNewHighScore::MakeTable(const Vec2& position, const Vec2& size,
                                                     std::int32_t lastHeader) const
{
    auto table = std::make_unique<kxListBox>(4);
    table->SetPosition(position.x, position.y);
    table->SetSize(size.x, size.y);
    table->SetContentHeight(size.y);
    table->background.SetColour(0.0f, 0.0f, 0.0f, 0.4f);
    table->background.SetVisible(0);
    table->selection.SetColour(1.0f, 1.0f, 1.0f, 0.4f);
    table->header.SetVisible(0);
    table->frame.SetVisible(0);
    table->thumb.normal.SetColour(0.0f, 0.0f, 0.0f, 0.7f);
    table->thumb.hover.SetColour(0.0f, 0.0f, 0.0f, 0.8f);
    table->track.normal.SetColour(1.0f, 1.0f, 1.0f, 0.3f);
    table->track.hover.SetColour(1.0f, 1.0f, 1.0f, 0.5f);
    for (kxScrollBarPart* arrow : {&table->upArrow, &table->downArrow})
    {
        arrow->normal.SetColour(0.0f, 0.0f, 0.0f, 0.8f);
        arrow->hover.SetColour(0.0f, 0.0f, 0.0f, 1.0f);
    }
    table->SetRowHeight(kRowHeight);
    // An id of 0 means no heading, which leaves the rank column untitled.
    const std::int32_t headers[] = {0, kRacerText, kCarText, lastHeader};
    for (std::size_t i = 0; i < 4; ++i)
    {
        kxListColumn& column = table->columns[i];
        column.quad.SetVisible(0);
        column.header.SetFont(HudFont(12));
        column.header.SetText(headers[i] != 0 ? LanguageText(headers[i]) : std::u16string());
        column.width = kColumnWidths[i];
    }
    return table;
}

void kxNewHighScore::Activate()
{
    active = 1;
    // The widgets are added as raw pointers while the unique_ptrs own them, so the list is emptied
    // before the old ones are destroyed by the assignments below.
    children.clear();
    upperTable = MakeTable(Vec2{15.0f, 190.0f}, Vec2{360.0f, 210.0f}, kBestTimeText);
    lowerTable = MakeTable(Vec2{410.0f, 335.0f}, Vec2{380.0f, 150.0f}, kRaceTimeText);
    // The level's table of best times, and this race's order.
    if (tableIndex >= 0 && static_cast<std::size_t>(tableIndex) < GameConfig.highScores.size())
    {
        const std::vector<kxHighScoreEntry>& best = GameConfig.highScores[static_cast<std::size_t>(tableIndex)].entries;
        for (std::size_t i = 0; i < best.size(); ++i)
        {
            upperTable->AddRow(Row(static_cast<std::int32_t>(i) + 1, best[i]));
        }
    }
    for (std::size_t i = 0; i < raceOrder.size(); ++i)
    {
        // Ranks count from 1 in list order: raceOrder[0] shows as 1.
        lowerTable->AddRow(Row(static_cast<std::int32_t>(i) + 1, raceOrder[i]));
    }

    continueButton = std::make_unique<kxButton>();
    kxButton& button = *continueButton;
    button.caption.SetText(LanguageText(kContinueText));
    button.caption.SetFont(HudFont(15));
    // The width is read after text and font are set, as it depends on both. A caption 100 wide
    // puts the button's left edge at 650.
    button.SetPosition(750.0f - button.caption.Width(), 70.0f);
    button.SetSize(200.0f, 30.0f);
    button.background.SetColour(0.0f, 0.0f, 0.0f, 0.0f);
    button.caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    button.caption.SetPositionInLine(Vec2{20.0f, 0.0f}, 30.0f);
    button.SetOwner(this);

    AddWidget(continueButton.get());
    AddWidget(lowerTable.get());
    AddWidget(upperTable.get());
    focus.clear();
    focus.push_back(this);
    background.SetVisible(0);
    drawFrame = 0;
    LogMessage(gLog, "kxNewHighScore: the best times show");
}

void kxNewHighScore::OnItemClicked(const kxItemPayload* payload)
{
    // Only the continue button's id closes the screen; clicks from other items are ignored.
    if (payload->id == continueButton->GetId())
    {
        Leave();
    }
}

void kxNewHighScore::Leave()
{
    done = 1;
    // Done closes the screen; the race manager leads on from there.
    active = 0;
}

void kxNewHighScore::OnUserInput(const float* step)
{
    if (active == 0)
    {
        return;
    }
    kxWidgetContext context{&focus, *step};
    HandleInput(context);
    kxInputSystem* input = gEngine->input;
    // Active is tested again because a click handled just above may already have closed the
    // screen.
    if (active != 0 && input != nullptr &&
        (input->WasPressed(kxKey::Enter) || input->WasPressed(kxKey::PadEnter) || input->WasPressed(kxKey::Space)))
    {
        Leave();
    }
}

void kxNewHighScore::OnUpdate(const float* dt)
{
    if (active != 0)
    {
        kxWidgetContext context{&focus, *dt};
        Update(context);
    }
}

void kxNewHighScore::OnRender(const kxRenderPayload* payload)
{
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    if (active == 0 || payload->passIndex != kPass || overlay == nullptr)
    {
        return;
    }
    // Positions in this screen are in 800 by 600 units. The early return stands before this call,
    // so each change of resolution is matched by the reset at the end.
    overlay->SetVirtualResolution(800, 600);
    if (backgroundTexture != nullptr)
    {
        overlay->DrawImage(backgroundTexture, backgroundTexture->GetFullRect(), Vec2{}, kWhite,
                           kxSpriteRenderer::AlphaShader());
    }
    kxWidgetContext context{&focus, gEngine->frameTime};
    Draw(context);
    if (cursor != nullptr)
    {
        // Drawn last so that the pointer lies over the background and the widgets.
        overlay->DrawImage(cursor, cursor->GetFullRect(), WidgetMouse(), kWhite, kxSpriteRenderer::AlphaShader());
    }
    overlay->ResetVirtualResolution();
}

kxHighScoreScreen* NewHighScoreScreen()
{
    return new kxNewHighScore();
}
