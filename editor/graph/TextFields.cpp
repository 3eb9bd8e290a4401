/*
 * Names a node's text field from the address of the string. TextFieldName passes the node and the
 * string to a table of finders in order; each casts the node to the runtime type it knows and
 * compares the string's address with the addresses of that type's members. A finder answers with
 * the field's label, or with an empty name when the node or the string is not its own, and the
 * first name that is not empty wins. The caller must therefore pass the very string that lies in
 * the node: a copy with the same characters is not found.
 */
#include "editor/graph/TextFields.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/core/WideString.h"
#include "game/mission/actions/CreateCar.h"
#include "game/mission/actions/CreateDriver.h"
#include "game/mission/actions/CreatePeople.h"
#include "game/mission/actions/EntityActions.h"
#include "game/mission/actions/ScreenNodes.h"
#include "game/mission/actions/SessionNodes.h"
#include "game/mission/actions/ShowModel.h"
#include "game/mission/actions/SoundNodes.h"
#include "game/mission/actions/SpawnBoss.h"
#include "game/mission/logic/StartTrigger.h"
#include "game/mission/modes/MultiplayerNodes.h"
#include "game/mission/modes/RushNodes.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/mission/race/Checkpoint.h"
#include "game/taxi/CreatePassenger.h"
#include "game/taxi/Dropoff.h"
#include "game/taxi/TaxiMessages.h"
#include "game/taxi/TaxiNodes.h"

namespace
{

// The name of the member of a Runtime node that `text` is.
template <typename Runtime>
std::u16string Member(const kxMessageHandler& runtime, const std::u16string& text,
                      std::initializer_list<std::pair<std::u16string Runtime::*, const char16_t*>> fields)
{
    // The cast is also the test for the node's type: it gives null for a node that is not a
    // Runtime, and the empty answer sends TextFieldName on to its next finder.
    const auto* node = dynamic_cast<const Runtime*>(&runtime);
    if (node == nullptr)
    {
        return {};
    }
    for (const auto& [member, name] : fields)
    {
        // Addresses are compared, not characters, so two members that hold the same text, or are
        // both empty, still get their own names.
        if (&(node->*member) == &text)
        {
            return name;
        }
    }
    return {};
}

// Whether `text` is one of the list's entries.
bool Holds(const std::vector<std::u16string>& list, const std::u16string& text)
{
    // The lambda has to take its entry by reference: taken by value it would be a copy with an
    // address of its own, and nothing would ever match.
    return std::any_of(list.begin(), list.end(), [&](const std::u16string& entry) { return &entry == &text; });
}

// The mission's texts, its teams' car lists and its forced cars among them.
std::u16string MissionField(const kxMessageHandler& runtime, const std::u16string& text)
{
    const auto* mission = dynamic_cast<const kxStartTrigger*>(&runtime);
    if (mission == nullptr)
    {
        return {};
    }
    if (&text == &mission->internalName)
    {
        return u"Internal Name";
    }
    if (&text == &mission->imageName)
    {
        return u"Image Name";
    }
    // Indexed by the team's own number, not by its place in the mission's list: a team whose
    // number is 2 gives "Green Team" even when it is stored first.
    static const char16_t* const kTeams[] = {u"Red Team", u"Blue Team", u"Green Team", u"Gold Team"};
    for (const kxStartTeam& team : mission->teams)
    {
        if (Holds(team.cars, text))
        {
            // The range test keeps the index inside the four names; a team numbered -1 or 4 gets
            // the general label instead.
            return team.team >= 0 && team.team < 4 ? kTeams[team.team] : u"Team cars";
        }
    }
    for (const kxForcedCar& forced : mission->forcedCars)
    {
        if (&forced.carType == &text)
        {
            return u"Forced cars";
        }
    }
    return {};
}

// The cars the end of a rush gives the player and takes away.
std::u16string RushEndField(const kxMessageHandler& runtime, const std::u16string& text)
{
    const auto* end = dynamic_cast<const kxRushEndGame*>(&runtime);
    if (end == nullptr)
    {
        return {};
    }
    // The empty string at the end means neither list holds the text, which TextFieldName reads as
    // not found.
    return Holds(end->earnCars, text) ? u"Earn car" : Holds(end->loseCars, text) ? u"Lose car" : u"";
}

std::u16string PassengerField(const kxMessageHandler& runtime, const std::u16string& text)
{
    const auto* passenger = dynamic_cast<const kxCreatePassenger*>(&runtime);
    if (passenger == nullptr)
    {
        return {};
    }
    if (&text == &passenger->meshName)
    {
        return u"Mesh";
    }
    // The index k picks both the record and its name, so kPassengerEventNames must follow the
    // order of the records and have a name for each of them.
    for (std::size_t k = 0; k < passenger->events.records.size(); ++k)
    {
        if (&passenger->events.records[k].soundPattern == &text)
        {
            return FormatWide("%s sound", kPassengerEventNames[k]);
        }
    }
    return {};
}

} // namespace

