/*
 * Builds and runs the part of the select menu where a car is chosen. The shared base fills a panel
 * with buttons and labels and keeps the choice as one index, which addresses both the preview's
 * car list and the colour rows. The single-player screen adds the mission's rules: Refresh reads
 * the current mission record, sets the option button and has the owner lock or unlock the car.
 * Update grows the preview's rectangle, and Draw paints the career text, the picture and the
 * colour row itself, since these are not widgets of the panel. BuildWidgets has to run before
 * anything touches the preview, which it creates.
 */
#include "game/frontend/SetupScreen.h"

#include <algorithm>

#include "engine/core/WideString.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/frontend/SelectMenu.h"
#include "game/vehicles/cartypes/CarType.h"

namespace
{

constexpr float kColourButtonSize = 15.0f;
// The step from one button's left edge to the next; with buttons 15 wide it leaves a gap of 10.
constexpr float kColourButtonSpacing = 25.0f;
// The colour row's right edge and top on the screen panel.
constexpr float kColourRowRight = 425.0f;
constexpr float kColourRowTop = 215.0f;
// Multiplied by the frame time to give the blend factor of one zoom step: about 0.13 at 60 frames
// a second.
constexpr float kZoomRate = 8.0f;
// How far the name field's text starts right of the end of its label's caption.
constexpr float kSetupNameGap = 18.0f;
constexpr float kNameWidth = 110.0f;

constexpr std::int32_t kStartText = 50006;
constexpr std::int32_t kPreviousCarText = 50002;
constexpr std::int32_t kNextCarText = 50003;
constexpr std::int32_t kPlayerNameText = 50300;
constexpr std::int32_t kSetupOptionOnText = 50013;
constexpr std::int32_t kSetupOptionOffText = 50014;
constexpr std::int32_t kSetupOptionTitleText = 50015;
constexpr std::int32_t kTitleText = 50050;
constexpr std::int32_t kMoneyText = 50051;
constexpr std::int32_t kMissionText = 50052;
constexpr std::int32_t kWonText = 50053;
constexpr std::int32_t kLostText = 50054;
// The first of five consecutive text ids, 50060 to 50064; DrawCareerAndCar adds its loop counter
// to it.
constexpr std::int32_t kFirstCarValueText = 50060;

void PlaceWidget(kxWidget& widget, float x, float y, float width, float height)
{
    widget.SetPosition(x, y);
    widget.SetSize(width, height);
}

void WhiteCaption(kxGuiText& caption, std::int32_t text, std::int32_t fontSize)
{
    caption.SetText(LanguageText(text));
    caption.SetFont(HudFont(fontSize));
    caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
}

// Without an overlay or a font the text is left out silently, so callers need no check of their
// own.
void DrawText(const std::u16string& text, float x, float y)
{
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    kxFont* font = HudFont(12);
    if (overlay != nullptr && font != nullptr)
    {
        overlay->DrawStringAnchored(text, font, Vec2{x, y}, kAnchorTopLeft, kWhite, kxSpriteRenderer::AlphaShader(),
                                    false);
    }
}

// The language text itself is the format string, so its placeholder has to suit an integer here
// and a floating-point number in the overload below. The type of the argument picks the overload.
std::u16string TextWith(std::int32_t text, std::int32_t value)
{
    return FormatWideW(LanguageText(text).c_str(), value);
}

std::u16string TextWith(std::int32_t text, float value)
{
    return FormatWideW(LanguageText(text).c_str(), static_cast<double>(value));
}

// The career keeps car names as the end of a race wrote them, upper-cased or not.
bool SameCarName(const std::u16string& a, const std::u16string& b)
{
    return ToUpperCopy(a) == ToUpperCopy(b);
}

// Null when the type is null or the player does not own such a car. The pointer leads into
// GameConfig.ownedCars, so use it at once and do not keep it across changes to that list.
const kxOwnedCar* OwnedCar(const kxCarType* type)
{
    if (type == nullptr)
    {
        return nullptr;
    }
    const auto found = std::find_if(GameConfig.ownedCars.begin(), GameConfig.ownedCars.end(),
                                    [type](const kxOwnedCar& car) { return SameCarName(car.name, type->name); });
    return found != GameConfig.ownedCars.end() ? &*found : nullptr;
}

} // namespace

