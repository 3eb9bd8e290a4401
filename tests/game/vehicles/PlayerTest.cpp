/*
 * Checks that a kxPlayer finds its car and character by looking up its stored identifiers in the
 * registry that the global GameEntities points to, and gets null when an identifier fits nothing
 * of that class or no registry is set.
 */
#include <gtest/gtest.h>

#include "engine/net/NetNode.h"
#include "game/common/GameEntities.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/people/Character.h"
#include "game/vehicles/drivers/Player.h"

namespace
{

TEST(Player, FindsItsCarAndCharacterByIdentifierAndClass)
{
    kxServerNode registry;
    kxCar car(nullptr, 0);
    kxCharacter character(u"Player\\Hero");
    registry.AddWithId(&car, 5);
    registry.AddWithId(&character, 6);
    // The lookups go through this global, so it is set before them and cleared before the test
    // ends, while the registry on the stack still exists.
    GameEntities = &registry;

    kxPlayer player;
    player.carId = 5;
    player.characterId = 6;
    EXPECT_EQ(player.GetCar(), &car);
    EXPECT_EQ(player.GetCharacter(), &character);

    // An identifier of the other class, an unknown one and 0 find nothing.
    struct Case
    {
        std::int32_t carId;
        std::int32_t characterId;
    };
    for (const Case c : {Case{6, 5}, Case{99, 98}, Case{0, 0}})
    {
        player.carId = c.carId;
        player.characterId = c.characterId;
        EXPECT_EQ(player.GetCar(), nullptr) << c.carId;
        EXPECT_EQ(player.GetCharacter(), nullptr) << c.characterId;
    }

    // Without a game there is nothing to look in.
    GameEntities = nullptr;
    player.carId = 5;
    player.characterId = 6;
    EXPECT_EQ(player.GetCar(), nullptr);
    EXPECT_EQ(player.GetCharacter(), nullptr);
}

} // namespace
