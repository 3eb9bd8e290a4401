#pragma once
// What the node-model tests share: a device context that records what is drawn (with the pen and the clip
// in force), a prompt backend that records message boxes and beeps, and a document with helpers that place
// nodes of the palette's classes at given boxes.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/graph/Document.h"
#include "editor/graph/EditNode.h"
#include "editor/graph/Palette.h"
#include "engine/net/NetNode.h"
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

private:
    static int RecordBox(CWnd*, const std::u16string& text, const std::u16string& caption, std::uint32_t type)
    {
        Boxes().push_back({text, caption, type});
        return IDOK;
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