kxCarColourRow::kxCarColourRow(const kxCarType& type, kxNewPanel* menu)
{
    const auto colours = static_cast<std::int32_t>(type.skins.size());
    // The last button has no gap behind it, hence the 10 taken off: four colours give 4 * 25 - 10
    // = 90, which is three steps of 25 and one button of 15.
    panel.SetSize(static_cast<float>(colours) * kColourButtonSpacing - 10.0f, kColourButtonSize);
    panel.background.SetVisible(0);
    panel.drawFrame = 0;
    // A single colour leaves nothing to choose. The row object still exists, only without buttons.
    if (colours <= 1)
    {
        return;
    }
    for (std::int32_t j = 0; j < colours; ++j)
    {
        auto button = std::make_unique<kxButton>();
        PlaceWidget(*button, kColourButtonSpacing * static_cast<float>(j), 0.0f, kColourButtonSize, kColourButtonSize);
        button->background.ShowTexture(type.skins[static_cast<std::size_t>(j)].texture.get());
        button->SetOwner(menu);
        // The panel gets a plain pointer while `buttons` owns the button. Button j stands for skin
        // j, so a button's position in the vector is its colour index.
        panel.AddWidget(button.get());
        buttons.push_back(std::move(button));
    }
}

kxGameSetupScreen::kxGameSetupScreen(kxNewSelectMenu* menu) : owner(menu) {}

kxGameSetupScreen::~kxGameSetupScreen() = default;

void kxGameSetupScreen::BuildWidgets(kxNewPanel& screen)
{
    // Created first because the colour rows at the end of this method are built from its car list.
    preview = std::make_unique<kxCarPreview>(kPreviewWidth, kPreviewHeight);
    kxWidget* const widgets[] = {&startButton, &optionButton, &previousCarButton, &nextCarButton, &carNameLabel,
                                 &playerNameBox, &playerNameLabel};
    // The name field's black box goes before its label, which stands on it.
    for (kxWidget* widget : widgets)
    {
        widget->SetOwner(owner);
        screen.AddWidget(widget);
    }

    PlaceWidget(startButton, 317.0f, 551.0f, 100.0f, 30.0f);
    WhiteCaption(startButton.caption, kStartText, 15);
    // Has to follow the size, text and font set above, because centring measures the button and
    // its caption.
    CentreStartCaption();
    startButton.background.SetVisible(0);

    PlaceWidget(optionButton, 200.0f, 480.0f, 150.0f, 40.0f);
    optionButton.background.SetVisible(0);
    for (std::int32_t line = 0; line < 2; ++line)
    {
        optionButton.SetLine(line, {});
        optionButton.lines[static_cast<std::size_t>(line)].SetFont(HudFont(12));
    }

    for (kxButton* button : {&previousCarButton, &nextCarButton})
    {
        const bool previous = button == &previousCarButton;
        PlaceWidget(*button, previous ? 177.0f : 361.0f, 405.0f, 30.0f, 30.0f);
        WhiteCaption(button->caption, previous ? kPreviousCarText : kNextCarText, 20);
        button->caption.SetPositionInLine(Vec2{10.0f, 0.0f}, 30.0f);
        button->background.SetVisible(0);
    }

    PlaceWidget(carNameLabel, 0.0f, 0.0f, 100.0f, 30.0f);
    carNameLabel.caption.SetFont(HudFont(15));
    carNameLabel.caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    // Plain labels hide the widget's default quad: their white captions would not show on its opaque white.
    carNameLabel.background.SetVisible(0);

    PlaceWidget(playerNameLabel, 10.0f, 105.0f, 120.0f, 30.0f);
    WhiteCaption(playerNameLabel.caption, kPlayerNameText, 12);
    playerNameLabel.background.SetVisible(0);
    // With the name field as its buddy, the label pulses while the field has the focus.
    playerNameLabel.AddBuddy(&playerNameBox);

    PlaceWidget(playerNameBox, 0.0f, 105.0f, 400.0f, 30.0f);
    playerNameBox.caption.SetFont(HudFont(12));
    playerNameBox.caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    // The field starts at the panel's left edge, so its text has to be pushed past the label: the
    // label's x of 10, its caption's width and the gap. A caption 80 wide puts the text at 108.
    // The label's text and font must therefore be set before this.
    playerNameBox.caption.offset.x = 10.0f + playerNameLabel.caption.Width() + kSetupNameGap;
    playerNameBox.maxWidth = kNameWidth;
    playerNameBox.SetText(GameConfig.playerName);

    // One row per car in the order of the preview's list, even for a car with a single colour,
    // because CurrentColourRow looks rows up with the car index.
    for (kxCarType* type : preview->cars)
    {
        colourRows.push_back(std::make_unique<kxCarColourRow>(*type, owner));
    }
}

