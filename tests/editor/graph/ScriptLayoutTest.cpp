// What the editor keeps in a mission script, checked against the script's own layout rather than against
// the editor's writer: the box of each node in its four reserved integers, and which stored list or handle
// field stands behind each kind of link. The bytes are put together by hand, field by field, in the order
// the file format gives each class; the editor reads them, and the editor's own writer must give them back
// for the same graph built with the editor's operations.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "GraphFixture.h"
#include "editor/graph/CarControlEditors.h"
#include "editor/graph/LogicTriggerEditors.h"
#include "editor/graph/VolumeEventEditors.h"
#include "editor/graph/WorldActionEditors.h"

namespace
{

// Little-endian fields of a script, appended in the order they are given.
class ScriptBytes
{
public:
    ScriptBytes& Int(std::int32_t value)
    {
        for (int i = 0; i < 4; ++i)
        {
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
        }
        return *this;
    }
    ScriptBytes& Float(float value) { return Int(std::bit_cast<std::int32_t>(value)); }
    ScriptBytes& Byte(std::uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    ScriptBytes& Box(CRect box) { return Int(box.left).Int(box.top).Int(box.right).Int(box.bottom); }
    // The first reference to an object: its serial and its class; its fields follow.
    ScriptBytes& New(std::int32_t serial, std::string_view runtimeClass)
    {
        return Int(serial).Int(static_cast<std::int32_t>(HashTypeName(runtimeClass)));
    }
    // A later reference: the serial alone.
    ScriptBytes& Ref(std::int32_t serial) { return Int(serial); }
    // A list of objects written before.
    ScriptBytes& Refs(const std::vector<std::int32_t>& serials)
    {
        Int(static_cast<std::int32_t>(serials.size()));
        for (const std::int32_t serial : serials)
        {
            Ref(serial);
        }
        return *this;
    }
    // A plain node: its box and no links.
    ScriptBytes& Leaf(CRect box) { return Box(box).Int(0); }

    std::vector<std::uint8_t> bytes;
};

// Serials in the order the graph meets its nodes, which is also the order the editor makes them in.
enum Serial : std::int32_t
{
    kTime,
    kSpare,
    kVolume,
    kEnter,
    kLeave,
    kAnchor,
    kCompare,
    kHurt,
    kPlayerCar,
    kTarget,
    kNodeCount
};

const CRect kBoxes[kNodeCount] = {
    {10, 20, 160, 41},     {300, 20, 450, 41},    {10, 120, 160, 157},   {300, 120, 450, 141},  {500, 120, 650, 141},
    {700, 120, 850, 141},  {10, 220, 160, 273},   {300, 220, 450, 241},  {500, 220, 650, 241},  {700, 220, 850, 241},
};

// Six roots: a time trigger, a volume trigger, a compare trigger, a hurt-entity node, a player-car trigger
// and a trigger target, with the plain nodes and events they refer to written in full at their first reference.
std::vector<std::uint8_t> HandBuiltScript()
{
    ScriptBytes s;
    s.Byte('K').Byte('X').Byte('2').Int(0).Int(5).Int(41).Int(6);
    // Time trigger: duration, then the base (box, links).
    s.New(kTime, "kxTimeTrigger").Float(2.5f).Box(kBoxes[kTime]).Int(1);
    s.New(kSpare, "kxDummyTrigger").Leaf(kBoxes[kSpare]);
    // Volume trigger: kind, centre, radius, auto destroy, box, then enter, leave, filter and attach lists.
    s.New(kVolume, "kxVolumeTrigger").Int(0).Float(1.0f).Float(2.0f).Float(3.0f).Float(10.0f).Byte(1);
    s.Box(kBoxes[kVolume]).Int(1);
    s.New(kEnter, "kxEnterEvent").Int(1).Leaf(kBoxes[kEnter]);
    s.Int(1).New(kLeave, "kxLeaveEvent").Int(0).Leaf(kBoxes[kLeave]);
    s.Refs({kSpare}).Int(1).New(kAnchor, "kxDummyTrigger").Leaf(kBoxes[kAnchor]);
    // Compare trigger: operation, right list, left list, else list, then the base.
    s.New(kCompare, "kxCompareTrigger").Int(1).Refs({kSpare}).Refs({kAnchor}).Refs({kEnter}).Leaf(kBoxes[kCompare]);
    // Hurt entity: target list, attacker, damage kind, amount, then the base.
    s.New(kHurt, "kxHurtEntity").Refs({kSpare, kAnchor}).Ref(kAnchor).Int(2).Float(7.5f).Leaf(kBoxes[kHurt]);
    // Player-car trigger: the box first (it has no base part), then enter, leave, near and plain lists.
    s.New(kPlayerCar, "kxPlayerCarTrigger").Box(kBoxes[kPlayerCar]).Refs({kEnter}).Refs({kLeave}).Refs({}).Refs({kSpare});
    // Trigger target: position, rotation (x y z w), the one subject it follows, then the base.
    s.New(kTarget, "kxTriggerTarget").Float(4.0f).Float(5.0f).Float(6.0f).Float(0.0f).Float(0.0f).Float(0.0f).Float(1.0f);
    s.Ref(kAnchor).Box(kBoxes[kTarget]).Refs({kSpare});
    return s.bytes;
}

std::vector<std::int32_t> Handles(const std::vector<kxEditNode*>& nodes)
{
    std::vector<std::int32_t> handles;
    for (const kxEditNode* node : nodes)
    {
        handles.push_back(node->NodeHandle());
    }
    return handles;
}

} // namespace

TEST(ScriptLayout, TheEditorReadsBoxesAndLinkKindsFromTheStoredFields)
{
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    ASSERT_TRUE(ReadBytes(doc, HandBuiltScript()));
    ASSERT_EQ(doc.nodes.size(), static_cast<std::size_t>(kNodeCount));
    const std::vector<kxEditNode*>& n = doc.nodes;
    EXPECT_EQ(doc.Root(), n[kTime]);
    for (int serial = 0; serial < kNodeCount; ++serial)
    {
        EXPECT_EQ(n[static_cast<std::size_t>(serial)]->GetRect(), kBoxes[serial]) << "node " << serial;
    }
    struct Case
    {
        const char* name;
        Serial node;
        kxLinkKind kind;
        std::vector<kxEditNode*> targets;
    };
    const Case cases[] = {
        {"time trigger's links", kTime, kxLinkKind::Normal, {n[kSpare]}},
        {"volume's enter and leave lists", kVolume, kxLinkKind::Normal, {n[kEnter], n[kLeave]}},
        {"volume's attach list", kVolume, kxLinkKind::Subject, {n[kAnchor]}},
        {"volume's filter list", kVolume, kxLinkKind::Target, {n[kSpare]}},
        {"compare's left list", kCompare, kxLinkKind::Subject, {n[kAnchor]}},
        {"compare's right list", kCompare, kxLinkKind::Target, {n[kSpare]}},
        {"compare's else list", kCompare, kxLinkKind::Alternate, {n[kEnter]}},
        {"hurt's attacker", kHurt, kxLinkKind::Subject, {n[kAnchor]}},
        {"hurt's targets", kHurt, kxLinkKind::Target, {n[kSpare], n[kAnchor]}},
        {"player car's enter and leave lists", kPlayerCar, kxLinkKind::Normal, {n[kEnter], n[kLeave]}},
        {"player car's plain list", kPlayerCar, kxLinkKind::Subject, {n[kSpare]}},
        {"target's links", kTarget, kxLinkKind::Normal, {n[kSpare]}},
        {"target's subject field", kTarget, kxLinkKind::Subject, {n[kAnchor]}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(n[c.node]->LinkHandles(c.kind), Handles(c.targets)) << c.name;
    }
    // The fields between the lists were read where they stand.
    const auto* volume = static_cast<const kxEditVolumeTrigger*>(n[kVolume]);
    EXPECT_EQ(volume->centre, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(static_cast<const kxEditTimeTrigger*>(n[kTime])->Lines().Line(0), u"Time: 2.50");
    EXPECT_EQ(static_cast<const kxEditEnterEvent*>(n[kEnter])->referToTarget, 1);
    const auto* hurt = static_cast<const kxEditHurtEntity*>(n[kHurt]);
    EXPECT_EQ(hurt->damageKind, 2);
    EXPECT_EQ(hurt->amount, 7.5f);
    EXPECT_EQ(static_cast<const kxEditTriggerTarget*>(n[kTarget])->position, (Vec3{4.0f, 5.0f, 6.0f}));
}

TEST(ScriptLayout, TheEditorWritesBoxesAndLinkKindsIntoTheStoredFields)
{
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    const char16_t* const captions[kNodeCount] = {u"Time Trigger",  u"Dummy Trigger",    u"Volume Trigger",
                                                  u"Enter Event",   u"Leave Event",      u"Dummy Trigger",
                                                  u"Compare Trigger", u"Hurt Entity",    u"Player-Car Trigger",
                                                  u"Create Trigger Target"};
    std::vector<kxEditNode*> n;
    for (int serial = 0; serial < kNodeCount; ++serial)
    {
        n.push_back(Place(doc, captions[serial], {0, 0, 150, 21}));
        ASSERT_NE(n.back(), nullptr) << "node " << serial;
        // The box as the view stores it.
        const CRect& box = kBoxes[serial];
        n.back()->SetRect(box.left, box.top, box.right, box.bottom);
    }
    static_cast<kxEditTimeTrigger*>(n[kTime])->duration = 2.5f;
    static_cast<kxEditVolumeTrigger*>(n[kVolume])->centre = Vec3{1.0f, 2.0f, 3.0f};
    static_cast<kxEditEnterEvent*>(n[kEnter])->referToTarget = 1;
    static_cast<kxEditCompareTrigger*>(n[kCompare])->operation = 1;
    static_cast<kxEditHurtEntity*>(n[kHurt])->damageKind = 2;
    static_cast<kxEditHurtEntity*>(n[kHurt])->amount = 7.5f;
    static_cast<kxEditTriggerTarget*>(n[kTarget])->position = Vec3{4.0f, 5.0f, 6.0f};
    const struct
    {
        Serial source;
        Serial target;
        kxLinkKind kind;
    } links[] = {
        {kTime, kSpare, kxLinkKind::Normal},         {kVolume, kEnter, kxLinkKind::Normal},
        {kVolume, kLeave, kxLinkKind::Normal},       {kVolume, kSpare, kxLinkKind::Target},
        {kVolume, kAnchor, kxLinkKind::Subject},     {kCompare, kAnchor, kxLinkKind::Subject},
        {kCompare, kSpare, kxLinkKind::Target},      {kCompare, kEnter, kxLinkKind::Alternate},
        {kHurt, kSpare, kxLinkKind::Target},         {kHurt, kAnchor, kxLinkKind::Target},
        {kHurt, kAnchor, kxLinkKind::Subject},       {kPlayerCar, kEnter, kxLinkKind::Normal},
        {kPlayerCar, kLeave, kxLinkKind::Normal},    {kPlayerCar, kSpare, kxLinkKind::Subject},
        {kTarget, kSpare, kxLinkKind::Normal},       {kTarget, kAnchor, kxLinkKind::Subject},
    };
    for (const auto& link : links)
    {
        n[link.source]->AddLink(n[link.target], link.kind);
    }
    kxMemoryOutputStream out;
    doc.WriteRoots(out, Handles({n[kTime], n[kVolume], n[kCompare], n[kHurt], n[kPlayerCar], n[kTarget]}));
    const std::vector<std::uint8_t> expected = HandBuiltScript();
    const std::vector<std::uint8_t> written = out.Bytes();
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t offset = 0; offset < expected.size(); ++offset)
    {
        ASSERT_EQ(written[offset], expected[offset]) << "offset " << offset;
    }
}
