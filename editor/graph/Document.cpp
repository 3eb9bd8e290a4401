/*
 * Turns a mission graph into a script file and back, and starts a saved script in the running
 * game. Writing goes through a kxDumpWriter set up with the document's registry and data version,
 * and the checks before a save run such a writer into memory, so they judge what a real save would
 * write. A save asked for by the user passes the depth check, the count of unlinked nodes and the
 * question about texts before Save opens the file. Reading lends the document to the shared
 * palette factories for one ReadDump call. Nodes are listed in the document and registered in its
 * registry, two separate steps.
 */
#include "editor/graph/Document.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "editor/graph/EditNode.h"
#include "editor/graph/MissionEditor.h"
#include "editor/graph/Palette.h"
#include "editor/graph/TextFields.h"
#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/net/NetNode.h"
#include "engine/runtime/Engine.h"
#include "game/mission/core/Dump.h"
#include "game/session/GameState.h"
#include "game/session/ScriptGame.h"
#include "game/taxi/TaxiMessages.h"
#include "platform/core/CodePage.h"
#include "platform/mfc/Prompt.h"

kxEntityManager* EditorNodeRegistry = nullptr;
std::vector<std::u16string> PedestrianNames;

namespace
{

constexpr const char16_t* kTempScript = u"Temp.kxScript";
constexpr const char16_t* kCaption = u"Granite Run";

// The part of a text that shows the first letter a file cannot keep, on one line.
std::u16string Excerpt(const std::u16string& text)
{
    constexpr std::size_t kBefore = 10;
    constexpr std::size_t kLength = 40;
    // When no letter is above 0xFF, at equals the length and the excerpt is just the last ten
    // letters. Otherwise a letter at 50 in a text of 100 gives first 40 and end 80, so some of the
    // text before it is shown too.
    const auto unkept = std::find_if(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
    const std::size_t at = static_cast<std::size_t>(unkept - text.begin());
    std::size_t first = at > kBefore ? at - kBefore : 0;
    std::size_t end = std::min(text.size(), first + kLength);
    // Never half a surrogate pair.
    if (first > 0 && text[first] >= 0xDC00 && text[first] <= 0xDFFF)
    {
        // The start moves back to take in the whole pair, while the end below moves back to leave
        // its pair out.
        --first;
    }
    if (end < text.size() && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
    {
        --end;
    }
    std::u16string excerpt = text.substr(first, end - first);
    std::replace_if(excerpt.begin(), excerpt.end(), [](char16_t c) { return c == u'\n' || c == u'\r' || c == u'\t'; },
                    u' ');
    // An ellipsis stands only on a side where text was cut, judged by first and end after the
    // surrogate steps have moved them.
    return (first > 0 ? u"\u2026" : u"") + excerpt + (end < text.size() ? u"\u2026" : u"");
}

// File dialogs may have moved the current folder; the game's file names without a folder depend on it.
void RestoreGameFolder()
{
    if (GameState != nullptr)
    {
        gEngine->RestoreCurrentDirectory();
    }
}

} // namespace

CLinkweaveDoc::CLinkweaveDoc() : registry(std::make_unique<kxServerNode>())
{
    // A newer document takes this pointer over, which is why the destructor clears it only while
    // it still holds its own registry.
    EditorNodeRegistry = registry.get();
}

CLinkweaveDoc::~CLinkweaveDoc()
{
    // The list is moved out and the root dropped before a node is deleted, so that nothing reached
    // from a node's destruction finds a list with dead pointers in it.
    std::vector<kxEditNode*> doomed = std::move(nodes);
    nodes.clear();
    root = nullptr;
    for (kxEditNode* node : doomed)
    {
        // Without a document ~kxEditNode does not call ForgetNode, which would search the list
        // once for each node.
        node->SetDocument(nullptr);
        delete node;
    }
    // What the file held besides nodes and that no node took (a passenger-event record of its own) goes
    // with the document; each entity leaves the registry as it is deleted.
    while (!registry->entities.empty())
    {
        // The loop takes the first entry afresh each time, because deleting an entity changes the
        // map and would leave a kept iterator invalid.
        const auto first = registry->entities.begin();
        if (first->second->owner != registry.get())
        {
            // An entity owned by another registry is not this document's to delete. Its entry must
            // still go, or the loop would meet it again without end.
            registry->entities.erase(first);
            continue;
        }
        delete first->second;
    }
    if (EditorNodeRegistry == registry.get())
    {
        EditorNodeRegistry = nullptr;
    }
}

bool CLinkweaveDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
    {
        return false;
    }
    auto* mission = new kxEditMission();
    const CSize size = mission->GetMinSize();
    mission->SetRect(100, 100, 100 + size.cx, 100 + size.cy);
    // The writer starts from the root's handle and looks it up in this registry, and AppendNode
    // only lists the node, so both calls are needed.
    registry->Add(mission->GetRuntimeObject());
    AppendNode(mission);
    root = mission;
    return true;
}

bool CLinkweaveDoc::OnOpenDocument(const std::u16string& path)
{
    RestoreGameFolder();
    const std::unique_ptr<kxStream> input = kxFileSystem::OpenRead(path);
    if (!Read(*input))
    {
        const kxLogSourceScope source(kxLogSource::File(path));
        LogMessage(gLog, "%s cannot be opened: %s", path.c_str(), readFailure.c_str());
        MessageBox(nullptr, FormatWide("%s cannot be opened: %s.", path.c_str(), readFailure.c_str()), kCaption,
                   MB_ICONERROR);
        return false;
    }
    return true;
}

bool CLinkweaveDoc::OnSaveDocument(const std::u16string& path)
{
    // Before the count below: it walks the whole graph, which a chain too deep to open again could
    // make deeper than the stack.
    if (root != nullptr && RefuseTooDeep(path, {root->NodeHandle()}))
    {
        return false;
    }
    // Without a root the count is taken as 0 and UnkeptTexts comes back empty, so neither question
    // is asked and Save reports the missing root.
    if (const std::size_t lost = root != nullptr ? CountUnreachable() : 0; lost > 0)
    {
        const std::u16string text =
            lost == 1 ? std::u16string(u"1 node is not linked from the mission node and will not be saved.")
                      : FormatWide("%d nodes are not linked from the mission node and will not be saved.",
                                   static_cast<int>(lost));
        if (MessageBox(nullptr, text + u"\n\nSave anyway?", kCaption, MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        {
            return false;
        }
    }
    // The order matters: Save runs only after the question about texts is answered with OK.
    // SaveRoots measures the depth once more, because RunMission and RunSelection get there
    // without passing through this method.
    if (!ConfirmUnkeptTexts() || !Save(path))
    {
        return false;
    }
    MessageBox(nullptr, u"Mission saved", kCaption, MB_OK);
    return true;
}

bool CLinkweaveDoc::Save(const std::u16string& path)
{
    // An empty dump written over the file would lose what the reader could not read.
    if (root == nullptr)
    {
        LogMessage(gLog, "%s: the mission has no root node, nothing is written", path.c_str());
        MessageBox(nullptr, u"The mission has no root node: nothing was saved.", kCaption, MB_ICONERROR);
        return false;
    }
    // One handle is enough, as the writer finds the other nodes by following links from it.
    const bool written = SaveRoots(path, {root->NodeHandle()});
    return written;
}

bool CLinkweaveDoc::SaveRoots(const std::u16string& path, const std::vector<std::int32_t>& roots)
{
    // Checked before the output stream is made, so a refusal comes before the file is opened for
    // writing.
    if (RefuseTooDeep(path, roots))
    {
        return false;
    }
    kxOutputStream output(path);
    // Copied at once, since the calls that follow may set errno themselves before the reason is
    // put into words.
    const int error = errno;
    if (!output.IsOpen())
    {
        RestoreGameFolder();
        std::u16string reason = platform::Utf16FromUtf8(std::strerror(error));
        LogMessage(gLog, "%s cannot be written (%s)", path.c_str(), reason.c_str());
        // Within the sentence.
        if (!reason.empty() && reason[0] >= u'A' && reason[0] <= u'Z')
        {
            // Only A to Z are lowered: for "Permission denied" the P is 80, and 80 - 65 + 97 gives
            // 112, a small p, so the reason reads on after the colon.
            reason[0] = static_cast<char16_t>(reason[0] - u'A' + u'a');
        }
        MessageBox(nullptr, FormatWide("%s could not be written: %s.", path.c_str(), reason.c_str()), kCaption,
                   MB_ICONERROR);
        return false;
    }
    WriteRoots(output, roots);
    RestoreGameFolder();
    return true;
}

bool CLinkweaveDoc::Write(kxOutputStream& output)
{
    if (root == nullptr)
    {
        return false;
    }
    // No depth check and no message here; a caller that needs the depth asks NestingDepth first.
    WriteRoots(output, {root->NodeHandle()});
    return true;
}

std::size_t CLinkweaveDoc::CountUnreachable()
{
    if (root == nullptr)
    {
        return nodes.size();
    }
    // What the writer reaches is what it would write.
    kxDumpWriter writer;
    // The dump goes to a scratch stream that is thrown away. What counts is serialsByHandle, which
    // afterwards holds the handles the writer reached, so a listed node whose handle is missing
    // there would be left out of the file.
    writer.manager = registry.get();
    writer.version = kDataVersion;
    kxMemoryOutputStream scratch;
    writer.WriteDump(scratch, {root->NodeHandle()});
    std::size_t lost = 0;
    for (const kxEditNode* node : nodes)
    {
        if (writer.serialsByHandle.count(node->NodeHandle()) == 0)
        {
            ++lost;
        }
    }
    return lost;
}

std::vector<CLinkweaveDoc::UnkeptText> CLinkweaveDoc::UnkeptTexts()
{
    std::vector<UnkeptText> unkept;
    if (root == nullptr)
    {
        return unkept;
    }
    kxDumpWriter writer;
    writer.manager = registry.get();
    writer.version = kDataVersion;
    // The writer calls this for the texts it writes, so the result follows the order of the dump
    // and leaves out nodes the root does not reach.
    writer.textWritten = [&](std::int32_t handle, const std::u16string& text)
    {
        // What the registry holds besides nodes came from a file, so its texts read back as they are.
        kxEditNode* node = FindEditNode(registry.get(), handle);
        if (kxDumpWriter::ReadsBack(text) || node == nullptr || node->GetRuntimeObject() == nullptr)
        {
            return;
        }
        // The callback gets only a handle and a text, so the field's name has to be looked up from
        // the runtime object and that text.
        unkept.push_back(UnkeptText{node, TextFieldName(*node->GetRuntimeObject(), text), text});
    };
    kxMemoryOutputStream scratch;
    writer.WriteDump(scratch, {root->NodeHandle()});
    return unkept;
}

bool CLinkweaveDoc::ConfirmUnkeptTexts()
{
    const std::vector<UnkeptText> unkept = UnkeptTexts();
    if (unkept.empty())
    {
        return true;
    }
    // The message box stays short enough to read: 13 texts give ten lines and then "and 3 more".
    constexpr std::size_t kNamed = 10;
    std::u16string text = u"These texts hold letters that a mission file cannot keep: they would come back as other letters.\n";
    for (std::size_t i = 0; i < unkept.size() && i < kNamed; ++i)
    {
        const UnkeptText& entry = unkept[i];
        const CRect box = entry.node->GetRect();
        // The corner of the box is given because several nodes can carry the same title.
        text += FormatWide("\n%s at (%d, %d), %s: \"%s\"", entry.node->Title().c_str(), box.left, box.top,
                           entry.field.empty() ? u"a text" : entry.field.c_str(), Excerpt(entry.text).c_str());
    }
    if (unkept.size() > kNamed)
    {
        text += FormatWide("\nand %d more", static_cast<int>(unkept.size() - kNamed));
    }
    return MessageBox(nullptr, text + u"\n\nSave anyway?", kCaption, MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

bool CLinkweaveDoc::RefuseTooDeep(const std::u16string& path, const std::vector<std::int32_t>& roots)
{
    // The reader follows nodes only so deep: a file it would refuse is not written, so that the work is not
    // lost to a file the editor cannot open again, and the file already there stays as it was.
    if (NestingDepth(roots) <= kxDumpReader::kMaxDepth)
    {
        return false;
    }
    RestoreGameFolder();
    const kxLogSourceScope source(kxLogSource::File(path));
    LogMessage(gLog, "%s: nodes nested more than %d deep, nothing is written", path.c_str(), kxDumpReader::kMaxDepth);
    MessageBox(nullptr,
               FormatWide("%s was not saved: %s, so it could not be opened again.", path.c_str(),
                          kxDumpReader::TooDeepReason().c_str()),
               kCaption, MB_ICONERROR);
    return true;
}

int CLinkweaveDoc::NestingDepth(const std::vector<std::int32_t>& roots)
{
    // The writer lays the nodes out as the reader will meet them; it writes into memory here, and goes
    // no deeper than it takes to see the reader's limit passed.
    kxDumpWriter writer;
    writer.manager = registry.get();
    writer.version = kDataVersion;
    // Stopping one past the limit is enough for the comparison in RefuseTooDeep, and it keeps this
    // walk from going as deep as the graph does. The other trial writes set no such bound, so
    // OnSaveDocument runs them after this check.
    writer.stopDeeperThan = kxDumpReader::kMaxDepth + 1;
    kxMemoryOutputStream scratch;
    writer.WriteDump(scratch, roots);
    return writer.DeepestNesting();
}

void CLinkweaveDoc::WriteRoots(kxOutputStream& output, const std::vector<std::int32_t>& roots)
{
    kxDumpWriter writer;
    writer.manager = registry.get();
    writer.version = kDataVersion;
    writer.WriteDump(output, roots);
}

bool CLinkweaveDoc::Read(kxStream& input)
{
    BuildPaletteTable();
    kxDumpReader reader;
    reader.manager = registry.get();
    for (const kxPaletteEntry& row : PaletteTable)
    {
        if (row.factory != nullptr)
        {
            // The palette's factories are shared by all documents, so they learn whose nodes they
            // make only for this read.
            row.factory->document = this;
            reader.AddClassCreator(row.factory);
        }
    }
    // The reader is given plain pointers, so this factory and passengerEvents below must stay
    // alive until ReadDump has returned.
    const std::unique_ptr<kxNodeFactory> rootFactory = MakeRootFactory(this);
    reader.AddClassCreator(rootFactory.get());
    // Records a node keeps as objects of their own in the script; they are read as the game reads them.
    const kxClassCreator passengerEvents(kxPassengerEvents::StaticTypeName().id,
                                         []() -> kxMessageHandler* { return new kxPassengerEvents(); });
    reader.AddClassCreator(&passengerEvents);
    std::vector<std::int32_t> roots;
    const bool read = reader.ReadDump(input, roots, 1);
    readFailure = reader.FailureReason();
    // Done after a refused read as well, or a factory would go on pointing at this document after
    // it is gone.
    for (const kxPaletteEntry& row : PaletteTable)
    {
        if (row.factory != nullptr)
        {
            row.factory->document = nullptr;
        }
    }
    // The root stays null after a refused read, for a dump without root handles, and when the
    // first handle leads to no editor node. Save then refuses to write.
    root = read && !roots.empty() ? FindEditNode(registry.get(), roots.front()) : nullptr;
    return read;
}

void CLinkweaveDoc::RunMission()
{
    // The game is tested first, so without one no temporary file is written. Save has already told
    // the user when it fails.
    if (GameState == nullptr || !Save(kTempScript))
    {
        return;
    }
    RunSavedScript();
}

void CLinkweaveDoc::RunSelection(const std::vector<kxEditNode*>& selected)
{
    if (GameState == nullptr)
    {
        return;
    }
    std::vector<std::int32_t> roots;
    for (const kxEditNode* node : selected)
    {
        if (node->GetRuntimeObject() != nullptr)
        {
            // A node without a runtime side has no handle of its own and cannot be a root. The
            // nodes that the chosen ones link to are written along with them.
            roots.push_back(node->NodeHandle());
        }
    }
    if (SaveRoots(kTempScript, roots))
    {
        RunSavedScript();
    }
}

void CLinkweaveDoc::AppendNode(kxEditNode* node)
{
    node->SetDocument(this);
    nodes.push_back(node);
}

void CLinkweaveDoc::ForgetNode(kxEditNode* node)
{
    if (const auto found = std::find(nodes.begin(), nodes.end(), node); found != nodes.end())
    {
        nodes.erase(found);
    }
    // Tested apart from the list, so the root never points at a destroyed node even when the list
    // did not hold it.
    if (root == node)
    {
        root = nullptr;
    }
}

void CLinkweaveDoc::RunSavedScript()
{
    kxScriptGame* session = CurrentScriptGame();
    if (session == nullptr)
    {
        LogMessage(gLog, "%s: the game runs no scripted session to start it in", kTempScript);
        return;
    }
    // LoadScript comes before Start, so the session starts the script just written.
    session->LoadScript(kTempScript);
    session->Start();
}
