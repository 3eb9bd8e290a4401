#pragma once
// What the node-model tests share: a device context that records what is drawn (with the pen and the clip
// in force), a prompt backend that records message boxes and beeps, a document with helpers that place
// nodes of the palette's classes at given boxes and link them with the link tool, and the check of what a
// new node of a palette class shows and offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/graph/Document.h"
#include "editor/graph/EditNode.h"
#include "editor/graph/GraphSelection.h"
#include "editor/graph/Palette.h"
#include "engine/core/EntityManager.h"
#include "engine/core/Stream.h"
#include "engine/net/NetNode.h"
#include "game/mission/core/TriggerMessages.h"
#include "platform/core/CodePage.h"
#include "platform/mfc/Gdi.h"
#include "platform/mfc/Prompt.h"

class RecordingDC final : public CDC
{
public:
    struct Line
    {
        CPoint from;
        CPoint to;
        COLORREF colour;
        int width;
    };
    struct Text
    {
        CPoint at;
        std::u16string text;
        // Whether its top-left corner lies inside the clip in force.
        bool visible;
    };

    int SaveDC() override
    {
        saved.push_back(State{pen, clip});
        return static_cast<int>(saved.size());
    }
    bool RestoreDC(int level) override
    {
        if (level <= 0 || level > static_cast<int>(saved.size()))
        {
            return false;
        }
        pen = saved[static_cast<std::size_t>(level) - 1].pen;
        clip = saved[static_cast<std::size_t>(level) - 1].clip;
        saved.resize(static_cast<std::size_t>(level) - 1);
        return true;
    }
    const CPen* SelectObject(const CPen* next) override
    {
        const CPen* previous = pen;
        pen = next;
        return previous;
    }
    const CBrush* SelectObject(const CBrush* next) override
    {
        const CBrush* previous = brush;
        brush = next;
        return previous;
    }
    const CFont* SelectObject(const CFont* next) override
    {
        const CFont* previous = font;
        font = next;
        return previous;
    }
    void IntersectClipRect(const CRect& rect) override
    {
        CRect next = rect;
        if (clip.has_value())
        {
            next = CRect{std::max(rect.left, clip->left), std::max(rect.top, clip->top),
                         std::min(rect.right, clip->right), std::min(rect.bottom, clip->bottom)};
        }
        clip = next;
    }
    CPoint MoveTo(std::int32_t x, std::int32_t y) override
    {
        const CPoint previous = position;
        position = CPoint{x, y};
        return previous;
    }
    void LineTo(std::int32_t x, std::int32_t y) override
    {
        lines.push_back(Line{position, CPoint{x, y}, pen != nullptr ? pen->colour : 0, pen != nullptr ? pen->width : 0});
        position = CPoint{x, y};
    }
    void Rectangle(const CRect& rect) override { rectangles.push_back({rect, brush != nullptr ? brush->colour : 0}); }
    void FillRect(const CRect& rect, const CBrush& fill) override { fills.push_back({rect, fill.colour}); }
    int SetBkMode(int) override { return OPAQUE; }
    COLORREF SetTextColor(COLORREF) override { return 0; }
    void TextOut(std::int32_t x, std::int32_t y, const std::u16string& text) override
    {
        texts.push_back(Text{CPoint{x, y}, text, !clip.has_value() || clip->PtInRect(CPoint{x, y})});
    }
    void GetTextMetrics(TEXTMETRIC& metrics) override
    {
        metrics.tmHeight = font != nullptr && font->logFont.lfHeight > 0 ? font->logFont.lfHeight : 12;
    }

    struct Filled
    {
        CRect rect;
        COLORREF colour;
    };
    std::vector<Line> lines;
    std::vector<Filled> rectangles;
    std::vector<Filled> fills;
    std::vector<Text> texts;
    // Nothing stays selected once the drawing is done.
    bool PenRestored() const { return pen == nullptr; }

private:
    struct State
    {
        const CPen* pen;
        std::optional<CRect> clip;
    };
    const CPen* pen = nullptr;
    const CBrush* brush = nullptr;
    const CFont* font = nullptr;
    CPoint position;
    std::optional<CRect> clip;
    std::vector<State> saved;
};

// Message boxes and beeps while it lives.
class PromptRecorder
{
public:
    PromptRecorder() : previous(SetPromptBackend(kxPromptBackend{&RecordBox, &Beep})) { Clear(); }
    ~PromptRecorder() { SetPromptBackend(previous); }
    PromptRecorder(const PromptRecorder&) = delete;
    PromptRecorder& operator=(const PromptRecorder&) = delete;

    static void Clear()
    {
        Boxes().clear();
        beeps = 0;
        answer = IDOK;
    }
    struct Box
    {
        std::u16string text;
        std::u16string caption;
        std::uint32_t type;
    };
    static std::vector<Box>& Boxes()
    {
        static std::vector<Box> boxes;
        return boxes;
    }
    static inline int beeps = 0;
    // What every box is answered with.
    static inline int answer = IDOK;

private:
    static int RecordBox(CWnd*, const std::u16string& text, const std::u16string& caption, std::uint32_t type)
    {
        Boxes().push_back({text, caption, type});
        return answer;
    }
    static void Beep(std::uint32_t) { ++beeps; }

