#pragma once
// kxGraphSelection: the graph view's selection and link-editing controller. It decides what a click
// selects, keeps the selected nodes and links, moves and resizes the selected nodes, makes links with the
// link tools (the press selects the source, the release names the target) and deletes what is selected.
// Coordinates are graph units; an exclusive selection replaces the one before (the view passes false while
// Ctrl is held). A click that hits nothing clears both lists, Ctrl or not.
#include <cstdint>
#include <vector>

#include "editor/graph/EditNode.h"

class CLinkweaveDoc;

// The handles of the selected nodes that have a runtime side, in selection order, rebuilt after every
// change of the node selection: the running game moves these nodes to placements.
extern std::vector<std::int32_t> SelectedNodeHandles;

class kxGraphSelection
{
public:
    virtual ~kxGraphSelection() = default;

    void SetDocument(CLinkweaveDoc* owner) { document = owner; }
    CLinkweaveDoc* Document() const { return document; }

    void ClearNodes();
    // A node already selected keeps the whole selection (so that a group is dragged together).
    void SelectNode(kxEditNode* node, bool exclusive);
    // The first node of the document under the point, selected; null and nothing selected on a miss.
    kxEditNode* SelectNodeAt(std::int32_t x, std::int32_t y, bool exclusive);
    bool SelectLinkAt(std::int32_t x, std::int32_t y, bool exclusive);
    // A node, else a link; true when either was hit.
    bool ClickSelect(std::int32_t x, std::int32_t y, bool exclusive);
    // Every node lying wholly inside the rectangle, in document order.
    void BandSelect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, bool exclusive);
    // True when a box changed.
    bool DragSelected(std::int32_t fromX, std::int32_t fromY, std::int32_t toX, std::int32_t toY);
    // From the one selected node to the node under the point. A link the source or the target refuses
    // beeps; a link that exists already is not made again. True when a link was made.
    bool MakeLink(std::int32_t x, std::int32_t y, kxLinkKind kind);
    // The links first, then the nodes. The three tell whether anything was removed.
    bool DeleteSelection();
    bool DeleteSelectedLinks();
    bool DeleteSelectedNodes();
    // The mission root refuses with a message; any other node leaves the list and the registry and is
    // destroyed. False when the node stays.
    bool DeleteNode(kxEditNode* node);

    const std::vector<kxEditNode*>& SelectedNodes() const { return selectedNodes; }
    const std::vector<kxLinkRecord>& SelectedLinks() const { return selectedLinks; }

private:
    void RebuildHandles();
    kxEntityManager* Registry() const;

    std::vector<kxEditNode*> selectedNodes;
    std::vector<kxLinkRecord> selectedLinks;
    CLinkweaveDoc* document = nullptr;
};
