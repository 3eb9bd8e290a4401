#pragma once
// The editors of the nodes that act on cars and characters or compare lists of entities: working a control
// of the subject cars, giving them an item, an event on a watched entity's death, the comparison of two
// lists that fires its Normal or its Alternate links, and the creation and change of characters on foot.
//
// The control and item nodes store indices; their names exist only in the editor's lists, and a stored
// index those lack shows and selects nothing. The compare trigger's first, second and alternate lists are
// its left, right and else lists.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/graph/EditBinding.h"
#include "game/mission/actions/ControlItem.h"
#include "game/mission/actions/CreatePeople.h"
#include "game/mission/actions/EntityActions.h"
#include "game/mission/actions/GiveItem.h"
#include "platform/mfc/Dialog.h"

// "Boost" to "Horn", and "Stop" and "Start": filled by the first control-item editor made.
extern std::vector<std::u16string> ControlNames;
extern std::vector<std::u16string> ControlActionNames;
// "Nothing" to "Rocket": filled by the first give-item editor made.
extern std::vector<std::u16string> ItemNames;

class kxEditControlItem final : public kxEditBinding<kxControlItem, &kxEditControlItemTypeName>
{
public:
    kxEditControlItem();
    // The control's name and the action's name; blue.
    void Describe() override;
    // Normal and Subject, and Target while no target is set.
    bool HasLinks(kxLinkKind kind) const override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditGiveItem final : public kxEditBinding<kxGiveItem, &kxEditGiveItemTypeName>
{
public:
    kxEditGiveItem();
    // The item's name; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditEntityKilledEvent final : public kxEditBinding<kxEntityKilledEvent, &kxEditEntityKilledEventTypeName>
{
public:
    kxEditEntityKilledEvent();
    // "Refer killer = %s"; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditCompareTrigger final : public kxEditBinding<kxCompareTrigger, &kxEditCompareTriggerTypeName>
{
public:
    kxEditCompareTrigger();
    // "Operation: %s" and two empty lines; orange.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditCreateCharacter final : public kxEditPlacedBinding<kxCreateCharacter, &kxEditCreateCharacterTypeName>
{
public:
    kxEditCreateCharacter();
    // The character's name; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
    void SetPlacement(const kxTriggerSendOrientationPayload& placement) override;
};

// The game's class factory makes no such nodes: a script holding one opens and saves here and stops the
// game's read.
class kxEditCreateCharacterAI final : public kxEditBinding<kxCreateCharacterAI, &kxEditCreateCharacterAITypeName>
{
public:
    kxEditCreateCharacterAI();
    // One empty line; blue.
    void Describe() override;
    // The runtime's load alone.
    void LoadNode(kxDumpReader* reader) override;
    // A dialog without controls: OK changes nothing but answers true.
    bool EditSettings(CWnd* parent) override;
};

// A node without settings of its own; its dialog has none either.
class kxEditModCharacter final : public kxEditBinding<kxModifyCharacter, &kxEditModCharacterTypeName>
{
public:
    kxEditModCharacter();
    // One empty line; blue.
    void Describe() override;
    // The runtime's load alone.
    void LoadNode(kxDumpReader* reader) override;
    // OK writes the empty line and the colours again and answers true.
    bool EditSettings(CWnd* parent) override;
};

// Dialog 172 "Control Item": the control and the action from their lists.
class CControlItemDialog final : public CDialog
{
public:
    CControlItemDialog();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditControlItem& node);
    void Write(kxEditControlItem& node) const;

    std::int32_t control = 0;
    std::int32_t action = 0;
};

// Dialog 240 "Give Item".
class CGiveItemDialog final : public CDialog
{
public:
    CGiveItemDialog();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditGiveItem& node);
    void Write(kxEditGiveItem& node) const;

    std::int32_t item = 0;
};

// Dialog 261 "Entity Killed Event": two 32-bit fields as check boxes.
class CEntityKilledEventDialog final : public CDialog
{
public:
    CEntityKilledEventDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditEntityKilledEvent& node);
    void Write(kxEditEntityKilledEvent& node) const;

    int referKiller = 0;
    int checkAll = 0;
};

// Dialog 262 "Compare Trigger": the operation as its text.
class CCompareTriggerDialog final : public CDialog
{
public:
    CCompareTriggerDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditCompareTrigger& node);
    // Exactly "!=" is the one other operation; any other text stores "==".
    void Write(kxEditCompareTrigger& node) const;

    std::u16string mode;
};

// Dialog 254 "Create Character".
class CCreateCharacterDialog final : public CDialog
{
public:
    CCreateCharacterDialog();
    // Lists the three weapon types, then shows the members.
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditCreateCharacter& node);
    void Write(kxEditCreateCharacter& node) const;

    std::u16string name;
    std::int32_t weapon = 0;
    float health = 0.0f;
    float maxHealth = 0.0f;
    int spawn = 0;
};

// Dialog 260 "Dialog": OK and Cancel only.
class CCreateCharacterAIDialog final : public CDialog
{
public:
    CCreateCharacterAIDialog();
};

// Dialog 256 "Dialog": OK and Cancel only.
class CModifyCharacterDialog final : public CDialog
{
public:
    CModifyCharacterDialog();
};
