// The lobby's widgets: where they stand, the two modes (car mode for choosing the car, lobby mode for the
// players and the chat), what a joining machine hides, and the statistics drawn in car mode.
#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/frontend/NewCarMPSection.h"
#include "game/frontend/SelectMenu.h"
#include "game/vehicles/cartypes/CarType.h"

namespace
{

// Builds the widget tree of a multiplayer lobby section and switches it between car mode and lobby
// mode. BuildLayout hangs everything on lobbyPanel, with the car widgets gathered on carPanel and
// the player list, kick button and game name on playerPanel, so that ShowMode can switch each
// group together according to carMode. ConfigureForClient turns the Start button into a ready
// button on a machine without a server. Player rows are found by player id, and the chat history
// lives in the list widget itself. HandleInput and Draw serve the car's colour row directly.
constexpr std::int32_t kKickText = 50043;
constexpr std::int32_t kOptionOnText = 50013;
constexpr std::int32_t kOptionOffText = 50014;
constexpr std::int32_t kOptionTitleText = 50015;
// First of three consecutive texts: column c of the player list takes 50150 + c, so 50150 to 50152
// must stay in column order.
constexpr std::int32_t kFirstHeaderText = 50150;
constexpr std::int32_t kGameNameText = 50301;
constexpr std::int32_t kReadyText = 50303;
constexpr std::int32_t kNotReadyText = 50304;
constexpr std::int32_t kUnknownCarText = 50302;
constexpr float kNameGap = 18.0f;
// The chat keeps this many lines; older ones scroll away for good.
constexpr std::size_t kChatLines = 200;

void Place(kxWidget& widget, float x, float y, float width, float height)
{
    widget.SetPosition(x, y);
    widget.SetSize(width, height);
}

// Only the background and frame go. The panel's own visible and enabled flags are left alone, so
// it still serves as a container for its children.
void HidePanelLook(kxNewPanel& panel)
{
    panel.background.SetVisible(0);
    panel.drawFrame = 0;
}

// Moves a widget the base built onto one panel to another.
void Reparent(kxWidget& widget, kxNewPanel& from, kxNewPanel& to)
{
    // The widget must leave the old panel's list first; otherwise both panels would hold it and
    // switching either one's children would reach it. Only the pointer is erased, the widget
    // itself lives on.
    std::erase(from.children, &widget);
    to.AddWidget(&widget);
}

void SetShown(kxWidget& widget, bool on)
{
    widget.SetVisible(on ? 1 : 0);
    widget.SetEnabled(on ? 1 : 0);
}

// The children are switched without regard to their earlier state: showing a panel also shows and
// enables a child that was hidden or disabled on purpose. Callers must put such exceptions back
// afterwards, as ShowMode does.
void SetPanelShown(kxNewPanel& panel, bool on)
{
    SetShown(panel, on);
    panel.SetChildrenVisible(on ? 1 : 0);
    panel.SetChildrenEnabled(on ? 1 : 0);
}

std::u16string CarName(std::int32_t hash)
{
    // A hash that matches no car type gives a negative index, which must not reach CarTypes; the
    // unknown-car text is returned instead.
    const std::int32_t index = FindCarTypeByHash(hash, false);
    return index >= 0 ? LanguageText(CarTypes[static_cast<std::size_t>(index)]->displayNameText)
                      : LanguageText(kUnknownCarText);
}

// Makes a complete cell with text, font and colour, because UpdatePlayerRow replaces whole cells
// and keeps nothing of the old ones.
kxListCell Cell(const std::u16string& text)
{
    kxListCell cell;
    cell.text.SetText(text);
    cell.text.SetFont(HudFont(12));
    cell.text.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    return cell;
}

} // namespace

