/*
 * Nodes that steer triggers through the graph. Each acts on a trigger only while enabled, but
 * resets and requests for targets are answered regardless of that flag. The count, delay and dummy
 * nodes forward the subject they received, the two switches send their links an enable or disable
 * message instead, and the random node delivers the trigger itself to the links it draws. The
 * count node and the switches also relay their trigger to the peers before acting.
 */
#include "game/mission/logic/LogicNodes.h"

#include <iterator>

#include "engine/core/EntityManager.h"
#include "engine/core/WideString.h"
#include "game/mission/core/Dump.h"
#include "platform/core/Rand.h"

namespace
{

// In the order of kxCountTrigger::Operation: OpText uses the operation as an index here and
// ParseOp returns the index it finds, so the two must change together.
const char16_t* const kOpTexts[] = {u"==", u"!=", u"<", u">", u"<=", u">=", u"%"};

// Counting past the largest int32 wraps to the smallest, as the stored counters always have.
std::int32_t WrappingSub(std::int32_t a, std::int32_t b)
{
    // Unsigned arithmetic wraps where signed overflow is undefined: 2147483647 minus -1 gives
    // -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// An enabled switch relays its trigger, then switches its links on or off with the message.
void SwitchLinks(kxTrigger& node, std::int32_t subject, const kxTypeName& message)
{
    if (node.enabled == 0)
    {
        return;
    }
    // A client's node that receives the relayed trigger runs this same code and switches its own
    // links.
    RelayTrigger(node.id, subject);
    SendToLinks(node.owner, node.links, message, 0);
}

} // namespace

std::u16string kxCountTrigger::OpText(std::int32_t op)
{
    return op >= 0 && op < static_cast<std::int32_t>(std::size(kOpTexts)) ? kOpTexts[op] : kOpTexts[kEqual];
}

std::int32_t kxCountTrigger::ParseOp(std::u16string_view text)
{
    for (std::size_t i = 0; i < std::size(kOpTexts); ++i)
    {
        if (text == kOpTexts[i])
        {
            return static_cast<std::int32_t>(i);
        }
    }
    // The same value as for "==", so a caller cannot tell an unknown text from that one.
    return kEqual;
}

bool kxCountTrigger::Holds(std::int32_t op, std::int32_t count, std::int32_t target)
{
    switch (op)
    {
    case kEqual:
        return count == target;
    case kNotEqual:
        return count != target;
    case kLess:
        return count < target;
    case kGreater:
        return count > target;
    case kLessOrEqual:
        return count <= target;
    case kGreaterOrEqual:
        return count >= target;
    case kDivisible:
        // Every count divides by -1, and the smallest int32 % -1 would overflow.
        return target != 0 && (target == -1 || count % target == 0);
    default:
        return false;
    }
}

void kxCountTrigger::OnReset()
{
    current = start;
}

void kxCountTrigger::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    // The test sees the count before this trigger is added. From a start of 0 with a target of 3,
    // "<" fires on the first three triggers, "==" on the fourth, and "%" on the first, fourth and
    // seventh, since 0 divides too.
    const bool holds = Holds(operation, current, target);
    // Adds one, wrapping. It comes before the links fire, so a link that triggers or asks this
    // node in turn meets the new count.
    current = WrappingSub(current, -1);
    if (holds)
    {
        ForwardTrigger(*subject, false);
    }
}

void kxCountTrigger::OnText(kxTriggerTextPayload* payload)
{
    switch (payload->mode)
    {
    case 0:
        payload->text = FormatWide("%d", current);
        break;
    case 1:
        payload->text = FormatWide("%d", WrappingSub(target, current));
        break;
    case 2:
        payload->text = FormatWide("%d/%d", current, target);
        break;
    default:
        break;
    }
}

void kxCountTrigger::Save(kxDumpWriter* writer)
{
    writer->WriteInt32(start);
    writer->WriteInt32(target);
    writer->WriteInt32(operation);
    kxTrigger::Save(writer);
}

void kxCountTrigger::Load(kxDumpReader* reader)
{
    start = reader->ReadInt32();
    target = reader->ReadInt32();
    // The running count is not in the file, so a loaded node begins where a reset would put it.
    current = start;
    operation = reader->ReadInt32();
    kxTrigger::Load(reader);
}

