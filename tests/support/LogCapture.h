#pragma once
// Records the lines that reach the program's log (gLog) while it lives, at the level given.
#include <string>
#include <vector>

#include "engine/kernel/Log.h"

class LogCapture
{
public:
    explicit LogCapture(int level = 0) : sink(new Sink)
    {
        gLog->AddSink(sink);
        sink->SetLevel(level);
    }
    ~LogCapture()
    {
        gLog->RemoveSink(sink);
        delete sink;
        gLog->RecomputeLevel();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::u16string>& Lines() const { return sink->lines; }

private:
    struct Sink : kxConsoleSink
    {
        void Write(const std::u16string& text) override { lines.push_back(text); }
        std::vector<std::u16string> lines;
    };
    Sink* sink;
};
