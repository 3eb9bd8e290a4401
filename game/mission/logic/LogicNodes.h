#pragma once
// The small nodes that shape a mission's flow without acting on the world: counting, passing a trigger on
// after the siblings, passing it on and spreading resets, switching the linked nodes on or off, and
// triggering a few linked nodes at random.
#include <cstdint>
#include <string>
#include <string_view>

#include "game/mission/core/Trigger.h"

// Counts its triggers and fires when a test of the count against the target holds.
class kxCountTrigger : public kxTrigger
{
    KX_DECLARE_TYPE(kxCountTrigger)
    KX_DECLARE_HANDLERS(kxCountTrigger, kxTrigger, kxOn<kxTriggerReset, &kxCountTrigger::OnReset>,
                        kxOn<kxTriggerMessage, &kxCountTrigger::OnTrigger>,
                        kxOn<kxTriggerText, &kxCountTrigger::OnText>)

public:
    enum Operation : std::int32_t
    {
        kEqual,
        kNotEqual,
        kLess,
        kGreater,
        kLessOrEqual,
        kGreaterOrEqual,
        kDivisible,
    };

    // The editor's text of an operation; "==" for a value outside the table.
    static std::u16string OpText(std::int32_t op);
    // The operation of a text; 0 for a text that is none.
    static std::int32_t ParseOp(std::u16string_view text);
    // Whether the test holds for a count. "%" by 0 never holds; an operation outside the table never does.
    static bool Holds(std::int32_t op, std::int32_t count, std::int32_t target);

    void OnReset();
    void OnTrigger(const std::int32_t* subject);
    // Mode 0 the count, 1 what is left to the target, 2 "count/target".
    void OnText(kxTriggerTextPayload* payload);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    // The editor's "Initial Count": the count after loading and after a reset.
    std::int32_t start = 0;
    // The editor's "Max Count".
    std::int32_t target = 0;
    std::int32_t current = 0;
    std::int32_t operation = kLess;
};

// Passes a trigger on after the other links of the node that fired it: answering the delay probe is all
// it takes.
class kxDelayTrigger : public kxTrigger
{
    KX_DECLARE_TYPE(kxDelayTrigger)
    KX_DECLARE_HANDLERS(kxDelayTrigger, kxTrigger, kxOn<kxTriggerMessage, &kxDelayTrigger::OnTrigger>,
                        kxOn<kxTriggerDelay, &kxDelayTrigger::OnDelayProbe>)

public:
    void OnTrigger(const std::int32_t* subject);
    void OnDelayProbe() {}
};

// Passes triggers on with their subject, and resets down its links.
class kxDummyTrigger : public kxTrigger
{
    KX_DECLARE_TYPE(kxDummyTrigger)
    KX_DECLARE_HANDLERS(kxDummyTrigger, kxTrigger, kxOn<kxTriggerReset, &kxDummyTrigger::OnReset>,
                        kxOn<kxTriggerMessage, &kxDummyTrigger::OnTrigger>)

public:
    void OnReset(void* payload);
    void OnTrigger(const std::int32_t* subject);

private:
    bool resetting = false;
};

// Switches the linked nodes on.
class kxEnableTrigger : public kxTrigger
{
    KX_DECLARE_TYPE(kxEnableTrigger)
    KX_DECLARE_HANDLERS(kxEnableTrigger, kxTrigger, kxOn<kxTriggerMessage, &kxEnableTrigger::OnTrigger>)

public:
    void OnTrigger(const std::int32_t* subject);
};

// Switches the linked nodes off.
class kxDisableTrigger : public kxTrigger
{
    KX_DECLARE_TYPE(kxDisableTrigger)
    KX_DECLARE_HANDLERS(kxDisableTrigger, kxTrigger, kxOn<kxTriggerMessage, &kxDisableTrigger::OnTrigger>)

public:
    void OnTrigger(const std::int32_t* subject);
};

// Triggers `count` different enabled nodes of its links, drawn at random; asked for targets, asks as
// many linked nodes drawn at random.
class kxRandomTrigger : public kxTrigger
{
    KX_DECLARE_TYPE(kxRandomTrigger)
    KX_DECLARE_HANDLERS(kxRandomTrigger, kxTrigger, kxOn<kxTriggerMessage, &kxRandomTrigger::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &kxRandomTrigger::OnGetTargets>)

public:
    void OnTrigger(const std::int32_t* subject);
    void OnGetTargets(kxTriggerTargets* targets);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    std::int32_t count = 1;
};
