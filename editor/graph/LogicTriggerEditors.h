#pragma once
// The editors of the logic triggers: time, count, random and key triggers with their settings dialogs, and
// the reset, enable, disable, dummy and delay triggers, which have none. Reset, enable and disable triggers
// may link to any node (their targets need not accept links), as they switch nodes of every kind.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/graph/EditBinding.h"
#include "game/mission/actions/SessionNodes.h"
#include "game/mission/logic/KeyTimeTriggers.h"
#include "game/mission/logic/LogicNodes.h"
#include "platform/mfc/Dialog.h"

class kxEditTimeTrigger final : public kxEditBinding<kxTimeTrigger, &kxEditTimeTriggerTypeName>
{
public:
    kxEditTimeTrigger();
    // "Time: %.2f" of the duration; orange.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditCountTrigger final : public kxEditBinding<kxCountTrigger, &kxEditCountTriggerTypeName>
{
public:
    kxEditCountTrigger();
    // The operation's text, the start value and the target value; orange.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditRandomTrigger final : public kxEditBinding<kxRandomTrigger, &kxEditRandomTriggerTypeName>
{
public:
    kxEditRandomTrigger();
    // "Count = %d" of the number of links to fire; orange.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditKeyTrigger final : public kxEditBinding<kxKeyTrigger, &kxEditKeyTriggerTypeName>
{
public:
    kxEditKeyTrigger();
    // Its two lines stay empty: only the orange pair.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

// A node without settings: one empty line and a pair of colours.
template <typename Runtime, const kxTypeName& (*TypeName)()>
class kxEditPlainTrigger : public kxEditBinding<Runtime, TypeName>
{
public:
    void Describe() override
    {
        if (blue)
        {
            SetBluePair(*this);
        }
        else
        {
            SetOrangePair(*this);
        }
    }

protected:
    kxEditPlainTrigger(const char16_t* defaultTitle, bool bluePair, bool anyTarget) : blue(bluePair)
    {
        this->SetTitle(defaultTitle);
        this->lines.SetCount(1);
        Describe();
        this->linksToAny = anyTarget;
    }

private:
    bool blue;
};

// The switching triggers: blue, links to any node, and their load is the runtime load alone.
template <typename Runtime, const kxTypeName& (*TypeName)()>
class kxEditSwitchTrigger : public kxEditPlainTrigger<Runtime, TypeName>
{
public:
    void LoadNode(kxDumpReader* reader) override { this->Runtime::Load(reader); }

protected:
    explicit kxEditSwitchTrigger(const char16_t* defaultTitle)
        : kxEditPlainTrigger<Runtime, TypeName>(defaultTitle, true, true)
    {
    }
};

class kxEditResetTrigger final : public kxEditSwitchTrigger<kxResetTrigger, &kxEditResetTriggerTypeName>
{
public:
    kxEditResetTrigger() : kxEditSwitchTrigger(u"Reset Trigger") {}
};

class kxEditEnableTrigger final : public kxEditSwitchTrigger<kxEnableTrigger, &kxEditEnableTriggerTypeName>
{
public:
    kxEditEnableTrigger() : kxEditSwitchTrigger(u"Enable Trigger") {}
};

class kxEditDisableTrigger final : public kxEditSwitchTrigger<kxDisableTrigger, &kxEditDisableTriggerTypeName>
{
public:
    kxEditDisableTrigger() : kxEditSwitchTrigger(u"Disable Trigger") {}
};

class kxEditDummyTrigger final : public kxEditPlainTrigger<kxDummyTrigger, &kxEditDummyTriggerTypeName>
{
public:
    kxEditDummyTrigger() : kxEditPlainTrigger(u"Dummy Trigger", false, false) {}
};

class kxEditDelayTrigger final : public kxEditPlainTrigger<kxDelayTrigger, &kxEditDelayTriggerTypeName>
{
public:
    kxEditDelayTrigger() : kxEditPlainTrigger(u"Delay Trigger", false, false) {}
};

// Dialog 166 "Time Trigger": the duration in seconds.
class CTimeTriggerDialog final : public CDialog
{
public:
    CTimeTriggerDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditTimeTrigger& node);
    void Write(kxEditTimeTrigger& node) const;

    float time = 0.0f;
};

// Dialog 169 "Count Trigger": the operation as its text, the start and the target value.
class CCountTriggerDialog final : public CDialog
{
public:
    CCountTriggerDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditCountTrigger& node);
    // A text that is none of the seven operations stores the first, "==".
    void Write(kxEditCountTrigger& node) const;

    std::u16string mode;
    std::int32_t initialCount = 0;
    std::int32_t maxCount = 0;
};

// Dialog 213 "Dialog": the number of links a random trigger fires.
class CRandomTriggerDialog final : public CDialog
{
public:
    CRandomTriggerDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditRandomTrigger& node);
    void Write(kxEditRandomTrigger& node) const;

    std::int32_t count = 0;
};

// Dialog 212 "Key trigger": a copy of the key list, one "%d" entry per key, to which keys are added from
// the edit and from which the selected entry is deleted; OK replaces the node's list with the copy.
class CKeyTriggerDialog final : public CDialog
{
public:
    CKeyTriggerDialog();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditKeyTrigger& node);
    void Write(kxEditKeyTrigger& node) const;

    std::vector<std::int32_t> keys;
    std::int32_t newKey = 0;
    CComboBox keyList;

private:
    void AddSelected();
    void DeleteSelected();
};
