// Which stored field stands behind each kind of link of the action, game-mode and taxi editors, checked
// against the script format rather than against the editor's writer: the tools' script writer puts the
// references into the fields by their stored names, the editor must show them under the right kinds, and
// the editor's own links, made kind by kind, must save as those very bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GraphFixture.h"
#include "editor/graph/TaxiEditors.h"
#include "game/mission/core/Dump.h"
#include "tools/script/ScriptWriter.h"

namespace
{

// A stored reference field (empty: the node base's own link list), the kind it is edited as, and how many
// helper nodes it refers to (a single field refers to one).
struct LinkField
{
    const char* field;
    kxLinkKind kind;
    bool list;
    int count;
};

struct LinkLayoutCase
{
    const char* runtimeClass;
    const char16_t* caption;
    std::vector<LinkField> fields;
};

const std::vector<LinkLayoutCase>& Cases()
{
    using K = kxLinkKind;
    static const std::vector<LinkLayoutCase> cases = {
        {"kxCreateAIDriver", u"Create AI Driver",
         {{"", K::Normal, true, 1}, {"cars", K::Subject, true, 2}, {"targets", K::Target, true, 2}}},
        {"kxCreateCamera", u"Create Camera", {{"", K::Normal, true, 1}, {"target", K::Subject, false, 1}}},
        {"kxCreateSound", u"Create Sound", {{"", K::Normal, true, 1}, {"attach", K::Subject, false, 1}}},
        {"kxCreatePed", u"Create Pedestrian", {{"", K::Normal, true, 1}, {"target", K::Target, false, 1}}},
        {"kxModifyPed", u"Modify Ped",
         {{"", K::Normal, true, 1}, {"target", K::Target, false, 1}, {"peds", K::Subject, true, 2}}},
        {"kxMPAction", u"MP Action",
         {{"", K::Normal, true, 1}, {"targets", K::Subject, true, 2}, {"parameter", K::Target, false, 1}}},
        {"kxMPCreateCar", u"MP Create Car", {{"", K::Normal, true, 1}, {"spawnPoints", K::Subject, true, 2}}},
        {"kxMPScoreMenu", u"MP Score Menu", {{"", K::Normal, true, 1}, {"teams", K::Subject, true, 2}}},
        {"kxCheckpoint", u"Checkpoint", {{"", K::Normal, true, 1}, {"alternates", K::Alternate, true, 2}}},
        {"kxFinish", u"Finish",
         {{"", K::Normal, true, 1},
          {"endLinks", K::Alternate, true, 2},
          {"lapLinks", K::Target, true, 2},
          {"racers", K::Subject, true, 2}}},
        {"kxSpawnBoss", u"Spawn Boss",
         {{"", K::Normal, true, 1}, {"spare", K::Subject, false, 1}, {"sources", K::Target, true, 2}}},
        {"kxControlItem", u"Control Item",
         {{"", K::Normal, true, 1}, {"sources", K::Subject, true, 2}, {"aim", K::Target, false, 1}}},
        {"kxGiveItem", u"Give Item", {{"", K::Normal, true, 1}, {"targets", K::Subject, true, 2}}},
        {"kxHUDLink", u"HUD Link", {{"", K::Normal, true, 1}, {"targets", K::Subject, true, 2}}},
        {"kxShowModel", u"Show Model", {{"", K::Normal, true, 1}, {"targets", K::Subject, true, 2}}},
        {"kxRushStart", u"Rush start", {{"", K::Normal, true, 1}, {"carSources", K::Target, true, 2}}},
        {"kxCreateHumanDriver", u"Create Human Driver",
         {{"", K::Normal, true, 1}, {"sources", K::Subject, true, 2}}},
        // The passenger maker's Normal link is its destination; its own link list holds its taxi events.
        {"kxCreatePassenger", u"Create passenger",
         {{"destination", K::Normal, false, 1}, {"", K::Subject, true, 2}}},
        {"kxDropoff", u"Dropoff", {{"", K::Normal, true, 2}, {"failures", K::Alternate, true, 2}}},
        {"kxTaxiManager", u"Taxi Manager",
         {{"", K::Normal, true, 1}, {"failures", K::Alternate, true, 2}, {"cars", K::Subject, true, 2}}},
        {"kxCreateTaxiDriver", u"Create Taxi Driver",
         {{"", K::Normal, true, 1}, {"cars", K::Subject, true, 2}, {"passengers", K::Target, true, 2}}},
    };
    return cases;
}

constexpr CRect kNodeBox{10, 20, 160, 70};

CRect HelperBox(int helper)
{
    return CRect{300, 40 * helper, 450, 40 * helper + 21};
}

// The case's node as script node 0 with every field referring to helpers of its own (plain nodes 1, 2, ...,
// in the order of the case's fields); `helpers` gets each field's helper indices.
kxScript CaseScript(const LinkLayoutCase& c, std::vector<std::vector<std::int32_t>>& helpers)
{
    kxScript script;
    script.version = kxDumpWriter::kEditorVersion;
    kxScriptNode node{c.runtimeClass, {}, {kNodeBox.left, kNodeBox.top, kNodeBox.right, kNodeBox.bottom}, {}};
    std::int32_t next = 1;
    helpers.clear();
    for (const LinkField& field : c.fields)
    {
        std::vector<std::int32_t> indices;
        for (int i = 0; i < field.count; ++i)
        {
            indices.push_back(next++);
        }
        if (field.field[0] == '\0')
        {
            node.links = indices;
        }
        else if (field.list)
        {
            node.values[field.field] = indices;
        }
        else
        {
            node.values[field.field] = indices.front();
        }
        helpers.push_back(indices);
    }
    script.nodes.push_back(node);
    for (std::int32_t i = 1; i < next; ++i)
    {
        const CRect box = HelperBox(i);
        script.nodes.push_back(kxScriptNode{"kxDummyTrigger", {}, {box.left, box.top, box.right, box.bottom}, {}});
    }
    script.roots = {0};
    return script;
}

kxEditNode* NodeWithBox(const CLinkweaveDoc& doc, const CRect& box)
{
    for (kxEditNode* node : doc.nodes)
    {
        if (node->GetRect() == box)
        {
            return node;
        }
    }
    return nullptr;
}

} // namespace

