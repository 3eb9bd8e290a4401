#pragma once
// The game-setup screens that the select menu opens beside its mission section: the player chooses a car
// (the turning preview), its colour, a name and the option. kxGameSetupScreen owns what both screens share;
// kxSPSetupScreen is the single-player screen (the multiplayer lobby is the other). A setup screen is
// neither an engine state nor a panel: it builds its widgets into a panel that it adds to the select menu,
// and the select menu forwards its input, updates, drawing and button clicks to it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/frontend/CarPreview.h"
#include "game/frontend/widgets/Button.h"
#include "game/frontend/widgets/Panel.h"
#include "game/frontend/widgets/TextEntry.h"

class kxCarType;
class kxNewSelectMenu;

// The colour buttons of one car: a button per colour when it has more than one, each showing its skin.
struct kxCarColourRow
{
    // The buttons report to `menu`.
    kxCarColourRow(const kxCarType& type, kxNewPanel* menu);

    kxNewPanel panel;
    std::vector<std::unique_ptr<kxButton>> buttons;
};

class kxGameSetupScreen
{
public:
    static constexpr float kPreviewWidth = 420.0f;
    static constexpr float kPreviewHeight = 180.0f;
    // Where the preview stands on the screen panel.
    static constexpr float kPreviewCentreX = 230.0f;
    static constexpr float kPreviewCentreY = 300.0f;

    explicit kxGameSetupScreen(kxNewSelectMenu* menu);
    virtual ~kxGameSetupScreen();
    kxGameSetupScreen(const kxGameSetupScreen&) = delete;
    kxGameSetupScreen& operator=(const kxGameSetupScreen&) = delete;

    // Reset when the select menu shows the screen.
    virtual void Activate() = 0;
    // The preview shows the car and colour, the car-name label names the car.
    virtual void SelectCar(std::int32_t car, std::int32_t colour);
    virtual void GetSelection(std::int32_t& car, std::int32_t& colour) const;
    virtual void SetOption(std::uint8_t flag) = 0;
    virtual void Refresh() = 0;
    virtual void HandleInput(kxWidgetContext& context) = 0;
    virtual void Update(float dt) = 0;
    virtual void Draw(kxWidgetContext& context) = 0;

    // The next or previous car of the list, wrapping, with colour 0; the preview zooms in again.
    void NextCar();
    void PreviousCar();
    // The first car of that name with the colour; car 0 with colour 0 when none has it.
    void SelectCarByName(const std::u16string& name, std::int32_t colour);
    // The current car type's name and colour index.
    void StoreSelection(std::u16string& name, std::int32_t& colour) const;
    // The current car's type; null without one.
    kxCarType* CurrentCarType() const;
    kxCarColourRow* CurrentColourRow() const;
    // The label names the type (its display text), centred on its place.
    void NameCar(const kxCarType* type);

    std::unique_ptr<kxCarPreview> preview;
    std::uint8_t singlePlayerScreen = 0;
    std::vector<std::unique_ptr<kxCarColourRow>> colourRows;
    kxButton startButton;
    kxButton nextCarButton;
    kxButton previousCarButton;
    Vec2 previewShown;
    Rect previewRect;
    kxLabel carNameLabel;
    kxNewSelectMenu* owner = nullptr;
    // The lobby shows a picture in it.
    kxLabel secondLabel;
    kxButton optionButton;
    std::uint8_t optionState = 0;
    kxLabel playerNameLabel;
    kxEditBox playerNameBox;

protected:
    // Lays the shared widgets out on the screen panel; they report to the select menu.
    void BuildWidgets(kxNewPanel& screen);
    // The Start button's caption in the middle of the button, in its line.
    void CentreStartCaption();
    // The preview's picture grows toward its full size around its place on the panel.
    void Zoom(const kxNewPanel& screen, float dt);
    // The career's figures and the current car's values, with the panel's draw position at (x, y); the
    // damage line is (1 - condition) times the scale.
    void DrawCareerAndCar(float x, float y, float damageScale) const;
};

class kxSPSetupScreen : public kxGameSetupScreen
{
public:
    explicit kxSPSetupScreen(kxNewSelectMenu* menu);

    void Activate() override;
    void SetOption(std::uint8_t flag) override;
    void Refresh() override;
    void HandleInput(kxWidgetContext& context) override;
    void Update(float dt) override;
    void Draw(kxWidgetContext& context) override;

    kxNewPanel screen;
};
