/*
 * Gives the boxes of the mission graph their geometry, drawing, hit tests and link handling. Links
 * are integer handles kept in lists or single slots outside this class: a node holds only pointers
 * to them, sorted by kind, and edits the handles through those pointers. FindEditNode turns a
 * handle back into a node by sending kxGetNodeMessage to the entity registered under it, and both
 * drawing and hit-testing of links depend on that. The base class refuses links, while
 * kxEditRuntimeNode accepts them and adds the text lines.
 */
#include "editor/graph/EditNode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "editor/graph/Document.h"
#include "engine/core/EntityManager.h"
#include "platform/mfc/Prompt.h"

const kxTypeName kxGetNodeMessage("kxGetNodeMessage");

namespace
{

// Truncation toward zero that stays defined: a value that is no number gives 0, one beyond 32 bits the
// nearest bound (a box of no width or two points on one line would otherwise divide by zero).
std::int32_t Truncate(double value)
{
    if (std::isnan(value))
    {
        return 0;
    }
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // The clamp comes before the cast, because converting a double outside the 32-bit range is
    // undefined. Both bounds are exact in a double: -3.7 gives -3, and an infinity gives the bound
    // on its side.
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), low, high));
}

// Boxes come from files: sums and differences of their edges are taken in 64 bits and held to 32.
std::int32_t Sum(std::int64_t a, std::int64_t b)
{
    // With 32-bit edges and offsets the 64-bit sum cannot overflow: 2147483640 + 22 is held at
    // 2147483647 instead of wrapping to a negative edge.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(a + b, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

LOGFONT NodeFont()
{
    LOGFONT font;
    // In GDI a positive height is that of the whole character cell, the same measure as tmHeight.
    // kxEditRuntimeNode::Draw relies on this when it uses lfHeight to find the lower edge of the
    // title bar.
    font.lfHeight = 16;
    font.lfWidth = 0;
    font.lfWeight = FW_BOLD;
    font.lfCharSet = ANSI_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = PROOF_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_ROMAN;
    font.lfFaceName = u"Arial";
    return font;
}

int KindIndex(kxLinkKind kind)
{
    // The number indexes linkLists and linkSlots, and the loops over kinds cast it back, so the
    // kinds must run from 0 to kLinkKindCount - 1 without gaps.
    return static_cast<int>(kind);
}

} // namespace

COLORREF LinkColour(kxLinkKind kind)
{
    switch (kind)
    {
    case kxLinkKind::Subject:
        return RGB(0, 192, 0);
    case kxLinkKind::Target:
        return RGB(0, 0, 255);
    case kxLinkKind::Alternate:
        return RGB(255, 128, 0);
    case kxLinkKind::Normal:
    default:
        return RGB(0, 0, 0);
    }
}

kxEditNode* FindEditNode(kxEntityManager* registry, std::int32_t handle)
{
    kxMessageHandler* receiver = kxEntityManager::FindEntity(registry, handle);
    if (receiver == nullptr)
    {
        return nullptr;
    }
    KX_RECORD_ID_NAME(kxGetNodeMessage);
    // Starts as null, because an entity that does not answer the message leaves it untouched; the
    // registry can hold records that are not nodes.
    kxEditNode* node = nullptr;
    receiver->Handle(kxGetNodeMessage.Id(), static_cast<void*>(&node), static_cast<std::int32_t>(sizeof(node)), 0);
    return node;
}

void kxNodeTextList::SetCount(std::int32_t n)
{
    // A negative count is taken as 0. Lines that remain keep their text and added ones start
    // empty.
    lines.resize(static_cast<std::size_t>(std::max(n, 0)));
}

void kxNodeTextList::SetLine(const std::u16string& text, std::int32_t index)
{
    // An index outside the count is ignored, so SetCount has to come before the lines are set.
    if (index >= 0 && index < GetCount())
    {
        lines[static_cast<std::size_t>(index)] = text;
    }
}