void StyleListScrollBar(kxScrollPanel& list)
{
    list.thumb.normal.SetColour(0.0f, 0.0f, 0.0f, 0.7f);
    list.thumb.hover.SetColour(0.0f, 0.0f, 0.0f, 0.8f);
    list.track.normal.SetColour(1.0f, 1.0f, 1.0f, 0.3f);
    list.track.hover.SetColour(1.0f, 1.0f, 1.0f, 0.5f);
    for (kxScrollBarPart* arrow : {&list.upArrow, &list.downArrow})
    {
        arrow->normal.SetColour(0.0f, 0.0f, 0.0f, 0.8f);
        arrow->hover.SetColour(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

// Places the widgets but does not apply carMode; ShowMode does that and relies on the grouping
// made here.
void kxNewCarMPSection::BuildLayout()
{
    Place(lobbyPanel, 300.0f, 0.0f, 500.0f, 600.0f);
    HidePanelLook(lobbyPanel);
    if (Menu() != nullptr)
    {
        Menu()->AddWidget(&lobbyPanel);
    }
    const char16_t* const pictureNames[] = {u"MS_Main3.kxt", u"MS_Main1.kxt", u"MS_Main2.kxt", u"MS_Main4.kxt"};
    // Paired by index with pictureNames, so both arrays must keep the same length and order. The
    // first picture stands at the top; the other three share one spot at y 420.
    kxLabel* const labels[] = {&pictures[0], &pictures[1], &pictures[2], &secondLabel};
    for (std::size_t i = 0; i < std::size(labels); ++i)
    {
        kxLabel& label = *labels[i];
        label.background.SetTexture(pictureNames[i]);
        kxTexture* texture = label.background.GetTexture();
        // Each label takes the size of its picture; a texture that is not available gives a label
        // of zero size.
        Place(label, 0.0f, i == 0 ? 0.0f : 420.0f, texture != nullptr ? texture->GetImageWidth() : 0.0f,
              texture != nullptr ? texture->GetImageHeight() : 0.0f);
        label.SetOwner(Menu());
        lobbyPanel.AddWidget(&label);
    }

    // The base's widgets: the Start and option buttons, the car buttons and name, the player's name.
    BuildWidgets(lobbyPanel);
    Place(carPanel, 0.0f, 0.0f, 500.0f, 750.0f);
    HidePanelLook(carPanel);
    lobbyPanel.AddWidget(&carPanel);
    for (kxWidget* widget : {static_cast<kxWidget*>(&previousCarButton), static_cast<kxWidget*>(&nextCarButton),
                             static_cast<kxWidget*>(&carNameLabel)})
    {
        // These three were put on lobbyPanel by BuildWidgets, so this has to come after it. On
        // carPanel they are shown and hidden together with the car mode.
        Reparent(*widget, lobbyPanel, carPanel);
    }

    Place(modeButton, 450.0f, 200.0f, 50.0f, 50.0f);
    modeButton.caption.SetText(u"<");
    modeButton.caption.SetFont(HudFont(20));
    modeButton.caption.offset = Vec2{16.0f, 9.0f};
    modeButton.background.SetVisible(0);

    Place(chatPrompt, 10.0f, 145.0f, 30.0f, 30.0f);
    chatPrompt.caption.SetText(u">>");
    chatPrompt.caption.SetFont(HudFont(12));
    chatPrompt.background.SetVisible(0);

    Place(chatEntry, 30.0f, 150.0f, 400.0f, 30.0f);
    chatEntry.font = HudFont(10);
    chatEntry.background.SetVisible(0);
    chatEntry.maxLength = kMaxChatCharacters;
    chatEntry.alwaysActive = 1;
    chatEntry.SetActive(1);

    Place(chatList, 10.0f, 80.0f, 440.0f, 60.0f);
    chatList.SetRowHeight(12.0f);
    chatList.background.SetVisible(0);
    chatList.selection.SetColour(1.0f, 1.0f, 1.0f, 0.4f);
    chatList.barWidth = 15.0f;
    chatList.arrowHeight = 15.0f;
    chatList.thumbWidth = 15.0f;
    chatList.thumbHeight = 20.0f;
    chatList.track.normal.SetTexture(u"chatbar_basic.kxt");
    chatList.track.hover.SetTexture(u"chatbar_basic.kxt");
    chatList.thumb.normal.SetTexture(u"chatslider_basic.kxt");
    chatList.thumb.hover.SetTexture(u"chatslider_basic.kxt");

    Place(playerPanel, 10.0f, 200.0f, 420.0f, 400.0f);
    HidePanelLook(playerPanel);

    Place(playerList, 10.0f, 30.0f, 420.0f, 160.0f);
    const float widths[] = {210.0f, 120.0f, 140.0f};
    for (std::int32_t c = 0; c < 3; ++c)
    {
        // The column pointer is used unchecked: the list must already have its three columns when
        // the layout is built.
        kxListColumn& column = *playerList.GetColumn(c);
        column.header.SetText(LanguageText(kFirstHeaderText + c));
        column.header.SetFont(HudFont(12));
        column.width = widths[c];
    }
    playerList.frame.SetVisible(0);
    playerList.header.SetVisible(0);
    playerList.background.SetVisible(0);
    playerList.selection.SetColour(1.0f, 1.0f, 1.0f, 0.4f);
    playerList.SetRowHeight(14.0f);
    StyleListScrollBar(playerList);

    Place(kickButton, 20.0f, 280.0f, 100.0f, 30.0f);
    kickButton.caption.SetText(LanguageText(kKickText));
    kickButton.caption.SetFont(HudFont(20));
    kickButton.caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    kickButton.caption.SetPositionInLine(Vec2{20.0f, 0.0f}, 30.0f);
    kickButton.background.SetVisible(0);

    Place(gameNameLabel, 10.0f, 160.0f, 30.0f, 30.0f);
    gameNameLabel.caption.SetText(LanguageText(kGameNameText));
    gameNameLabel.caption.SetFont(HudFont(12));
    gameNameLabel.background.SetVisible(0);
    gameNameLabel.AddBuddy(&gameNameBox);
    Place(gameNameBox, 0.0f, 160.0f, 430.0f, 30.0f);
    gameNameBox.caption.SetFont(HudFont(10));
    gameNameBox.caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    // The box starts at x 0 and lies under the label, so its text is pushed past the label's: 10
    // for the label's x, the caption's width, then the gap. A caption 70 wide gives 10 + 70 + 18 =
    // 98. The width depends on the language, so the label's text and font must be set before this
    // line.
    gameNameBox.caption.offset.x = 10.0f + gameNameLabel.caption.Width() + kNameGap;
    gameNameBox.SetText(GameConfig.gameName);
    // Shown, never edited in the lobby.
    gameNameLabel.SetEnabled(0);
    gameNameBox.SetEnabled(0);

    // These go on playerPanel and follow it when the mode changes. The chat widgets below go
    // straight on lobbyPanel, so ShowMode has to switch them one by one; it leaves modeButton
    // alone, which keeps the way back available in both modes.
    for (kxWidget* widget : {static_cast<kxWidget*>(&playerList), static_cast<kxWidget*>(&kickButton),
                             static_cast<kxWidget*>(&gameNameBox), static_cast<kxWidget*>(&gameNameLabel)})
    {
        widget->SetOwner(Menu());
        playerPanel.AddWidget(widget);
    }
    for (kxWidget* widget : {static_cast<kxWidget*>(&modeButton), static_cast<kxWidget*>(&chatPrompt),
                             static_cast<kxWidget*>(&chatEntry), static_cast<kxWidget*>(&chatList),
                             static_cast<kxWidget*>(&playerPanel)})
    {
        widget->SetOwner(Menu());
        lobbyPanel.AddWidget(widget);
    }
}

void kxNewCarMPSection::ToggleCarMode()
{
    carMode = carMode != 0 ? 0 : 1;
    ShowMode();
}

// Brings the widgets in line with carMode. The order matters: the panels are switched first, which
// enables all their children, and only then are the game name and the kick button turned off
// again.
void kxNewCarMPSection::ShowMode()
{
    const bool car = carMode != 0;
    SetPanelShown(carPanel, car);
    SetPanelShown(playerPanel, !car);
    for (kxWidget* widget : {static_cast<kxWidget*>(&chatEntry), static_cast<kxWidget*>(&chatPrompt),
                             static_cast<kxWidget*>(&chatList)})
    {
        SetShown(*widget, !car);
    }
    SetShown(playerNameLabel, car);
    SetShown(playerNameBox, car);
    // The game name is shown, never edited.
    gameNameLabel.SetEnabled(0);
    gameNameBox.SetEnabled(0);
    // Showing playerPanel has just brought the kick button back, and only the host may have it.
    if (!Hosting())
    {
        SetShown(kickButton, false);
    }
}

void kxNewCarMPSection::ConfigureForClient()
{
    // A machine with a server keeps the Start caption and the kick button.
    if (netServer != nullptr)
    {
        return;
    }
    SetShown(kickButton, false);
    startButton.caption.SetText(LanguageText(kReadyText));
    // Comes after the new text is set, because it also centres the caption again. False paints it
    // red, true green.
    PaintStartCaption(false);
    gameNameBox.SetEnabled(0);
}

void kxNewCarMPSection::PaintStartCaption(bool green)
{
    startButton.caption.SetColour(green ? 0.0f : 1.0f, green ? 1.0f : 0.0f, 0.0f, 1.0f);
    CentreStartCaption();
}

void kxNewCarMPSection::SetOption(std::uint8_t flag)
{
    optionState = flag;
    optionButton.textColour = Colour{1.0f, 1.0f, 1.0f, 1.0f};
    optionButton.SetEnabled(1);
    optionButton.SetLine(0, LanguageText(flag != 0 ? kOptionOnText : kOptionOffText));
    optionButton.SetLine(1, LanguageText(kOptionTitleText));
}

// Sets the stored option again unchanged, which fetches the button's texts anew.
void kxNewCarMPSection::Refresh()
{
    SetOption(optionState);
}

void kxNewCarMPSection::AddPlayerRow(std::int32_t id)
{
    kxListRow row(3);
    row.key = id;
    // Only the host can select a row.
    row.selectable = Hosting() ? 1 : 0;
    // The row must be in the list before it is filled, since UpdatePlayerRow looks it up by its
    // key. If the player is not known yet, the row stays without texts until a later update.
    playerList.AddRow(std::move(row));
    if (const kxLobbyPlayer* player = FindPlayer(id))
    {
        UpdatePlayerRow(*player);
    }
}

// Rewrites all three cells from the player's current data. A player without a row is ignored, so
// an update may come before AddPlayerRow.
void kxNewCarMPSection::UpdatePlayerRow(const kxLobbyPlayer& player)
{
    kxListRow* row = playerList.FindRowByKey(player.id);
    if (row == nullptr)
    {
        return;
    }
    row->cells[0] = Cell(player.name);
    row->cells[1] = Cell(CarName(player.car));
    row->cells[2] = Cell(LanguageText(player.ready != 0 ? kReadyText : kNotReadyText));
}

void kxNewCarMPSection::AppendChatLine(const std::u16string& line)
{
    LogMessage(gLog, "kxNewCarMPSection: chat: %s", line.c_str());
    // Room is made before the new line goes in: with 200 lines the oldest is removed, leaving 199,
    // and the insertion brings the list back to 200.
    if (chatList.items.size() >= kChatLines)
    {
        chatList.items.erase(chatList.items.begin());
    }
    kxTextListItem item;
    item.text.SetText(line);
    item.text.SetFont(HudFont(10));
    // The text's colour when the row can be chosen, else the same a little faded.
    item.selectableColour = item.text.colour;
    item.otherColour = Colour{item.text.colour.r, item.text.colour.g, item.text.colour.b, 0.6f};
    item.selectable = 0;
    chatList.InsertItem(std::move(item), -1);
    // The index is taken after the insertion, so it is the newest line's and the list scrolls down
    // to it.
    chatList.EnsureVisible(static_cast<std::int32_t>(chatList.items.size()) - 1);
}

// Returns copies, oldest first, of what the list still holds, so at most kChatLines lines when
// they all came through AppendChatLine.
std::vector<std::u16string> kxNewCarMPSection::ChatLines() const
{
    std::vector<std::u16string> lines;
    for (const kxTextListItem& item : chatList.items)
    {
        lines.push_back(item.text.GetText());
    }
    return lines;
}

void kxNewCarMPSection::HandleInput(kxWidgetContext& context)
{
    // The same conditions as in Draw: the colour row takes input only while it is drawn, in car
    // mode with a preview that is not forced. Change both together. The row's position is set in
    // Draw, so input works with the place it was last drawn at.
    if (!preview->IsForced())
    {
        if (kxCarColourRow* row = CurrentColourRow(); row != nullptr && carMode != 0)
        {
            row->panel.HandleInput(context);
        }
    }
    // Label and box pulse as a pair when the pointer is over either one, but not while the box is
    // the context's top widget.
    const auto pulse = [&context](kxLabel& label, kxEditBox& box) {
        const bool hovered = label.hotSpot.IsOver() || box.hotSpot.IsOver();
        const bool on = hovered && !context.IsTop(&box);
        label.caption.SetPulse(on ? 1 : 0);
        box.caption.SetPulse(on ? 1 : 0);
    };
    pulse(playerNameLabel, playerNameBox);
    pulse(gameNameLabel, gameNameBox);
}

void kxNewCarMPSection::Draw(kxWidgetContext& context)
{
    if (carMode == 0)
    {
        return;
    }
    const Vec2 at = lobbyPanel.placement.GetDrawPosition();
    DrawCareerAndCar(at.x, at.y, 1.0f);
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    if (kxTexture* picture = preview->GetTexture(); picture != nullptr && overlay != nullptr)
    {
        overlay->DrawImageScaled(picture, picture->GetFullRect(), previewRect, Colour{1.0f, 1.0f, 1.0f, 1.0f},
                                 kxSpriteRenderer::AlphaShader());
    }
    if (!preview->IsForced())
    {
        if (kxCarColourRow* row = CurrentColourRow())
        {
            const Vec2 origin = carPanel.placement.GetAbsolutePosition();
            // Keeps the row's right edge at origin.x + 425 whatever its width: with origin.x 300
            // and a width of 120, x is 300 + 440 - 15 - 120 = 605 and the edge is at 725. It is
            // set at each draw because the current row, and so its width, can change.
            row->panel.SetPosition(origin.x + 440.0f - 15.0f - row->panel.placement.width, origin.y + 215.0f);
            row->panel.Draw(context);
        }
    }
}
