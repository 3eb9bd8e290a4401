// Reads a mission script from the input into an editor document: any bytes must give a document or a clean
// rejection that leaves no node behind. Every node of a document that was read is described, drawn with its
// links and hit-tested at its centre; the document is written, and what it wrote must read and write again
// to the same bytes. Last, what a band over the whole plane selects is dragged and deleted (a mission root
// stays), and the node list and the registry must still agree.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "editor/graph/Document.h"
#include "editor/graph/EditNode.h"
#include "editor/graph/GraphSelection.h"
#include "engine/core/Stream.h"
#include "engine/net/NetNode.h"
#include "platform/mfc/Gdi.h"
#include "platform/mfc/Prompt.h"

namespace
{

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "editorscript: %s\n", what);
    std::abort();
}

class NullDC final : public CDC
{
public:
    int SaveDC() override { return ++depth; }
    bool RestoreDC(int level) override
    {
        depth = level - 1;
        return true;
    }
    const CPen* SelectObject(const CPen* pen) override { return pen; }
    const CBrush* SelectObject(const CBrush* brush) override { return brush; }
    const CFont* SelectObject(const CFont* font) override { return font; }
    void IntersectClipRect(const CRect&) override {}
    CPoint MoveTo(std::int32_t, std::int32_t) override { return {}; }
    void LineTo(std::int32_t, std::int32_t) override {}
    void Rectangle(const CRect&) override {}
    void FillRect(const CRect&, const CBrush&) override {}
    int SetBkMode(int) override { return OPAQUE; }
    COLORREF SetTextColor(COLORREF) override { return 0; }
    void TextOut(std::int32_t, std::int32_t, const std::u16string&) override {}
    void GetTextMetrics(TEXTMETRIC& metrics) override { metrics.tmHeight = 16; }

private:
    int depth = 0;
};

int Silent(CWnd*, const std::u16string&, const std::u16string&, std::uint32_t)
{
    return IDOK;
}

std::vector<std::uint8_t> Written(CLinkweaveDoc& doc)
{
    kxMemoryOutputStream out;
    if (!doc.Write(out))
    {
        Fail("a document with a root wrote nothing");
    }
    return out.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetPromptBackend(kxPromptBackend{&Silent, nullptr});
    CLinkweaveDoc doc;
    kxMemoryStream stream(u"Scripts\\Fuzz.kxScript", data, size);
    if (!doc.Read(stream))
    {
        if (!doc.nodes.empty() || !doc.Registry()->entities.empty() || doc.Root() != nullptr)
        {
            Fail("a refused script left nodes behind");
        }
        return 0;
    }
    NullDC dc;
    kxGraphSelection selection;
    selection.SetDocument(&doc);
    for (kxEditNode* node : doc.nodes)
    {
        static_cast<kxEditRuntimeNode*>(node)->Describe();
        node->Draw(dc);
        node->DrawLinks(doc.Registry(), {}, dc);
        node->GetMinSize();
        const CPoint centre = node->GetCentre();
        std::int32_t handle = 0;
        kxLinkKind kind = kxLinkKind::Normal;
        node->HitTestLinks(doc.Registry(), centre.x, centre.y == INT32_MAX ? centre.y : centre.y + 1, handle, kind);
        selection.ClickSelect(centre.x, centre.y, false);
    }
    if (doc.Root() != nullptr)
    {
        const std::vector<std::uint8_t> first = Written(doc);
        CLinkweaveDoc again;
        kxMemoryStream written(u"Scripts\\Again.kxScript", first);
        if (!again.Read(written) || again.Root() == nullptr || again.nodes.size() > doc.nodes.size())
        {
            Fail("what the document wrote does not read again");
        }
        if (Written(again) != first)
        {
            Fail("what the document wrote does not write again to the same bytes");
        }
    }
    selection.BandSelect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, true);
    selection.DragSelected(0, 0, 1000, -1000);
    std::vector<const kxEditNode*> doomed;
    for (const kxEditNode* node : selection.SelectedNodes())
    {
        if (node->NodeKind() != kxEditRuntimeNode::kMissionKind)
        {
            doomed.push_back(node);
        }
    }
    selection.DeleteSelection();
    for (const kxEditNode* node : doc.nodes)
    {
        // Compared by address only: the deleted ones are gone.
        if (std::find(doomed.begin(), doomed.end(), node) != doomed.end())
        {
            Fail("a deleted node stayed in the document");
        }
    }
    // The registry also holds the records some nodes keep as objects of their own (a taxi node's passenger
    // events), so only its editor nodes are counted.
    std::size_t registered = 0;
    for (const auto& [handle, entity] : doc.Registry()->entities)
    {
        registered += FindEditNode(doc.Registry(), handle) != nullptr ? 1 : 0;
    }
    if (registered != doc.nodes.size())
    {
        Fail("the registry and the node list disagree after deleting");
    }
    return 0;
}