void kxNodeTextList::Draw(CDC& dc, const CRect& area, const CFont& font, COLORREF colour) const
{
    // Saved and restored around the drawing, so the clip, font and colours chosen here do not
    // reach what is drawn next.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(area);
    dc.SelectObject(&font);
    dc.SetTextColor(colour);
    dc.SetBkMode(TRANSPARENT);
    TEXTMETRIC metrics;
    dc.GetTextMetrics(metrics);
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        // Lines are stacked by the font's cell height: at a height of 16 they start 1, 17 and 33
        // below the top. The product is taken in 64 bits before Sum holds it to 32.
        dc.TextOut(Sum(area.left, 1), Sum(area.top, static_cast<std::int64_t>(i) * metrics.tmHeight + 1), lines[i]);
    }
    dc.RestoreDC(saved);
}

kxEditNode::kxEditNode() : titleFont(NodeFont()), measureFont(NodeFont())
{
}

kxEditNode::~kxEditNode()
{
    // Set when a node is deleted while its document lives on. The document's own destructor
    // detaches its nodes first.
    if (document != nullptr)
    {
        document->ForgetNode(this);
    }
}

bool kxEditNode::HasLinks(kxLinkKind kind) const
{
    const int k = KindIndex(kind);
    // Tells whether the node has a place for links of this kind, not whether it has links: an
    // empty bound list counts.
    return !linkLists[k].empty() || linkSlots[k] != nullptr;
}

void kxEditNode::AddLink(kxEditNode* target, kxLinkKind kind)
{
    const int k = KindIndex(kind);
    const std::int32_t handle = target != nullptr ? target->NodeHandle() : 0;
    if (!linkLists[k].empty())
    {
        // New links go to the list bound first, even when several are bound for the kind.
        // Duplicates are not looked for here; IsNewLink answers that. A null target is stored as
        // handle 0.
        linkLists[k].front()->push_back(handle);
    }
    else if (linkSlots[k] != nullptr)
    {
        *linkSlots[k] = handle;
    }
}

void kxEditNode::RemoveLink(kxEditNode* target, kxLinkKind kind)
{
    const int k = KindIndex(kind);
    const std::int32_t handle = target != nullptr ? target->NodeHandle() : 0;
    if (!linkLists[k].empty())
    {
        std::vector<std::int32_t>& list = *linkLists[k].front();
        // One occurrence is taken out and a handle that is not in the list changes nothing.
        if (const auto found = std::find(list.begin(), list.end(), handle); found != list.end())
        {
            list.erase(found);
        }
    }
    else if (linkSlots[k] != nullptr)
    {
        *linkSlots[k] = 0;
    }
}

CSize kxEditNode::GetMinSize() const
{
    return CSize{50, headerHeight};
}

bool kxEditNode::CanLinkTo(kxEditNode*, kxLinkKind)
{
    return false;
}

bool kxEditNode::AcceptLink(kxEditNode*, kxLinkKind)
{
    return false;
}

bool kxEditNode::EditSettings(CWnd* parent)
{
    MessageBox(parent, u"No settings available for this object.", u"Settings", MB_ICONINFORMATION);
    return false;
}

kxMessageHandler* kxEditNode::GetRuntimeObject() const
{
    return nullptr;
}

void kxEditNode::Draw(CDC& dc) const
{
    const CRect box = GetRect();
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(box);
    dc.SelectObject(&measureFont);
    TEXTMETRIC metrics;
    dc.GetTextMetrics(metrics);
    // The title bar is one text line plus 2: a box with its top at 100 and a cell height of 16 has
    // its bar end at 118, where the body begins.
    const std::int32_t barBottom = Sum(box.top, metrics.tmHeight + 2);
    dc.SelectObject(selected ? &selectedTitleBrush : &titleBrush);
    dc.Rectangle(CRect{box.left, box.top, box.right, barBottom});
    dc.SelectObject(selected ? &selectedBodyBrush : &bodyBrush);
    dc.Rectangle(CRect{box.left, barBottom, box.right, box.bottom});
    dc.SelectObject(&titleFont);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(titleColour);
    dc.TextOut(Sum(box.left, 1), Sum(box.top, 1), title);
    // Restored before the corner handles are drawn, since they lie outside the box and the clip
    // set above would cut them away.
    dc.RestoreDC(saved);
    if (selected)
    {
        const CBrush black(RGB(0, 0, 0));
        for (int corner = 0; corner < 4; ++corner)
        {
            dc.FillRect(GetCornerRect(corner), black);
        }
    }
}

