#pragma once
// The names the designer knows the nodes' texts by: the label of the field in the node's dialog, or what
// the field holds where the dialog gives it no label. A save names a text it cannot keep by them.
#include <string>

class kxMessageHandler;

// The name of the field of the node's runtime side that `text` is, found by where the text lies in the
// node; empty for a text that is none of the fields named here.
std::u16string TextFieldName(const kxMessageHandler& runtime, const std::u16string& text);
