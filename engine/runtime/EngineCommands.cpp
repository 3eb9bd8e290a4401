/*
 * Turns console words into changes of engine state, one small command object per word.
 * AddEngineCommands puts the objects into the engine's table, and Execute then reads its argument
 * text through ParseSwitch, FirstNonBlank or ToFloat. Results go into the engine, its video object
 * or the log, not into the command. A command that works on the engine reaches it through its
 * owner pointer, which must be set before Execute runs.
 */
#include "engine/runtime/EngineCommands.h"

#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"

namespace
{

// Only the space character counts as blank, so a tab ends the scan. For empty or all-blank text
// the result equals text.size() and must be checked before it is used as an index.
std::size_t FirstNonBlank(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ')
    {
        ++i;
    }
    return i;
}

// Returns the new flag word with the other bits untouched. With flags 5 and bit 4, "0" gives 1,
// "1" gives 5 and an empty argument toggles to 1.
std::uint32_t Switched(std::uint32_t flags, std::uint32_t bit, std::u16string_view arguments)
{
    switch (ParseSwitch(arguments))
    {
    case 0:
        return flags & ~bit;
    case 1:
        return flags | bit;
    default:
        return flags ^ bit;
    }
}

// Commands in the engine's table have the engine as owner.
kxEngine& Owner(kxConsoleCommand& command)
{
    // The cast is unchecked, so owner must really point to a kxEngine.
    return *static_cast<kxEngine*>(command.owner);
}

class kxExitCommand final : public kxConsoleCommand
{
public:
    kxExitCommand() : kxConsoleCommand(u"EXIT") {}
    void Execute(const std::u16string&) override { Owner(*this).StopRunning(); }
};

// One class serves all the statistics words; each instance differs only in its word and the flag
// it switches.
class kxStatisticsCommand final : public kxConsoleCommand
{
public:
    kxStatisticsCommand(const char16_t* word, std::uint32_t flag) : kxConsoleCommand(word), bit(flag) {}
    void Execute(const std::u16string& arguments) override
    {
        kxEngine& engine = Owner(*this);
        engine.engineFlags = Switched(engine.engineFlags, bit, arguments);
    }

private:
    std::uint32_t bit;
};

class kxSetWarningLevelCommand final : public kxConsoleCommand
{
public:
    kxSetWarningLevelCommand() : kxConsoleCommand(u"SETWARNINGLEVEL") {}
    void Execute(const std::u16string& arguments) override
    {
        const std::size_t i = FirstNonBlank(arguments);
        // Level 3 stands when the argument is missing or does not begin with a digit from 0 to 3.
        // Only one character is read, so "25" gives 2, while "7" gives 3.
        int level = 3;
        if (i < arguments.size() && arguments[i] >= u'0' && arguments[i] <= u'3')
        {
            level = arguments[i] - u'0';
        }
        gLog->SetLevel(level);
    }
};

class kxTimeScaleCommand final : public kxConsoleCommand
{
public:
    kxTimeScaleCommand() : kxConsoleCommand(u"T") {}
    void Execute(const std::u16string& arguments) override
    {
        // An argument of 0.5 is stored as it is, while 0 or -2 becomes 0.01, so the scale stays
        // positive. There is no upper limit.
        const float value = ToFloat(arguments, static_cast<std::int32_t>(FirstNonBlank(arguments)));
        // Written so that a text reading as "nan" also gives the smallest scale.
        Owner(*this).timeScale = value >= 0.01f ? value : 0.01f;
    }
};

class kxPrintMLPStackCommand final : public kxConsoleCommand
{
public:
    kxPrintMLPStackCommand() : kxConsoleCommand(u"PRINTMLPSTACK") {}
    void Execute(const std::u16string&) override
    {
        kxEngine& engine = Owner(*this);
        const int count = static_cast<int>(engine.stack.size());
        // The current state is held apart from the stack and is listed after it: two stacked
        // states give "3 entries", with the current one as number 2.
        LogMessage(gLog, "MLPStack has %d entries", count + 1);
        for (int i = 0; i <= count; ++i)
        {
            // The loop runs one step past the stack, and the test against count keeps that step
            // from indexing outside it.
            const MLP* state = i < count ? engine.stack[static_cast<std::size_t>(i)] : engine.current;
            if (state != nullptr)
            {
                LogMessage(gLog, "%d. %s", i, state->name.c_str());
            }
            else
            {
                LogMessage(gLog, "%d. null", i);
            }
        }
    }
};

class kxWireframeCommand final : public kxConsoleCommand
{
public:
    kxWireframeCommand() : kxConsoleCommand(u"WIREFRAME") {}
    void Execute(const std::u16string& arguments) override
    {
        // This flag lives in the video object, so the command does nothing without one.
        kxVideo* video = Owner(*this).video.get();
        if (video != nullptr)
        {
            video->deviceFlags = static_cast<std::int32_t>(
                Switched(static_cast<std::uint32_t>(video->deviceFlags), kVideoWireframe, arguments));
        }
    }
};

class kxMemReportCommand final : public kxConsoleCommand
{
public:
    kxMemReportCommand() : kxConsoleCommand(u"MEMREPORT") {}
    void Execute(const std::u16string&) override {}
};

class kxSleepTimeCommand final : public kxConsoleCommand
{
public:
    kxSleepTimeCommand() : kxConsoleCommand(u"SLEEPTIME") {}
    void Execute(const std::u16string& arguments) override { Owner(*this).sleepTime = ToFloat(arguments); }
};

// Built before the program starts, like the engine itself.
kxSleepTimeCommand sleepTimeCommand;

} // namespace

// Only the first non-blank character decides: "10" reads as 1 and "ON" as -1.
int ParseSwitch(std::u16string_view arguments)
{
    const std::size_t i = FirstNonBlank(arguments);
    if (i < arguments.size())
    {
        if (arguments[i] == u'0')
        {
            return 0;
        }
        if (arguments[i] == u'1')
        {
            return 1;
        }
    }
    return -1;
}

void AddEngineCommands(kxEngine& engine)
{
    // The last entry is a static object and must never be deleted, unlike the others, which are
    // allocated anew on each call.
    kxConsoleCommand* commands[] = {
        new kxExitCommand(),
        new kxStatisticsCommand(u"FPS", kEngineShowFps),
        new kxStatisticsCommand(u"POLY", kEngineShowPolygons),
        new kxStatisticsCommand(u"VERTEX", kEngineShowVertices),
        new kxStatisticsCommand(u"RENDERCALL", kEngineShowRenderCalls),
        new kxStatisticsCommand(u"SHADERVAR", kEngineShowShaderVars),
        new kxStatisticsCommand(u"SHADERVARIGNORE", kEngineShowShaderVarsIgnored),
        new kxStatisticsCommand(u"TEXSWITCH", kEngineShowTextureSwitches),
        new kxSetWarningLevelCommand(),
        new kxTimeScaleCommand(),
        new kxPrintMLPStackCommand(),
        new kxWireframeCommand(),
        new kxMemReportCommand(),
        &sleepTimeCommand,
    };
    for (kxConsoleCommand* command : commands)
    {
        engine.AddCommand(command);
    }
}