TEST(LinkFieldLayout, EachStoredReferenceFieldOpensAsItsKind)
{
    PromptRecorder prompts;
    BuildPaletteTable();
    for (const LinkLayoutCase& c : Cases())
    {
        std::vector<std::vector<std::int32_t>> helpers;
        CLinkweaveDoc doc;
        ASSERT_TRUE(ReadBytes(doc, WriteScript(CaseScript(c, helpers)))) << c.runtimeClass;
        kxEditNode* node = doc.Root();
        ASSERT_NE(node, nullptr) << c.runtimeClass;
        std::vector<std::int32_t> expected[kLinkKindCount];
        for (std::size_t f = 0; f < c.fields.size(); ++f)
        {
            for (const std::int32_t helper : helpers[f])
            {
                kxEditNode* target = NodeWithBox(doc, HelperBox(helper));
                ASSERT_NE(target, nullptr) << c.runtimeClass << " helper " << helper;
                expected[static_cast<int>(c.fields[f].kind)].push_back(target->NodeHandle());
            }
        }
        for (int kind = 0; kind < kLinkKindCount; ++kind)
        {
            EXPECT_EQ(node->LinkHandles(static_cast<kxLinkKind>(kind)), expected[kind])
                << c.runtimeClass << " kind " << kind;
        }
    }
}

TEST(LinkFieldLayout, LinksMadeKindByKindSaveIntoTheirStoredFields)
{
    PromptRecorder prompts;
    BuildPaletteTable();
    for (const LinkLayoutCase& c : Cases())
    {
        std::vector<std::vector<std::int32_t>> helpers;
        const std::vector<std::uint8_t> expected = WriteScript(CaseScript(c, helpers));
        CLinkweaveDoc doc;
        kxEditNode* node = Place(doc, c.caption, kNodeBox);
        ASSERT_NE(node, nullptr) << c.runtimeClass;
        // A new passenger maker draws each event's line at random; the script holds the first of each kind.
        if (auto* passenger = dynamic_cast<kxEditCreatePassenger*>(node))
        {
            for (std::int32_t kind = 0; kind < kPassengerEventCount; ++kind)
            {
                passenger->events.records[static_cast<std::size_t>(kind)].messageId = kFirstEventMessage + 10 * kind;
            }
        }
        std::int32_t count = 0;
        for (const std::vector<std::int32_t>& indices : helpers)
        {
            count += static_cast<std::int32_t>(indices.size());
        }
        std::vector<kxEditNode*> plain{nullptr};
        for (std::int32_t i = 1; i <= count; ++i)
        {
            plain.push_back(Place(doc, u"Dummy Trigger", HelperBox(i)));
        }
        for (std::size_t f = 0; f < c.fields.size(); ++f)
        {
            for (const std::int32_t helper : helpers[f])
            {
                node->AddLink(plain[static_cast<std::size_t>(helper)], c.fields[f].kind);
            }
        }
        kxMemoryOutputStream out;
        doc.WriteRoots(out, {node->NodeHandle()});
        EXPECT_EQ(out.Bytes(), expected) << c.runtimeClass;
    }
}
