/*
 * Reads the mission scripts' metadata into records once, in the constructor, and then shows the
 * selected group: its picture and, in single player, the wrapped name and description of the
 * record that the mission counter picks. The constructor builds one group and everything later
 * goes through SelectedGroup(), so an index outside the list leaves drawing, input and the record
 * queries with nothing to do. Update() carries `position` over to the picture and the buttons, so
 * a moved section shows in place only after the next Update().
 */
#include "game/frontend/MissionSection.h"

#include "engine/core/EntityManager.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/render/Font.h"
#include "engine/render/Texture.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/mission/core/ScriptLoader.h"
#include "game/mission/logic/StartTrigger.h"

namespace
{

constexpr std::int32_t kFirstButtonText = 50005;
constexpr std::int32_t kSecondButtonText = 50004;
constexpr float kButtonWidth = 100.0f;
constexpr float kButtonHeight = 30.0f;
// The first button is placed from its right edge: Update() subtracts the caption's width, so a
// caption 80 wide starts at x = 150 and a longer translation grows to the left.
constexpr float kFirstButtonRight = 230.0f;
constexpr float kSecondButtonLeft = 165.0f;
// The current mission's name and description under the picture (256 pixels square from the section's top),
// clear of the car's figures that start at y = 410.
constexpr float kTextLeft = 10.0f;
constexpr float kTextWidth = 236.0f;
constexpr float kNameTop = 262.0f;
constexpr std::int32_t kNameFontSize = 15;
constexpr float kDescriptionTop = 286.0f;
constexpr float kDescriptionStep = 15.0f;
constexpr std::int32_t kDescriptionFontSize = 12;
// With the section at y = 50 the fourth line starts at 50 + 286 + 3 * 15 = 381, still above the
// figures at 410; further lines of a long description are not drawn.
constexpr std::size_t kDescriptionLines = 4;

void BuildButton(kxButton& button, kxNewPanel* menu, float x, std::int32_t text)
{
    button.SetPosition(x, kxMissionSection::kButtonsY);
    button.SetSize(kButtonWidth, kButtonHeight);
    button.caption.SetText(LanguageText(text));
    button.caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    button.caption.SetPositionInLine(Vec2{10.0f, 0.0f}, kButtonHeight);
    button.background.SetVisible(0);
    button.SetOwner(menu);
    if (menu != nullptr)
    {
        menu->AddWidget(&button);
    }
}

// Looks at the roots alone, in the order given, and skips ids that find no entity; null when none
// of them is a start trigger. The comparison of type ids is what makes the static_cast valid.
kxStartTrigger* FindStart(const std::vector<std::int32_t>& roots)
{
    for (const std::int32_t id : roots)
    {
        kxMessageHandler* node = kxEntityManager::FindEntity(GameEntities, id);
        if (node != nullptr && node->GetTypeId() == kxStartTrigger::StaticTypeName().id)
        {
            return static_cast<kxStartTrigger*>(node);
        }
    }
    return nullptr;
}

} // namespace

// Each file found gets a record, also when its script has no start trigger; such a record keeps
// its defaults besides the file name. Record i therefore belongs to file i, which is what lets the
// mission counter serve as an index.
std::vector<kxMissionRecord> ReadMissionRecords(const std::u16string& pattern, std::int32_t missionCounter)
{
    std::vector<std::u16string> files;
    kxFileSystem::FindFiles(files, pattern, true, true);
    std::vector<kxMissionRecord> records;
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        kxMissionRecord& record = records.emplace_back();
        const std::vector<std::int32_t> roots = LoadScript(files[i]);
        // `start` points into the loaded script, so whatever the record needs is taken before the
        // roots are deleted below.
        if (const kxStartTrigger* start = FindStart(roots))
        {
            record.name = LanguageText(start->name);
            record.description = LanguageText(start->description);
            record.value = start->aiMode;
            // With the counter at 2, a script marked playOnce is unlocked as file 2 and locked as
            // file 0, 1 or 3; a script without the mark is unlocked at each index.
            record.locked = start->playOnce != 0 && static_cast<std::int32_t>(i) != missionCounter ? 1 : 0;
            for (int k = 0; k < kxStartTrigger::kForcedCarCount; ++k)
            {
                record.slots[k].car = static_cast<std::int32_t>(HashNameNoCase(start->forcedCars[k].carType));
                record.slots[k].colour = start->forcedCars[k].colour;
            }
        }
        // Runs whether or not a start trigger was found, so that the preview's roots do not stay
        // among the game's entities.
        for (const std::int32_t id : roots)
        {
            if (GameEntities != nullptr)
            {
                GameEntities->DeleteById(id);
            }
        }
        record.scriptFiles.push_back(files[i]);
    }
    return records;
}

