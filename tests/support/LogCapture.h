#pragma once
// Records the lines that reach the program's log (gLog) while it lives, up to the level given (every
// level by default). It starts with every outside source forgotten, so lines an earlier test's peers wrote
// hold nothing back.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"

class LogCapture
{
public:
    explicit LogCapture(int level = 3) : sink(new Sink)
    {
        gLog->ForgetSources();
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
    // Whether any line contains `fragment`.
    bool Has(std::u16string_view fragment) const
    {
        for (const std::u16string& line : sink->lines)
        {
            if (line.find(fragment) != std::u16string::npos)
            {
                return true;
            }
        }
        return false;
    }
    void Clear() { sink->lines.clear(); }

private:
    struct Sink : kxConsoleSink
    {
        void Write(const std::u16string& text) override { lines.push_back(text); }
        std::vector<std::u16string> lines;
    };
    Sink* sink;
};
