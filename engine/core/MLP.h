#pragma once
// Engine states: every screen of the program (menus, the loading screen, the console, the game itself,
// the engine object) is an MLP. The engine keeps one current state and a stack of covered ones and calls
// their operations once per frame; each state also owns a table of console commands looked up by their
// exact upper-case word.
#include <map>
#include <string>

class MLP;

// One console command; it lives as long as the program, so it has no virtual destructor.
class kxConsoleCommand
{
public:
    // `arguments` is the text after the command word (see kxEngine::RunFrame).
    virtual void Execute(const std::u16string& arguments) = 0;

    MLP* owner = nullptr;
    std::u16string name;

protected:
    kxConsoleCommand() = default;
    explicit kxConsoleCommand(std::u16string commandName) : name(std::move(commandName)) {}
    ~kxConsoleCommand() = default;
};

class MLP
{
public:
    MLP();
    virtual ~MLP();
    MLP(const MLP&) = delete;
    MLP& operator=(const MLP&) = delete;

    // The frame time is the engine's frameTime; none of these take arguments.
    virtual void HandleInput() {}
    virtual void Update() {}
    virtual void Render() {}
    virtual void Activate() {}
    virtual void Deactivate() {}
    // Dropped from the engine's stack; the engine does not delete the state.
    virtual void Release() {}

    // A name already in the table keeps its first command; the command records this state as owner anyway.
    void AddCommand(kxConsoleCommand* command);
    // Returns the number of entries erased (0 or 1); the owner is cleared in both cases.
    int RemoveCommand(kxConsoleCommand* command);
    // Exact (case-sensitive) lookup; true when the word is in the table, whatever the command did.
    bool ExecuteCommand(const std::u16string& word, const std::u16string& arguments);

    // Not owned.
    std::map<std::u16string, kxConsoleCommand*> commands;
    // Seconds spent as the current state.
    float time = 0.0f;
    // Fade value, 0 to 1; 1 is opaque.
    float alpha = 0.0f;
    std::u16string name;
    // The engine does no input handling of its own while this state is current.
    bool skipEngineInput = false;
    bool updateWhenCovered = false;
    bool keepWhenCovered = false;
};
