/*
 * Moves values between node fields and dialog controls, and converts them on the way. The combo
 * box exchanges work in both directions, chosen by saveAndValidate, and build on the plain
 * MFC-style exchanges. The conversions come in pairs, one for showing and one for storing, and a
 * dialog has to use both halves of a pair on the same field.
 */
#include "editor/graph/NodeDialogs.h"

#include <algorithm>

#include "engine/core/WideString.h"
#include "engine/maths/Maths.h"

std::u16string ChoiceName(const std::vector<std::u16string>& choices, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= choices.size())
    {
        return {};
    }
    return choices[static_cast<std::size_t>(index)];
}

void AddChoices(CDialog& dialog, int id, const std::vector<std::u16string>& names)
{
    if (kxControlPeer* box = dialog.GetDlgItem(id))
    {
        for (const std::u16string& name : names)
        {
            box->AddString(name);
        }
    }
}

std::vector<std::u16string> SortedChoices(std::vector<std::u16string> names)
{
    // Names that differ only in letter case compare equal, and the stable sort leaves them in the
    // order they came in.
    std::stable_sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        return ToUpperCopy(a) < ToUpperCopy(b);
    });
    return names;
}

void DDX_CBKeptIndex(CDataExchange* exchange, int id, std::int32_t& index)
{
    // The exchange works on a copy, so a CB_ERR from an empty selection does not reach the stored
    // index.
    int shown = index;
    DDX_CBIndex(exchange, id, shown);
    if (exchange != nullptr && exchange->saveAndValidate && shown != CB_ERR)
    {
        index = shown;
    }
}

void DDX_CBSelectString(CDataExchange* exchange, int id, std::u16string& text)
{
    if (exchange == nullptr || exchange->failed)
    {
        return;
    }
    kxControlPeer* box = exchange->dialog->GetDlgItem(id);
    if (exchange->saveAndValidate || box == nullptr)
    {
        DDX_CBString(exchange, id, text);
        return;
    }
    const std::u16string wanted = ToUpperCopy(text);
    for (int i = 0; i < box->GetCount(); ++i)
    {
        // Searching backwards from position 0 tests for a prefix: "ta" matches "Taxi" but not
        // "Metal". An empty text is a prefix of any entry and so selects the first.
        if (ToUpperCopy(box->GetItemText(i)).rfind(wanted, 0) == 0)
        {
            box->SetCurSel(i);
            return;
        }
    }
    box->SetText(text);
}

int CheckOf(std::uint8_t flag)
{
    return flag != 0 ? 1 : 0;
}

std::uint8_t FlagOf(int check)
{
    return check != 0 ? 1 : 0;
}

std::int32_t ShownColourNumber(std::int32_t stored)
{
    // Unsigned arithmetic wraps by definition: a stored -1 becomes 0xFFFFFFFF, and adding 1 gives
    // 0.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(stored) + 1u);
}

std::int32_t StoredColourNumber(std::int32_t shown)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(shown) - 1u);
}

float ShownComponent(float stored)
{
    return stored * 255.0f;
}

float StoredComponent(float shown)
{
    return shown * 0.003921569f;
}

float DegreesOf(float radians)
{
    return radians * (180.0f / kPi);
}

float RadiansOf(float degrees)
{
    return degrees * (kPi / 180.0f);
}
