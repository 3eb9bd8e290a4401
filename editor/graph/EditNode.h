#pragma once
// The graph side of the editor's nodes. Every node of a mission graph is one object that is at the same time
// a runtime node of the mission script and a box of the graph view: kxEditNode draws the box (a title bar
// over a body) into a device context and keeps the node's four kinds of outgoing links, which are handle
// lists and handle fields of the runtime side bound to a kind; kxEditRuntimeNode adds the description lines
// under the title and the node kind, and is the base of every editor class (see EditBinding.h).
//
// Links are drawn from the border of the source's box to the border of the target's box, with a 20-unit
// arrow head at the target; a link is hit within 2 units of its line, measured along the line's minor axis,
// inside the bounding box of the two centres. Graph coordinates are signed 32-bit units, one pixel at zoom
// 100.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/TypeName.h"
#include "platform/mfc/Gdi.h"

class CLinkweaveDoc;
class CWnd;
class kxEntityManager;
class kxMessageHandler;

enum class kxLinkKind : std::int32_t
{
    Normal = 0,
    Subject = 1,
    Target = 2,
    Alternate = 3,
};
constexpr int kLinkKindCount = 4;

// The pen colour of a link of the kind, and of a selected link of any kind (drawn two units wide).
COLORREF LinkColour(kxLinkKind kind);
constexpr COLORREF kSelectedLinkColour = RGB(255, 0, 0);

// A link the selection controller holds: the node that owns it, the node it points to, its kind.
struct kxLinkRecord
{
    std::int32_t source = 0;
    std::int32_t target = 0;
    kxLinkKind kind = kxLinkKind::Normal;

    bool operator==(const kxLinkRecord&) const = default;
};

// Sent to a registered node's receiver to reach the editor object behind it: the receiver writes the
// object's address into the payload, one pointer. Runtime nodes leave it null.
extern const kxTypeName kxGetNodeMessage;

class kxEditNode;
// The editor node behind a handle of the registry; null for 0, an unknown handle or a plain runtime node.
kxEditNode* FindEditNode(kxEntityManager* registry, std::int32_t handle);

// The description lines drawn under a node's title. New lines are empty.
class kxNodeTextList
{
public:
    virtual ~kxNodeTextList() = default;

    // Grows with empty lines or drops the lines from n on.
    void SetCount(std::int32_t n);
    // Replaces line `index`; an index outside the list changes nothing.
    void SetLine(const std::u16string& text, std::int32_t index);
    std::int32_t GetCount() const { return static_cast<std::int32_t>(lines.size()); }
    const std::u16string& Line(std::int32_t index) const { return lines[static_cast<std::size_t>(index)]; }
    // Line i at (area left + 1, area top + i x font height + 1), clipped to the area.
    void Draw(CDC& dc, const CRect& area, const CFont& font, COLORREF colour) const;

private:
    std::vector<std::u16string> lines;
};

class kxEditNode
{
public:
    kxEditNode();
    virtual ~kxEditNode();
    kxEditNode(const kxEditNode&) = delete;
    kxEditNode& operator=(const kxEditNode&) = delete;

