#pragma once
// The editors of the rush mode's nodes (the player's creation, the start countdown, the end of the round
// with what it gives and takes from the career) and of the node that gives a car a human driver. The rush
// editors show no text: their lines stay empty.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/graph/EditBinding.h"
#include "game/mission/actions/CreateDriver.h"
#include "game/mission/modes/RushNodes.h"
#include "platform/mfc/Dialog.h"

class kxEditRushCreatePlayer final : public kxEditBinding<kxRushCreatePlayer, &kxEditRushCreatePlayerTypeName>
{
public:
    kxEditRushCreatePlayer();
    // The blue pair only.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditRushEndGame final : public kxEditBinding<kxRushEndGame, &kxEditRushEndGameTypeName>
{
public:
    kxEditRushEndGame();
    // The blue pair only.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditRushStart final : public kxEditBinding<kxRushStart, &kxEditRushStartTypeName>
{
public:
    kxEditRushStart();
    // The blue pair only.
    void Describe() override;
    // Nothing to set, and nothing said.
    bool EditSettings(CWnd* parent) override;
};

class kxEditCreateDriverTrigger final : public kxEditBinding<kxCreateHumanDriver, &kxEditCreateDriverTriggerTypeName>
{
public:
    kxEditCreateDriverTrigger();
    // One empty line; blue.
    void Describe() override;
};

// Dialog 296 "Create Rush Player".
class CRushCreatePlayerDialog final : public CDialog
{
public:
    CRushCreatePlayerDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditRushCreatePlayer& node);
    void Write(kxEditRushCreatePlayer& node) const;

    std::u16string name;
    int allowAI = 0;
    int allowCarSelect = 0;
    std::int32_t aiName = 0;
};

// Dialog 297 "Rush end game": the career's gains, and copies of the earned and lost car lists to which
// names are added and from which the selected one is deleted; OK replaces the node's lists with them.
class CRushEndGameDialog final : public CDialog
{
public:
    CRushEndGameDialog();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditRushEndGame& node);
    void Write(kxEditRushEndGame& node) const;

    std::int32_t respect = 0;
    std::int32_t money = 0;
    std::int32_t contacts = 0;
    int showHighScores = 0;
    int endGame = 0;
    std::u16string earnCar;
    std::u16string loseCar;
    std::vector<std::u16string> earnCars;
    std::vector<std::u16string> loseCars;
    CComboBox earnList;
    CComboBox loseList;

private:
    // Appends the edit's text (a member, read from the controls first) to the list and its box.
    void AddName(const std::u16string& text, std::vector<std::u16string>& names, CComboBox& list);
    void DeleteSelected(std::vector<std::u16string>& names, CComboBox& list);
};
