#include "tools/script/ScriptWriter.h"

#include <fstream>

#include "engine/core/Stream.h"
#include "engine/core/TypeName.h"

namespace
{

using Kind = kxScriptFieldKind;

std::vector<kxScriptClass> MakeClasses()
{
    const std::vector<kxScriptForcedCar> noForcedCars(4);
    return {
        {"kxStartTrigger",
         {
             {"pauseOnStart", Kind::Byte, 20, 0},
             {"allowStart", Kind::Byte, 13, 0},
             {"name", Kind::Int32, 13, 0},
             {"description", Kind::Int32, 13, 0},
             {"internalName", Kind::String, 13, std::u16string()},
             {"imageName", Kind::String, 13, std::u16string()},
             {"multiplay", Kind::Byte, 18, 0},
             {"teams", Kind::Teams, 18, std::vector<kxScriptTeam>()},
             {"respect", Kind::Int32, 25, 0},
             {"money", Kind::Int32, 25, 0},
             {"contacts", Kind::Int32, 25, 0},
             {"aiMode", Kind::Int32, 27, 2},
             {"playOnce", Kind::Byte, 31, 1},
             {"forcedCars", Kind::ForcedCars, 33, noForcedCars},
         }},
        {"kxCountTrigger",
         {
             {"start", Kind::Int32, 0, 0},
             {"target", Kind::Int32, 0, 0},
             {"operation", Kind::Int32, 0, 2},
         }},
        {"kxRandomTrigger", {{"count", Kind::Int32, 0, 1}}},
        {"kxKeyTrigger",
         {
             {"mode", Kind::Int32, 0, 0},
             {"keys", Kind::Int32List, 0, std::vector<std::int32_t>{57, 156, 28}},
         }},
        {"kxTimeTrigger", {{"duration", Kind::Float, 0, 0.0f}}},
        {"kxDelayTrigger", {}},
        {"kxDummyTrigger", {}},
        {"kxEnableTrigger", {}},
        {"kxDisableTrigger", {}},
        // Position, rotation (x, y, z, w) and velocity are three, four and three floats.
        {"kxCreateCar",
         {
             {"type", Kind::String, 0, std::u16string()},
             {"x", Kind::Float, 0, 0.0f},
             {"y", Kind::Float, 0, 0.0f},
             {"z", Kind::Float, 0, 0.0f},
             {"rx", Kind::Float, 0, 0.0f},
             {"ry", Kind::Float, 0, 0.0f},
             {"rz", Kind::Float, 0, 0.0f},
             {"rw", Kind::Float, 0, 1.0f},
             {"vx", Kind::Float, 0, 0.0f},
             {"vy", Kind::Float, 0, 0.0f},
             {"vz", Kind::Float, 0, 0.0f},
             {"health", Kind::Float, 3, 1000.0f},
             {"maxHealth", Kind::Float, 3, 1000.0f},
             {"hornOn", Kind::Byte, 3, 0},
             {"lightsOn", Kind::Byte, 3, 0},
             {"driver", Kind::String, 8, std::u16string()},
             {"priority", Kind::Float, 11, 0.5f},
             {"colour", Kind::Int32, 26, 0},
             {"allowSpot", Kind::Byte, 28, 0},
             {"boost", Kind::Float, 30, 1.0f},
         }},
        {"kxGiveItem",
         {
             {"targets", Kind::NodeList, 0, std::vector<std::int32_t>()},
             {"kind", Kind::Int32, 0, 0},
             {"lastOnly", Kind::Byte, 17, 0},
         }},
        {"kxControlItem",
         {
             {"sources", Kind::NodeList, 0, std::vector<std::int32_t>()},
             {"item", Kind::Int32, 0, 2},
             {"value", Kind::Int32, 0, 1},
             {"aim", Kind::Node, 0, -1},
             {"lastOnly", Kind::Byte, 17, 0},
         }},
        {"kxCompareTrigger",
         {
             {"operation", Kind::Int32, 0, 0},
             {"right", Kind::NodeList, 0, std::vector<std::int32_t>()},
             {"left", Kind::NodeList, 0, std::vector<std::int32_t>()},
             {"else", Kind::NodeList, 6, std::vector<std::int32_t>()},
         }},
        // The taxi mode's nodes, as far as the game reads them now.
        {"kxCreatePassenger", {}},
        {"kxDropoff", {}},
        {"kxTaxiEvent", {}},
        {"kxTaxiManager", {}},
        {"kxCreateTaxiDriver", {}},
        {"kxTaxiCharacter", {}},
    };
}

class Writer
{
public:
    explicit Writer(const kxScript& source) : script(source) {}

