#include "engine/core/MLP.h"

MLP::MLP() : name(u"Unknown MLP") {}

MLP::~MLP()
{
    // Anything that prints the state while it is torn down shows it as gone.
    name = u"Destroyed MLP";
}

void MLP::AddCommand(kxConsoleCommand* command)
{
    commands.emplace(command->name, command);
    command->owner = this;
}

int MLP::RemoveCommand(kxConsoleCommand* command)
{
    const auto erased = commands.erase(command->name);
    command->owner = nullptr;
    return static_cast<int>(erased);
}

bool MLP::ExecuteCommand(const std::u16string& word, const std::u16string& arguments)
{
    const auto it = commands.find(word);
    if (it == commands.end())
    {
        return false;
    }
    it->second->Execute(arguments);
    return true;
}
