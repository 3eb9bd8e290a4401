/*
 * Checks how script parameters travel from the shared ScriptParameters list to the nodes that use
 * them. The list holds entity ids; triggering a kxScriptParameter node walks it and fires the
 * node's links, passing the id of a parameter of the same name as the subject. A rush parameter
 * applied to a kxCreateCar node sets that node up and makes it create its car, so the results are
 * read from the car itself.
 */
#include "ModesTestSupport.h"
#include "engine/render/Texture.h"
#include "game/mission/actions/CreateCar.h"

namespace
{

using ScriptParameterTest = ModesTest;

TEST_F(ScriptParameterTest, ANodeFiresItsLinksForEachParameterOfExactlyItsNameAndDropsDeadEntries)
{
    std::vector<std::string> log;
    auto* probe = Add(new ProbeNode(log, "probe"));
    auto* node = Add(new kxScriptParameter());
    node->parameterName = u"Reds";
    node->links = {probe->id};
    std::vector<std::int32_t> matching;
    for (const char16_t* name : {u"Reds", u"REDS", u"Red", u"Reds"})
    {
        auto* parameter = new kxScriptMPCarParameter();
        parameter->name = name;
        AddScriptParameter(manager, parameter);
        if (parameter->name == u"Reds")
        {
            matching.push_back(parameter->id);
        }
    }
    // The dead id goes between the first match and the rest, giving five entries, so the walk has
    // to drop it and still reach the last one; both matches are then logged in list order.
    ScriptParameters.insert(ScriptParameters.begin() + 1, 0);
    std::int32_t subject = 1;
    kxSend(node, kxTriggerMessage, subject);
    EXPECT_EQ(log, (std::vector<std::string>{"probe " + std::to_string(matching[0]),
                                             "probe " + std::to_string(matching[1])}));
    EXPECT_EQ(ScriptParameters.size(), 4u) << "the 0 went";

    manager.DeleteById(matching[1]);
    log.clear();
    kxSend(node, kxTriggerMessage, subject);
    EXPECT_EQ(log, std::vector<std::string>{"probe " + std::to_string(matching[0])});
    EXPECT_EQ(ScriptParameters.size(), 3u);

    // A trigger sent to a parameter object changes nothing; disabled, the node walks nothing.
    EXPECT_EQ(kxSend(manager.FindEntity(matching[0]), kxTriggerMessage, subject), 1);
    node->Disable();
    log.clear();
    kxSend(node, kxTriggerMessage, subject);
    EXPECT_TRUE(log.empty());
}

TEST_F(ScriptParameterTest, ARushParameterConfiguresItsCreateCarNodesWithOrWithoutTheCarChoice)
{
    struct Case
    {
        const char* what;
        bool choice;
        const char16_t* chosen;
        const char16_t* built;
        std::int32_t skin;
    };
    // The colour 1 becomes the skin only where the chosen Van is built. Health and fuel follow the
    // choice flag instead, so the third row builds the script's Coupe yet still expects the
    // parameter's health and fuel.
    const Case cases[] = {
        {"the player's car", true, u"Van", u"Van", 1},
        {"the script's car: no car choice", false, u"Van", u"Coupe", 0},
        // A new career's prologue: no car chosen yet, so the script's car, not one at random.
        {"the script's car: none chosen yet", true, u"", u"Coupe", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* create = Add(new kxCreateCar());
        create->typeName = u"Coupe";
        create->maxHealth = 800.0f;
        auto* parameter = new kxRushCreatePlayerParameter();
        parameter->carType = c.chosen;
        parameter->colour = 1;
        parameter->healthFactor = 0.5f;
        parameter->fuel = 12.0f;
        parameter->automaticGears = 0;
        parameter->ai = 1;
        AddScriptParameter(manager, parameter);
        if (c.choice)
        {
            parameter->FireWithSubject({create->id});
        }
        else
        {
            parameter->ApplyToCars({create->id}, false);
        }
        ASSERT_EQ(create->createdCars.size(), 1u) << "the node was fired";
        const kxCar* car = Car(create->createdCars[0]);
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->carType->name, c.built);
        EXPECT_EQ(car->skinIndex, c.skin);
        // With the choice, the node's 800 times the factor 0.5 gives 400; without it neither
        // number shows in the car, which has 1000.
        EXPECT_EQ(car->health, c.choice ? 400.0f : 1000.0f);
        EXPECT_EQ(car->fuel, c.choice ? 12.0f : 60.0f);
        EXPECT_EQ(car->automaticGears, 0);
        EXPECT_EQ(car->bumpFlag, 1);
        EXPECT_EQ(car->lightsOn, 1);
        EXPECT_EQ(car->allowSpot, 1);
    }
}

} // namespace
