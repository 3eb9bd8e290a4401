/*
 * Passes settings chosen outside a script to its nodes through a program-wide list of handles.
 * AddScriptParameter fills that list; a triggered kxScriptParameter walks it and calls
 * FireWithSubject on the objects whose name matches, which fire the node's links with their own id
 * as subject. The rush object first writes its settings into the create-car nodes among those
 * links, so they are configured before they fire.
 */
#include "game/mission/modes/ScriptParameter.h"

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "game/mission/actions/CreateCar.h"

std::vector<std::int32_t> ScriptParameters;

void kxScriptMPCarParameter::FireWithSubject(const std::vector<std::int32_t>& links)
{
    FireLinks(owner, id, links, false);
}

void kxRushCreatePlayerParameter::FireWithSubject(const std::vector<std::int32_t>& links)
{
    ApplyToCars(links, true);
}

void kxRushCreatePlayerParameter::ApplyToCars(const std::vector<std::int32_t>& links, bool carChoice)
{
    for (const std::int32_t handle : links)
    {
        // Other kinds of node in the list are left unconfigured here, but FireLinks below still
        // fires them.
        auto* node = dynamic_cast<kxCreateCar*>(kxEntityManager::FindEntity(owner, handle));
        if (node == nullptr)
        {
            continue;
        }
        node->allowSpot = 1;
        node->lightsOn = 1;
        node->automaticGears = automaticGears;
        node->bumpFlag = ai;
        if (carChoice)
        {
            // A player who has chosen no car yet (a new career's prologue) drives the car the script gives,
            // not a car type picked at random for an empty name.
            if (!carType.empty())
            {
                node->typeName = carType;
                node->colour = colour;
            }
            // Set even when the script's own car type is kept: a maximum health of 200 with a
            // factor of 0.5 gives 100.
            node->health = node->maxHealth * healthFactor;
            node->fuel = fuel;
        }
    }
    FireLinks(owner, id, links, false);
}

void ClearScriptParameters(kxEntityManager& entities)
{
    for (const std::int32_t handle : ScriptParameters)
    {
        entities.DeleteById(handle);
    }
    ScriptParameters.clear();
}

void AddScriptParameter(kxEntityManager& entities, kxScriptParameterImplBase* parameter)
{
    entities.Add(parameter);
    ScriptParameters.push_back(parameter->id);
}

void kxScriptParameter::Save(kxDumpWriter* writer)
{
    writer->WriteString(parameterName);
    kxTrigger::Save(writer);
}

void kxScriptParameter::Load(kxDumpReader* reader)
{
    LoadWithString(*reader, parameterName);
}

void kxScriptParameter::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    // The index advances only past live entries. Erasing slot 0 moves the next handle into slot 0,
    // so stepping on as well would skip it.
    for (std::size_t i = 0; i < ScriptParameters.size();)
    {
        auto* parameter =
            dynamic_cast<kxScriptParameterImplBase*>(kxEntityManager::FindEntity(owner, ScriptParameters[i]));
        if (parameter == nullptr)
        {
            ScriptParameters.erase(ScriptParameters.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
        if (parameter->name == parameterName)
        {
            parameter->FireWithSubject(links);
        }
    }
}