std::u16string TextFieldName(const kxMessageHandler& runtime, const std::u16string& text)
{
    using Finder = std::u16string (*)(const kxMessageHandler&, const std::u16string&);
    // The lambdas capture nothing, which is what lets them convert to the plain function pointer
    // type Finder. A text field that gets no entry here, or in one of the named finders above,
    // comes back without a name.
    static const Finder kFinders[] = {
        MissionField,
        PassengerField,
        RushEndField,
        [](const kxMessageHandler& r, const std::u16string& t) { return Member<kxTextNote>(r, t, {{&kxTextNote::text, u"Text"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxCreateCar>(r, t, {{&kxCreateCar::typeName, u"Type"}, {&kxCreateCar::driverModel, u"Driver"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        {
            // The pairs are tried in the order given: a text at driverModel fails the first
            // comparison, matches the second and returns "Driver".
            return Member<kxCreateAIDriver>(
                r, t, {{&kxCreateAIDriver::firstPathNode, u"First Path Node"}, {&kxCreateAIDriver::driverModel, u"Driver"}});
        },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxMPCreateCar>(r, t, {{&kxMPCreateCar::driverModel, u"Driver"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxCreatePed>(r, t, {{&kxCreatePed::pedType, u"Type"}, {&kxCreatePed::animation, u"Animation"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxModifyPed>(r, t, {{&kxModifyPed::animationName, u"Animation"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxCreateCharacter>(r, t, {{&kxCreateCharacter::name, u"Name"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxCreateSound>(r, t, {{&kxCreateSound::soundName, u"Sound"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxCreateTextMessage>(r, t, {{&kxCreateTextMessage::icon, u"Icon Name"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxHUDLink>(r, t, {{&kxHUDLink::imageName, u"Image"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        {
            return Member<kxScreenImage>(r, t,
                                         {{&kxScreenImage::imageName, u"Image"}, {&kxScreenImage::effectName, u"Shader"}});
        },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxScriptLink>(r, t, {{&kxScriptLink::scriptName, u"Script"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxLoadSky>(r, t, {{&kxLoadSky::skyName, u"Sky"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxPlayMusic>(r, t, {{&kxPlayMusic::fileName, u"Music"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxShowModel>(r, t, {{&kxShowModel::modelName, u"Model"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxSpawnBoss>(r, t, {{&kxSpawnBoss::kind, u"Boss"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxRushCreatePlayer>(r, t, {{&kxRushCreatePlayer::name, u"Name"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxScriptParameter>(r, t, {{&kxScriptParameter::parameterName, u"Parameter"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        {
            return Member<kxCheckpoint>(
                r, t, {{&kxCheckpoint::modelName, u"Mesh"}, {&kxCheckpoint::soundName, u"Sound"}, {&kxCheckpoint::hudName, u"HUD"}});
        },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxDropoff>(r, t, {{&kxDropoff::meshName, u"Mesh"}}); },
        [](const kxMessageHandler& r, const std::u16string& t)
        { return Member<kxTaxiCharacter>(r, t, {{&kxTaxiCharacter::name, u"Name"}}); },
    };
    // Order matters only for a node that passes the casts of more than one finder; there the
    // earlier finder that knows the text decides.
    for (const Finder find : kFinders)
    {
        // An empty name is the only sign of a miss, so a finder must not use an empty label for a
        // field it does recognise.
        if (std::u16string name = find(runtime, text); !name.empty())
        {
            return name;
        }
    }
    return {};
}
