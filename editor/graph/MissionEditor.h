#pragma once
// The editor of a mission's root node, the start trigger: made with every new document (it has no palette
// row), it cannot be deleted, links only Normal and never to another mission node, and its dialog edits the
// mission's metadata: the start flags, name and description numbers, internal and image names, the
// multiplayer teams with the car types each may choose, the rush values, the AI rule and the forced cars.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/graph/EditBinding.h"
#include "game/mission/logic/StartTrigger.h"
#include "platform/mfc/Dialog.h"

class kxEditMission final : public kxEditBinding<kxStartTrigger, &kxEditMissionTypeName>
{
public:
    kxEditMission();

    // 120 by 60, whatever its lines.
    CSize GetMinSize() const override;
    bool CanLinkTo(kxEditNode* target, kxLinkKind kind) override;
    // Every kind goes to the start trigger's own link list.
    void AddLink(kxEditNode* target, kxLinkKind kind) override;
    void RemoveLink(kxEditNode* target, kxLinkKind kind) override;
    bool EditSettings(CWnd* parent) override;
    // The runtime load alone: the node has no lines.
    void LoadNode(kxDumpReader* reader) override;
};

// Dialog 289 "Mission".
class CMissionDialog final : public CDialog
{
public:
    // One of the four team groups: red, blue, green, gold.
    struct Team
    {
        int check = 0;
        std::int32_t name = 0;
        std::vector<std::u16string> cars;
        CListBox list;
    };
    struct ForcedCar
    {
        std::u16string name;
        // The stored colour plus 1.
        std::int32_t colour = 0;
    };
    static constexpr int kTeamCount = 4;
    // At most this many selected cars of a team are kept.
    static constexpr int kMaxSelectedCars = 64;

    CMissionDialog();
    // Lists the car types of "Vehicles\*.KXC" in every team's box, selecting each team's own, and the AI
    // choices, then shows the members.
    bool OnInitDialog() override;
    // Each team's cars become the entries selected in its box, then the members are read.
    void OnOK() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditMission& node);
    // Team records are rebuilt in team order for the checked teams; records of teams outside the four
    // groups are kept as they were.
    void Write(kxEditMission& node) const;

    int pauseOnStart = 0;
    int allowStart = 0;
    std::int32_t name = 0;
    std::int32_t description = 0;
    std::u16string internalName;
    std::u16string imageName;
    int multiplay = 0;
    std::array<Team, kTeamCount> teams;
    std::int32_t respect = 0;
    std::int32_t money = 0;
    std::int32_t contacts = 0;
    int aiMode = kxStartTrigger::kEqualClass;
    int playOnce = 1;
    std::array<ForcedCar, kxStartTrigger::kForcedCarCount> forcedCars;
    CComboBox aiModes;

private:
    // The AI mode read from the file, kept when the box shows none of the five choices.
    int storedAiMode = kxStartTrigger::kEqualClass;
};

// The car type names the dialog offers: "Vehicles\*.KXC" without folder and extension, once each, in the
// file system's order.
std::vector<std::u16string> MissionCarTypes();