void kxGameSetupScreen::CentreStartCaption()
{
    // Half the button minus half the caption: a caption 40 wide in a button of 100 starts at 30.
    // Call it again whenever the caption's text changes.
    startButton.caption.SetPositionInLine(
        Vec2{startButton.placement.width * 0.5f - startButton.caption.Width() * 0.5f, 0.0f}, 30.0f);
}

void kxGameSetupScreen::NameCar(const kxCarType* type)
{
    carNameLabel.caption.SetText(type != nullptr ? LanguageText(type->displayNameText) : std::u16string());
    // The caption's width changes with its text, so it is centred anew after each change. A null
    // type leaves the label empty.
    kxNewSelectMenu::CentreCaption(carNameLabel);
}

void kxGameSetupScreen::SelectCar(std::int32_t car, std::int32_t colour)
{
    preview->SelectCar(car, colour);
    const std::vector<kxCarType*>& cars = preview->cars;
    // An index outside the list empties the name label instead of reading past the vector; the
    // preview receives the index unchecked.
    NameCar(car >= 0 && static_cast<std::size_t>(car) < cars.size() ? cars[static_cast<std::size_t>(car)] : nullptr);
}

void kxGameSetupScreen::GetSelection(std::int32_t& car, std::int32_t& colour) const
{
    car = preview->carIndex;
    colour = preview->colourIndex;
}

void kxGameSetupScreen::NextCar()
{
    const auto count = static_cast<std::int32_t>(preview->cars.size());
    // An empty list would make the remainder below divide by zero.
    if (count == 0)
    {
        return;
    }
    SelectCar((preview->carIndex + 1) % count, 0);
    // A shown size of zero makes Zoom grow the picture from its centre again.
    previewShown = Vec2{};
}

void kxGameSetupScreen::PreviousCar()
{
    const auto count = static_cast<std::int32_t>(preview->cars.size());
    if (count == 0)
    {
        return;
    }
    // The remainder of a negative number is negative or zero in C++, so the count is added before
    // the second remainder. With five cars, index 0 gives -1, then 4, the last car.
    SelectCar(((preview->carIndex - 1) % count + count) % count, 0);
    previewShown = Vec2{};
}

void kxGameSetupScreen::SelectCarByName(const std::u16string& name, std::int32_t colour)
{
    const std::vector<kxCarType*>& cars = preview->cars;
    const auto found =
        std::find_if(cars.begin(), cars.end(), [&name](const kxCarType* type) { return SameCarName(type->name, name); });
    // The given colour belongs to the car that was not found, so the fallback does not use it.
    if (found == cars.end())
    {
        SelectCar(0, 0);
        return;
    }
    SelectCar(static_cast<std::int32_t>(found - cars.begin()), colour);
}

void kxGameSetupScreen::StoreSelection(std::u16string& name, std::int32_t& colour) const
{
    // Without a current car both outputs keep their old values, so callers should pass variables
    // that already hold something valid.
    if (const kxCarType* type = CurrentCarType())
    {
        name = type->name;
        colour = preview->colourIndex;
    }
}

