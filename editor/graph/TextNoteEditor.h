#pragma once
// The text note: a comment in the graph, whose whole text is its one line.
#include <string>

#include "editor/graph/EditBinding.h"
#include "game/mission/actions/ScreenNodes.h"
#include "platform/mfc/Dialog.h"

class kxEditTextNote final : public kxEditBinding<kxTextNote, &kxEditTextNoteTypeName>
{
public:
    kxEditTextNote();
    // The note's text as it stands; orange.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

// Dialog 133 "Text note:": the text, over several lines.
class CTextNoteDialog final : public CDialog
{
public:
    CTextNoteDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditTextNote& node);
    void Write(kxEditTextNote& node) const;

    std::u16string text;
};
