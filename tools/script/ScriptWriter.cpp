/*
 * Serialises a script graph to the binary mission format. A table gives each node class its fields
 * in stream order, with their defaults and the versions that hold them; the writer walks the graph
 * from the roots and puts out each node by that table. A node's body stands at the first reference
 * to it and later references are bare serials, so nodes that no root leads to aren't written. The
 * text parser uses the same table to check class and field names.
 */
#include "tools/script/ScriptWriter.h"

#include <fstream>

#include "engine/core/Stream.h"
#include "engine/core/TypeName.h"

namespace
{

using Kind = kxScriptFieldKind;

// Position and rotation (x, y, z, w): three and four floats, as every placed node stores them.
std::vector<kxScriptFieldSpec> Placement()
{
    // Seven values in stream order. The 1 in rw with zeros before it is the identity quaternion,
    // so a node that gives no rotation stands unturned.
    return {
        {"x", Kind::Float, 0, 0.0f},  {"y", Kind::Float, 0, 0.0f},  {"z", Kind::Float, 0, 0.0f},
        {"rx", Kind::Float, 0, 0.0f}, {"ry", Kind::Float, 0, 0.0f}, {"rz", Kind::Float, 0, 0.0f},
        {"rw", Kind::Float, 0, 1.0f},
    };
}

// The field lists one after the other.
std::vector<kxScriptFieldSpec> Joined(std::initializer_list<std::vector<kxScriptFieldSpec>> parts)
{
    // The order of the parts becomes the stream order, so a part moved among the arguments moves
    // its bytes in the file. Elements of an initializer_list are const, hence the copying; it
    // happens only while the table is built.
    std::vector<kxScriptFieldSpec> fields;
    for (const std::vector<kxScriptFieldSpec>& part : parts)
    {
        fields.insert(fields.end(), part.begin(), part.end());
    }
    return fields;
}

// The spawners' fields: viewers, the three radii, the count, a spare value, fill at start, a spare flag.
std::vector<kxScriptFieldSpec> SpawnerFields(float outer, float inner, float keep)
{
    // The arguments set nothing but the defaults of the three radii. The rest holds for both
    // classes built from it, so a field added or moved here changes the layout of each.
    return {
        {"viewers", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
        {"outerRadius", Kind::Float, 0, outer},
        {"innerRadius", Kind::Float, 0, inner},
        {"keepRadius", Kind::Float, 0, keep},
        {"count", Kind::Int32, 0, 64},
        {"spare", Kind::Int32, 0, 0},
        {"fillAtStart", Kind::Byte, 0, 1},
        {"spareFlag", Kind::Byte, 0, 1},
    };
}

// The first line of each passenger event kind: 90000 + 10 x kind.
std::vector<std::int32_t> DefaultPassengerLines()
{
    // Twelve entries, 90000, 90010 and so on to 90110. The index is the kind, as it is for the
    // voices in the writer's PassengerEvents case; a kind added there without a line here would be
    // written with -1.
    std::vector<std::int32_t> lines;
    for (std::int32_t kind = 0; kind < 12; ++kind)
    {
        lines.push_back(90000 + 10 * kind);
    }
    return lines;
}

// An entry is a class name, its fields and, for some, a false that says the common box and links
// don't follow. A field is a name, kind, first version and default, then for some the version from
// which it is gone and a single version that lacks it. The order of the fields is their order in
// the file, so a new one goes where the format has it and not by version: pauseOnStart, from
// version 20, comes before allowStart, from 13.
std::vector<kxScriptClass> MakeClasses()
{
    // As many default pairs as the format holds; the writer would fill a shorter list up to the
    // same four.
    const std::vector<kxScriptForcedCar> noForcedCars(4);
    // A default must hold the variant type that WriteValue asks for by kind: a 32-bit integer for
    // Byte, Int32 and Reference, a float for Float, a vector for the lists. Hence 0.0f and not 0
    // for floats, since std::get throws on the wrong type. A Reference default of -1 means null.
    // The 0 of a Box field is only a filler, as the sides come from the node itself.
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
        // Below data version 5 the AI driver's car source is one reference, from it a counted list.
        {"kxCreateAIDriver",
         {
             {"car", Kind::Reference, 0, -1, 5},
             {"cars", Kind::ReferenceList, 5, std::vector<std::int32_t>{}},
             {"weaponLevel", Kind::Int32, 0, 0},
             {"spawnNearTarget", Kind::Byte, 0, 0},
             {"spawnRockets", Kind::Byte, 0, 0},
             {"hornOn", Kind::Byte, 0, 0},
             {"followPath", Kind::Byte, 0, 0},
             {"firstPathNode", Kind::String, 0, std::u16string()},
             {"respawnNearTarget", Kind::Byte, 3, 0},
             {"lightsOn", Kind::Byte, 3, 0},
             {"nonAggressive", Kind::Byte, 3, 0},
             {"maxVelocity", Kind::Float, 3, 1000000.0f},
             {"maxAcceleration", Kind::Float, 3, 1.0f},
             {"targets", Kind::ReferenceList, 0, std::vector<std::int32_t>{}},
             {"allowWeaponControl", Kind::Byte, 7, 1},
             {"allowBoostControl", Kind::Byte, 7, 1},
             {"crushTraffic", Kind::Byte, 20, 0},
             {"driver", Kind::String, 8, std::u16string()},
             {"priority", Kind::Float, 11, 0.5f},
         }},
        // Data version 1 holds one source, the others below 9 two, from 9 a counted list.
        {"kxCreateHumanDriver",
         {
             {"source", Kind::Reference, 0, -1, 9},
             {"second", Kind::Reference, 0, -1, 9, 1},
             {"sources", Kind::ReferenceList, 9, std::vector<std::int32_t>{}},
         }},
        // Volumes and their events. The volume trigger and the player-car trigger write their box and lists
        // themselves; centres, positions and rotations are three and four floats.
        {"kxVolumeTrigger",
         {
             {"volumeKind", Kind::Int32, 0, 0},
             {"cx", Kind::Float, 0, 0.0f},
             {"cy", Kind::Float, 0, 0.0f},
             {"cz", Kind::Float, 0, 0.0f},
             {"radius", Kind::Float, 0, 10.0f},
             {"autoDestroy", Kind::Byte, 0, 1},
             {"box", Kind::Box, 0, 0},
             {"enter", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"leave", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"filter", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"attach", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
         },
         false},
        {"kxPlayerCarTrigger",
         {
             {"box", Kind::Box, 0, 0},
             {"enter", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"leave", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"near", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"plain", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
         },
         false},
        {"kxTriggerTarget",
         {
             {"x", Kind::Float, 0, 0.0f},
             {"y", Kind::Float, 0, 0.0f},
             {"z", Kind::Float, 0, 0.0f},
             {"rx", Kind::Float, 15, 0.0f},
             {"ry", Kind::Float, 15, 0.0f},
             {"rz", Kind::Float, 15, 0.0f},
             {"rw", Kind::Float, 15, 1.0f},
             {"attached", Kind::Reference, 0, -1},
         }},
        {"kxEnterEvent", {{"refer", Kind::Int32, 0, 0}}},
        {"kxLeaveEvent", {{"refer", Kind::Int32, 0, 0}}},
        {"kxNearEvent", {{"refer", Kind::Int32, 0, 0}}},
        {"kxEntityCache", {}},
        // Session nodes.
        {"kxEndGame", {{"success", Kind::Byte, 0, 0}, {"silent", Kind::Byte, 0, 0}}},
        {"kxScriptClean", {{"cleanWorld", Kind::Byte, 0, 1}, {"destroy", Kind::Byte, 0, 1}}},
        {"kxScriptLink", {{"script", Kind::String, 0, std::u16string()}}},
        {"kxResetTrigger", {}},
        {"kxTimeScalar",
         {
             {"scalar", Kind::Float, 0, 1.0f},
             {"fadeIn", Kind::Float, 0, 0.5f},
             {"wait", Kind::Float, 0, 10.0f},
             {"fadeOut", Kind::Float, 0, 0.5f},
         }},
        {"kxLoadSky", {{"sky", Kind::String, 0, std::u16string()}}},
        // Sound, text and screen nodes.
        {"kxCreateSound",
         {
             {"attach", Kind::Reference, 0, -1},
             {"sound", Kind::String, 0, std::u16string()},
             {"spatial", Kind::Byte, 0, 0},
             {"ox", Kind::Float, 0, 0.0f},
             {"oy", Kind::Float, 0, 0.0f},
             {"oz", Kind::Float, 0, 0.0f},
             {"minDistance", Kind::Float, 0, 100.0f},
             {"maxDistance", Kind::Float, 0, 1000.0f},
             {"looped", Kind::Byte, 0, 0},
             {"effectsVolume", Kind::Byte, 21, 0},
         }},
        {"kxDestroySound", {}},
        {"kxPlayMusic", {{"file", Kind::String, 0, std::u16string()}}},
        {"kxCreateTextMessage",
         {
             {"icon", Kind::String, 0, std::u16string()},
             {"key", Kind::Int32, 0, 0},
             {"absolute", Kind::Byte, 0, 1},
         }},
        {"kxCutSceneBars", {}},
        {"kxHUDLink",
         {
             {"image", Kind::String, 0, std::u16string()},
             {"r", Kind::Float, 0, 1.0f},
             {"g", Kind::Float, 0, 1.0f},
             {"b", Kind::Float, 0, 1.0f},
             {"a", Kind::Float, 0, 1.0f},
             {"mode", Kind::Int32, 0, 2},
             {"kind", Kind::Int32, 0, 0},
             {"targets", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
         }},
        {"kxScreenImage",
         {
             {"fadeIn", Kind::Float, 0, 0.5f},
             {"wait", Kind::Float, 0, 10000.0f},
             {"fadeOut", Kind::Float, 0, 0.5f},
             {"r", Kind::Float, 0, 1.0f},
             {"g", Kind::Float, 0, 1.0f},
             {"b", Kind::Float, 0, 1.0f},
             {"a", Kind::Float, 0, 1.0f},
             {"image", Kind::String, 0, std::u16string()},
             {"effect", Kind::String, 0, std::u16string(u"kxSprite_Alpha.KXS")},
             // Data version 1 alone lacks the placement.
             {"px", Kind::Int32, 0, 0, 1 << 30, 1},
             {"py", Kind::Int32, 0, 0, 1 << 30, 1},
             {"elementAnchor", Kind::Int32, 0, 18, 1 << 30, 1},
             {"screenAnchor", Kind::Int32, 0, 18, 1 << 30, 1},
             {"fadeSound", Kind::Byte, 14, 1},
         }},
        {"kxTextNote", {{"text", Kind::String, 0, std::u16string(u"Text")}}},
        // Fields of view in radians; placements as three and four floats.
        {"kxCreateCamera",
         {
             {"target", Kind::Reference, 0, -1},      {"mode", Kind::Int32, 0, 13},
             {"spx", Kind::Float, 0, 0.0f},           {"spy", Kind::Float, 0, 0.0f},
             {"spz", Kind::Float, 0, 0.0f},           {"srx", Kind::Float, 0, 0.0f},
             {"sry", Kind::Float, 0, 0.0f},           {"srz", Kind::Float, 0, 0.0f},
             {"srw", Kind::Float, 0, 1.0f},           {"startFov", Kind::Float, 0, 1.3089970f},
             {"epx", Kind::Float, 0, 0.0f},           {"epy", Kind::Float, 0, 0.0f},
             {"epz", Kind::Float, 0, 0.0f},           {"erx", Kind::Float, 0, 0.0f},
             {"ery", Kind::Float, 0, 0.0f},           {"erz", Kind::Float, 0, 0.0f},
             {"erw", Kind::Float, 0, 1.0f},           {"endFov", Kind::Float, 0, 1.3089970f},
             {"positionTime", Kind::Float, 0, 5.0f},  {"rotationTime", Kind::Float, 0, 5.0f},
             {"fovTime", Kind::Float, 0, 5.0f},       {"positionEaseIn", Kind::Int32, 0, 0},
             {"rotationEaseIn", Kind::Int32, 0, 0},   {"fovEaseIn", Kind::Int32, 0, 0},
             {"positionEaseOut", Kind::Int32, 35, 0}, {"rotationEaseOut", Kind::Int32, 35, 0},
             {"fovEaseOut", Kind::Int32, 35, 0},      {"startBlur", Kind::Float, 41, 0.2f},
             {"endBlur", Kind::Float, 41, 0.2f},      {"blurTime", Kind::Float, 41, 5.0f},
             {"blurEaseIn", Kind::Int32, 41, 0},      {"blurEaseOut", Kind::Int32, 41, 0},
         }},
        // A placement, then the checkpoint's own fields.
        {"kxCheckpoint", Joined({Placement(), {
                                             {"mesh", Kind::String, 0, std::u16string(u"Checkpoint.KXM")},
                                             {"sound", Kind::String, 0, std::u16string(u"Checkpoint.WAV")},
                                             {"hud", Kind::String, 0, std::u16string(u"Checkpoint.KXT")},
                                             {"alwaysVisible", Kind::Byte, 0, 0},
                                             {"hidden", Kind::Byte, 0, 0},
                                             {"silent", Kind::Byte, 0, 0},
                                             {"time", Kind::Float, 23, 20.0f},
                                             {"alternates", Kind::ReferenceList, 23, std::vector<std::int32_t>()},
                                         }})},
        {"kxFinish",
         {
             {"lapCount", Kind::Int32, 0, 1},
             {"endLinks", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"lapLinks", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"racers", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
         }},
        // Script parameters, the match nodes and the rush nodes.
        {"kxScriptParameter", {{"parameterName", Kind::String, 0, std::u16string()}}},
        // Below data version 19 the receivers are one reference, from it a counted list.
        {"kxMPAction",
         {
             {"source", Kind::Reference, 0, -1, 19},
             {"targets", Kind::ReferenceList, 19, std::vector<std::int32_t>()},
             {"parameter", Kind::Reference, 0, -1},
             {"action", Kind::Int32, 0, 0},
             {"value", Kind::Int32, 0, 1},
         }},
        {"kxMPCreateCar",
         {
             {"vx", Kind::Float, 0, 0.0f},
             {"vy", Kind::Float, 0, 0.0f},
             {"vz", Kind::Float, 0, 0.0f},
             {"health", Kind::Float, 0, 1000.0f},
             {"maxHealth", Kind::Float, 0, 1000.0f},
             {"hornOn", Kind::Byte, 0, 0},
             {"lightsOn", Kind::Byte, 0, 0},
             {"driver", Kind::String, 0, std::u16string()},
             {"priority", Kind::Float, 0, 0.5f},
             {"randomLocations", Kind::Byte, 0, 0},
             {"spawnPoints", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
         }},
        {"kxMPScoreMenu", {{"teams", Kind::ReferenceList, 0, std::vector<std::int32_t>()}}},
        {"kxRushCreatePlayer",
         {
             {"name", Kind::String, 0, std::u16string(u"Player 1")},
             {"allowAI", Kind::Byte, 0, 1},
             {"allowCarSelect", Kind::Byte, 24, 1},
             {"aiName", Kind::Int32, 32, 0},
         }},
        {"kxRushStart", {{"carSources", Kind::ReferenceList, 0, std::vector<std::int32_t>()}}},
        {"kxRushEndGame",
         {
             {"respect", Kind::Int32, 0, 0},
             {"money", Kind::Int32, 0, 0},
             {"contacts", Kind::Int32, 0, 0},
             {"earnCars", Kind::StringList, 0, std::vector<std::u16string>()},
             {"loseCars", Kind::StringList, 0, std::vector<std::u16string>()},
             {"showHighScores", Kind::Byte, 37, 1},
             {"endGame", Kind::Byte, 37, 0},
         }},
        // Below data version 29 the boss's prey is one reference, from it a counted list.
        {"kxSpawnBoss", Joined({{{"kind", Kind::String, 0, std::u16string(u"Chopper")}},
                                Placement(),
                                {{"spare", Kind::Reference, 0, -1},
                                 {"source", Kind::Reference, 0, -1, 29},
                                 {"sources", Kind::ReferenceList, 29, std::vector<std::int32_t>{}}}})},
        // Below data version 16 the target node is one reference, from it a counted list.
        {"kxShowModel", Joined({{{"model", Kind::String, 0, std::u16string(u"Models\\Arrow.KXM")},
                                 {"collision", Kind::Byte, 0, 0},
                                 {"target", Kind::Reference, 0, -1, 16},
                                 {"targets", Kind::ReferenceList, 16, std::vector<std::int32_t>{}}},
                                Placement()})},
        // The two spawners share their shape; only the defaults differ.
        {"kxSpawnPedestrians", SpawnerFields(3000.0f, 1000.0f, 3500.0f)},
        {"kxSpawnTraffic", SpawnerFields(1500.0f, 1000.0f, 2000.0f)},
        {"kxGiveItem",
         {
             {"targets", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"kind", Kind::Int32, 0, 0},
             {"lastOnly", Kind::Byte, 17, 0},
         }},
        {"kxControlItem",
         {
             {"sources", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"item", Kind::Int32, 0, 2},
             {"value", Kind::Int32, 0, 1},
             {"aim", Kind::Reference, 0, -1},
             {"lastOnly", Kind::Byte, 17, 0},
         }},
        {"kxCompareTrigger",
         {
             {"operation", Kind::Int32, 0, 0},
             {"right", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"left", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"else", Kind::ReferenceList, 6, std::vector<std::int32_t>()},
         }},
        {"kxDestroyEntity", {}},
        {"kxDestroyAIDriver", {{"keepCar", Kind::Byte, 0, 0}}},
        {"kxHurtEntity",
         {
             {"targets", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"attacker", Kind::Reference, 0, -1},
             {"kind", Kind::Int32, 0, 3},
             {"amount", Kind::Float, 0, 0.0f},
         }},
        {"kxEntityKilledEvent", {{"referKiller", Kind::Int32, 0, 0}, {"fireMode", Kind::Int32, 0, 0}}},
        {"kxModifyPed",
         {
             {"setMode", Kind::Byte, 0, 0},
             {"mode", Kind::Int32, 0, 0},
             {"playAnimation", Kind::Byte, 0, 0},
             {"animation", Kind::String, 0, std::u16string()},
             {"healthFlag", Kind::Byte, 0, 0},
             {"health", Kind::Float, 0, 25.0f},
             {"maxHealthFlag", Kind::Byte, 0, 0},
             {"maxHealth", Kind::Float, 0, 25.0f},
             {"target", Kind::Reference, 0, -1},
             {"peds", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"priorityFlag", Kind::Byte, 12, 0},
             {"priority", Kind::Float, 12, 0.35f},
         }},
        {"kxModifyCharacter", {}},
        {"kxCreateCharacterAI", {}},
        {"kxCreateCharacter", Joined({{{"name", Kind::String, 0, std::u16string()},
                                       {"weaponType", Kind::Int32, 0, 0},
                                       {"health", Kind::Float, 0, 150.0f},
                                       {"maxHealth", Kind::Float, 0, 150.0f}},
                                      Placement(),
                                      {{"spawn", Kind::Byte, 10, 0}}})},
        {"kxCreatePed", Joined({{{"type", Kind::String, 0, std::u16string()}, {"skin", Kind::Int32, 39, 0}},
                                Placement(),
                                {{"mode", Kind::Int32, 0, 0},
                                 {"animation", Kind::String, 0, std::u16string()},
                                 {"health", Kind::Float, 0, 25.0f},
                                 {"maxHealth", Kind::Float, 0, 25.0f},
                                 {"target", Kind::Reference, 0, -1},
                                 {"priority", Kind::Float, 12, 0.35f}}})},
        // The taxi mode's nodes. A passenger's lines default to the first of each kind's ten.
        {"kxCreatePassenger", Joined({Placement(),
                                      {{"type", Kind::String, 0, std::u16string()},
                                       {"colour", Kind::Int32, 39, 0},
                                       {"autoCalculate", Kind::Byte, 0, 0},
                                       {"minTime", Kind::Float, 0, 60.0f},
                                       {"maxTime", Kind::Float, 0, 90.0f},
                                       {"minFare", Kind::Float, 0, 100.0f},
                                       {"maxFare", Kind::Float, 0, 150.0f},
                                       {"lines", Kind::PassengerEvents, 0, DefaultPassengerLines()},
                                       {"happiness", Kind::Float, 0, 2.0f},
                                       {"happinessScale", Kind::Float, 0, 1.0f},
                                       {"destination", Kind::Reference, 0, -1}}})},
        {"kxDropoff", Joined({Placement(),
                              {{"name", Kind::Int32, 0, -1},
                               {"mesh", Kind::String, 0, std::u16string(u"Models\\Droppoint.KXM")},
                               {"fareScale", Kind::Float, 0, 1.0f},
                               {"failures", Kind::ReferenceList, 0, std::vector<std::int32_t>()}}})},
        {"kxTaxiEvent", {{"kind", Kind::Int32, 0, 0}}},
        {"kxTaxiManager",
         {
             {"target", Kind::Int32, 0, -1},
             {"autoFinish", Kind::Byte, 38, 1},
             {"failures", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"cars", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
         }},
        {"kxCreateTaxiDriver",
         {
             {"pursuit", Kind::Byte, 0, 1},
             {"noPassengers", Kind::Byte, 40, 0},
             {"maxAcceleration", Kind::Float, 0, 1.0f},
             {"maxVelocity", Kind::Float, 0, 500.0f},
             {"aggressiveness", Kind::Float, 0, 1.0f},
             {"cars", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
             {"passengers", Kind::ReferenceList, 0, std::vector<std::int32_t>()},
         }},
        {"kxTaxiCharacter", {{"name", Kind::String, 0, std::u16string()}}},
    };
}

// Holds the state of one file: the stream, the serials given so far and the next free one. Nothing
// resets them, so an object serves for a single Write. It keeps a reference to the script, which
// must outlive it and stay unchanged meanwhile.
class Writer
{
public:
    explicit Writer(const kxScript& source) : script(source) {}

    std::vector<std::uint8_t> Write()
    {
        // The header ends with the data version and the number of roots. The version must be the
        // one that selects the fields further on: a reader that goes by another number would
        // expect different fields and lose its place in the stream.
        out.Write("KX2", 3);
        out.WriteInt32(0);
        out.WriteInt32(5);
        out.WriteInt32(script.version);
        out.WriteInt32(static_cast<std::int32_t>(script.roots.size()));
        // All roots share one serial map, so a node already reached through an earlier root is a
        // bare serial here. With roots 0 and 1, where node 0 links to node 1, the body of node 1
        // lies inside node 0 and the second root is just its serial.
        for (const std::int32_t root : script.roots)
        {
            WriteReference(root);
        }
        return out.Bytes();
    }

private:
    // Writes a serial and, at the first meeting, the node right behind it: type hash, fields, box,
    // links. Links come back through this method, so it recurses depth first, as deep as the
    // longest chain it follows. If node 0 links to 1 and 1 links back to 0, the file has serial 0
    // and node 0 up to its link count, then serial 1 and node 1, whose only link is the bare
    // serial 0.
    void WriteReference(std::int32_t index)
    {
        if (const auto known = serials.find(index); known != serials.end())
        {
            out.WriteInt32(known->second);
            return;
        }
        // Taken before anything nested is written, so serials rise in the order in which objects
        // begin in the stream. Nulls and passenger events draw on the same counter, so a serial
        // isn't a node index: after one null root, node 0 gets serial 1.
        const std::int32_t serial = nextSerial++;
        out.WriteInt32(serial);
        // An index outside the node list, such as -1, becomes a null: a serial of its own, then 0
        // in the place of the type hash. It isn't entered in the map, so two nulls in a list use
        // up two serials.
        if (index < 0 || index >= static_cast<std::int32_t>(script.nodes.size()))
        {
            out.WriteInt32(0);
            return;
        }
        // Has to come before the fields and links: a cycle that leads back to this node then finds
        // the serial and stops. Entered after them, it would come too late and the recursion would
        // never end.
        serials.emplace(index, serial);
        const kxScriptNode& node = script.nodes[static_cast<std::size_t>(index)];
        out.WriteInt32(static_cast<std::int32_t>(HashTypeName(node.className)));
        // A class missing from the table still gets its hash, box and links, but no fields. The
        // text parser refuses such names, so this concerns scripts built in code.
        const kxScriptClass* type = FindScriptClass(node.className);
        if (type != nullptr)
        {
            for (const kxScriptFieldSpec& field : type->fields)
            {
                // A field outside the version leaves nothing in the stream, not even a
                // placeholder, and a value set for it is dropped. Its references aren't followed
                // either: in version 4 the `cars` of an AI driver are skipped, and the nodes they
                // name appear only if something else leads to them.
                if (InScriptVersion(field, script.version))
                {
                    // References in fields are followed here, ahead of the links, so a node first
                    // met both ways has its body inside the field.
                    WriteValue(node, field.kind, ScriptFieldValue(node, field));
                }
            }
        }
        // These classes have the box among their own fields and reference lists in place of plain
        // links. Links set on such a node aren't written, and the common part would put numbers
        // where the next object is expected.
        if (type != nullptr && !type->nodeBase)
        {
            return;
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

    // Picks the encoding by kind. std::get throws if the value holds another type; the table's
    // defaults and the parser's results match the kinds here, so only a node filled in code can
    // bring that about. `node` is needed for the box alone.
    void WriteValue(const kxScriptNode& node, Kind kind, const kxScriptValue& value)
    {
        switch (kind)
        {
        case Kind::Reference:
            WriteReference(std::get<std::int32_t>(value));
            break;
        case Kind::ReferenceList:
        {
            // The count, then each entry as a full reference. Bodies of nodes not met before
            // therefore lie between the entries, and the count alone doesn't tell how long the
            // list is in the stream.
            const auto& list = std::get<std::vector<std::int32_t>>(value);
            out.WriteInt32(static_cast<std::int32_t>(list.size()));
            for (const std::int32_t item : list)
            {
                WriteReference(item);
            }
            break;
        }
        case Kind::Box:
            // `value` is ignored and the sides come from the node. In a volume trigger this puts
            // them between autoDestroy and the enter list.
            for (const std::int32_t side : node.box)
            {
                out.WriteInt32(side);
            }
            break;
        case Kind::Byte:
            // Held as a 32-bit integer like an Int32 field; the parser limits it to 0 to 255 so
            // that it fits a byte.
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
            // Plain numbers, not node indices: they take no serials and lead to no other node.
            const auto& list = std::get<std::vector<std::int32_t>>(value);
            out.WriteInt32(static_cast<std::int32_t>(list.size()));
            for (const std::int32_t item : list)
            {
                out.WriteInt32(item);
            }
            break;
        }
        case Kind::StringList:
        {
            const auto& list = std::get<std::vector<std::u16string>>(value);
            out.WriteInt32(static_cast<std::int32_t>(list.size()));
            for (const std::u16string& item : list)
            {
                out.WriteString(item);
            }
            break;
        }
        case Kind::Teams:
        {
            // Counts on two levels: the teams, then the cars of each. A single team 1 with name 5
            // and cars A and B is written as 1, 1, 5, 2, A, B.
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
        case Kind::PassengerEvents:
        {
            static const char16_t* const kVoices[12] = {
                u"Passenger_Start*.WAV",          u"Passenger_PlayerPickup*.WAV",   u"Passenger_EnemyPickup*.WAV",
                u"Passenger_LosePassenger*.WAV",  u"Passenger_WinPassenger*.WAV",   u"Passenger_PlayerDeliver0*.WAV",
                u"Passenger_PlayerDeliver1*.WAV", u"Passenger_PlayerDeliver2*.WAV", u"Passenger_EnemyDeliver*.WAV",
                u"Passenger_FailedPlayer*.WAV",   u"Passenger_FailedEnemy*.WAV",    u"Passenger_FailedMad*.WAV"};
            const auto& lines = std::get<std::vector<std::int32_t>>(value);
            // The events are an object of their own in the stream, with a serial and a type hash
            // as a node has. The counter must move on, or the next object would get the same
            // serial. No map entry is made, since no node index leads here.
            out.WriteInt32(nextSerial++);
            out.WriteInt32(static_cast<std::int32_t>(HashTypeName("kxPassengerEvents")));
            // Kind 0 is stored from version 36 on: version 35 writes eleven pairs, kinds 1 to 11,
            // and version 36 all twelve. No count goes with them, so the reader has to derive it
            // from the version. `lines` starts at kind 0 either way, so its first number is passed
            // over in older versions.
            for (std::size_t kind = script.version > 35 ? 0 : 1; kind < 12; ++kind)
            {
                // A short list is filled up with -1; numbers past the twelfth are ignored.
                out.WriteInt32(kind < lines.size() ? lines[kind] : -1);
                out.WriteString(kVoices[kind]);
            }
            break;
        }
        case Kind::ForcedCars:
        {
            // Always four pairs; missing ones are empty.
            const auto& cars = std::get<std::vector<kxScriptForcedCar>>(value);
            // No count is written, so there must be four pairs whatever the list holds; a fifth
            // car is dropped.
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
    // Node index to serial. Nulls and passenger events take serials too but have no entry.
    std::map<std::int32_t, std::int32_t> serials;
    std::int32_t nextSerial = 0;
};

} // namespace

// The first version counts and the until version doesn't, so two fields that share a number hand
// over without a gap or overlap: kxMPAction writes `source` up to 18 and `targets` from 19.
// absentIn takes out a single version: `second` of the human driver is held in 0 and in 2 to 8,
// but not in 1. The 1 << 30 in kxScreenImage is a bound far out of reach, spelled out because
// absentIn comes after it.
bool InScriptVersion(const kxScriptFieldSpec& field, std::int32_t version)
{
    return version >= field.fromVersion && version < field.untilVersion && version != field.absentIn;
}

// Built on the first call and kept until the program ends, so pointers and references into the
// table stay valid. The initialisation of a local static is thread-safe, and nothing changes the
// table afterwards.
const std::vector<kxScriptClass>& ScriptClasses()
{
    static const std::vector<kxScriptClass> classes = MakeClasses();
    return classes;
}

// Compares exact names one after the other, for each node parsed and each node written. On nullptr
// the parser reports an error, while the writer leaves out the fields.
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

// A count trigger that gives no `operation` gets the table's 2. The result refers into `node` or
// `field`, so both must stay alive and unchanged while it is used. A key in node.values that
// matches no field of the class is never asked for and has no effect.
const kxScriptValue& ScriptFieldValue(const kxScriptNode& node, const kxScriptFieldSpec& field)
{
    const auto given = node.values.find(field.name);
    return given != node.values.end() ? given->second : field.defaultValue;
}

// A new Writer per call starts the serials at 0 again, so nothing carries over from a script
// written before.
std::vector<std::uint8_t> WriteScript(const kxScript& script)
{
    return Writer(script).Write();
}

// The bytes are complete before the file is opened, so an exception on the way through the graph
// leaves an existing file as it was.
bool WriteScriptFile(const std::string& path, const kxScript& script)
{
    const std::vector<std::uint8_t> bytes = WriteScript(script);
    // Binary mode keeps Windows from turning each 10 byte into a line end of two; trunc keeps a
    // shorter script from leaving the tail of a longer one.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open shows here too: the write then does nothing and the stream tests false.
    return static_cast<bool>(file);
}