// No timer is involved: the node that fires finds the probe answered and leaves this one to its
// second pass, when the other links have had their trigger.
void kxDelayTrigger::OnTrigger(const std::int32_t* subject)
{
    if (enabled != 0)
    {
        ForwardTrigger(*subject, false);
    }
}

void kxDummyTrigger::OnReset(void* payload)
{
    // A circle of dummy nodes would pass the reset round for ever; a node being reset is reset already.
    if (resetting)
    {
        return;
    }
    const kxNestedDelivery delivery(u"resets");
    if (!delivery.allowed)
    {
        return;
    }
    // Set only once the delivery is allowed; a refused reset that left it set would block every
    // later one.
    resetting = true;
    const std::uint8_t value = payload != nullptr ? *static_cast<const std::uint8_t*>(payload) : 0;
    KX_RECORD_ID_NAME(kxTriggerReset);
    SendToLinks(owner, links, kxTriggerReset, value);
    resetting = false;
}

void kxDummyTrigger::OnTrigger(const std::int32_t* subject)
{
    if (enabled != 0)
    {
        ForwardTrigger(*subject, false);
    }
}

void kxEnableTrigger::OnTrigger(const std::int32_t* subject)
{
    KX_RECORD_ID_NAME(kxTriggerEnable);
    SwitchLinks(*this, *subject, kxTriggerEnable);
}

void kxDisableTrigger::OnTrigger(const std::int32_t* subject)
{
    KX_RECORD_ID_NAME(kxTriggerDisable);
    SwitchLinks(*this, *subject, kxTriggerDisable);
}

void kxRandomTrigger::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    KX_RECORD_ID_NAME(kxTriggerEnabled);
    // The candidates are settled before any pick fires, so a pick that switches other links on or
    // off does not change the draw.
    std::vector<std::int32_t> candidates;
    for (std::size_t i = 0; i < links.size(); ++i)
    {
        kxMessageHandler* node = kxEntityManager::FindEntity(owner, links[i]);
        std::uint8_t answer = 0;
        if (node != nullptr && kxSend(node, kxTriggerEnabled, answer) != 0 && answer != 0)
        {
            candidates.push_back(links[i]);
        }
    }
    KX_RECORD_ID_NAME(kxTriggerMessage);
    // A picked node may destroy this one: it stays alive until the picks are done.
    kxEntityManager* manager = owner;
    if (manager == nullptr)
    {
        return;
    }
    const std::int32_t triggerSubject = *subject;
    const kxNestedDelivery delivery(u"triggers");
    if (!delivery.allowed)
    {
        return;
    }
    manager->BeginDispatch();
    for (std::int32_t picks = 0; picks < count && !candidates.empty(); ++picks)
    {
        // The loop condition keeps the list from being empty, so the remainder is defined and
        // below its size: a draw of 7 among 3 candidates gives index 1.
        const std::size_t index = static_cast<std::size_t>(platform::Rand()) % candidates.size();
        // Looked up again because an earlier pick may have removed the node; such a draw still
        // uses up one of the picks.
        if (kxMessageHandler* node = manager->FindEntity(candidates[index]))
        {
            SendTrigger(node, kxTriggerMessage, triggerSubject);
        }
        // No entry is drawn twice, though a node linked twice has two entries. With a count of 5
        // and 3 candidates the loop ends after 3 picks; a count of 0 or less picks none.
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(index));
    }
    manager->EndDispatch();
}

void kxRandomTrigger::OnGetTargets(kxTriggerTargets* targets)
{
    // Draws from a copy, so the node's links stay whole. Each request draws afresh, independent of
    // what OnTrigger picked, and a link that is gone or has no targets still uses up a pick.
    std::vector<std::int32_t> remaining = links;
    for (std::int32_t picks = 0; picks < count && !remaining.empty(); ++picks)
    {
        const std::size_t index = static_cast<std::size_t>(platform::Rand()) % remaining.size();
        SendGetTriggerTarget(owner, remaining[index], *targets);
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void kxRandomTrigger::Save(kxDumpWriter* writer)
{
    writer->WriteInt32(count);
    kxTrigger::Save(writer);
}

void kxRandomTrigger::Load(kxDumpReader* reader)
{
    // Reads the count and then the base fields, the order in which Save writes them.
    LoadWithInt(*reader, count);
}
