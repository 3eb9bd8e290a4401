#include "support/SayWhy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

class SaysWhyAtFirstFailure final : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override { said = false; }
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.failed() || said)
        {
            return;
        }
        said = true;
        std::error_code unknown;
        SayWhy(getpid(), std::filesystem::current_path(unknown).string());
    }

private:
    bool said = false;
};

} // namespace

void SayWhy(pid_t pid, const std::string& folder)
{
    if (pid == getpid())
    {
        // gdb, a child of this process, may look at its parent where the kernel only lets a process look at its
        // own children (Yama's ptrace scope 1).
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    }
    // The helper writes to the same output: what the test printed comes first.
    std::cout.flush();
    std::fflush(stdout);
    std::string script = VR_SAY_WHY;
    std::string shell = "bash";
    std::string process = pid > 0 ? std::to_string(pid) : std::string();
    std::string where = folder;
    char* arguments[] = {shell.data(), script.data(), process.data(), where.data(), nullptr};
    pid_t helper = 0;
    if (posix_spawnp(&helper, "bash", nullptr, nullptr, arguments, environ) != 0)
    {
        std::printf("say-why: %s could not be started\n", VR_SAY_WHY);
        return;
    }
    int status = 0;
    waitpid(helper, &status, 0);
    std::fflush(stdout);
}

bool SayWhyAtEachTestsFirstFailure()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new SaysWhyAtFirstFailure());
    return true;
}