void kxEditNode::DrawLinks(kxEntityManager* registry, const std::vector<kxLinkRecord>& selectedLinks, CDC& dc,
                           const CRect* visible) const
{
    // A link is known by its source handle, target handle and kind together, so two links of
    // different kinds between the same nodes can be selected apart.
    const std::int32_t own = NodeHandle();
    for (int k = 0; k < kLinkKindCount; ++k)
    {
        const kxLinkKind kind = static_cast<kxLinkKind>(k);
        ForEachLinkHandle(kind, [&](const std::int32_t handle) {
            const kxEditNode* target = FindEditNode(registry, handle);
            // Leaves this one link out, not the rest. A handle that leads to no node passes this
            // test but gets b equal to a below, so nothing is drawn for it.
            if (visible != nullptr && target != nullptr && !Overlaps(LinkArea(GetRect(), target->GetRect()), *visible))
            {
                return;
            }
            const bool chosen =
                std::find(selectedLinks.begin(), selectedLinks.end(), kxLinkRecord{own, handle, kind}) !=
                selectedLinks.end();
            const CPen pen = chosen ? CPen(PS_SOLID, 2, kSelectedLinkColour) : CPen(PS_SOLID, 1, LinkColour(kind));
            // The pen is a local object, so the previous one must be selected again before this
            // call ends, or the device context would keep a pen that no longer exists.
            const CPen* previous = dc.SelectObject(&pen);
            const CPoint a = GetCentre();
            const CPoint b = target != nullptr ? target->GetCentre() : a;
            const double dx = static_cast<double>(b.x) - a.x;
            const double dy = static_cast<double>(b.y) - a.y;
            const double d = std::sqrt(dx * dx + dy * dy);
            // Two boxes with one centre have no direction between them: no link is drawn.
            if (target != nullptr && d > 0.0)
            {
                // asin covers only directions to the right, so leftward ones are turned round. For
                // dx -3 and dy 4, d is 5 and asin(0.8) is 53.13 degrees; the angle becomes
                // -233.13, whose cosine is -0.6 and sine 0.8, the true direction.
                const double angle = dx >= 0.0 ? std::asin(dy / d) : -(std::asin(dy / d) + std::numbers::pi);
                const double c = std::cos(angle);
                const double s = std::sin(angle);
                // The ends of the arrow head lie 20 back from the tip and 4 to either side, turned
                // by the link's angle. For a link pointing right the cosine is 1 and the sine 0,
                // giving (-20, -4) and (-20, 4).
                const CPoint wing1{Truncate(-20.0 * c - -4.0 * s), Truncate(-20.0 * s + -4.0 * c)};
                const CPoint wing2{Truncate(-20.0 * c - 4.0 * s), Truncate(-20.0 * s + 4.0 * c)};
                // The line runs from border to border, so the arrow head ends at the target's edge
                // and not at its centre.
                const CPoint from = EdgePoint(GetRect(), b);
                const CPoint to = EdgePoint(target->GetRect(), a);
                dc.MoveTo(from.x, from.y);
                dc.LineTo(to.x, to.y);
                dc.MoveTo(Sum(to.x, wing1.x), Sum(to.y, wing1.y));
                dc.LineTo(to.x, to.y);
                dc.LineTo(Sum(to.x, wing2.x), Sum(to.y, wing2.y));
            }
            dc.SelectObject(previous);
        });
    }
}

std::int32_t kxEditNode::NodeHandle() const
{
    const kxMessageHandler* receiver = GetRuntimeObject();
    // 0 stands for no runtime side, and AddLink, RemoveLink and IsNewLink use the same 0 for a
    // null target.
    return receiver != nullptr ? receiver->id : 0;
}

void kxEditNode::SetSelected(bool flag)
{
    selected = flag;
}

void kxEditNode::SetSelectedBodyColour(COLORREF colour)
{
    selectedBodyBrush = CBrush(colour);
}

void kxEditNode::SetBodyColour(COLORREF colour)
{
    bodyBrush = CBrush(colour);
}