    kxPromptBackend previous;
};

// The palette row of a caption; -1 when there is none.
inline int PaletteRow(const std::u16string& caption)
{
    BuildPaletteTable();
    for (const kxPaletteEntry& row : PaletteTable)
    {
        if (row.caption == caption)
        {
            return row.index;
        }
    }
    return -1;
}

// Places a node of the palette row's class as the view does: sized, appended, registered.
inline kxEditNode* Place(CLinkweaveDoc& doc, const std::u16string& caption, CRect box)
{
    const int row = PaletteRow(caption);
    if (row < 0 || PaletteTable[row].factory == nullptr)
    {
        return nullptr;
    }
    kxEditNode* node = PaletteTable[row].factory->CreateDetached();
    node->SetRect(box.left, box.top, box.right, box.bottom);
    doc.AppendNode(node);
    doc.Registry()->Add(node->GetRuntimeObject());
    return node;
}

// Links with the link tool as the designer does: the press selects the source, the release is on the target.
inline void LinkWithTool(CLinkweaveDoc& doc, kxEditNode* source, kxEditNode* target, kxLinkKind kind)
{
    kxGraphSelection selection;
    selection.SetDocument(&doc);
    selection.SelectNode(source, true);
    const CPoint centre = target->GetCentre();
    selection.MakeLink(centre.x, centre.y, kind);
    selection.ClearNodes();
}

// A node of the palette row as a factory without a caption makes it: with the class's own default title.
inline kxEditNode* MakeUntitled(const std::u16string& caption)
{
    kxNodeFactory* factory = PaletteTable[PaletteRow(caption)].factory;
    const std::u16string name = factory->name;
    factory->name.clear();
    kxEditNode* node = factory->CreateDetached();
    factory->name = name;
    return node;
}

// What a new node of a palette class shows and offers.
struct NewNodeCase
{
    const char16_t* caption;
    // The title of a node made without the palette's caption.
    const char16_t* defaultTitle;
    std::vector<std::u16string> lines;
    bool blue;
    // HasLinks of Normal, Subject, Target and Alternate.
    std::array<bool, 4> offered;
    bool linksToAny;
};

inline void ExpectNewNode(const NewNodeCase& c)
{
    const std::string name = platform::Utf8FromUtf16(c.caption);
    CLinkweaveDoc doc;
    auto* node = static_cast<kxEditRuntimeNode*>(Place(doc, c.caption, {0, 0, 150, 60}));
    ASSERT_NE(node, nullptr) << name;
    EXPECT_EQ(node->Title(), c.caption);
    ASSERT_EQ(node->Lines().GetCount(), static_cast<std::int32_t>(c.lines.size())) << name;
    for (std::size_t i = 0; i < c.lines.size(); ++i)
    {
        EXPECT_EQ(platform::Utf8FromUtf16(node->Lines().Line(static_cast<std::int32_t>(i))),
                  platform::Utf8FromUtf16(c.lines[i]))
            << name << " line " << i;
    }
    EXPECT_EQ(node->BodyColour(true), c.blue ? kBlueSelected : kOrangeSelected) << name;
    EXPECT_EQ(node->BodyColour(false), c.blue ? kBlueBody : kOrangeBody) << name;
    for (int kind = 0; kind < kLinkKindCount; ++kind)
    {
        EXPECT_EQ(node->HasLinks(static_cast<kxLinkKind>(kind)), c.offered[static_cast<std::size_t>(kind)])
            << name << " kind " << kind;
    }
    EXPECT_EQ(node->LinksToAny(), c.linksToAny) << name;
    std::unique_ptr<kxEditNode> untitled(MakeUntitled(c.caption));
    EXPECT_EQ(platform::Utf8FromUtf16(untitled->Title()), platform::Utf8FromUtf16(c.defaultTitle)) << name;
}

// Sends the node the placement the running game sends while the designer moves it.
inline void SendPlacement(CLinkweaveDoc& doc, kxEditNode* node, Vec3 position, Quaternion rotation,
                          std::uint8_t flag = 0)
{
    kxTriggerSendOrientationPayload placement;
    placement.position = position;
    placement.rotation = rotation;
    placement.flag = flag;
    EXPECT_EQ(doc.Registry()->HandleById(node->NodeHandle(), kxTriggerSendOrientation, placement), 1);
}

// The document as the editor saves it, and bytes opened as a script.
inline std::vector<std::uint8_t> Written(CLinkweaveDoc& doc)
{
    kxMemoryOutputStream out;
    EXPECT_TRUE(doc.Write(out));
    return out.Bytes();
}

inline bool ReadBytes(CLinkweaveDoc& doc, const std::vector<std::uint8_t>& bytes)
{
    kxMemoryStream input(u"Scripts\\Test.kxScript", bytes);
    return doc.Read(input);
}