    std::vector<std::uint8_t> Write()
    {
        out.Write("KX2", 3);
        out.WriteInt32(0);
        out.WriteInt32(5);
        out.WriteInt32(script.version);
        out.WriteInt32(static_cast<std::int32_t>(script.roots.size()));
        for (const std::int32_t root : script.roots)
        {
            WriteReference(root);
        }
        return out.Bytes();
    }

private:
    void WriteReference(std::int32_t index)
    {
        if (const auto known = serials.find(index); known != serials.end())
        {
            out.WriteInt32(known->second);
            return;
        }
        const std::int32_t serial = nextSerial++;
        out.WriteInt32(serial);
        if (index < 0 || index >= static_cast<std::int32_t>(script.nodes.size()))
        {
            out.WriteInt32(0);
            return;
        }
        serials.emplace(index, serial);
        const kxScriptNode& node = script.nodes[static_cast<std::size_t>(index)];
        out.WriteInt32(static_cast<std::int32_t>(HashTypeName(node.className)));
        if (const kxScriptClass* type = FindScriptClass(node.className))
        {
            for (const kxScriptFieldSpec& field : type->fields)
            {
                if (script.version >= field.fromVersion)
                {
                    WriteValue(field.kind, ScriptFieldValue(node, field));
                }
            }
        }
        for (const std::int32_t side : node.box)
        {
            out.WriteInt32(side);
        }
        out.WriteInt32(static_cast<std::int32_t>(node.links.size()));
        for (const std::int32_t link : node.links)
        {
            WriteReference(link);
        }
    }

    void WriteValue(Kind kind, const kxScriptValue& value)
    {
        switch (kind)
        {
        case Kind::Byte:
            out.WriteByte(std::get<std::int32_t>(value));
            break;
        case Kind::Int32:
            out.WriteInt32(std::get<std::int32_t>(value));
            break;
        case Kind::Float:
            out.WriteFloat(std::get<float>(value));
            break;
        case Kind::String:
            out.WriteString(std::get<std::u16string>(value));
            break;
        case Kind::Int32List:
        {
            const auto& list = std::get<std::vector<std::int32_t>>(value);
            out.WriteInt32(static_cast<std::int32_t>(list.size()));
            for (const std::int32_t item : list)
            {
                out.WriteInt32(item);
            }
            break;
        }
        case Kind::NodeList:
        {
            const auto& list = std::get<std::vector<std::int32_t>>(value);
            out.WriteInt32(static_cast<std::int32_t>(list.size()));
            for (const std::int32_t index : list)
            {
                WriteReference(index);
            }
            break;
        }
        case Kind::Node:
            WriteReference(std::get<std::int32_t>(value));
            break;
        case Kind::Teams:
        {
            const auto& teams = std::get<std::vector<kxScriptTeam>>(value);
            out.WriteInt32(static_cast<std::int32_t>(teams.size()));
            for (const kxScriptTeam& team : teams)
            {
                out.WriteInt32(team.team);
                out.WriteInt32(team.name);
                out.WriteInt32(static_cast<std::int32_t>(team.cars.size()));
                for (const std::u16string& car : team.cars)
                {
                    out.WriteString(car);
                }
            }
            break;
        }
        case Kind::ForcedCars:
        {
            // Always four pairs; missing ones are empty.
            const auto& cars = std::get<std::vector<kxScriptForcedCar>>(value);
            for (std::size_t i = 0; i < 4; ++i)
            {
                const kxScriptForcedCar empty;
                const kxScriptForcedCar& car = i < cars.size() ? cars[i] : empty;
                out.WriteString(car.carType);
                out.WriteInt32(car.colour);
            }
            break;
        }
        }
    }

    const kxScript& script;
    kxMemoryOutputStream out;
    std::map<std::int32_t, std::int32_t> serials;
    std::int32_t nextSerial = 0;
};

} // namespace

const std::vector<kxScriptClass>& ScriptClasses()
{
    static const std::vector<kxScriptClass> classes = MakeClasses();
    return classes;
}

const kxScriptClass* FindScriptClass(std::string_view name)
{
    for (const kxScriptClass& type : ScriptClasses())
    {
        if (type.name == name)
        {
            return &type;
        }
    }
    return nullptr;
}

const kxScriptValue& ScriptFieldValue(const kxScriptNode& node, const kxScriptFieldSpec& field)
{
    const auto given = node.values.find(field.name);
    return given != node.values.end() ? given->second : field.defaultValue;
}

std::vector<std::uint8_t> WriteScript(const kxScript& script)
{
    return Writer(script).Write();
}

bool WriteScriptFile(const std::string& path, const kxScript& script)
{
    const std::vector<std::uint8_t> bytes = WriteScript(script);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}
