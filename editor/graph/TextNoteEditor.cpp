/*
 * Lets the user edit a graph note's text: the node shows it as its single line, and the dialog's
 * Read and Write copy it from the node and back.
 */
#include "editor/graph/TextNoteEditor.h"

namespace
{

const kxDialogTemplate& TextNoteResource()
{
    static const kxDialogTemplate resource{
        133, u"Text note:", {kxdlg::MultiLineEdit(1000, u"Change the text of this note:"), kxdlg::OkCancel()}};
    return resource;
}

} // namespace

kxEditTextNote::kxEditTextNote()
{
    lines.SetCount(1);
    Describe();
}

void kxEditTextNote::Describe()
{
    lines.SetLine(text, 0);
    SetOrangePair(*this);
}

bool kxEditTextNote::EditSettings(CWnd*)
{
    return RunSettingsDialog<CTextNoteDialog>(*this);
}

CTextNoteDialog::CTextNoteDialog() : CDialog(TextNoteResource())
{
}

void CTextNoteDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1000, text);
}

void CTextNoteDialog::Read(const kxEditTextNote& node)
{
    text = node.text;
}

void CTextNoteDialog::Write(kxEditTextNote& node) const
{
    node.text = text;
}