    // True when the kind has a bound handle list or a bound slot.
    virtual bool HasLinks(kxLinkKind kind) const;
    // The target's handle into the kind's first bound list, else into its slot, else nowhere. Duplicates
    // are not looked for (ask IsNewLink first).
    virtual void AddLink(kxEditNode* target, kxLinkKind kind);
    // The first equal handle out of the kind's first bound list (lists bound later keep theirs), else the
    // slot back to 0.
    virtual void RemoveLink(kxEditNode* target, kxLinkKind kind);
    // 50 wide, one title bar high.
    virtual CSize GetMinSize() const;
    // The box, kept in the runtime side's reserved bytes by the editor classes.
    virtual CRect GetRect() const = 0;
    virtual void SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) = 0;
    virtual bool CanLinkTo(kxEditNode* target, kxLinkKind kind);
    virtual bool AcceptLink(kxEditNode* source, kxLinkKind kind);
    // The node's settings dialog; true when the node changed and must be drawn again. Here: a box saying
    // that there is none.
    virtual bool EditSettings(CWnd* parent);
    // The runtime side's receiver, whose identifier in the document's registry is the node's handle.
    virtual kxMessageHandler* GetRuntimeObject() const;
    virtual void Draw(CDC& dc) const;
    // Every link of every kind whose target resolves, selected ones in red; with `visible`, only the links
    // that may cross that graph area (a view drawing part of itself).
    void DrawLinks(kxEntityManager* registry, const std::vector<kxLinkRecord>& selectedLinks, CDC& dc,
                   const CRect* visible = nullptr) const;

    // 0 without a runtime side.
    std::int32_t NodeHandle() const;
    // 0, or the kind a runtime node gives itself (kMissionKind for the root).
    virtual std::int32_t NodeKind() const { return 0; }
    void SetSelected(bool selected);
    bool IsSelected() const { return selected; }
    void SetSelectedBodyColour(COLORREF colour);
    void SetBodyColour(COLORREF colour);
    void SetTitleColour(COLORREF colour);
    void SetTextColour(COLORREF colour);
    // The first list bound to a kind receives the links the user adds.
    void BindLinkList(std::vector<std::int32_t>* handles, kxLinkKind kind);
    void BindLinkSlot(std::int32_t* handle, kxLinkKind kind);
    // False when the target's handle is among the kind's handles.
    bool IsNewLink(const kxEditNode* target, kxLinkKind kind) const;
    // The handles of a kind: its bound lists in binding order, else the value of its slot.
    std::vector<std::int32_t> LinkHandles(kxLinkKind kind) const;
    // The same, each given to `visit` in turn without a copy of the lists (a view draws thousands of links).
    template <typename Visit>
    void ForEachLinkHandle(kxLinkKind kind, Visit visit) const
    {
        const int k = static_cast<int>(kind);
        if (!linkLists[k].empty())
        {
            for (const std::vector<std::int32_t>* list : linkLists[k])
            {
                for (const std::int32_t handle : *list)
                {
                    visit(handle);
                }
            }
        }
        else if (linkSlots[k] != nullptr)
        {
            visit(*linkSlots[k]);
        }
    }
    CPoint GetCentre() const;
    // The resize handle of a corner: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    CRect GetCornerRect(int corner) const;
    // In the box, or in a corner handle of a selected node.
    bool HitTest(std::int32_t x, std::int32_t y) const;
    // The whole box within the rectangle (normalised first).
    bool IsInside(CRect rect) const;
    // From a corner handle that corner's edges follow the motion, from elsewhere the whole box; the box is
    // normalised afterwards.
    void DragBy(std::int32_t fromX, std::int32_t fromY, std::int32_t toX, std::int32_t toY);
    // The first link under the point, lower kinds first, earlier handles first within a kind.
    bool HitTestLinks(kxEntityManager* registry, std::int32_t x, std::int32_t y, std::int32_t& handle,
                      kxLinkKind& kind) const;

    const std::u16string& Title() const { return title; }
    void SetTitle(const std::u16string& text) { title = text; }
    bool LinksToAny() const { return linksToAny; }
    CLinkweaveDoc* Document() const { return document; }
    void SetDocument(CLinkweaveDoc* owner) { document = owner; }
    const CFont& TitleFont() const { return titleFont; }
    const CFont& MeasureFont() const { return measureFont; }
    COLORREF TextColour() const { return textColour; }
    COLORREF BodyColour(bool selectedBody) const;

protected:
    // Drops the kind's lists and slot, for a class whose runtime lists go to kinds other than the binding
    // layer's defaults.
    void UnbindLinks(kxLinkKind kind);

    std::int32_t handleSize = 6;
    CFont titleFont;
    CFont measureFont;
    CBrush selectedBodyBrush{RGB(255, 255, 0)};
    CBrush bodyBrush{RGB(200, 200, 0)};
    CBrush titleBrush{RGB(0, 0, 100)};
    CBrush selectedTitleBrush{RGB(0, 0, 196)};
    COLORREF titleColour = RGB(255, 255, 255);
    COLORREF textColour = RGB(0, 0, 0);
    std::int32_t headerHeight = 16;
    std::int32_t lineHeight = 16;
    bool selected = false;
    std::vector<std::vector<std::int32_t>*> linkLists[kLinkKindCount];
    std::int32_t* linkSlots[kLinkKindCount] = {};
    std::u16string title;
    // Lets the link tool skip the target's AcceptLink.
    bool linksToAny = false;
    CLinkweaveDoc* document = nullptr;
};

class kxEditRuntimeNode : public kxEditNode
{
public:
    // 150 wide, the title bar and the description lines high, and 5 more.
    CSize GetMinSize() const override;
    bool CanLinkTo(kxEditNode* target, kxLinkKind kind) override;
    bool AcceptLink(kxEditNode* source, kxLinkKind kind) override;
    void Draw(CDC& dc) const override;

    // Writes the description lines from the runtime fields and sets the body colours.
    virtual void Describe() {}

    std::int32_t NodeKind() const override { return nodeKind; }
    const kxNodeTextList& Lines() const { return lines; }

    // The kind of the mission's root, which cannot be deleted.
    static constexpr std::int32_t kMissionKind = 4;

protected:
    std::int32_t nodeKind = 0;
    kxNodeTextList lines;
};

// Where the line from the box's centre toward the point leaves the box.
CPoint EdgePoint(const CRect& box, CPoint point);
// The graph area a link between the two boxes may cover: both boxes, and room for a selected link's width
// and its arrow head.
CRect LinkArea(const CRect& from, const CRect& to);
// Whether two areas share a point (right and bottom edges outside).
bool Overlaps(const CRect& a, const CRect& b);
// Whether the point lies on the link between the centres of a and b.
bool IsOnLink(const kxEditNode& a, const kxEditNode& b, std::int32_t x, std::int32_t y);
// "True" or "False".
std::u16string BoolText(bool flag);

// The colours of the node editors' bodies: selected and unselected.
constexpr COLORREF kOrangeSelected = RGB(255, 155, 0);
constexpr COLORREF kOrangeBody = RGB(255, 155, 155);
constexpr COLORREF kBlueSelected = RGB(0, 155, 255);
constexpr COLORREF kBlueBody = RGB(155, 155, 255);
// Sets the node's two body colours to one of the pairs.
void SetOrangePair(kxEditNode& node);
void SetBluePair(kxEditNode& node);