void kxEditNode::SetTitleColour(COLORREF colour)
{
    titleColour = colour;
}

void kxEditNode::SetTextColour(COLORREF colour)
{
    textColour = colour;
}

COLORREF kxEditNode::BodyColour(bool selectedBody) const
{
    return selectedBody ? selectedBodyBrush.colour : bodyBrush.colour;
}

void kxEditNode::BindLinkList(std::vector<std::int32_t>* handles, kxLinkKind kind)
{
    // Only the pointer is kept, so the vector must live as long as the node uses its links.
    // Binding again for a kind adds a further list, and the order of binding decides which one
    // AddLink fills.
    linkLists[KindIndex(kind)].push_back(handles);
}

void kxEditNode::UnbindLinks(kxLinkKind kind)
{
    // Forgets where the handles are kept without changing the handles themselves.
    linkLists[KindIndex(kind)].clear();
    linkSlots[KindIndex(kind)] = nullptr;
}

void kxEditNode::BindLinkSlot(std::int32_t* handle, kxLinkKind kind)
{
    // There is one slot for each kind, so a second call replaces the first. The slot is used only
    // while no list is bound for the same kind.
    linkSlots[KindIndex(kind)] = handle;
}

bool kxEditNode::IsNewLink(const kxEditNode* target, kxLinkKind kind) const
{
    const std::int32_t handle = target != nullptr ? target->NodeHandle() : 0;
    bool fresh = true;
    // The flag gathers the answer over all handles, as a return inside the lambda would leave only
    // the current call.
    ForEachLinkHandle(kind, [&](const std::int32_t known) { fresh = fresh && known != handle; });
    return fresh;
}

std::vector<std::int32_t> kxEditNode::LinkHandles(kxLinkKind kind) const
{
    // The result is a copy, so a caller may change the links while going through it. Bound lists
    // are joined in the order of binding, and an unset slot still gives one entry, 0.
    const int k = KindIndex(kind);
    std::vector<std::int32_t> handles;
    if (!linkLists[k].empty())
    {
        for (const std::vector<std::int32_t>* list : linkLists[k])
        {
            handles.insert(handles.end(), list->begin(), list->end());
        }
    }
    else if (linkSlots[k] != nullptr)
    {
        handles.push_back(*linkSlots[k]);
    }
    return handles;
}

CPoint kxEditNode::GetCentre() const
{
    const CRect box = GetRect();
    // The edges are added in 64 bits, as two large ones could overflow 32. The half is cut toward
    // zero: edges 100 and 251 give 175.
    return CPoint{static_cast<std::int32_t>((static_cast<std::int64_t>(box.left) + box.right) / 2),
                  static_cast<std::int32_t>((static_cast<std::int64_t>(box.top) + box.bottom) / 2)};
}

CRect kxEditNode::GetCornerRect(int corner) const
{
    const CRect box = GetRect();
    // The squares touch the corners from outside. They are numbered top left, top right, bottom
    // left, bottom right, and DragBy depends on that order to know which edges to move.
    const std::int32_t s = handleSize;
    switch (corner)
    {
    case 0:
        return CRect{Sum(box.left, -s), Sum(box.top, -s), box.left, box.top};
    case 1:
        return CRect{box.right, Sum(box.top, -s), Sum(box.right, s), box.top};
    case 2:
        return CRect{Sum(box.left, -s), box.bottom, box.left, Sum(box.bottom, s)};
    default:
        return CRect{box.right, box.bottom, Sum(box.right, s), Sum(box.bottom, s)};
    }
}

bool kxEditNode::HitTest(std::int32_t x, std::int32_t y) const
{
    const CPoint point{x, y};
    if (GetRect().PtInRect(point))
    {
        return true;
    }
    // The corner handles are drawn only on a selected node, so only then can they be hit.
    if (!selected)
    {
        return false;
    }
    for (int corner = 0; corner < 4; ++corner)
    {
        if (GetCornerRect(corner).PtInRect(point))
        {
            return true;
        }
    }
    return false;
}

