#pragma once
// kxMissionSection: the left-hand part of the select menu. It lists the mission scripts the player can
// play, reading each one's metadata from its start node through a preview load, and shows the mission
// picture of the career's character with two buttons. The setup screens take the career's current mission
// from its records.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/frontend/widgets/Button.h"
#include "game/frontend/widgets/Panel.h"

class kxFont;

// What the select menu knows of one mission script.
struct kxMissionRecord
{
    // The one file the record was read from.
    std::vector<std::u16string> scriptFiles;
    std::u16string name;
    std::u16string description;
    // The start node's AI mode: the rule that picks the opponents' cars.
    std::int32_t value = 0;
    // The script asks to be played in career order and is not the career's current mission.
    std::uint8_t locked = 0;
    // Keeps the setup option off; no record read here sets it.
    std::uint8_t secondFlag = 0;
    struct Slot
    {
        // HashNameNoCase of the slot's car name; 0 when the name is empty (the car is free).
        std::int32_t car = 0;
        std::int32_t colour = 0;
    };
    Slot slots[4];
};

struct kxMissionGroup
{
    std::vector<kxMissionRecord> records;
    // Shows "Menu_<character>.KXT" at the texture's size.
    std::unique_ptr<kxNewPanel> picture;
};

// The words of `text` in lines no wider than `width` in the font (a word wider than that gets a line of its
// own); one line when there is no font.
std::vector<std::u16string> BreakIntoLines(const std::u16string& text, kxFont* font, float width);

// Reads the records of the scripts that match the pattern, in the order the file search gives them; each
// script is loaded into the game's entities for a moment and its roots deleted again. `missionCounter`
// decides which career-order record is unlocked.
std::vector<kxMissionRecord> ReadMissionRecords(const std::u16string& pattern, std::int32_t missionCounter);

class kxMissionSection
{
public:
    static constexpr float kButtonsY = 465.0f;

    // The buttons join the menu's panel, which owns them; a multiplayer menu lists "Scripts\MP".
    kxMissionSection(kxNewPanel* menu, bool multiplayer);

    // Stores both; the host's values on a client.
    void SetGroup(std::int32_t group, std::int32_t slide);
    // Back at (0, 50), not sliding, startable.
    void Reset();
    void Update(float dt);
    void HandleInput(kxWidgetContext& context);
    // The selected group's picture; in single player the career's current mission's name and description
    // under it.
    void Draw(kxWidgetContext& context);
    std::int32_t RecordCount() const;
    // The career's current mission of the selected group: the record numbered by the mission counter,
    // wrapping; null when the group has none.
    const kxMissionRecord* CurrentRecord() const;
    const kxMissionGroup* SelectedGroup() const;

    Vec2 position{0.0f, 50.0f};
    kxNewPanel* owner = nullptr;
    std::uint8_t host = 1;
    std::uint8_t singlePlayer = 1;
    std::vector<kxMissionGroup> groups;
    std::int32_t selectedGroup = 0;
    std::uint8_t startable = 1;
    std::int32_t slideState = 0;
    kxButton firstButton;
    kxButton secondButton;
};