// The positions given to the buttons here are provisional; Update() computes the real ones from
// `position` and the caption's width.
kxMissionSection::kxMissionSection(kxNewPanel* menu, bool multiplayer) : owner(menu)
{
    BuildButton(secondButton, menu, 0.0f, kSecondButtonText);
    BuildButton(firstButton, menu, kSecondButtonLeft, kFirstButtonText);
    kxMissionGroup& group = groups.emplace_back();
    group.picture = std::make_unique<kxNewPanel>();
    kxNewPanel& picture = *group.picture;
    picture.drawFrame = 0;
    picture.background.SetTexture(FormatWide("Menu_%s.KXT", GameConfig.characterName.c_str()));
    // Without the texture the panel keeps the size it was made with.
    if (kxTexture* texture = picture.background.GetTexture())
    {
        picture.SetSize(texture->GetImageWidth(), texture->GetImageHeight());
        picture.SetContentSize(texture->GetImageWidth(), texture->GetImageHeight());
    }
    picture.SetPosition(position.x, position.y);
    group.records = ReadMissionRecords(multiplayer ? u"Scripts\\MP\\*.kxScript" : u"Scripts\\Mission*.kxScript",
                                       GameConfig.missionCounter);
}

void kxMissionSection::SetGroup(std::int32_t group, std::int32_t slide)
{
    selectedGroup = group;
    slideState = slide;
}

void kxMissionSection::Reset()
{
    position = Vec2{0.0f, 50.0f};
    slideState = 0;
    startable = 1;
}

// Nothing here depends on time. `startable` goes back to 1 on each call, so a 0 stored elsewhere
// lasts only until the next update.
void kxMissionSection::Update(float /*dt*/)
{
    for (kxMissionGroup& group : groups)
    {
        group.picture->SetPosition(position.x, position.y);
    }
    secondButton.SetPosition(position.x, position.y + kButtonsY);
    firstButton.SetPosition(position.x + kFirstButtonRight - firstButton.caption.Width(), position.y + kButtonsY);
    startable = 1;
}

void kxMissionSection::HandleInput(kxWidgetContext& context)
{
    if (const kxMissionGroup* group = SelectedGroup())
    {
        group->picture->HandleInput(context);
    }
}

void kxMissionSection::Draw(kxWidgetContext& context)
{
    if (const kxMissionGroup* group = SelectedGroup())
    {
        group->picture->Draw(context);
    }
    // The career's mission the Start button plays, named under its picture.
    const kxMissionRecord* record = singlePlayer != 0 ? CurrentRecord() : nullptr;
    if (record == nullptr)
    {
        return;
    }
    kxGuiText name;
    name.SetFont(HudFont(kNameFontSize));
    name.SetText(record->name);
    name.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    name.shadow = 1;
    name.Draw(Vec2{position.x + kTextLeft, position.y + kNameTop});
    kxGuiText line;
    line.SetFont(HudFont(kDescriptionFontSize));
    line.SetColour(0.85f, 0.85f, 0.85f, 1.0f);
    line.shadow = 1;
    const std::vector<std::u16string> lines = BreakIntoLines(record->description, line.GetFont(), kTextWidth);
    for (std::size_t i = 0; i < lines.size() && i < kDescriptionLines; ++i)
    {
        line.SetText(lines[i]);
        line.Draw(Vec2{position.x + kTextLeft, position.y + kDescriptionTop + kDescriptionStep * static_cast<float>(i)});
    }
}

// Fills lines greedily. With room for ten characters of equal width, "drive to the docks" gives
// "drive to" and "the docks", because "drive to the" would need twelve. Only spaces separate
// words, runs of them collapse into one, and an empty text gives no lines.
std::vector<std::u16string> BreakIntoLines(const std::u16string& text, kxFont* font, float width)
{
    std::vector<std::u16string> lines;
    std::u16string current;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find(u' ', start);
        if (end == std::u16string::npos)
        {
            end = text.size();
        }
        const std::u16string word = text.substr(start, end - start);
        // After the last word this lies past the end of the text, which ends the loop.
        start = end + 1;
        if (word.empty())
        {
            continue;
        }
        const std::u16string longer = current.empty() ? word : current + u" " + word;
        // An empty `current` takes any word, however wide; otherwise an overlong first word would
        // push an empty line ahead of itself.
        if (!current.empty() && font != nullptr && font->MeasureString(longer) > width)
        {
            lines.push_back(current);
            current = word;
        }
        else
        {
            current = longer;
        }
    }
    if (!current.empty())
    {
        lines.push_back(current);
    }
    return lines;
}

// SetGroup() stores its index unchecked, on a client the host's, so the range is tested here at
// each use.
const kxMissionGroup* kxMissionSection::SelectedGroup() const
{
    return selectedGroup >= 0 && static_cast<std::size_t>(selectedGroup) < groups.size()
               ? &groups[static_cast<std::size_t>(selectedGroup)]
               : nullptr;
}

std::int32_t kxMissionSection::RecordCount() const
{
    const kxMissionGroup* group = SelectedGroup();
    return group != nullptr ? static_cast<std::int32_t>(group->records.size()) : 0;
}

const kxMissionRecord* kxMissionSection::CurrentRecord() const
{
    const kxMissionGroup* group = SelectedGroup();
    const std::int32_t count = RecordCount();
    if (group == nullptr || count == 0)
    {
        return nullptr;
    }
    const std::int32_t counter = GameConfig.missionCounter;
    // The second addition and remainder bring a negative counter into range: with 5 records, -1
    // gives (-1 + 5) % 5 = 4, and 7 gives (2 + 5) % 5 = 2. The test for no records above has to
    // come first, since a remainder by 0 is undefined.
    return &group->records[static_cast<std::size_t>(((counter % count) + count) % count)];
}
