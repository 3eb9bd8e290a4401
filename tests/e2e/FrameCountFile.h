#pragma once
// The frame count a game program tells the test that plays it from outside: at the start of each frame the count
// goes into a file, which the test reads to wait for frames rather than for seconds.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

// The count is written beside the file and renamed over it: a reader sees a whole number, never one half
// written. Nothing is synced to the disk: the reader is on this machine, and a lost count is worth nothing.
class FrameCountFile
{
public:
    explicit FrameCountFile(std::string path) : path(std::move(path)), temporary(this->path + ".new") {}

    void Publish(int frames)
    {
        if (frames == published || failed)
        {
            return;
        }
        char text[16];
        const int length = std::snprintf(text, sizeof text, "%d\n", frames);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool written = fd >= 0 && ::write(fd, text, static_cast<std::size_t>(length)) == length;
        written = fd >= 0 && ::close(fd) == 0 && written;
        if (!written || std::rename(temporary.c_str(), path.c_str()) != 0)
        {
            // Once: the script that waits for the count says what it missed.
            std::fprintf(stderr, "the frame count cannot be written to %s\n", path.c_str());
            failed = true;
            return;
        }
        published = frames;
    }

private:
    std::string path;
    std::string temporary;
    int published = -1;
    bool failed = false;
};