kxCarType* kxGameSetupScreen::CurrentCarType() const
{
    const std::int32_t car = preview->carIndex;
    return car >= 0 && static_cast<std::size_t>(car) < preview->cars.size() ? preview->cars[static_cast<std::size_t>(car)]
                                                                             : nullptr;
}

kxCarColourRow* kxGameSetupScreen::CurrentColourRow() const
{
    const std::int32_t car = preview->carIndex;
    return car >= 0 && static_cast<std::size_t>(car) < colourRows.size() ? colourRows[static_cast<std::size_t>(car)].get()
                                                                         : nullptr;
}

void kxGameSetupScreen::Zoom(const kxNewPanel& screen, float dt)
{
    const Vec2 at = screen.placement.GetAbsolutePosition();
    const Vec2 centre{at.x + kPreviewCentreX, at.y + kPreviewCentreY};
    // Width and height start at zero together and use the same factor, so the picture keeps its
    // proportions and testing the width alone is enough to end the zoom.
    if (previewShown.x < kPreviewWidth)
    {
        previewShown.x = LerpClamped(previewShown.x, kPreviewWidth, kZoomRate * dt);
        previewShown.y = LerpClamped(previewShown.y, kPreviewHeight, kZoomRate * dt);
    }
    // Built outward from the centre, so the picture grows evenly to all sides. At full size around
    // (530, 300) it spans x 320 to 740 and y 210 to 390.
    previewRect = Rect{centre.x - previewShown.x * 0.5f, centre.y - previewShown.y * 0.5f,
                       centre.x + previewShown.x * 0.5f, centre.y + previewShown.y * 0.5f};
}

kxSPSetupScreen::kxSPSetupScreen(kxNewSelectMenu* menu) : kxGameSetupScreen(menu)
{
    screen.SetPosition(300.0f, 0.0f);
    screen.SetSize(500.0f, 750.0f);
    screen.background.SetVisible(0);
    screen.drawFrame = 0;
    if (menu != nullptr)
    {
        // The menu receives the address of a member, so the panel lives exactly as long as this
        // object.
        menu->AddWidget(&screen);
    }
    BuildWidgets(screen);
}

void kxSPSetupScreen::Activate()
{
    screen.SetPosition(300.0f, 0.0f);
    previewShown = Vec2{};
}

void kxSPSetupScreen::SetOption(std::uint8_t flag)
{
    // Stored even when the mission overrides the option below, so the player's own setting comes
    // back once Refresh runs with a mission that leaves it free.
    optionState = flag;
    const kxMissionRecord* record = owner != nullptr ? owner->missionSection->CurrentRecord() : nullptr;
    // A mission with this flag fixes the option: the button turns grey, takes no clicks and shows
    // the off text whatever `flag` says.
    if (record != nullptr && record->secondFlag != 0)
    {
        optionButton.textColour = Colour{0.75f, 0.75f, 0.75f, 1.0f};
        optionButton.SetEnabled(0);
        optionButton.SetLine(0, LanguageText(kSetupOptionOffText));
    }
    else
    {
        optionButton.textColour = kWhite;
        optionButton.SetEnabled(1);
        optionButton.SetLine(0, LanguageText(flag != 0 ? kSetupOptionOnText : kSetupOptionOffText));
    }
    optionButton.SetLine(1, LanguageText(kSetupOptionTitleText));
}

void kxSPSetupScreen::Refresh()
{
    // Passing the stored state back in re-evaluates the button against the mission that is current
    // now, so Refresh is to be called after each change of mission.
    SetOption(optionState);
    const kxMissionRecord* record = owner != nullptr ? owner->missionSection->CurrentRecord() : nullptr;
    // A nonzero car in the first slot is the name hash of the car the mission prescribes; zero
    // leaves the choice to the player.
    if (record != nullptr && record->slots[0].car != 0)
    {
        owner->LockCar(record->slots[0].car, record->slots[0].colour);
    }
    else if (owner != nullptr)
    {
        owner->UnlockCar();
    }
}

