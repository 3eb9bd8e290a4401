#pragma once
// CLinkweaveDoc: one mission script in the editor. It owns the graph's nodes, in the order the view draws
// and the controller hit-tests them, and a node registry in which their runtime sides are registered, so
// that every node has a handle and links are lists of handles. Scripts are read and written by the game's
// dump reader and writer, the reader creating editor nodes through the palette's node factories; the
// editor writes data version 41. The graph can be run in the game: the whole mission, or the selected
// nodes as the roots of a script, through "Temp.kxScript" in the current folder.
//
// The document destroys its nodes and its registry when it goes. A node that is destroyed leaves the
// document's list (and stops being its root) by itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/Document.h"

class kxEditNode;
class kxEntityManager;
class kxOutputStream;
class kxServerNode;
class kxStream;

// The node registry the running game draws node markers from and places selected nodes in: the registry
// of the document made last, or of the document under the mouse; null when that document is closed.
extern kxEntityManager* EditorNodeRegistry;

// The pedestrian types the node editors offer: the folders under "Pedestrians", listed when the editor starts.
extern std::vector<std::u16string> PedestrianNames;

class CLinkweaveDoc : public CDocument
{
public:
    // The data version the editor writes.
    static constexpr std::int32_t kDataVersion = 41;

    CLinkweaveDoc();
    ~CLinkweaveDoc() override;
    CLinkweaveDoc(const CLinkweaveDoc&) = delete;
    CLinkweaveDoc& operator=(const CLinkweaveDoc&) = delete;

    // A mission root at (100, 100) with its minimum size, registered, and nothing else.
    bool OnNewDocument() override;
    // Reads the script. A file the reader refuses is not opened: a message and a log line name it and the
    // reader's reason.
    bool OnOpenDocument(const std::u16string& path) override;
    // Nodes chained deeper than the reader follows are refused first, as Save refuses them. Nodes that the
    // mission root cannot reach are not written: the user is told how many first and may keep the file as
    // it is. Texts the file would not give back as typed are named next, by node and field, and the user
    // may keep the file as it is again. Then Save, then "Mission saved". Every save the user asks for (Save,
    // Save As, the save a close or a quit offers) comes here; a run's "Temp.kxScript" does not, as nothing
    // the designer keeps is read from it and the running game shows its texts at once.
    bool OnSaveDocument(const std::u16string& path) override;

    // The root and what it reaches. A document without a root writes nothing, says so and fails.
    bool Save(const std::u16string& path);
    // A dump whose roots are the handles, in order. Nodes nested deeper than the reader follows are not
    // written, and the file stays as it was; a file that cannot be made is not written either. Either way a
    // message and a log line name the file and the reason.
    bool SaveRoots(const std::u16string& path, const std::vector<std::int32_t>& roots);
    // The same into a stream; false only without a root.
    bool Write(kxOutputStream& output);
    void WriteRoots(kxOutputStream& output, const std::vector<std::int32_t>& roots);
    // Reads a script through the palette's factories and the root factory; the root is the node of the
    // first root handle. False when the reader refused the bytes (nothing of them is kept); ReadFailure then
    // says why.
    bool Read(kxStream& input);
    const std::u16string& ReadFailure() const { return readFailure; }
    // How many nodes a save leaves out because the root does not reach them.
    std::size_t CountUnreachable();
    // A text a save writes that the file will not give back as it is, and the node and field holding it.
    struct UnkeptText
    {
        kxEditNode* node = nullptr;
        // The field's name in the node's dialog; empty for a field that has none.
        std::u16string field;
        std::u16string text;
    };
    // Those of the texts the root reaches, in the order a save writes them.
    std::vector<UnkeptText> UnkeptTexts();
    // How deep a dump of the roots nests its nodes, counted as the reader counts them; past the reader's
    // limit it stops counting at one more.
    int NestingDepth(const std::vector<std::int32_t>& roots);

    // Saves to "Temp.kxScript", loads it into the game's scripted session and starts it; nothing without
    // a game.
    void RunMission();
    // The same with the selected nodes that have a runtime side as the script's roots, in their order.
    void RunSelection(const std::vector<kxEditNode*>& selected);

    // Appends a node made for this document (placed or read) and makes it the node's document.
    void AppendNode(kxEditNode* node);
    // Called by a node that is destroyed: it leaves the list, and the root when it was the root.
    void ForgetNode(kxEditNode* node);

    kxServerNode* Registry() const { return registry.get(); }
    kxEditNode* Root() const { return root; }

    // The nodes in drawing order; the view, the selection controller and the factories change it.
    std::vector<kxEditNode*> nodes;

private:
    // Says so and returns true when a dump of the roots would nest deeper than the reader follows.
    bool RefuseTooDeep(const std::u16string& path, const std::vector<std::int32_t>& roots);
    // Names the texts a save would not keep and asks whether to save all the same; true when there are none
    // or the user says so.
    bool ConfirmUnkeptTexts();
    void RunSavedScript();

    std::unique_ptr<kxServerNode> registry;
    kxEditNode* root = nullptr;
    std::u16string readFailure;
};
