#pragma once
// What the node editors' dialogs share: the choice lists that their combo boxes offer and their lines name,
// the exchanges of those combo boxes, and the conversions between a stored field and what the dialog shows
// (colour numbers shown plus one, colour components from 0 to 1 shown from 0 to 255, angles in degrees).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/Dialog.h"

// The name at an index of a choice list; empty for an index the list lacks, so that a stored value outside
// the list shows nothing.
std::u16string ChoiceName(const std::vector<std::u16string>& choices, std::int32_t index);

// Adds the names to the dialog's combo box, in their order.
void AddChoices(CDialog& dialog, int id, const std::vector<std::u16string>& names);
// The names in the order a sorted combo box keeps them (letter case ignored).
std::vector<std::u16string> SortedChoices(std::vector<std::u16string> names);

// The selected entry of a combo box as an index. Loading an index the box lacks selects nothing; saving
// while nothing is selected keeps the stored index, so that a value read from a script outlives an OK.
void DDX_CBKeptIndex(CDataExchange* exchange, int id, std::int32_t& index);
// The text of a drop-down combo box as MFC exchanges it: loading selects the first entry that begins with
// the text (letter case ignored), or puts the text into the edit field when none does; saving reads the
// edit field.
void DDX_CBSelectString(CDataExchange* exchange, int id, std::u16string& text);

// A byte flag as a check state, and a check state as a byte flag: 1 when set.
int CheckOf(std::uint8_t flag);
std::uint8_t FlagOf(int check);

// Colour numbers are shown one higher than they are stored; the arithmetic wraps rather than overflowing
// on a stored extreme.
std::int32_t ShownColourNumber(std::int32_t stored);
std::int32_t StoredColourNumber(std::int32_t shown);
// A colour component from 0 to 1 is shown from 0 to 255 and stored back times the float nearest to 1/255.
float ShownComponent(float stored);
float StoredComponent(float shown);
// Angles are stored in radians and shown in degrees.
float DegreesOf(float radians);
float RadiansOf(float degrees);