void kxSPSetupScreen::HandleInput(kxWidgetContext& context)
{
    // A forced car offers no colours. The row is not a child of `screen`, so its input has to be
    // passed on here, as its drawing is in Draw.
    if (!preview->IsForced())
    {
        if (kxCarColourRow* row = CurrentColourRow())
        {
            row->panel.HandleInput(context);
        }
    }
    const bool hovered = playerNameLabel.hotSpot.IsOver() || playerNameBox.hotSpot.IsOver();
    // Label and field pulse together as a hint while the mouse is over either, until the field has
    // the focus.
    if (hovered && !context.IsTop(&playerNameBox))
    {
        playerNameLabel.caption.SetPulse(1);
        playerNameBox.caption.SetPulse(1);
    }
    else
    {
        // Only the field is reset here; kxLabel::HandleInput clears the label's pulse itself and
        // sets it again for a focused buddy.
        playerNameBox.caption.SetPulse(0);
    }
}

void kxSPSetupScreen::Update(float dt)
{
    preview->SetScreenPosition(Vec2{previewRect.left, previewRect.top});
    preview->Update(dt);
    Zoom(screen, dt);
}

void kxGameSetupScreen::DrawCareerAndCar(float x, float y, float damageScale) const
{
    DrawText(LanguageText(kTitleText), x + 160.0f, y + 80.0f);
    // The counter starts from zero, so the first mission is shown as 1.
    DrawText(TextWith(kMissionText, GameConfig.missionCounter + 1), x + 10.0f, y + 130.0f);
    DrawText(TextWith(kMoneyText, owner != nullptr ? owner->money : 0), x + 10.0f, y + 145.0f);
    const auto won = static_cast<std::int32_t>(std::count_if(GameConfig.missionResults.begin(), GameConfig.missionResults.end(),
                                                             [](const kxMissionResult& r) { return r.won != 0; }));
    DrawText(TextWith(kWonText, won), x + 280.0f, y + 130.0f);
    // Whatever was not won counts as lost: seven results with five wins show 2.
    DrawText(TextWith(kLostText, static_cast<std::int32_t>(GameConfig.missionResults.size()) - won), x + 280.0f, y + 145.0f);

    if (const kxCarType* type = preview->shown)
    {
        const kxOwnedCar* owned = OwnedCar(type);
        // The order has to match the text ids from kFirstCarValueText on. A car the player does
        // not own shows 60 for fuel and no damage; an owned one with condition 0.75 and scale 100
        // shows 25.
        const float values[] = {type->time0To100, type->topSpeed, type->time0To160, owned != nullptr ? owned->fuel : 60.0f,
                                owned != nullptr ? damageScale * (1.0f - owned->condition) : 0.0f};
        for (std::int32_t i = 0; i < 5; ++i)
        {
            DrawText(TextWith(kFirstCarValueText + i, values[i]), x - 90.0f, y + 405.0f + 15.0f * static_cast<float>(i));
        }
    }
}

void kxSPSetupScreen::Draw(kxWidgetContext& context)
{
    const Vec2 at = screen.placement.GetDrawPosition();
    DrawCareerAndCar(at.x, at.y, 100.0f);

    kxSpriteRenderer* overlay = gEngine->overlay.get();
    if (kxTexture* picture = preview->GetTexture(); picture != nullptr && overlay != nullptr)
    {
        overlay->DrawImageScaled(picture, picture->GetFullRect(), previewRect, kWhite, kxSpriteRenderer::AlphaShader());
    }
    if (!preview->IsForced())
    {
        if (kxCarColourRow* row = CurrentColourRow())
        {
            const Vec2 origin = screen.placement.GetAbsolutePosition();
            // The row has no parent panel, so it is placed in absolute coordinates on each draw.
            // Its right edge stays fixed: a row 90 wide starts 335 right of the panel's origin,
            // and one with fewer colours starts further right.
            row->panel.SetPosition(origin.x + kColourRowRight - row->panel.placement.width, origin.y + kColourRowTop);
            row->panel.Draw(context);
        }
    }
}
