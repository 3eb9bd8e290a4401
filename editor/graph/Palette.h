#pragma once
// The palette table: one row per tool of the node palette. Row 0 is "None", rows 1 to 5 the select arrow
// and the four link tools, rows 6 to 69 the node tools, each with the node factory that makes its editor
// class. A node factory is a class creator of the dump reader, filed under the identifier of the runtime
// class its editor class edits, so that opening a script creates editor nodes where the game creates
// runtime nodes; the view places nodes with its detached form.
#include <cstdint>
#include <memory>
#include <string>

#include "editor/graph/EditNode.h"
#include "game/mission/core/ClassFactory.h"
#include "platform/mfc/Dialog.h"

class CLinkweaveDoc;

class kxNodeFactory : public kxClassCreator
{
public:
    explicit kxNodeFactory(std::int32_t runtimeClassId);

    // A new node: titled with the name when it has one, given the factory's document and appended to its
    // node list; its runtime receiver, which the reader registers.
    kxMessageHandler* Create() const override;
    // A new node titled with the name, in no document and no list.
    virtual kxEditNode* CreateDetached() const;

    CLinkweaveDoc* document = nullptr;
    std::u16string name;

protected:
    virtual kxEditNode* MakeNode() const = 0;
};

template <typename Editor>
class kxNodeFactoryOf final : public kxNodeFactory
{
public:
    kxNodeFactoryOf() : kxNodeFactory(Editor::StaticTypeName().Id()) {}

protected:
    kxEditNode* MakeNode() const override { return new Editor(); }
};

// The palette's button of a row: a push-like check box showing the row's icon, with its caption as tool
// tip. A copy keeps only the row.
class CPaletteButton : public CButton
{
public:
    explicit CPaletteButton(std::int32_t paletteRow = 0) : row(paletteRow) {}
    CPaletteButton(const CPaletteButton& other) : CButton(), row(other.row) {}
    CPaletteButton& operator=(const CPaletteButton&) = delete;

    void SetToolTip(const std::u16string& text);

    std::int32_t row;
    std::u16string toolTipText;
};

struct kxPaletteEntry
{
    std::u16string caption;
    std::int32_t icon = 0;
    // The button's control identifier in the palette dialog.
    std::int32_t command = 0;
    std::int32_t index = 0;
    CPaletteButton* button = nullptr;
    kxNodeFactory* factory = nullptr;
};

constexpr int kPaletteRowCount = 70;
// The tools that are no node tools.
constexpr std::int32_t kToolNone = 0;
constexpr std::int32_t kToolSelect = 1;
constexpr std::int32_t kToolNormalLink = 2;
constexpr std::int32_t kToolTargetLink = 3;
constexpr std::int32_t kToolSubjectLink = 4;
constexpr std::int32_t kToolAlternateLink = 5;
constexpr std::int32_t kFirstNodeTool = 6;

// Built by BuildPaletteTable; row 0 is "None" from the start.
extern kxPaletteEntry PaletteTable[kPaletteRowCount];

// Fills the table the first time; later calls do nothing.
void BuildPaletteTable();
// The link kind a link tool draws, or false for another tool.
bool LinkKindOfTool(std::int32_t tool, kxLinkKind& kind);
// The factory of the mission root, which has no row: a start trigger read from a script becomes the
// document's mission node, keeping its own title.
std::unique_ptr<kxNodeFactory> MakeRootFactory(CLinkweaveDoc* document);
