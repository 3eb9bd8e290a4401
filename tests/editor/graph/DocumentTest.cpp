#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GraphFixture.h"
#include "editor/graph/GraphSelection.h"
#include "editor/graph/LogicTriggerEditors.h"
#include "editor/graph/TextNoteEditor.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "game/mission/core/ClassFactory.h"
#include "game/mission/core/Dump.h"
#include "game/mission/core/ScriptLoader.h"
#include "game/mission/logic/StartTrigger.h"
#include "game/mission/modes/RushNodes.h"
#include "game/taxi/TaxiNodes.h"
#include "platform/core/CodePage.h"
#include "support/CurrentDirectory.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestEntityManager.h"
#include "tools/script/ScriptSource.h"

namespace
{

std::vector<std::uint8_t> SampleScript(const std::filesystem::path& source)
{
    std::ifstream in(source, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kxScript script;
    std::string error;
    EXPECT_TRUE(ParseScriptSource(text, script, error)) << error;
    return WriteScript(script);
}

// Reads the bytes with the game's own class factory; the runtime classes' names of what was made.
bool ReadInGame(const std::vector<std::uint8_t>& bytes, std::multiset<std::u16string>& classes)
{
    InstallTaxiClassRows();
    TestEntityManager manager;
    kxMemoryStream input(u"Scripts\\Game.kxScript", bytes);
    std::vector<std::int32_t> roots;
    const bool read = ReadScript(&manager, input, roots, 1);
    for (const auto& [id, entity] : manager.entities)
    {
        std::u16string name;
        classes.insert(entity->GetTypeName(name));
    }
    while (!manager.entities.empty())
    {
        manager.Delete(manager.entities.begin()->second);
    }
    return read;
}

} // namespace

TEST(Document, ANewMissionHoldsItsRootAlone)
{
    CLinkweaveDoc doc;
    EXPECT_EQ(EditorNodeRegistry, doc.Registry());
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_EQ(doc.nodes.size(), 1u);
    kxEditNode* root = doc.Root();
    ASSERT_EQ(doc.nodes[0], root);
    EXPECT_EQ(root->GetRect(), (CRect{100, 100, 220, 160}));
    EXPECT_EQ(root->Title(), u"Mission");
    EXPECT_EQ(root->NodeKind(), kxEditRuntimeNode::kMissionKind);
    EXPECT_EQ(FindEditNode(doc.Registry(), root->NodeHandle()), root);
    std::u16string name;
    EXPECT_EQ(root->GetRuntimeObject()->GetTypeName(name), u"kxEditMission");
    EXPECT_EQ(root->GetRuntimeObject()->GetTypeId(), kxStartTrigger::StaticTypeName().id);
}

TEST(Document, ReopeningKeepsWhatTheRootReachesWithPaletteTitles)
{
    CLinkweaveDoc doc;
    doc.OnNewDocument();
    auto* time = static_cast<kxEditTimeTrigger*>(Place(doc, u"Time Trigger", {300, 100, 450, 137}));
    kxEditNode* dummy = Place(doc, u"Dummy Trigger", {300, 200, 450, 237});
    Place(doc, u"Count Trigger", {300, 300, 450, 369});
    time->duration = 2.5f;
    doc.Root()->AddLink(time, kxLinkKind::Normal);
    time->AddLink(dummy, kxLinkKind::Normal);
    time->AddLink(time, kxLinkKind::Normal);

    CLinkweaveDoc reopened;
    ASSERT_TRUE(ReadBytes(reopened, Written(doc)));
    ASSERT_EQ(reopened.nodes.size(), 3u);
    EXPECT_EQ(reopened.nodes[0], reopened.Root());
    EXPECT_EQ(reopened.Root()->Title(), u"Mission");
    EXPECT_EQ(reopened.nodes[1]->Title(), u"Time Trigger");
    EXPECT_EQ(reopened.nodes[1]->GetRect(), (CRect{300, 100, 450, 137}));
    EXPECT_EQ(reopened.nodes[2]->Title(), u"Dummy Trigger");
    // The lines show what was read, not the defaults.
    EXPECT_EQ(static_cast<kxEditRuntimeNode*>(reopened.nodes[1])->Lines().Line(0), u"Time: 2.50");
    EXPECT_EQ(reopened.nodes[1]->LinkHandles(kxLinkKind::Normal),
              (std::vector<std::int32_t>{reopened.nodes[2]->NodeHandle(), reopened.nodes[1]->NodeHandle()}));
    EXPECT_EQ(Written(reopened), Written(doc));
}

// The file format keeps only what the root reaches: before such a save the user learns how many nodes it
// leaves out, and Cancel writes nothing.
TEST(Document, ASaveThatDropsNodesSaysHowManyFirst)
{
    CLinkweaveDoc doc;
    doc.OnNewDocument();
    kxEditNode* linked = Place(doc, u"Time Trigger", {300, 100, 450, 137});
    doc.Root()->AddLink(linked, kxLinkKind::Normal);
    TempDir dir;
    const std::u16string file = platform::Utf16FromUtf8(dir.File("Lost.kxScript"));
    PromptRecorder prompts;
    EXPECT_TRUE(doc.OnSaveDocument(file));
    ASSERT_EQ(PromptRecorder::Boxes().size(), 1u) << "all reached: no question";
    EXPECT_EQ(PromptRecorder::Boxes()[0].text, u"Mission saved");

    struct Case
    {
        int unlinked;
        int answer;
        const char16_t* text;
    };
    const Case cases[] = {
        {1, IDCANCEL, u"1 node is not linked from the mission node and will not be saved.\n\nSave anyway?"},
        {2, IDCANCEL, u"2 nodes are not linked from the mission node and will not be saved.\n\nSave anyway?"},
        {2, IDOK, u"2 nodes are not linked from the mission node and will not be saved.\n\nSave anyway?"},
    };
    for (const Case& c : cases)
    {
        while (static_cast<int>(doc.nodes.size()) < 2 + c.unlinked)
        {
            Place(doc, u"Dummy Trigger", {600, 100 * static_cast<std::int32_t>(doc.nodes.size()), 750, 137});
        }
        std::filesystem::remove(dir.File("Lost.kxScript"));
        PromptRecorder::Clear();
        PromptRecorder::answer = c.answer;
        EXPECT_EQ(doc.OnSaveDocument(file), c.answer == IDOK);
        ASSERT_GE(PromptRecorder::Boxes().size(), 1u);
        EXPECT_EQ(PromptRecorder::Boxes()[0].text, c.text);
        EXPECT_EQ(PromptRecorder::Boxes()[0].type, MB_OKCANCEL | MB_ICONWARNING);
        EXPECT_EQ(std::filesystem::exists(dir.File("Lost.kxScript")), c.answer == IDOK);
    }
    CLinkweaveDoc reopened;
    kxFileStream stream(file);
    ASSERT_TRUE(reopened.Read(stream));
    EXPECT_EQ(reopened.nodes.size(), 2u) << "the file holds what the root reaches, as before";
}

// A mission file keeps one byte of each character of a text, and the reader takes a byte as the character of
// that code: what a save would change is found as the writer writes it.
TEST(Document, TheTextsASaveCannotKeepAreThoseTheFileGivesBackChanged)
{
    struct Case
    {
        const char16_t* text;
        bool kept;
    };
    const Case cases[] = {
        {u"Turn left", true},
        {u"Caf\u00e9 \u00ff", true},
        {u"\u0100", false},
        {u"5 \u20ac", false},
        {u"\u0393\u03b5\u03b9\u03ac", false},
        {u"\U0001F600", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(platform::Utf8FromUtf16(c.text));
        CLinkweaveDoc doc;
        doc.OnNewDocument();
        auto* note = static_cast<kxEditTextNote*>(Place(doc, u"Text Note", {300, 100, 450, 137}));
        note->text = c.text;
        doc.Root()->AddLink(note, kxLinkKind::Normal);
        // Not written, so not named.
        static_cast<kxEditTextNote*>(Place(doc, u"Text Note", {600, 100, 750, 137}))->text = u"\u0393";
        CLinkweaveDoc reopened;
        ASSERT_TRUE(ReadBytes(reopened, Written(doc)));
        const auto* read = dynamic_cast<const kxEditTextNote*>(reopened.nodes.at(1));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->text == note->text, c.kept);

        const std::vector<CLinkweaveDoc::UnkeptText> unkept = doc.UnkeptTexts();
        ASSERT_EQ(unkept.size(), c.kept ? 0u : 1u);
        if (!c.kept)
        {
            EXPECT_EQ(unkept[0].node, note);
            EXPECT_EQ(unkept[0].field, u"Text");
            EXPECT_EQ(unkept[0].text, c.text);
        }
    }
}

// Before a save writes texts it would change, the user learns which node and field hold them, and Cancel
// leaves the file as it was. The format stays: saved anyway, each character keeps its low byte.
TEST(Document, ASaveNamesTheTextsItCannotKeepFirst)
{
    CLinkweaveDoc doc;
    doc.OnNewDocument();
    auto* note = static_cast<kxEditTextNote*>(Place(doc, u"Text Note", {300, 100, 450, 137}));
    note->text = u"\u0393\u03b5\u03b9\u03ac \u03c3\u03bf\u03c5";
    doc.Root()->AddLink(note, kxLinkKind::Normal);
    auto* kept = static_cast<kxEditTextNote*>(Place(doc, u"Text Note", {300, 200, 450, 237}));
    kept->text = u"Caf\u00e9";
    doc.Root()->AddLink(kept, kxLinkKind::Normal);
    TempDir dir;
    const std::u16string file = platform::Utf16FromUtf8(dir.File("Greek.kxScript"));
    std::ofstream(dir.File("Greek.kxScript"), std::ios::binary) << "before";
    const auto contents = [&] {
        std::ifstream in(dir.File("Greek.kxScript"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    PromptRecorder prompts;
    PromptRecorder::answer = IDCANCEL;
    EXPECT_FALSE(doc.OnSaveDocument(file));
    ASSERT_EQ(PromptRecorder::Boxes().size(), 1u);
    EXPECT_EQ(PromptRecorder::Boxes()[0].text,
              u"These texts hold letters that a mission file cannot keep: they would come back as other letters.\n"
              u"\nText Note at (300, 100), Text: \"\u0393\u03b5\u03b9\u03ac \u03c3\u03bf\u03c5\""
              u"\n\nSave anyway?");
    EXPECT_EQ(PromptRecorder::Boxes()[0].caption, u"Granite Run");
    EXPECT_EQ(PromptRecorder::Boxes()[0].type, MB_OKCANCEL | MB_ICONWARNING);
    EXPECT_EQ(contents(), "before");

    PromptRecorder::Clear();
    EXPECT_TRUE(doc.OnSaveDocument(file));
    ASSERT_EQ(PromptRecorder::Boxes().size(), 2u);
    EXPECT_EQ(PromptRecorder::Boxes()[1].text, u"Mission saved");
    CLinkweaveDoc reopened;
    kxFileStream stream(file);
    ASSERT_TRUE(reopened.Read(stream));
    ASSERT_EQ(reopened.nodes.size(), 3u);
    EXPECT_EQ(static_cast<kxEditTextNote*>(reopened.nodes[1])->text,
              u"\u0093\u00b5\u00b9\u00ac \u00c3\u00bf\u00c5");

    // However large the graph, the question names ten texts, each by a line around its first letter lost.
    for (int i = 0; i < 11; ++i)
    {
        auto* more = static_cast<kxEditTextNote*>(Place(doc, u"Text Note", {900, 100 * i, 1050, 100 * i + 37}));
        more->text = std::u16string(60, u'a') + u"\n\u0393" + std::u16string(60, u'b');
        doc.Root()->AddLink(more, kxLinkKind::Normal);
    }
    PromptRecorder::Clear();
    PromptRecorder::answer = IDCANCEL;
    EXPECT_FALSE(doc.OnSaveDocument(file));
    ASSERT_FALSE(PromptRecorder::Boxes().empty());
    const std::u16string& question = PromptRecorder::Boxes().back().text;
    const std::u16string line = u"\nText Note at (900, 0), Text: \"\u2026" + std::u16string(9, u'a') + u" \u0393" +
                                std::u16string(29, u'b') + u"\u2026\"\n";
    EXPECT_NE(question.find(line), std::u16string::npos) << platform::Utf8FromUtf16(question);
    EXPECT_NE(question.find(u"\nand 2 more\n\nSave anyway?"), std::u16string::npos) << platform::Utf8FromUtf16(question);
}

// Every text a node of the palette writes is named by its field when the file cannot keep it.
TEST(Document, EveryTextOfEveryPaletteClassIsNamedByItsField)
{
    CLinkweaveDoc doc;
    doc.OnNewDocument();
    auto* mission = dynamic_cast<kxStartTrigger*>(doc.Root()->GetRuntimeObject());
    ASSERT_NE(mission, nullptr);
    mission->teams.push_back(kxStartTeam{1, 0, {u"Coupe"}});
    BuildPaletteTable();
    for (const kxPaletteEntry& row : PaletteTable)
    {
        if (row.factory != nullptr)
        {
            kxEditNode* node = Place(doc, row.caption, {0, 0, 150, 60});
            ASSERT_NE(node, nullptr);
            doc.Root()->AddLink(node, kxLinkKind::Normal);
        }
    }
    // Every text written becomes Greek.
    std::vector<std::u16string*> texts;
    kxDumpWriter writer;
    writer.manager = doc.Registry();
    writer.textWritten = [&](std::int32_t, const std::u16string& text) { texts.push_back(const_cast<std::u16string*>(&text)); };
    kxMemoryOutputStream scratch;
    writer.WriteDump(scratch, {doc.Root()->NodeHandle()});
    ASSERT_GT(texts.size(), 40u);
    for (std::u16string* text : texts)
    {
        *text = u"\u03a9";
    }
    const std::vector<CLinkweaveDoc::UnkeptText> unkept = doc.UnkeptTexts();
    EXPECT_EQ(unkept.size(), texts.size());
    for (const CLinkweaveDoc::UnkeptText& entry : unkept)
    {
        EXPECT_FALSE(entry.field.empty()) << platform::Utf8FromUtf16(entry.node->Title());
    }
}

// Each text a save cannot keep is named by the label of the dialog field it came from: with every list
// filled, each text a node writes, in the order the file keeps them, against that field's name; a node
// missing from the table writes no text.
TEST(Document, EachTextIsNamedByTheFieldItCameFrom)
{
    static const std::vector<std::pair<std::u16string, std::vector<std::u16string>>> kFields = {
        {u"Mission",
         {u"Internal Name", u"Image Name", u"Red Team", u"Blue Team", u"Green Team", u"Gold Team",
          u"Forced cars", u"Forced cars", u"Forced cars", u"Forced cars"}},
        {u"Text Note", {u"Text"}},
        {u"Create Car", {u"Type", u"Driver"}},
        {u"Create AI Driver", {u"First Path Node", u"Driver"}},
        {u"Create Sound", {u"Sound"}},
        {u"Create Text Message", {u"Icon Name"}},
        {u"Create Pedestrian", {u"Type", u"Animation"}},
        {u"Modify Ped", {u"Animation"}},
        {u"Screen Image", {u"Image", u"Shader"}},
        {u"HUD Link", {u"Image"}},
        {u"Script Link", {u"Script"}},
        {u"Show Model", {u"Model"}},
        {u"Create Character", {u"Name"}},
        {u"Load Sky", {u"Sky"}},
        {u"Play Music", {u"Music"}},
        {u"Spawn Boss", {u"Boss"}},
        {u"Script Parameter", {u"Parameter"}},
        {u"MP Create Car", {u"Driver"}},
        {u"Checkpoint", {u"Mesh", u"Sound", u"HUD"}},
        {u"Create Rush player", {u"Name"}},
        {u"Rush end game", {u"Earn car", u"Lose car"}},
        {u"Create passenger",
         {u"Mesh", u"Start sound", u"PlayerPickup sound", u"EnemyPickup sound", u"LosePassenger sound",
          u"WinPassenger sound", u"PlayerDeliver Good sound", u"PlayerDeliver Average sound",
          u"PlayerDeliver Bad sound", u"EnemyDeliver sound", u"FailedPlayer sound", u"FailedEnemy sound",
          u"FailedMad sound"}},
        {u"Dropoff", {u"Mesh"}},
        {u"Taxi Character", {u"Name"}},
    };
    CLinkweaveDoc doc;
    doc.OnNewDocument();
    auto* mission = dynamic_cast<kxStartTrigger*>(doc.Root()->GetRuntimeObject());
    ASSERT_NE(mission, nullptr);
    for (std::int32_t team = 0; team < 4; ++team)
    {
        mission->teams.push_back(kxStartTeam{team, 0, {u"Coupe"}});
    }
    std::vector<kxEditNode*> nodes{doc.Root()};
    BuildPaletteTable();
    for (const kxPaletteEntry& row : PaletteTable)
    {
        if (row.factory != nullptr)
        {
            nodes.push_back(Place(doc, row.caption, {0, 0, 150, 60}));
            ASSERT_NE(nodes.back(), nullptr);
            doc.Root()->AddLink(nodes.back(), kxLinkKind::Normal);
            if (auto* end = dynamic_cast<kxRushEndGame*>(nodes.back()->GetRuntimeObject()))
            {
                end->earnCars = {u"Coupe"};
                end->loseCars = {u"Van"};
            }
        }
    }
    // Every text written becomes a Greek text of its own.
    std::vector<std::pair<std::int32_t, std::u16string>> written;
    kxDumpWriter writer;
    writer.manager = doc.Registry();
    writer.textWritten = [&](std::int32_t handle, const std::u16string& text)
    {
        written.emplace_back(handle, u"\u03a9" + FormatWide("%d", static_cast<int>(written.size())));
        const_cast<std::u16string&>(text) = written.back().second;
    };
    kxMemoryOutputStream scratch;
    writer.WriteDump(scratch, {doc.Root()->NodeHandle()});
    const std::vector<CLinkweaveDoc::UnkeptText> unkept = doc.UnkeptTexts();
    for (kxEditNode* node : nodes)
    {
        const auto row = std::find_if(kFields.begin(), kFields.end(),
                                      [&](const auto& r) { return r.first == node->Title(); });
        std::vector<std::u16string> names =
            row != kFields.end() ? row->second : std::vector<std::u16string>{};
        std::vector<std::pair<std::u16string, std::u16string>> expected;
        for (const auto& [handle, text] : written)
        {
            if (handle == node->NodeHandle())
            {
                expected.emplace_back(text, expected.size() < names.size() ? names[expected.size()] : u"");
            }
        }
        EXPECT_EQ(expected.size(), names.size()) << platform::Utf8FromUtf16(node->Title());
        std::vector<std::pair<std::u16string, std::u16string>> named;
        for (const CLinkweaveDoc::UnkeptText& entry : unkept)
        {
            if (entry.node == node)
            {
                named.emplace_back(entry.text, entry.field);
            }
        }
        EXPECT_EQ(named, expected) << platform::Utf8FromUtf16(node->Title());
    }
}

// The same car in two lists: the save's question names each copy by its own list, as the designer finds
// them in two places of the dialog. A car two teams share and one that a rush's end both gives and takes.
TEST(Document, ACarTwoListsHoldIsNamedByEachList)
{
    CLinkweaveDoc doc;
    doc.OnNewDocument();
    auto* mission = dynamic_cast<kxStartTrigger*>(doc.Root()->GetRuntimeObject());
    ASSERT_NE(mission, nullptr);
    const std::u16string shared = u"\u0393\u03ac\u03c4\u03b1";
    mission->teams.push_back(kxStartTeam{0, 0, {shared}});
    mission->teams.push_back(kxStartTeam{1, 0, {shared}});
    kxEditNode* endNode = Place(doc, u"Rush end game", {300, 100, 450, 160});
    ASSERT_NE(endNode, nullptr);
    doc.Root()->AddLink(endNode, kxLinkKind::Normal);
    auto* end = dynamic_cast<kxRushEndGame*>(endNode->GetRuntimeObject());
    ASSERT_NE(end, nullptr);
    end->earnCars = {shared};
    end->loseCars = {shared};

    std::vector<std::pair<kxEditNode*, std::u16string>> named;
    for (const CLinkweaveDoc::UnkeptText& entry : doc.UnkeptTexts())
    {
        EXPECT_EQ(entry.text, shared);
        named.emplace_back(entry.node, entry.field);
    }
    EXPECT_EQ(named, (std::vector<std::pair<kxEditNode*, std::u16string>>{
                         {doc.Root(), u"Red Team"}, {doc.Root(), u"Blue Team"}, {endNode, u"Earn car"}, {endNode, u"Lose car"}}));

    PromptRecorder prompts;
    PromptRecorder::answer = IDCANCEL;
    TempDir dir;
    EXPECT_FALSE(doc.OnSaveDocument(platform::Utf16FromUtf8(dir.File("Shared.kxScript"))));
    ASSERT_EQ(PromptRecorder::Boxes().size(), 1u);
    const std::u16string quoted = u": \"" + shared + u"\"";
    EXPECT_EQ(PromptRecorder::Boxes()[0].text,
              u"These texts hold letters that a mission file cannot keep: they would come back as other letters.\n"
              u"\nMission at (100, 100), Red Team" + quoted + u"\nMission at (100, 100), Blue Team" + quoted +
              u"\nRush end game at (300, 100), Earn car" + quoted + u"\nRush end game at (300, 100), Lose car" + quoted +
              u"\n\nSave anyway?");
}

TEST(Document, TheFirstRootOfAScriptIsTheRootWhateverItsClass)
{
    kxScript script;
    script.nodes.resize(2);
    script.nodes[0].className = "kxTimeTrigger";
    script.nodes[0].links = {1};
    script.nodes[1].className = "kxStartTrigger";
    script.roots = {0, 1};
    CLinkweaveDoc doc;
    ASSERT_TRUE(ReadBytes(doc, WriteScript(script)));
    ASSERT_EQ(doc.nodes.size(), 2u);
    kxEditNode* root = doc.Root();
    EXPECT_EQ(root->Title(), u"Time Trigger");
    EXPECT_EQ(root->NodeKind(), 0);

    // Saved as the only root; the start trigger comes along as its link.
    CLinkweaveDoc again;
    ASSERT_TRUE(ReadBytes(again, Written(doc)));
    EXPECT_EQ(again.Root()->Title(), u"Time Trigger");
    EXPECT_EQ(again.nodes.size(), 2u);

    // Such a root may be deleted; the document then writes nothing and says so.
    PromptRecorder prompts;
    kxGraphSelection selection;
    selection.SetDocument(&doc);
    selection.SelectNode(root, true);
    selection.DeleteSelection();
    EXPECT_EQ(doc.Root(), nullptr);
    TempDir dir;
    const std::string lost = dir.Write("Lost.kxScript", "precious");
    EXPECT_FALSE(doc.OnSaveDocument(platform::Utf16FromUtf8(lost)));
    ASSERT_EQ(PromptRecorder::Boxes().size(), 1u);
    EXPECT_EQ(PromptRecorder::Boxes()[0].text, u"The mission has no root node: nothing was saved.");
    EXPECT_EQ(std::filesystem::file_size(lost), 8u);
}

// The reader follows links only so deep; a save must not write a mission the editor cannot open again,
// and a refused save leaves the file it would have replaced as it was.
TEST(Document, ASaveRefusesNodesChainedTooDeepToOpenAgain)
{
    CLinkweaveDoc doc;
    doc.OnNewDocument();
    // The mission node is the first level; each node of the chain nests one deeper.
    kxEditNode* last = doc.Root();
    auto lengthen = [&](int levels) {
        while (static_cast<int>(doc.nodes.size()) < levels)
        {
            kxEditNode* next = Place(doc, u"Dummy Trigger", {0, 0, 150, 37});
            last->AddLink(next, kxLinkKind::Normal);
            last = next;
        }
    };
    TempDir dir;
    const std::u16string file = platform::Utf16FromUtf8(dir.File("Deep.kxScript"));
    PromptRecorder prompts;

    // As deep as the reader goes: saved, and it opens again.
    for (const int levels : {2000, kxDumpReader::kMaxDepth})
    {
        lengthen(levels);
        PromptRecorder::Clear();
        EXPECT_TRUE(doc.OnSaveDocument(file)) << levels;
        ASSERT_EQ(PromptRecorder::Boxes().size(), 1u) << levels;
        EXPECT_EQ(PromptRecorder::Boxes()[0].text, u"Mission saved");
        CLinkweaveDoc reopened;
        kxFileStream stream(file);
        ASSERT_TRUE(reopened.Read(stream)) << platform::Utf8FromUtf16(reopened.ReadFailure());
        EXPECT_EQ(reopened.nodes.size(), static_cast<std::size_t>(levels));
    }

    // One level deeper: refused before anything is written, with the reader's reason.
    std::ifstream in(dir.File("Deep.kxScript"), std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    lengthen(kxDumpReader::kMaxDepth + 1);
    PromptRecorder::Clear();
    LogCapture log;
    EXPECT_FALSE(doc.OnSaveDocument(file));
    ASSERT_EQ(PromptRecorder::Boxes().size(), 1u);
    EXPECT_EQ(PromptRecorder::Boxes()[0].text,
              file + u" was not saved: its nodes are chained more than 2048 deep, so it could not be opened again.");
    EXPECT_EQ(PromptRecorder::Boxes()[0].type, MB_ICONERROR);
    EXPECT_TRUE(log.Has(u"nested more than 2048 deep"));
    std::ifstream after(dir.File("Deep.kxScript"), std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(kept == before) << "the file was rewritten: " << kept.size() << " bytes, " << before.size() << " before";

    // Save As and a script of chosen roots make no file either.
    const std::u16string other = platform::Utf16FromUtf8(dir.File("Other.kxScript"));
    EXPECT_FALSE(doc.OnSaveDocument(other));
    EXPECT_FALSE(doc.SaveRoots(other, {doc.Root()->NodeHandle(), doc.nodes[1]->NodeHandle()}));
    EXPECT_FALSE(std::filesystem::exists(dir.File("Other.kxScript")));
    // What counts is how the file nests them: with the chain's first node written first, the mission node
    // only refers back to it, and the same nodes can be saved and opened again.
    EXPECT_TRUE(doc.SaveRoots(other, {doc.nodes[1]->NodeHandle(), doc.Root()->NodeHandle()}));
    CLinkweaveDoc reopened;
    kxFileStream stream(other);
    ASSERT_TRUE(reopened.Read(stream)) << platform::Utf8FromUtf16(reopened.ReadFailure());
    EXPECT_EQ(reopened.nodes.size(), doc.nodes.size());

    // A chain far deeper than the stack allows a walk of it is refused all the same, and before the user
    // is asked about nodes the mission node does not reach.
    lengthen(60000);
    Place(doc, u"Dummy Trigger", {0, 0, 150, 37});
    PromptRecorder::Clear();
    EXPECT_FALSE(doc.OnSaveDocument(file));
    EXPECT_FALSE(doc.SaveRoots(file, {doc.Root()->NodeHandle()}));
    ASSERT_EQ(PromptRecorder::Boxes().size(), 2u);
    for (const PromptRecorder::Box& box : PromptRecorder::Boxes())
    {
        EXPECT_EQ(box.type, MB_ICONERROR);
    }
}

// A file the reader refuses leaves no node behind in the list, the registry or as the root.
TEST(Document, ARefusedFileOpensEmpty)
{
    CLinkweaveDoc source;
    source.OnNewDocument();
    Place(source, u"Key Trigger", {300, 100, 450, 153});
    source.Root()->AddLink(source.nodes[1], kxLinkKind::Normal);
    std::vector<std::uint8_t> bytes = Written(source);
    bytes.resize(bytes.size() - 3);
    LogCapture log;
    CLinkweaveDoc doc;
    EXPECT_FALSE(ReadBytes(doc, bytes));
    EXPECT_TRUE(doc.nodes.empty());
    EXPECT_TRUE(doc.Registry()->entities.empty());
    EXPECT_EQ(doc.Root(), nullptr);
    EXPECT_TRUE(log.Has(u"is damaged"));
    EXPECT_EQ(doc.ReadFailure(), u"it is cut short or damaged");
}

// Without a game (the editor started on its own) the run commands write and start nothing.
TEST(Document, RunningNeedsAGame)
{
    TempDir dir;
    CurrentDirectory inside(dir.Path());
    CLinkweaveDoc doc;
    doc.OnNewDocument();
    doc.RunMission();
    doc.RunSelection(doc.nodes);
    EXPECT_FALSE(std::filesystem::exists(dir.File("Temp.kxScript")));
}

TEST(Document, ClosingClearsTheGameRegistryOnlyWhenItIsItsOwn)
{
    auto first = std::make_unique<CLinkweaveDoc>();
    first->OnNewDocument();
    EXPECT_EQ(EditorNodeRegistry, first->Registry());
    first.reset();
    EXPECT_EQ(EditorNodeRegistry, nullptr);
    auto older = std::make_unique<CLinkweaveDoc>();
    CLinkweaveDoc newer;
    older.reset();
    EXPECT_EQ(EditorNodeRegistry, newer.Registry());
}

// Every sample script opened and saved gives its bytes back.
TEST(Document, SampleScriptsSaveAsTheyWereRead)
{
    int scripts = 0;
    // The match scripts stand in a folder of their own below the missions.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(VR_DATA_DIR) / "scripts"))
    {
        if (entry.path().extension() != ".txt")
        {
            continue;
        }
        ++scripts;
        const std::vector<std::uint8_t> bytes = SampleScript(entry.path());
        CLinkweaveDoc doc;
        ASSERT_TRUE(ReadBytes(doc, bytes)) << entry.path();
        EXPECT_EQ(Written(doc), bytes) << entry.path();
    }
    EXPECT_GE(scripts, 10);
}

// Through the files: opened through the file system, saved with its message, equal bytes.
TEST(Document, OpenAndSaveThroughFiles)
{
    TempDir dir;
    const std::vector<std::uint8_t> bytes = SampleScript(std::filesystem::path(VR_DATA_DIR) / "scripts" / "Race.txt");
    dir.Write("Race.kxScript", std::string(bytes.begin(), bytes.end()));
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(dir.Path())));
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    EXPECT_TRUE(doc.OnOpenDocument(u"Race.kxScript"));
    const std::u16string saved = platform::Utf16FromUtf8(dir.File("Saved.kxScript"));
    EXPECT_TRUE(doc.OnSaveDocument(saved));
    kxFileSystem::RemoveAllSources();
    ASSERT_EQ(PromptRecorder::Boxes().size(), 1u);
    EXPECT_EQ(PromptRecorder::Boxes()[0].text, u"Mission saved");
    EXPECT_EQ(PromptRecorder::Boxes()[0].caption, u"Granite Run");
    std::ifstream in(dir.File("Saved.kxScript"), std::ios::binary);
    const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, bytes);

    // A file that cannot be made is a failed save, not "Mission saved": the message and the log name the file
    // and the reason. A folder that is a file fails for the system's administrator too.
    dir.Write("file", "not a folder");
    const struct
    {
        std::string path;
        std::string reason;
    } failures[] = {{dir.Path() + "/no such folder/Saved.kxScript", "No such file or directory"},
                    {dir.Path() + "/file/Saved.kxScript", "Not a directory"}};
    for (const auto& failure : failures)
    {
        PromptRecorder::Clear();
        LogCapture log;
        EXPECT_FALSE(doc.OnSaveDocument(platform::Utf16FromUtf8(failure.path)));
        ASSERT_EQ(PromptRecorder::Boxes().size(), 1u);
        std::string reason = failure.reason;
        reason[0] = static_cast<char>(std::tolower(reason[0]));
        EXPECT_EQ(PromptRecorder::Boxes()[0].text,
                  platform::Utf16FromUtf8(failure.path + " could not be written: " + reason + "."));
        EXPECT_TRUE(log.Has(platform::Utf16FromUtf8(failure.path + " cannot be written (" + failure.reason + ")")));
    }
}

// A mission with a node of every palette class loads in the game as the runtime classes; the classes the
// game's factory has no row for stop the game's read with its message.
TEST(Document, EveryPaletteClassLoadsInTheGame)
{
    BuildPaletteTable();
    InstallTaxiClassRows();
    BuildClassFactory();
    std::set<std::int32_t> gameClasses;
    for (const kxClassCreator& creator : kxClassFactory)
    {
        gameClasses.insert(creator.classId);
    }
    CLinkweaveDoc doc;
    doc.OnNewDocument();
    std::multiset<std::u16string> expected{u"kxStartTrigger"};
    std::vector<std::u16string> withoutRow;
    for (int row = kFirstNodeTool; row < kPaletteRowCount; ++row)
    {
        kxEditNode* node = Place(doc, PaletteTable[row].caption, {0, 40 * row, 150, 40 * row + 30});
        std::u16string editorName;
        node->GetRuntimeObject()->GetTypeName(editorName);
        EXPECT_EQ(editorName.rfind(u"kxEdit", 0), 0u) << row;
        if (gameClasses.count(static_cast<std::int32_t>(node->GetRuntimeObject()->GetTypeId())) == 0)
        {
            withoutRow.push_back(PaletteTable[row].caption);
            continue;
        }
        doc.Root()->AddLink(node, kxLinkKind::Normal);
        expected.insert(u"kx" + editorName.substr(6));
    }
    // The editor's names that differ from their runtime class's.
    for (const auto& [editor, runtime] : {std::pair{u"kxCreateCarTrigger", u"kxCreateCar"},
                                          {u"kxCreateAIDriverTrigger", u"kxCreateAIDriver"},
                                          {u"kxCreateCameraTrigger", u"kxCreateCamera"},
                                          {u"kxCreateDriverTrigger", u"kxCreateHumanDriver"},
                                          {u"kxModCharacter", u"kxModifyCharacter"}})
    {
        ASSERT_EQ(expected.count(editor), 1u) << platform::Utf8FromUtf16(editor);
        expected.erase(editor);
        expected.insert(runtime);
    }
    std::multiset<std::u16string> loaded;
    ASSERT_TRUE(ReadInGame(Written(doc), loaded));
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(withoutRow, (std::vector<std::u16string>{u"Near Event", u"Player-Car Trigger", u"Create AI Character"}));

    for (const std::u16string& caption : withoutRow)
    {
        CLinkweaveDoc alone;
        alone.OnNewDocument();
        alone.Root()->AddLink(Place(alone, caption, {0, 0, 150, 21}), kxLinkKind::Normal);
        LogCapture log;
        std::multiset<std::u16string> none;
        EXPECT_FALSE(ReadInGame(Written(alone), none)) << platform::Utf8FromUtf16(caption);
        EXPECT_TRUE(log.Has(u"Unknown ClassID while reading Scripts\\Game.kxScript"));
    }
}