bool kxEditNode::IsInside(CRect rect) const
{
    // A selection rectangle dragged up or to the left has its edges swapped. It is put in order
    // first, on the copy passed in, or the tests below would find nothing inside.
    rect.NormalizeRect();
    const CRect box = GetRect();
    return rect.PtInRect({box.left, box.bottom}) && rect.PtInRect({box.left, box.top}) &&
           rect.PtInRect({box.right, box.bottom}) && rect.PtInRect({box.right, box.top});
}

void kxEditNode::DragBy(std::int32_t fromX, std::int32_t fromY, std::int32_t toX, std::int32_t toY)
{
    CRect box = GetRect();
    // The starting point decides what moves: on a corner handle only the two edges meeting there,
    // anywhere else the whole box. The differences are taken in 64 bits because two 32-bit
    // positions can lie further apart than 32 bits hold.
    const std::int64_t dx = static_cast<std::int64_t>(toX) - fromX;
    const std::int64_t dy = static_cast<std::int64_t>(toY) - fromY;
    const CPoint from{fromX, fromY};
    if (GetCornerRect(0).PtInRect(from))
    {
        box.left = Sum(box.left, dx);
        box.top = Sum(box.top, dy);
    }
    else if (GetCornerRect(1).PtInRect(from))
    {
        box.right = Sum(box.right, dx);
        box.top = Sum(box.top, dy);
    }
    else if (GetCornerRect(2).PtInRect(from))
    {
        box.left = Sum(box.left, dx);
        box.bottom = Sum(box.bottom, dy);
    }
    else if (GetCornerRect(3).PtInRect(from))
    {
        box.right = Sum(box.right, dx);
        box.bottom = Sum(box.bottom, dy);
    }
    else
    {
        box.left = Sum(box.left, dx);
        box.right = Sum(box.right, dx);
        box.top = Sum(box.top, dy);
        box.bottom = Sum(box.bottom, dy);
    }
    // A corner dragged past the opposite one turns the box over: a left edge moved from 100 to 300
    // with the right at 250 becomes a box from 250 to 300.
    box.NormalizeRect();
    SetRect(box.left, box.top, box.right, box.bottom);
}

bool kxEditNode::HitTestLinks(kxEntityManager* registry, std::int32_t x, std::int32_t y, std::int32_t& handle,
                               kxLinkKind& kind) const
{
    for (int k = 0; k < kLinkKindCount; ++k)
    {
        const kxLinkKind linkKind = static_cast<kxLinkKind>(k);
        for (const std::int32_t target : LinkHandles(linkKind))
        {
            const kxEditNode* node = FindEditNode(registry, target);
            // The first link hit wins, in the order of kinds and then of handles. Without a hit,
            // handle and kind keep what the caller put there.
            if (node != nullptr && IsOnLink(*this, *node, x, y))
            {
                handle = target;
                kind = linkKind;
                return true;
            }
        }
    }
    return false;
}

CSize kxEditRuntimeNode::GetMinSize() const
{
    return CSize{150, lines.GetCount() * lineHeight + headerHeight + 5};
}

bool kxEditRuntimeNode::CanLinkTo(kxEditNode*, kxLinkKind)
{
    return true;
}

bool kxEditRuntimeNode::AcceptLink(kxEditNode*, kxLinkKind)
{
    return true;
}

void kxEditRuntimeNode::Draw(CDC& dc) const
{
    kxEditNode::Draw(dc);
    // The base has painted the bar and body by now, so the lines go on top of them. Their area
    // starts below the title bar and stays one unit inside the border.
    const CRect box = GetRect();
    const std::int32_t fontHeight = measureFont.logFont.lfHeight;
    lines.Draw(dc, CRect{Sum(box.left, 1), Sum(box.top, fontHeight + 2), Sum(box.right, -1), Sum(box.bottom, -1)},
               titleFont, textColour);
}

