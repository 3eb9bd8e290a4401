#pragma once
// What a red run of a test that shows the game or the editor on an X server tells of itself: the windows the
// server holds, whether the program still runs and where its threads wait, the end of its log. The end-to-end
// scripts' own helper (tests/e2e/say-why.sh) says it, bounded in time and output, so that every X test's
// failure reads alike.
#include <string>

#include <sys/types.h>

// Says why for the program `pid` (none when not above 0: one that has ended) and its game folder `folder` (none
// when empty).
void SayWhy(pid_t pid, const std::string& folder);

// From the call on, each test's first failure says why for this process, with the folder that is current at
// that moment as its game folder: the in-process harnesses run the game and the editor in a folder of the test's
// own that is current while the test runs. Returns true, so that a test file can call it as it starts.
bool SayWhyAtEachTestsFirstFailure();
