#pragma once
// Writes mission scripts (".kxScript", the serialisation dump of a graph of nodes) without the game's
// node classes: a node is its class name, its own field values, its editor box and its links, and this
// writer knows every field of the classes the game reads, with the data version from which each is in a
// file. A script of data version v gets only the fields that version holds, so tests can make a file of
// any version; the game's own writer always writes all of them.
//
//   "KX2", int32 kind 0, int32 format 5, int32 data version, int32 root count, one reference per root
//   reference: int32 serial, and for a serial not met before int32 class identifier (0: null), then the
//              node's own fields, its box (four int32) and its links (int32 count, one reference each)
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct kxScriptTeam
{
    std::int32_t team = 0;
    // A text identifier.
    std::int32_t name = 0;
    std::vector<std::u16string> cars;

    bool operator==(const kxScriptTeam&) const = default;
};

struct kxScriptForcedCar
{
    std::u16string carType;
    std::int32_t colour = 0;

    bool operator==(const kxScriptForcedCar&) const = default;
};

using kxScriptValue = std::variant<std::int32_t, float, std::u16string, std::vector<std::int32_t>,
                                   std::vector<kxScriptTeam>, std::vector<kxScriptForcedCar>,
                                   std::vector<std::u16string>>;

enum class kxScriptFieldKind
{
    Byte,
    Int32,
    Float,
    // int32 count, one byte per character (the low byte).
    String,
    // int32 count, one int32 each.
    Int32List,
    // int32 count, then {int32 team, int32 name, int32 car count, car names}.
    Teams,
    // Always four {car name, int32 colour}.
    ForcedCars,
    // A node index (int32), written as an object reference.
    Reference,
    // Node indices: int32 count, one object reference each.
    ReferenceList,
    // The node's editor box, for the classes that write it among their own fields.
    Box,
    // int32 count, then that many strings.
    StringList,
    // The taxi passenger's event records as an object of their own: a new serial, the class of
    // "kxPassengerEvents", then per record its line (the value: twelve int32, kind order) and its default
    // voice pattern; files below data version 36 hold no "Start" record.
    PassengerEvents,
};

struct kxScriptFieldSpec
{
    std::string name;
    kxScriptFieldKind kind;
    // The first data version whose files hold the field.
    std::int32_t fromVersion;
    kxScriptValue defaultValue;
    // The first data version whose files no longer hold it (a field a later form replaced).
    std::int32_t untilVersion = 1 << 30;
    // One data version inside that range whose files lack the field anyway (-1: none).
    std::int32_t absentIn = -1;
};

// Whether files of the data version hold the field.
bool InScriptVersion(const kxScriptFieldSpec& field, std::int32_t version);

struct kxScriptClass
{
    std::string name;
    // In file order.
    std::vector<kxScriptFieldSpec> fields;
    // The node base's box and links follow the fields; false for the classes with lists of their own.
    bool nodeBase = true;
};

// Every class the writer knows, each with its own fields in file order.
const std::vector<kxScriptClass>& ScriptClasses();
// Null for a class the writer does not know; such a node is written with its base fields only.
const kxScriptClass* FindScriptClass(std::string_view name);

struct kxScriptNode
{
    std::string className;
    // Fields not given take the class's default.
    std::map<std::string, kxScriptValue> values;
    std::array<std::int32_t, 4> box{};
    // Indices into the script's nodes; -1 (or any index outside them) is a null reference.
    std::vector<std::int32_t> links;
};

struct kxScript
{
    std::int32_t version = 41;
    std::vector<kxScriptNode> nodes;
    // Indices into the nodes, as links are.
    std::vector<std::int32_t> roots;
};

// The node's value of the field, or the field's default.
const kxScriptValue& ScriptFieldValue(const kxScriptNode& node, const kxScriptFieldSpec& field);

// The whole file.
std::vector<std::uint8_t> WriteScript(const kxScript& script);
// False when the file cannot be written.
bool WriteScriptFile(const std::string& path, const kxScript& script);