CPoint EdgePoint(const CRect& box, CPoint point)
{
    const std::int64_t width = static_cast<std::int64_t>(box.right) - box.left;
    const std::int64_t height = static_cast<std::int64_t>(box.bottom) - box.top;
    const CPoint centre{static_cast<std::int32_t>((static_cast<std::int64_t>(box.left) + box.right) / 2),
                        static_cast<std::int32_t>((static_cast<std::int64_t>(box.top) + box.bottom) / 2)};
    const double across = std::fabs(static_cast<double>(centre.x) - point.x);
    const double down = std::fabs(static_cast<double>(centre.y) - point.y);
    // A point at the centre gives no direction.
    if (across == 0.0 && down == 0.0)
    {
        return centre;
    }
    // Compares the steepness of the line to the point with that of the box's diagonal to choose
    // the edge it crosses. In a box from (0, 0) to (100, 50) the point (70, 125) lies 20 across
    // and 100 down from the centre, and 50 < 5 * 100 picks the bottom edge. There x is 50 + 25 *
    // 20 / 100, giving (55, 50).
    if (static_cast<double>(height) < (down / across) * static_cast<double>(width))
    {
        const std::int32_t y = centre.y > point.y ? box.top : box.bottom;
        const double x = static_cast<double>(box.left + width / 2) +
                         static_cast<double>(height / 2) * (static_cast<double>(point.x) - centre.x) / down;
        return CPoint{Truncate(x), y};
    }
    const std::int32_t x = centre.x > point.x ? box.left : box.right;
    const double y = static_cast<double>(box.top + height / 2) +
                     static_cast<double>(width / 2) * (static_cast<double>(point.y) - centre.y) / across;
    return CPoint{x, Truncate(y)};
}

CRect LinkArea(const CRect& from, const CRect& to)
{
    // The arrow head is 20 units long, a selected link two wide.
    constexpr std::int32_t kReach = 22;
    // Takes in both boxes and a margin for the arrow head: boxes spanning 100 to 400 in x give 78
    // to 422. DrawLinks can so leave out a link without working out its line.
    return CRect{Sum(std::min(from.left, to.left), -kReach), Sum(std::min(from.top, to.top), -kReach),
                 Sum(std::max(from.right, to.right), kReach), Sum(std::max(from.bottom, to.bottom), kReach)};
}

bool Overlaps(const CRect& a, const CRect& b)
{
    // The comparisons are strict, so areas that only share an edge do not overlap.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool IsOnLink(const kxEditNode& a, const kxEditNode& b, std::int32_t x, std::int32_t y)
{
    const CPoint ca = a.GetCentre();
    const CPoint cb = b.GetCentre();
    // Two boxes with one centre: the link has no line to be hit on.
    if (ca == cb)
    {
        return false;
    }
    // Ordered from left to right, so that x lies between the two and the offsets are counted from
    // the left end.
    const CPoint first = ca.x < cb.x ? ca : cb;
    const CPoint second = ca.x < cb.x ? cb : ca;
    if (x < first.x || x > second.x || y < std::min(first.y, second.y) || y > std::max(first.y, second.y))
    {
        return false;
    }
    const double dx = static_cast<double>(second.x) - first.x;
    const double dy = static_cast<double>(second.y) - first.y;
    // Centres straight above each other give an infinite slope. That is harmless, because such a
    // link takes the steep branch, where dividing by it gives offset 0.
    const double slope = dy / dx;
    const std::int64_t u = static_cast<std::int64_t>(x) - first.x;
    const std::int64_t v = static_cast<std::int64_t>(y) - first.y;
    if (std::fabs(dy) < std::fabs(dx))
    {
        // A flat link is solved for y and a steep one for x, so the margin of 2 is measured along
        // the shorter axis. From (0, 0) to (100, 50), x 40 gives 20, and y from 18 to 22 counts as
        // a hit.
        const std::int64_t g = Truncate(slope * static_cast<double>(u));
        return std::llabs(g - v) <= 2;
    }
    const std::int64_t g = Truncate(static_cast<double>(v) / slope);
    return std::llabs(g - u) <= 2;
}

std::u16string BoolText(bool flag)
{
    return flag ? u"True" : u"False";
}

void SetOrangePair(kxEditNode& node)
{
    node.SetSelectedBodyColour(kOrangeSelected);
    node.SetBodyColour(kOrangeBody);
}

void SetBluePair(kxEditNode& node)
{
    node.SetSelectedBodyColour(kBlueSelected);
    node.SetBodyColour(kBlueBody);
}
