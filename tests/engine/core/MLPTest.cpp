/*
 * Checks how a command table adopts, finds and releases commands, using a command that records its
 * runs and its last arguments. The table stores plain pointers to commands that the tests own as
 * locals.
 */
#include <gtest/gtest.h>

#include "engine/core/MLP.h"

namespace
{

class CountingCommand final : public kxConsoleCommand
{
public:
    explicit CountingCommand(const char16_t* word) : kxConsoleCommand(word) {}
    void Execute(const std::u16string& arguments) override
    {
        ++runs;
        lastArguments = arguments;
    }
    int runs = 0;
    std::u16string lastArguments;
};

TEST(MLP, CommandTableIsExactAndKeepsTheFirstOfAName)
{
    MLP state;
    CountingCommand first(u"FPS");
    CountingCommand second(u"FPS");
    state.AddCommand(&first);
    state.AddCommand(&second);
    // The duplicate gets its owner set as well, although running the word reaches only the first
    // command added.
    EXPECT_EQ(second.owner, &state);

    EXPECT_TRUE(state.ExecuteCommand(u"FPS", u"1"));
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(first.lastArguments, u"1");
    EXPECT_EQ(second.runs, 0);
    // The console upper-cases what it queues; the table itself matches exactly.
    EXPECT_FALSE(state.ExecuteCommand(u"fps", u""));
    EXPECT_FALSE(state.ExecuteCommand(u"EXIT", u""));
}

TEST(MLP, RemovingClearsTheOwnerEvenWhenAbsent)
{
    MLP state;
    CountingCommand command(u"EXIT");
    CountingCommand stranger(u"T");
    state.AddCommand(&command);
    EXPECT_EQ(state.RemoveCommand(&command), 1);
    EXPECT_EQ(command.owner, nullptr);
    EXPECT_FALSE(state.ExecuteCommand(u"EXIT", u""));

    // The owner is set by hand, so the table does not hold this command: removal reports 0 entries
    // but still clears the pointer.
    stranger.owner = &state;
    EXPECT_EQ(state.RemoveCommand(&stranger), 0);
    EXPECT_EQ(stranger.owner, nullptr);
}

TEST(MLP, FreshStateIsUnknownAndTransparent)
{
    MLP fresh;
    EXPECT_EQ(fresh.name, u"Unknown MLP");
    EXPECT_EQ(fresh.alpha, 0.0f);
    EXPECT_EQ(fresh.time, 0.0f);
    // The three flags are joined with OR, so one set flag is enough to fail this line.
    EXPECT_FALSE(fresh.skipEngineInput || fresh.updateWhenCovered || fresh.keepWhenCovered);
    EXPECT_TRUE(fresh.commands.empty());
}

} // namespace
