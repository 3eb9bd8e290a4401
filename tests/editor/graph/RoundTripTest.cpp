// Every class a script can hold, through the editor: opened, described, saved and opened again, at every
// data version where a class's fields change.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GraphFixture.h"
#include "engine/core/Stream.h"
#include "game/mission/actions/CreatePeople.h"
#include "game/mission/core/ClassFactory.h"
#include "game/mission/core/Dump.h"
#include "game/mission/logic/VolumeEvents.h"
#include "game/taxi/TaxiNodes.h"
#include "support/TestEntityManager.h"
#include "tools/script/ScriptWriter.h"

namespace
{

// A value of the field's kind other than its default, in the range of an index; references go to the
// helper nodes 1 and 2. The traffic spawner keeps its own radii whatever the file holds.
kxScriptValue OtherValue(const std::string& className, const kxScriptFieldSpec& field)
{
    if (className == "kxSpawnTraffic" && field.name.ends_with("Radius"))
    {
        return field.defaultValue;
    }
    switch (field.kind)
    {
    case kxScriptFieldKind::Byte:
        return std::get<std::int32_t>(field.defaultValue) == 0 ? 1 : 0;
    case kxScriptFieldKind::Int32:
        return std::get<std::int32_t>(field.defaultValue) + 1;
    case kxScriptFieldKind::Float:
        return std::get<float>(field.defaultValue) + 1.5f;
    case kxScriptFieldKind::String:
        return std::u16string(u"Odd.Name");
    case kxScriptFieldKind::Int32List:
        return std::vector<std::int32_t>{4, 5};
    case kxScriptFieldKind::Reference:
        return std::int32_t{1};
    case kxScriptFieldKind::ReferenceList:
        return std::vector<std::int32_t>{1, 2};
    case kxScriptFieldKind::Teams:
        return std::vector<kxScriptTeam>{kxScriptTeam{1, 7, {u"Coupe"}}};
    case kxScriptFieldKind::ForcedCars:
        return std::vector<kxScriptForcedCar>{kxScriptForcedCar{u"Taxi", 2}};
    case kxScriptFieldKind::StringList:
        return std::vector<std::u16string>{u"Coupe", u"Coupe"};
    case kxScriptFieldKind::Box:
    case kxScriptFieldKind::PassengerEvents:
        break;
    }
    return field.defaultValue;
}

// The class as node 0, the only root, with other values than the defaults and a link; two helpers.
std::vector<std::uint8_t> OneNodeScript(const kxScriptClass& type, std::int32_t version)
{
    kxScript script;
    script.version = version;
    kxScriptNode node{type.name, {}, {10, 20, 160, 70}, {1}};
    for (const kxScriptFieldSpec& field : type.fields)
    {
        node.values[field.name] = OtherValue(type.name, field);
    }
    script.nodes = {node, kxScriptNode{"kxDummyTrigger", {}, {300, 20, 450, 50}, {}},
                    kxScriptNode{"kxTimeTrigger", {{"duration", 2.5f}}, {300, 120, 450, 150}, {}}};
    script.roots = {0};
    return WriteScript(script);
}

// What the game's runtime classes read from the bytes and write again; the classes its factory lacks are
// made here from the runtime classes themselves.
std::vector<std::uint8_t> GameRewrites(const std::vector<std::uint8_t>& bytes)
{
    InstallTaxiClassRows();
    BuildClassFactory();
    static const kxClassCreator extra[] = {
        kxClassCreator(kxNearEvent::StaticTypeName().Id(), []() -> kxMessageHandler* { return new kxNearEvent(); }),
        kxClassCreator(kxPlayerCarTrigger::StaticTypeName().Id(),
                       []() -> kxMessageHandler* { return new kxPlayerCarTrigger(); }),
        kxClassCreator(kxCreateCharacterAI::StaticTypeName().Id(),
                       []() -> kxMessageHandler* { return new kxCreateCharacterAI(); }),
    };
    TestEntityManager manager;
    kxDumpReader reader;
    reader.manager = &manager;
    for (const kxClassCreator& creator : kxClassFactory)
    {
        reader.AddClassCreator(&creator);
    }
    for (const kxClassCreator& creator : extra)
    {
        reader.AddClassCreator(&creator);
    }
    kxMemoryStream input(u"Scripts\\Game.kxScript", bytes);
    std::vector<std::int32_t> roots;
    EXPECT_TRUE(reader.ReadDump(input, roots, 1));
    kxMemoryOutputStream out;
    kxDumpWriter writer;
    writer.manager = &manager;
    writer.WriteDump(out, roots);
    while (!manager.entities.empty())
    {
        manager.Delete(manager.entities.begin()->second);
    }
    return out.Bytes();
}

std::int32_t VersionOf(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() < 15 ? -1 : static_cast<std::int32_t>(bytes[11] | bytes[12] << 8 | bytes[13] << 16 | bytes[14] << 24);
}

// The versions at which the class's fields change, the oldest and the newest.
std::set<std::int32_t> Boundaries(const kxScriptClass& type)
{
    std::set<std::int32_t> versions{0, kxDumpWriter::kEditorVersion};
    for (const kxScriptFieldSpec& field : type.fields)
    {
        for (const std::int32_t v : {field.fromVersion - 1, field.fromVersion, field.untilVersion - 1, field.untilVersion,
                                     field.absentIn, field.absentIn + 1})
        {
            if (v >= 0 && v <= kxDumpWriter::kEditorVersion)
            {
                versions.insert(v);
            }
        }
    }
    return versions;
}

} // namespace

