/*
 * Turns clicks, rubber bands and drags into a list of selected nodes and a list of selected links,
 * and edits the document through them. Nodes are held as pointers and carry their own selected
 * flag; links are held as two handles and a kind, resolved through the document's registry when
 * they are deleted. Changes to the node list end in RebuildHandles, which keeps the global
 * SelectedNodeHandles in step. Deletion takes links before nodes, because a link can be removed
 * only while both its ends can still be found.
 */
#include "editor/graph/GraphSelection.h"

#include <algorithm>

#include "editor/graph/Document.h"
#include "engine/core/EntityManager.h"
#include "engine/net/NetNode.h"
#include "platform/mfc/Prompt.h"

std::vector<std::int32_t> SelectedNodeHandles;

void kxGraphSelection::ClearNodes()
{
    for (kxEditNode* node : selectedNodes)
    {
        node->SetSelected(false);
    }
    selectedNodes.clear();
    RebuildHandles();
}

void kxGraphSelection::SelectNode(kxEditNode* node, bool exclusive)
{
    if (node->IsSelected())
    {
        RebuildHandles();
        return;
    }
    if (exclusive)
    {
        selectedLinks.clear();
        ClearNodes();
    }
    selectedNodes.push_back(node);
    node->SetSelected(true);
    RebuildHandles();
}

kxEditNode* kxGraphSelection::SelectNodeAt(std::int32_t x, std::int32_t y, bool exclusive)
{
    if (document != nullptr)
    {
        for (kxEditNode* node : document->nodes)
        {
            if (node->HitTest(x, y))
            {
                SelectNode(node, exclusive);
                return node;
            }
        }
    }
    // A miss clears the links too, so ClickSelect enters SelectLinkAt with both lists empty.
    selectedLinks.clear();
    ClearNodes();
    return nullptr;
}

bool kxGraphSelection::SelectLinkAt(std::int32_t x, std::int32_t y, bool exclusive)
{
    if (document != nullptr)
    {
        for (kxEditNode* node : document->nodes)
        {
            std::int32_t target = 0;
            kxLinkKind kind = kxLinkKind::Normal;
            if (node->HitTestLinks(Registry(), x, y, target, kind))
            {
                if (exclusive)
                {
                    selectedLinks.clear();
                }
                selectedLinks.push_back(kxLinkRecord{node->NodeHandle(), target, kind});
                return true;
            }
        }
    }
    selectedLinks.clear();
    ClearNodes();
    return false;
}

bool kxGraphSelection::ClickSelect(std::int32_t x, std::int32_t y, bool exclusive)
{
    if (SelectNodeAt(x, y, exclusive) != nullptr)
    {
        return true;
    }
    return SelectLinkAt(x, y, exclusive);
}

void kxGraphSelection::BandSelect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, bool exclusive)
{
    if (exclusive)
    {
        selectedLinks.clear();
        ClearNodes();
    }
    if (document == nullptr)
    {
        return;
    }
    const CRect band{x1, y1, x2, y2};
    for (kxEditNode* node : document->nodes)
    {
        if (node->IsInside(band))
        {
            // The clearing is already done, so nodes are only added here; passing true would let
            // each newly found node displace those before it.
            SelectNode(node, false);
        }
    }
}

bool kxGraphSelection::DragSelected(std::int32_t fromX, std::int32_t fromY, std::int32_t toX, std::int32_t toY)
{
    bool changed = false;
    for (kxEditNode* node : selectedNodes)
    {
        const CRect before = node->GetRect();
        node->DragBy(fromX, fromY, toX, toY);
        // The comparison follows DragBy, so every selected node is moved even once changed is
        // true, and a drag that leaves all boxes as they were reports false.
        changed = changed || node->GetRect() != before;
    }
    return changed;
}

bool kxGraphSelection::MakeLink(std::int32_t x, std::int32_t y, kxLinkKind kind)
{
    if (selectedNodes.size() != 1)
    {
        return false;
    }
    // The source is taken before SelectNodeAt, which replaces the selection with the target or, on
    // a miss, empties it. A refused link therefore still leaves the target selected.
    kxEditNode* source = selectedNodes.front();
    kxEditNode* target = SelectNodeAt(x, y, true);
    if (target == nullptr || target == source || !source->HasLinks(kind))
    {
        return false;
    }
    // LinksToAny waives only the target's consent; the source's own CanLinkTo is asked in either
    // case.
    if (!source->CanLinkTo(target, kind) || (!source->LinksToAny() && !target->AcceptLink(source, kind)))
    {
        MessageBeep(MB_ICONWARNING);
        return false;
    }
    if (!source->IsNewLink(target, kind))
    {
        return false;
    }
    source->AddLink(target, kind);
    return true;
}

bool kxGraphSelection::DeleteSelection()
{
    // Both results are stored first because a direct || would skip the nodes whenever a link was
    // removed.
    const bool links = DeleteSelectedLinks();
    const bool nodes = DeleteSelectedNodes();
    return links || nodes;
}

bool kxGraphSelection::DeleteSelectedLinks()
{
    bool removed = false;
    for (const kxLinkRecord& link : selectedLinks)
    {
        kxEditNode* source = FindEditNode(Registry(), link.source);
        kxEditNode* target = FindEditNode(Registry(), link.target);
        if (source != nullptr && target != nullptr)
        {
            source->RemoveLink(target, link.kind);
            removed = true;
        }
    }
    selectedLinks.clear();
    return removed;
}

bool kxGraphSelection::DeleteSelectedNodes()
{
    bool removed = false;
    std::vector<kxEditNode*> kept;
    for (kxEditNode* node : selectedNodes)
    {
        if (DeleteNode(node))
        {
            removed = true;
        }
        else
        {
            kept.push_back(node);
        }
    }
    // Deleted nodes are already destroyed here, so the list is cleared directly; ClearNodes would
    // call SetSelected on dangling pointers. Nodes that refused are deselected as well: with the
    // mission root and two ordinary nodes of the document selected, the two go and the root stays,
    // unselected.
    selectedNodes.clear();
    for (kxEditNode* node : kept)
    {
        node->SetSelected(false);
    }
    RebuildHandles();
    return removed;
}

bool kxGraphSelection::DeleteNode(kxEditNode* node)
{
    if (node->NodeKind() == kxEditRuntimeNode::kMissionKind)
    {
        MessageBox(nullptr, u"Root mission node cannot be deleted", u"Error: There must always be a mission node",
                   MB_ICONERROR);
        return false;
    }
    if (document == nullptr)
    {
        return false;
    }
    const auto found = std::find(document->nodes.begin(), document->nodes.end(), node);
    if (found == document->nodes.end())
    {
        return false;
    }
    // The delete comes last because the node is still asked for its runtime object. selectedNodes
    // is not touched, so DeleteSelectedNodes can loop over it and drops the pointers itself.
    document->nodes.erase(found);
    if (kxMessageHandler* receiver = node->GetRuntimeObject(); receiver != nullptr && receiver->owner != nullptr)
    {
        receiver->owner->Remove(receiver);
    }
    delete node;
    return true;
}

void kxGraphSelection::RebuildHandles()
{
    SelectedNodeHandles.clear();
    for (const kxEditNode* node : selectedNodes)
    {
        // Nodes without a runtime object are skipped, so positions need not match selectedNodes:
        // three nodes, the second without one, give two handles.
        if (node->GetRuntimeObject() != nullptr)
        {
            SelectedNodeHandles.push_back(node->NodeHandle());
        }
    }
}

kxEntityManager* kxGraphSelection::Registry() const
{
    return document != nullptr ? document->Registry() : nullptr;
}