// Each class, with other values than its defaults, opens as its editor class, shows what it read, and saves
// to the very bytes it was read from.
TEST(RoundTrip, EveryClassSavesTheBytesItWasReadFrom)
{
    BuildPaletteTable();
    for (const kxScriptClass& type : ScriptClasses())
    {
        const std::vector<std::uint8_t> bytes = OneNodeScript(type, kxDumpWriter::kEditorVersion);
        CLinkweaveDoc doc;
        ASSERT_TRUE(ReadBytes(doc, bytes)) << type.name;
        auto* node = static_cast<kxEditRuntimeNode*>(doc.Root());
        std::u16string editorName;
        node->GetRuntimeObject()->GetTypeName(editorName);
        EXPECT_EQ(editorName.rfind(u"kxEdit", 0), 0u) << type.name;
        EXPECT_EQ(node->GetRect(), (CRect{10, 20, 160, 70})) << type.name;
        std::vector<std::u16string> read;
        for (std::int32_t i = 0; i < node->Lines().GetCount(); ++i)
        {
            read.push_back(node->Lines().Line(i));
        }
        node->Describe();
        for (std::int32_t i = 0; i < node->Lines().GetCount(); ++i)
        {
            EXPECT_EQ(platform::Utf8FromUtf16(read[static_cast<std::size_t>(i)]),
                      platform::Utf8FromUtf16(node->Lines().Line(i)))
                << type.name << " line " << i;
        }
        EXPECT_EQ(Written(doc), bytes) << type.name;
    }
}

// A script of every data version at which a class changes opens, and saves at the editor's version what
// the game itself reads from it; saved again, the bytes stay.
TEST(RoundTrip, EveryDataVersionOpensAndSavesAtTheEditorsVersion)
{
    BuildPaletteTable();
    int scripts = 0;
    for (const kxScriptClass& type : ScriptClasses())
    {
        for (const std::int32_t version : Boundaries(type))
        {
            ++scripts;
            const std::vector<std::uint8_t> bytes = OneNodeScript(type, version);
            CLinkweaveDoc doc;
            ASSERT_TRUE(ReadBytes(doc, bytes)) << type.name << " " << version;
            const std::vector<std::uint8_t> saved = Written(doc);
            EXPECT_EQ(VersionOf(saved), 41) << type.name << " " << version;
            // A fare read from a file older than its Start record draws that record's line at random, in the
            // game as here.
            if (type.name != "kxCreatePassenger" || version >= 36)
            {
                EXPECT_EQ(saved, GameRewrites(bytes)) << type.name << " " << version;
            }
            CLinkweaveDoc again;
            ASSERT_TRUE(ReadBytes(again, saved)) << type.name << " " << version;
            EXPECT_EQ(Written(again), saved) << type.name << " " << version;
        }
    }
    EXPECT_GT(scripts, 150);
}

// Placed from the palette, every class saves and reopens to the same fields, box and links.
TEST(RoundTrip, EveryPaletteClassPlacedSavedAndReopened)
{
    BuildPaletteTable();
    CLinkweaveDoc doc;
    doc.OnNewDocument();
    for (int row = kFirstNodeTool; row < kPaletteRowCount; ++row)
    {
        kxEditNode* node = Place(doc, PaletteTable[row].caption, {0, 40 * row, 150, 40 * row + 30});
        ASSERT_NE(node, nullptr) << row;
        doc.Root()->AddLink(node, kxLinkKind::Normal);
    }
    const std::vector<std::uint8_t> bytes = Written(doc);
    CLinkweaveDoc reopened;
    ASSERT_TRUE(ReadBytes(reopened, bytes));
    ASSERT_EQ(reopened.nodes.size(), doc.nodes.size());
    for (std::size_t i = 0; i < doc.nodes.size(); ++i)
    {
        EXPECT_EQ(reopened.nodes[i]->Title(), doc.nodes[i]->Title()) << i;
        EXPECT_EQ(reopened.nodes[i]->GetRect(), doc.nodes[i]->GetRect()) << i;
    }
    EXPECT_EQ(Written(reopened), bytes);
}
