// A new player's first hour, played as a person plays it: velvet-run in a copy of the sample game folder with
// an empty settings folder, in a window on the virtual X server this test runs on, driven only through that
// server's keyboard and mouse (XTest). The program is the game as it stands on a clock its frames drive
// (velvet-run-frame-paced, named by VR_VELVET_RUN): each frame is 1/60 s of game time, so a busy machine slows
// the game down rather than making the car go further between two of the hands' moves. A small route follower
// holds the arrow keys: it reads where the car is from the game's trace lines ("-W3") and steers for the next
// corner.
//
// Two tests, split where the player quits the game and starts it again, each a game of its own.
// New Career: the prologue is driven round its block and won, and its end leads to the select menu. A name is
// typed into the name box and Mission 1 started; the first try ends in the canal, its high-score screen shows
// the loss and leads back to the select menu, where the race is tried again and won over two laps. The game
// is quit through its menu: the settings file holds the name with the best time, and is the career the second
// test starts from (FirstHourSettings.h).
// The saved career: the game is started again, and the career's next mission, the taxi shift, starts with the
// name typed before. In the cab a passenger is picked up and delivered; the cab then drives into the canal,
// which ends the shift on the taxi score table and leads back to the select menu. The shift is started again:
// it plays with no score table left over it, and a fare is found, picked up and delivered by what the screen
// shows a player (the fare's and the drop-off's marks on the mini-map, which turns with the car), not by where
// the game says the car is. Escape and the main menu's Career lead back to the select menu.
//
// Every wait is for a line of the game's log ("Console.RTF") or for the screen to show something; the limits
// are only a last resort for a game that went wrong. The driver by the mini-map keeps time by the car's trace
// lines (ten a second of game time), reading nothing from them. With VR_E2E_SHOTS naming a folder, the screen
// is written there as a picture (".ppm") at each step.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/FirstHourSettings.h"
#include "e2e/FrameGate.h"
#include "e2e/XScreen.h"
#include "support/SayWhy.h"
#include "support/TempDir.h"

extern char** environ;

namespace
{

using Clock = std::chrono::steady_clock;

// The last resorts for a step of the game. The game's clock moves with its frames, so a step's length in
// seconds of wall time is the machine's pace: a step fails when the car has driven ten minutes of the game's
// time (its trace lines, ten a game second) without getting there, which no step that works comes near, or
// when the game stood still, its log gaining no line for a quarter of an hour (a step that works adds a line
// within a few of its frames, or loads a mission in some seconds alone and ten times that when busy).
constexpr int kStepTraceLimit = 10 * 60 * 10;
constexpr auto kStillLimit = std::chrono::minutes(15);
// The frames a steered game runs between two of the test's looks: a tenth of a second of its time.
constexpr int kGateFrames = 6;
constexpr const char* kName = "Ann";

// The screen's pixel of the window's point: the window is the X server's whole screen.
struct Point
{
    int x;
    int y;
};
constexpr Point kNameBox{500, 118};
constexpr Point kStartButton{667, 563};

// The game's log, read as it grows: the text of each whole line, without the rich-text codes.
class GameLog
{
public:
    explicit GameLog(std::string file) : path(std::move(file))
    {
        // The folder is watched, not the file, which the game may not have made yet.
        growth = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        const std::string folder = std::filesystem::path(path).parent_path().string();
        if (growth >= 0 && inotify_add_watch(growth, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO) < 0)
        {
            close(growth);
            growth = -1;
        }
    }
    ~GameLog()
    {
        if (growth >= 0)
        {
            close(growth);
        }
    }
    GameLog(const GameLog&) = delete;
    GameLog& operator=(const GameLog&) = delete;

    // Returns once the log has grown (or, with `alsoFile` named, that file of the game's folder has changed) or
    // `limit` has passed: a step that must follow a line comes within a moment of it, however long a poll's sleep
    // would have been.
    void WaitForGrowth(std::chrono::milliseconds limit, const std::string& alsoFile = {})
    {
        if (growth < 0)
        {
            std::this_thread::sleep_for(std::min(limit, std::chrono::milliseconds(10)));
            return;
        }
        const std::string logName = std::filesystem::path(path).filename().string();
        const auto until = Clock::now() + limit;
        for (auto now = Clock::now(); now < until; now = Clock::now())
        {
            pollfd watched{growth, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            if (poll(&watched, 1, static_cast<int>(std::max<long>(left, 1))) <= 0)
            {
                return;
            }
            alignas(inotify_event) char events[4096];
            bool wanted = false;
            for (ssize_t got = read(growth, events, sizeof events); got > 0; got = read(growth, events, sizeof events))
            {
                for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    const std::string name = event->len > 0 ? std::string(event->name) : std::string();
                    wanted = wanted || name == logName || (!alsoFile.empty() && name == alsoFile);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            if (wanted)
            {
                return;
            }
        }
    }

    // Reads what was added since the last call; false when nothing was.
    bool Poll()
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
        {
            return false;
        }
        in.seekg(static_cast<std::streamoff>(offset));
        std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bool added = false;
        std::size_t start = 0;
        for (std::size_t end = chunk.find("\\par\r\n"); end != std::string::npos; end = chunk.find("\\par\r\n", start))
        {
            lines.push_back(Plain(chunk.substr(start, end - start)));
            start = end + 6;
            added = true;
        }
        offset += start;
        return added;
    }

    // The first line from `from` on that contains `text`; -1 when none.
    long Find(const std::string& text, std::size_t from) const
    {
        for (std::size_t i = from; i < lines.size(); ++i)
        {
            if (lines[i].find(text) != std::string::npos)
            {
                return static_cast<long>(i);
            }
        }
        return -1;
    }

    std::size_t Count() const { return lines.size(); }
    const std::string& Line(std::size_t i) const { return lines[i]; }

private:
    // Drops the colour codes ("\cf0 ") and the escapes of backslashes and braces.
    static std::string Plain(const std::string& raw)
    {
        std::string text;
        for (std::size_t i = 0; i < raw.size(); ++i)
        {
            if (raw[i] == '\r' || raw[i] == '\n')
            {
                continue;
            }
            if (raw[i] == '\\' && i + 1 < raw.size())
            {
                if (raw.compare(i + 1, 2, "cf") == 0 && i + 4 < raw.size())
                {
                    i += 4; // "\cfN" and the space after it
                    continue;
                }
                text += raw[++i];
                continue;
            }
            text += raw[i];
        }
        return text;
    }

    std::string path;
    std::size_t offset = 0;
    std::vector<std::string> lines;
    int growth = -1;
};

// The X server's keyboard and mouse, as a person's hands.
class Hands
{
public:
    Hands() : display(XOpenDisplay(nullptr)) {}
    ~Hands()
    {
        if (display != nullptr)
        {
            for (const KeySym held : std::vector<KeySym>(down))
            {
                Up(held);
            }
            XCloseDisplay(display);
        }
    }
    bool Ready() const { return display != nullptr; }

    void Down(KeySym key)
    {
        if (std::find(down.begin(), down.end(), key) == down.end())
        {
            Send(key, true);
            down.push_back(key);
        }
    }
    void Up(KeySym key)
    {
        if (std::find(down.begin(), down.end(), key) != down.end())
        {
            Send(key, false);
            std::erase(down, key);
        }
    }
    void Hold(KeySym key, bool on) { on ? Down(key) : Up(key); }
    // Pressed and let go: the game reads every press of a frame, however short.
    void Tap(KeySym key)
    {
        Send(key, true);
        Send(key, false);
    }
    void Type(const std::string& text)
    {
        for (const char c : text)
        {
            const bool upper = c >= 'A' && c <= 'Z';
            if (upper)
            {
                Send(XK_Shift_L, true);
            }
            Tap(static_cast<KeySym>(upper ? c - 'A' + 'a' : c));
            if (upper)
            {
                Send(XK_Shift_L, false);
            }
        }
    }
    void Click(Point at)
    {
        XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }
    void ReleaseAll()
    {
        for (const KeySym held : std::vector<KeySym>(down))
        {
            Up(held);
        }
    }
    // Returns once the server has taken everything sent so far: its events are on their way to the game.
    void Sync() { XSync(display, False); }

private:
    void Send(KeySym key, bool press)
    {
        // A few milliseconds of the server's own time between keys, as a quick typist's: a release and a press
        // of one key within the same millisecond read as the key's auto-repeat.
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), press ? True : False, kKeyGap);
        XFlush(display);
    }
    static constexpr unsigned long kKeyGap = 5;

    Display* display;
    std::vector<KeySym> down;
};

struct Point2
{
    float x;
    float z;
};

// Where the player's car is, from the human driver's trace line.
struct Pose
{
    float x = 0.0f;
    float z = 0.0f;
    float heading = 0.0f; // degrees: 0 along +z, 90 along +x
    float speed = 0.0f;   // km/h
};

// The human driver's trace line, ten a second of game time while a car is driven.
bool IsCarTrace(const std::string& line)
{
    return line.rfind("kxHumanDriver: car at ", 0) == 0;
}

bool ParsePose(const std::string& line, Pose& pose)
{
    const std::size_t at = line.find("kxHumanDriver: car at ");
    if (at == std::string::npos)
    {
        return false;
    }
    float y = 0.0f;
    int gear = 0;
    return std::sscanf(line.c_str() + at, "kxHumanDriver: car at %f %f %f heading %f speed %f gear %d", &pose.x, &y,
                       &pose.z, &pose.heading, &pose.speed, &gear) == 6;
}

// A corner of the route: where to go, how fast to get there, and how near counts as there.
struct Waypoint
{
    float x;
    float z;
    float speed;     // km/h on the way
    float arrive;    // km/h when close; 0 stops the car there
    float radius = 60.0f;
};

// What a player reads off the screen (800 by 600, the game's window covering it).

struct Rgb
{
    int r;
    int g;
    int b;
};

Rgb Channels(unsigned long pixel)
{
    return Rgb{static_cast<int>((pixel >> 16) & 255), static_cast<int>((pixel >> 8) & 255),
               static_cast<int>(pixel & 255)};
}

// The taxi score table's full-screen picture: dark green from top to bottom.
bool ScoreTableShown(const ScreenImage& screen)
{
    std::size_t green = 0;
    for (const unsigned long pixel : screen.pixels)
    {
        const auto [r, g, b] = Channels(pixel);
        green += (g > r + 8 && g > b + 4 && r < 70 && g < 100 && b < 70) ? 1 : 0;
    }
    return green * 2 > screen.pixels.size();
}

// The mini-map in the bottom-right corner: 160 pixels across, round, the car at its centre, the way the car
// looks pointing up; 100 world units (10 metres) are some 6 of its pixels, and a mark further than 66 pixels
// stays at its rim in its direction.
constexpr int kMapCentreX = 720;
constexpr int kMapCentreY = 520;
constexpr float kMapReach = 66.0f;
// The car stands some 5 pixels ahead of the map's centre (the camera, which the map centres, is behind it).
constexpr int kCarAhead = 5;
// km/h per pixel a tenth of a second along the map: 10 tenths, 100 units to 6.14 pixels, 0.36 km/h a unit a
// second.
constexpr float kKmhPerMapPixelPerTick = 10.0f / 0.0614f * 0.36f;

bool MiniMapShown(const ScreenImage& screen)
{
    int rim = 0;
    for (int y = kMapCentreY - 80; y < kMapCentreY + 80; ++y)
    {
        for (int x = kMapCentreX - 80; x < kMapCentreX + 80; ++x)
        {
            const auto [r, g, b] = Channels(screen.At(x, y));
            rim += (r > 205 && g > 205 && b > 215 && b >= r) ? 1 : 0;
        }
    }
    return rim > 300;
}

// The mini-map's marks: a waiting fare (yellow) and, while one rides, its drop-off (green).
enum class MapMark
{
    Fare,
    Dropoff,
};

// Where a mark lies from the car: pixels on the map, and degrees right of straight ahead.
struct MarkSeen
{
    bool seen = false;
    float distance = 0.0f;
    float bearing = 0.0f;
};

MarkSeen FindMark(const ScreenImage& screen, MapMark mark)
{
    float sumX = 0.0f;
    float sumY = 0.0f;
    int count = 0;
    for (int y = kMapCentreY - 76; y < kMapCentreY + 76; ++y)
    {
        for (int x = kMapCentreX - 76; x < kMapCentreX + 76; ++x)
        {
            const float dx = static_cast<float>(x - kMapCentreX);
            const float dy = static_cast<float>(y - kMapCentreY);
            // The car's own amber dot is no mark.
            if (dx * dx + dy * dy < 25.0f || dx * dx + dy * dy > 76.0f * 76.0f)
            {
                continue;
            }
            const auto [r, g, b] = Channels(screen.At(x, y));
            const bool match = mark == MapMark::Fare ? (r > 220 && g > 170 && b < 90) : (g > 200 && r < 120 && b < 150);
            if (match)
            {
                sumX += dx;
                sumY += dy;
                ++count;
            }
        }
    }
    MarkSeen seen;
    if (count < 6)
    {
        return seen;
    }
    // From the car, which stands a little ahead of the map's centre.
    const float x = sumX / static_cast<float>(count);
    const float y = sumY / static_cast<float>(count) + static_cast<float>(kCarAhead);
    seen.seen = true;
    seen.distance = std::hypot(x, y);
    seen.bearing = std::atan2(x, -y) * 180.0f / 3.14159265f;
    return seen;
}

// The mini-map's streets are light grey between the darker blocks.
bool StreetAt(const ScreenImage& screen, int x, int y)
{
    const auto [r, g, b] = Channels(screen.At(x, y));
    return r > 150 && g > 150 && b > 150 && r < 215 && g < 215 && b < 220 && std::abs(r - b) < 30;
}

// The middle of the street the car is in, on the map's row y: the run of street pixels nearest the map's
// centre line; false where there is none near or the row runs along a crossing street.
bool StreetMiddle(const ScreenImage& screen, int y, float& middle)
{
    int found = -1;
    for (int d = 0; d <= 16 && found < 0; ++d)
    {
        for (const int x : {kMapCentreX - d, kMapCentreX + d})
        {
            if (found < 0 && StreetAt(screen, x, y))
            {
                found = x;
            }
        }
    }
    if (found < 0)
    {
        return false;
    }
    int left = found;
    int right = found;
    while (left > kMapCentreX - 40 && StreetAt(screen, left - 1, y))
    {
        --left;
    }
    while (right < kMapCentreX + 40 && StreetAt(screen, right + 1, y))
    {
        ++right;
    }
    if (right - left < 4 || right - left > 26)
    {
        return false;
    }
    middle = 0.5f * static_cast<float>(left + right);
    return true;
}

// The street ahead of the car on the map: its line's angle (degrees right of straight up) and how far its
// middle lies right of the car (pixels), from rows some 100 and 260 units ahead; from one row alone the angle
// is 0. False where neither row shows the street (a crossing, or no street).
bool StreetAhead(const ScreenImage& screen, float& angle, float& offset)
{
    float near = 0.0f;
    float far = 0.0f;
    const bool nearSeen = StreetMiddle(screen, kMapCentreY - kCarAhead - 6, near);
    const bool farSeen = StreetMiddle(screen, kMapCentreY - kCarAhead - 16, far);
    angle = nearSeen && farSeen ? std::atan2(far - near, 10.0f) * 180.0f / 3.14159265f : 0.0f;
    offset = (nearSeen ? near : far) - static_cast<float>(kMapCentreX);
    return nearSeen || farSeen;
}

// A street crosses where the car is, on the side (-1 left, 1 right).
bool CrossStreetAtCar(const ScreenImage& screen, int side)
{
    const int y = kMapCentreY - kCarAhead;
    int street = 0;
    for (int d = 12; d <= 22; ++d)
    {
        street += StreetAt(screen, kMapCentreX + side * d, y) ? 1 : 0;
    }
    return street >= 9;
}

// How far the map moved down between two pictures (the car drove that far on), in pixels, from columns
// either side of the car's street; false where the columns show nothing to tell by.
bool MapShift(const ScreenImage& before, const ScreenImage& after, float& shift)
{
    constexpr int kLow = -2;
    constexpr int kHigh = 8;
    const auto light = [](const ScreenImage& screen, int x, int y) {
        const auto [r, g, b] = Channels(screen.At(x, y));
        return (r + g + b) / 3;
    };
    int darkest = 255;
    int lightest = 0;
    std::vector<long> cost;
    for (int s = kLow; s <= kHigh; ++s)
    {
        long sum = 0;
        for (const int dx : {-24, -22, -20, 20, 22, 24})
        {
            for (int y = kMapCentreY - 48; y <= kMapCentreY + 40; ++y)
            {
                const int x = kMapCentreX + dx;
                const int was = light(before, x, y - s);
                sum += std::abs(light(after, x, y) - was);
                darkest = std::min(darkest, was);
                lightest = std::max(lightest, was);
            }
        }
        cost.push_back(sum);
    }
    if (lightest - darkest < 60)
    {
        return false;
    }
    const auto best = static_cast<int>(std::min_element(cost.begin(), cost.end()) - cost.begin());
    float refined = static_cast<float>(best);
    if (best > 0 && best + 1 < static_cast<int>(cost.size()))
    {
        const float a = static_cast<float>(cost[static_cast<std::size_t>(best) - 1]);
        const float b = static_cast<float>(cost[static_cast<std::size_t>(best)]);
        const float c = static_cast<float>(cost[static_cast<std::size_t>(best) + 1]);
        const float curve = a - 2.0f * b + c;
        refined += curve > 0.0f ? 0.5f * (a - c) / curve : 0.0f;
    }
    shift = refined + static_cast<float>(kLow);
    return true;
}

// velvet-run in a game folder of its own.
class Game
{
public:
    Game(const std::string& folder, const std::string& settings) : dir(folder), settingsDir(settings) {}
    ~Game() { Stop(); }

    // Starts the game with not even its first frame (numbered 0) let through the gate, which stands its clock
    // still before that frame: the intro waits for the test that skips it (SkipIntro opens the gate).
    bool Start()
    {
        std::filesystem::remove(dir + "/Console.RTF");
        const char* exe = std::getenv("VR_VELVET_RUN");
        if (exe == nullptr || !Gate().HoldAt(-1))
        {
            return false;
        }
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry = *e;
            if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("SDL_VIDEODRIVER=", 0) != 0 &&
                entry.rfind("SDL_AUDIODRIVER=", 0) != 0)
            {
                env.push_back(entry);
            }
        }
        env.push_back("XDG_CONFIG_HOME=" + settingsDir);
        env.push_back("SDL_AUDIODRIVER=dummy");
        env.push_back("VR_FRAME_COUNT_FILE=" + dir + "/" + kCountFile);
        env.push_back("VR_FRAME_GATE_FILE=" + dir + "/" + kGateFile);
        if (drawSmall)
        {
            env.push_back("VR_DRAW_SMALL=1");
        }
        std::vector<char*> envp;
        for (std::string& entry : env)
        {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string program = exe;
        std::string window = "-F";
        std::string trace = "-W3";
        char* argv[] = {program.data(), window.data(), trace.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = dir + "/velvet-run.out";
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        const int failed = posix_spawn(&pid, exe, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        log = std::make_unique<GameLog>(dir + "/Console.RTF");
        return failed == 0;
    }
    // The frames the game has begun (0 before its first).
    int Frames() const
    {
        std::ifstream in(dir + "/" + kCountFile);
        int frames = 0;
        return in >> frames ? frames : 0;
    }
    // Where the game's frames wait for the test (FrameGate.h).
    FrameGate Gate() const { return FrameGate(dir + "/" + kGateFile); }
    static constexpr const char* kCountFile = "velvet-run.frames";
    static constexpr const char* kGateFile = "velvet-run.gate";

    // True once the process has ended (by itself).
    bool Ended()
    {
        if (pid <= 0)
        {
            return true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = 0;
            exitStatus = status;
            return true;
        }
        return false;
    }
    bool Headless() const
    {
        std::ifstream out(dir + "/velvet-run.out");
        const std::string text{std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()};
        return text.find("running headless") != std::string::npos;
    }
    void Stop()
    {
        if (pid > 0)
        {
            // A game held at the gate would close only once its patience is spent.
            Gate().Open();
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
            pid = 0;
        }
    }

    std::string dir;
    std::string settingsDir;
    // For a test that reads nothing off the screen: the pictures drawn small, shown scaled in the window.
    bool drawSmall = false;
    pid_t pid = 0;
    int exitStatus = 0;
    std::unique_ptr<GameLog> log;
};

class FirstHour : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hands.Ready()) << "no X server (the test runs under xvfb-run)";
        std::filesystem::copy(VR_GAME_DIR, folder.Path() + "/game", std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(folder.Path() + "/settings");
        game = std::make_unique<Game>(folder.Path() + "/game", folder.Path() + "/settings");
        if (const char* shots = std::getenv("VR_E2E_SHOTS"))
        {
            shotFolder = shots;
        }
    }
    void TearDown() override
    {
        hands.ReleaseAll();
        if (HasFailure() && !shotFolder.empty() && game != nullptr)
        {
            Shot("failed");
            std::error_code ignored;
            std::filesystem::copy_file(game->dir + "/Console.RTF", shotFolder + "/Console.RTF",
                                       std::filesystem::copy_options::overwrite_existing, ignored);
        }
        if (HasFailure() && game != nullptr && game->log != nullptr)
        {
            game->log->Poll();
            // The game's own lines since the last mission loaded, with the car's place every second among them.
            long from = 0;
            for (std::size_t i = 0; i < game->log->Count(); ++i)
            {
                if (game->log->Line(i).find(".kxScript loaded") != std::string::npos)
                {
                    from = static_cast<long>(i);
                }
            }
            int traces = 0;
            for (std::size_t i = static_cast<std::size_t>(from); i < game->log->Count(); ++i)
            {
                const std::string& line = game->log->Line(i);
                if (line.rfind("D3D9Video:", 0) == 0)
                {
                    continue;
                }
                if (line.rfind("kxHumanDriver:", 0) != 0 || traces++ % 10 == 0)
                {
                    std::printf("log: %s\n", line.c_str());
                }
            }
        }
        if (HasFailure() && game != nullptr)
        {
            // What the X server shows and where the game waits, before the game is stopped.
            game->Ended();
            SayWhy(game->pid, game->dir);
        }
        game.reset();
    }

    // Waits for a log line holding `text` after line `after` (the line count when the step began); `each`
    // runs at every new batch of lines. Returns the line's index, or -1 (with a failure) at a limit or when
    // the game ended. With `each`, which steers, the game's frames wait for the test (SteeredGate): the game runs
    // kGateFrames frames past the count the test read before the log, then waits until the test has read what
    // they told and sent its keys, so that the car never runs on keys the test has not had the time to change,
    // however slowly the test is let run.
    long WaitFor(const std::string& text, std::size_t after, const std::function<void()>& each = {})
    {
        auto lastLine = Clock::now();
        std::size_t counted = after;
        int traces = 0;
        std::optional<SteeredGate> steered;
        if (each)
        {
            steered.emplace(game->Gate(), [this] { return game->Frames(); }, kGateFrames);
        }
        // Lines already looked through are not looked through again: a drive's thousands of traces would make
        // every look longer.
        std::size_t unsearched = after;
        while (true)
        {
            if (steered)
            {
                steered->Look();
            }
            const bool added = game->log->Poll();
            const long at = game->log->Find(text, unsearched);
            if (at >= 0)
            {
                return at;
            }
            unsearched = std::max(unsearched, game->log->Count());
            if (added)
            {
                lastLine = Clock::now();
                for (; counted < game->log->Count(); ++counted)
                {
                    traces += IsCarTrace(game->log->Line(counted)) ? 1 : 0;
                }
            }
            if (traces > kStepTraceLimit)
            {
                ADD_FAILURE() << "the car drove ten minutes of game time and the log never said \"" << text << "\"";
                return -1;
            }
            if (game->Ended())
            {
                ADD_FAILURE() << "the game ended before its log said \"" << text << "\"";
                return -1;
            }
            if (game->Headless())
            {
                // xvfb-run-test.sh tries again on a new server when it reads this.
                std::printf("Failed creating window: the game found no display and runs headless\n");
                ADD_FAILURE() << "the game runs headless";
                return -1;
            }
            if (Clock::now() - lastLine > kStillLimit)
            {
                ADD_FAILURE() << "the game's log stood still and never said \"" << text << "\"";
                return -1;
            }
            if (added && each)
            {
                each();
            }
            if (steered)
            {
                // The keys the game has been sent are with the X server.
                hands.Sync();
                steered->Answered();
            }
            game->log->WaitForGrowth(std::chrono::milliseconds(250), each ? Game::kCountFile : std::string());
        }
    }
    std::size_t Mark() const { return game->log->Count(); }

    // The intro, which Escape skips. The movie plays on the game's clock for its four seconds, and the game
    // starts with its first frame held at the gate, which stands that clock still (Game::Start): the movie cannot
    // end however long the test takes to come to it. The log must say that the key stopped it; then the gate
    // lets the frames run.
    void SkipIntro()
    {
        ASSERT_GE(WaitFor("kxIntroMoviePlayer: Playing", 0), 0);
        hands.Tap(XK_Escape);
        hands.Sync();
        const long end = WaitFor("kxIntroMoviePlayer: Intro1.AVI ", 0);
        game->Gate().Open();
        ASSERT_GE(end, 0);
        const std::string& ending = game->log->Line(static_cast<std::size_t>(end));
        EXPECT_NE(ending.find("stopped after"), std::string::npos) << "Escape did not stop the intro: " << ending;
        ASSERT_GE(WaitFor("kxEngine: Using Main for", 0), 0);
    }

    // Enter on a race's best-times screen: the race's end says how it went, and the select menu shows.
    void LeaveBestTimes(const std::string& outcome)
    {
        const std::size_t mark = Mark();
        hands.Tap(XK_Return);
        ASSERT_GE(WaitFor("kxFinish: the race is " + outcome, mark), 0);
        ASSERT_GE(WaitFor("kxEngine: Using SelectMenu for", mark), 0);
    }
    // Escape from the game to the main menu, one step up or down from its first item and Enter: `then` shows
    // what it led to.
    void ChooseOnMainMenu(KeySym step, const std::string& then)
    {
        const std::size_t mark = Mark();
        hands.Tap(XK_Escape);
        ASSERT_GE(WaitFor("kxEngine: Using Main for", mark), 0);
        hands.Tap(step);
        hands.Tap(XK_Return);
        ASSERT_GE(WaitFor(then, mark), 0);
    }
    // The select menu's Start: the mission loads with the player's name.
    void StartMission(const std::string& script)
    {
        const std::size_t mark = Mark();
        hands.Click(kStartButton);
        ASSERT_GE(WaitFor(std::string("kxNewSelectMenu: Player 1 is ") + kName + " in", mark), 0);
        ASSERT_GE(WaitFor("Scripts\\" + script + ".kxScript loaded", mark), 0);
    }

    void Shot(const std::string& name)
    {
        ScreenImage screen;
        if (shotFolder.empty())
        {
            return;
        }
        // Only when pictures are asked for: a moment for what the log just said to reach the screen.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (!GrabScreen(screen))
        {
            return;
        }
        std::ofstream out(shotFolder + "/" + std::to_string(++shots) + "-" + name + ".ppm", std::ios::binary);
        out << "P6\n" << screen.width << " " << screen.height << "\n255\n";
        for (const unsigned long p : screen.pixels)
        {
            out.put(static_cast<char>((p >> 16) & 255)).put(static_cast<char>((p >> 8) & 255)).put(static_cast<char>(p & 255));
        }
    }

    // Drives along the waypoints, reading the car's trace lines from line `after` on, until `done` appears in
    // the log (true) or the limit passes. The car steers for a point a little ahead of it on the line between
    // the waypoints (further ahead the faster it goes), so that it follows the streets rather than cutting
    // for each corner; it slows for the corners and holds the last waypoint.
    bool Drive(const std::vector<Waypoint>& route, std::size_t after, const std::string& done, bool boost = false)
    {
        std::size_t next = 0;
        std::size_t read = after;
        float stuck = 0.0f;
        int reversing = 0;
        Point2 from{lastPose.x, lastPose.z};
        bool started = false;
        float lastHeading = 0.0f;
        const bool ok = WaitFor(done, after, [&] {
            Pose pose;
            bool fresh = false;
            for (; read < game->log->Count(); ++read)
            {
                if (ParsePose(game->log->Line(read), pose))
                {
                    fresh = true;
                    lastPose = pose;
                }
            }
            if (!fresh)
            {
                return;
            }
            pose = lastPose;
            if (!started)
            {
                from = Point2{pose.x, pose.z};
                lastHeading = pose.heading;
                started = true;
            }
            // The waypoint counts as reached a little before it, the earlier the faster the car goes.
            while (next + 1 < route.size() &&
                   std::hypot(route[next].x - pose.x, route[next].z - pose.z) < route[next].radius + 0.25f * pose.speed)
            {
                from = Point2{route[next].x, route[next].z};
                ++next;
            }
            const Waypoint& aim = route[next];
            const float to = std::hypot(aim.x - pose.x, aim.z - pose.z);
            // The point to steer for: on the line from the last waypoint to the next, ahead of the car.
            const float lineX = aim.x - from.x;
            const float lineZ = aim.z - from.z;
            const float length = std::max(std::hypot(lineX, lineZ), 1.0f);
            const float along = std::clamp(((pose.x - from.x) * lineX + (pose.z - from.z) * lineZ) / length, 0.0f,
                                           length);
            const float ahead = std::min(along + 40.0f + 0.8f * pose.speed, length);
            const float steerX = to < 60.0f ? aim.x : from.x + lineX * ahead / length;
            const float steerZ = to < 60.0f ? aim.z : from.z + lineZ * ahead / length;
            const float bearing = std::atan2(steerX - pose.x, steerZ - pose.z) * 180.0f / 3.14159265f;
            float turning = pose.heading - lastHeading;
            lastHeading = pose.heading;
            const auto wrap = [](float angle) {
                while (angle > 180.0f)
                {
                    angle -= 360.0f;
                }
                while (angle < -180.0f)
                {
                    angle += 360.0f;
                }
                return angle;
            };
            turning = wrap(turning);
            const float error = wrap(bearing - pose.heading);
            // Where the heading will be by the time a key takes effect: a car already turning toward the point
            // lets go early, so that it does not swing past the line.
            const float coming = error - 1.5f * turning;
            // Slower into the corner, from further away the faster the car goes, and while it points away.
            float wanted = aim.speed;
            if (to < 80.0f + 3.0f * std::max(0.0f, pose.speed - aim.arrive))
            {
                wanted = aim.arrive;
            }
            if (std::fabs(error) > 35.0f)
            {
                wanted = std::min(wanted, 35.0f);
            }
            if (aim.arrive == 0.0f && to < aim.radius)
            {
                wanted = 0.0f;
            }
            // A car that makes no way while driving backs off for a moment.
            stuck = pose.speed < 3.0f && wanted > 0.0f ? stuck + 1.0f : 0.0f;
            if (stuck > 25.0f)
            {
                reversing = 12;
                stuck = 0.0f;
            }
            if (reversing > 0)
            {
                --reversing;
                hands.Up(XK_Up);
                hands.Up(XK_Control_L);
                hands.Down(XK_Down);
                hands.Hold(XK_Left, error > 0.0f);
                hands.Hold(XK_Right, error < 0.0f);
                return;
            }
            hands.Hold(XK_Right, coming > 3.0f);
            hands.Hold(XK_Left, coming < -3.0f);
            hands.Hold(XK_Up, pose.speed < wanted - 3.0f);
            hands.Hold(XK_Down, pose.speed > wanted + 8.0f && pose.speed > 5.0f);
            // The boost on a long straight.
            hands.Hold(XK_Control_L, boost && to > 350.0f && std::fabs(error) < 5.0f && pose.speed > 50.0f &&
                                         pose.speed < wanted - 10.0f);
        }) >= 0;
        hands.ReleaseAll();
        return ok;
    }

    // Takes pictures of the screen until one shows what `shows` looks for (true), or the limit passes.
    bool WaitForScreen(const std::function<bool(const ScreenImage&)>& shows, const std::string& what)
    {
        const auto start = Clock::now();
        ScreenImage screen;
        while (Clock::now() - start < kStillLimit)
        {
            if (GrabScreen(screen) && shows(screen))
            {
                return true;
            }
            if (game->Ended())
            {
                ADD_FAILURE() << "the game ended before the screen showed " << what;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the screen never showed " << what;
        return false;
    }

    // Drives to the mark as a player does who reads only the mini-map, until `done` appears in the log after
    // line `after`. The street ahead on the map is kept straight up under the car; the speed is read from how
    // far the map moves under the car. To a drop-off the cab turns into the street the mark lies on, at the
    // crossing where the mark lies more to that side than ahead; close to the mark the brakes and the
    // handbrake stop it (a fare then walks to the door; a drop-off pays). A car that the map shows making no
    // way backs off for a moment. The trace lines only tell the time.
    bool DriveByMiniMap(MapMark mark, std::size_t after, const std::string& done)
    {
        enum class Phase
        {
            Along,
            Turning,
            Backing,
            Stopping,
        };
        Phase phase = Phase::Along;
        std::size_t read = after;
        int ticks = 0;
        int side = 0;
        float turnedFrom = 0.0f;
        int phaseTick = 0;
        float kmh = 0.0f;
        int measuredTick = -100;
        std::vector<float> speeds;
        float lastAngle = 0.0f;
        MarkSeen still;
        MarkSeen lastSeen;
        int stillTick = 0;
        ScreenImage screen;
        ScreenImage last;
        int lastTicks = 0;
        const auto enter = [&](Phase next) {
            phase = next;
            phaseTick = ticks;
        };
        const bool ok = WaitFor(done, after, [&] {
            int newTicks = 0;
            for (; read < game->log->Count(); ++read)
            {
                newTicks += IsCarTrace(game->log->Line(read)) ? 1 : 0;
            }
            if (newTicks == 0 || !GrabScreen(screen))
            {
                return;
            }
            ticks += newTicks;
            float angle = 0.0f;
            float offset = 0.0f;
            const bool lane = StreetAhead(screen, angle, offset);
            const MarkSeen seen = FindMark(screen, mark);
            // The speed: from how fast the mark comes nearer while it lies ahead (a point of the world, whichever
            // way the map turns), else from how far the map moved while the car goes straight along a street.
            float shift = 0.0f;
            bool reads = false;
            float reading = 0.0f;
            const float along = std::cos(seen.bearing * 3.14159265f / 180.0f);
            if (seen.seen && lastSeen.seen && along > 0.6f && seen.distance < kMapReach - 2.0f &&
                lastSeen.distance < kMapReach - 2.0f)
            {
                reads = true;
                reading = (lastSeen.distance - seen.distance) / along;
            }
            else if (phase == Phase::Along && lane && std::fabs(angle) < 4.0f && !last.pixels.empty() &&
                     MapShift(last, screen, shift))
            {
                reads = true;
                reading = shift;
            }
            lastSeen = seen;
            if (reads)
            {
                reading *= kKmhPerMapPixelPerTick / static_cast<float>(ticks - lastTicks);
                // A picture may catch the map between two frames: a reading no cab drives is passed over; the
                // middle of the last three stands.
                if (reading > -30.0f && reading < 120.0f)
                {
                    speeds.push_back(reading);
                    if (speeds.size() > 3)
                    {
                        speeds.erase(speeds.begin());
                    }
                    std::vector<float> sorted = speeds;
                    std::sort(sorted.begin(), sorted.end());
                    kmh = sorted[sorted.size() / 2];
                    measuredTick = ticks;
                }
            }
            const bool known = ticks - measuredTick <= 5;
            if (!known)
            {
                speeds.clear();
            }
            last = screen;
            lastTicks = ticks;
            if (!seen.seen)
            {
                hands.ReleaseAll();
                return;
            }
            // Some 110 units from a fare (it walks up to 150 to the door), 70 from a drop-off (it pays within
            // 100 of a car that stands).
            const float stopAt = mark == MapMark::Fare ? 7.0f : 4.5f;
            const int towards = seen.bearing < 0.0f ? -1 : 1;
            // Making no way: the mark stands still on the map.
            if (std::fabs(seen.distance - still.distance) > 0.3f || std::fabs(seen.bearing - still.bearing) > 1.0f)
            {
                still = seen;
                stillTick = ticks;
            }
            if (phase == Phase::Along && std::fabs(seen.bearing) < 60.0f && seen.distance < stopAt)
            {
                enter(Phase::Stopping);
            }
            else if (phase == Phase::Stopping && ticks - phaseTick > 30 && seen.distance > stopAt + 3.0f)
            {
                // Stopped past it, or the fare went with another cab: back a little, and on to the mark.
                enter(std::fabs(seen.bearing) > 90.0f ? Phase::Backing : Phase::Along);
            }
            else if ((phase == Phase::Along || phase == Phase::Turning) && ticks - stillTick > 25)
            {
                enter(Phase::Backing);
                stillTick = ticks;
            }
            else if (phase == Phase::Backing && ticks - phaseTick > 15)
            {
                enter(Phase::Along);
                side = 0;
            }
            else if (phase == Phase::Along && mark == MapMark::Dropoff && std::fabs(seen.bearing) > 45.0f &&
                     std::fabs(seen.bearing) < 135.0f && CrossStreetAtCar(screen, towards))
            {
                enter(Phase::Turning);
                side = towards;
                turnedFrom = seen.bearing;
            }
            else if (phase == Phase::Turning && (seen.bearing - turnedFrom) * static_cast<float>(-side) > 50.0f)
            {
                // The map, which follows the camera, turns later than the car: the car has turned the corner.
                enter(Phase::Along);
            }
            for (const KeySym key : {XK_Left, XK_Right})
            {
                hands.Up(key);
            }
            switch (phase)
            {
            case Phase::Stopping:
                // Brakes and handbrake while it rolls; the brake let go once it stands, or it would reverse.
                hands.Up(XK_Up);
                hands.Down(XK_space);
                hands.Hold(XK_Down, known ? kmh > 3.0f : ticks - phaseTick < 8);
                return;
            case Phase::Backing:
                hands.Up(XK_Up);
                hands.Up(XK_space);
                hands.Down(XK_Down);
                hands.Hold(side < 0 ? XK_Right : XK_Left, side != 0);
                return;
            case Phase::Turning:
            {
                // Round the corner slowly: braking first from more than 20 km/h.
                hands.Down(side < 0 ? XK_Left : XK_Right);
                const bool fast = known && kmh > 20.0f && ticks - phaseTick < 8;
                hands.Hold(XK_Down, fast);
                hands.Hold(XK_Up, !fast && (known ? kmh < 15.0f : ticks % 3 == 0));
                return;
            }
            case Phase::Along:
                break;
            }
            // Along the street: its middle kept under the car and its line straight up, the key let go early
            // while the line still swings the way it is going.
            if (lane)
            {
                const float command = angle + 2.0f * offset - 2.0f * (angle - lastAngle);
                hands.Hold(XK_Right, command > 3.0f);
                hands.Hold(XK_Left, command < -3.0f);
            }
            lastAngle = lane ? angle : 0.0f;
            // Unknown (the map turning, or showing nothing to tell by): it rolls on, the accelerator a tick in
            // four only once it stands.
            const float wanted = mark == MapMark::Fare ? 30.0f : 35.0f;
            hands.Hold(XK_Up, known ? kmh < wanted : ticks - stillTick > 5 && ticks % 4 == 0);
            hands.Hold(XK_Down, known && kmh > wanted + 12.0f);
        }) >= 0;
        hands.ReleaseAll();
        return ok;
    }

    TempDir folder;
    Hands hands;
    std::unique_ptr<Game> game;
    Pose lastPose;
    std::string shotFolder;
    int shots = 0;
};

// The loop left of the start street, from the start street's crossing with the top street round to the
// finish line in the bottom street; corners at x = 0 and -800, z = 400 and -400. In the start street, and
// turning into it, the car keeps to the left: the canal lies along its right. The corners are the gates of
// the checkpoints there, close enough that the car goes through them before it turns.
// How many times Mission 1 may be raced before it must have been won.
constexpr int kWinAttempts = 3;

std::vector<Waypoint> Block(float straight)
{
    return {{-40.0f, 280.0f, straight, straight},          {-20.0f, 400.0f, straight, 40.0f, 30.0f},
            {-400.0f, 400.0f, straight, straight},         {-800.0f, 400.0f, straight, 45.0f, 30.0f},
            {-800.0f, 0.0f, straight, straight},           {-790.0f, -400.0f, straight, 45.0f, 30.0f},
            {-400.0f, -400.0f, straight, straight},        {-10.0f, -400.0f, straight, 30.0f, 25.0f}};
}

// From the start street into the canal on its right, where the car sinks.
const std::vector<Waypoint> kIntoTheCanal = {{0.0f, 200.0f, 50.0f, 40.0f, 40.0f}, {400.0f, 200.0f, 60.0f, 60.0f}};

TEST_F(FirstHour, ANewCareerThePrologueAndTheFirstRaceAreWonWithTheKeysAndTheCareerIsSaved)
{
    // Steered by the car's trace lines and clicked where the window shows the items: nothing is read off the
    // screen, so the game draws small.
    game->drawSmall = true;
    ASSERT_TRUE(game->Start());
    // The intro: Escape skips it; the main menu flies in, and Enter on its first item starts a new career.
    ASSERT_NO_FATAL_FAILURE(SkipIntro());
    Shot("main-menu");
    std::size_t mark = Mark();
    hands.Tap(XK_Return);
    ASSERT_GE(WaitFor("Scripts\\Prologue.kxScript loaded", mark), 0);

    // The prologue: once round the block, and won.
    mark = Mark();
    ASSERT_GE(WaitFor("kxHumanDriver: car at", mark), 0);
    Shot("prologue-grid");
    std::vector<Waypoint> prologue = Block(90.0f);
    prologue.push_back({200.0f, -400.0f, 60.0f, 60.0f});
    ASSERT_TRUE(Drive(prologue, mark, "kxNewHighScore: the best times show"));
    Shot("prologue-best-times");
    ASSERT_NO_FATAL_FAILURE(LeaveBestTimes("won"));
    Shot("select-menu");

    // A name in the name box (the box takes the typing in the frame after the click), then Mission 1: into
    // the canal first.
    mark = Mark();
    hands.Click(kNameBox);
    ASSERT_GE(WaitFor("takes the typing", mark), 0);
    for (int i = 0; i < 12; ++i)
    {
        hands.Tap(XK_BackSpace);
    }
    hands.Type(kName);
    hands.Tap(XK_Return);
    ASSERT_GE(WaitFor("typing done", mark), 0);
    ASSERT_NO_FATAL_FAILURE(StartMission("Mission1"));
    mark = Mark();
    ASSERT_TRUE(Drive(kIntoTheCanal, mark, "kxNewHighScore: the best times show"));
    Shot("mission1-lost");
    ASSERT_NO_FATAL_FAILURE(LeaveBestTimes("lost"));

    // Tried again from the select menu, and won over two laps. On a busy machine the keys come late and the
    // car can come in behind the others: then the race is lost, leads back to the select menu, and is tried
    // again, as a player would.
    std::vector<Waypoint> twoLaps = Block(120.0f);
    const std::vector<Waypoint> second = Block(120.0f);
    twoLaps.insert(twoLaps.end(), second.begin(), second.end());
    twoLaps.push_back({200.0f, -400.0f, 60.0f, 60.0f});
    bool won = false;
    for (int attempt = 0; attempt < kWinAttempts && !won; ++attempt)
    {
        ASSERT_NO_FATAL_FAILURE(StartMission("Mission1"));
        mark = Mark();
        ASSERT_GE(WaitFor("kxHumanDriver: car at", mark), 0);
        Shot("mission1-grid");
        ASSERT_TRUE(Drive(twoLaps, mark, "kxNewHighScore: the best times show", true));
        Shot("mission1-best-times");
        mark = Mark();
        hands.Tap(XK_Return);
        const long end = WaitFor("kxFinish: the race is ", mark);
        ASSERT_GE(end, 0);
        won = game->log->Line(static_cast<std::size_t>(end)).find("the race is won") != std::string::npos;
        ASSERT_GE(WaitFor("kxEngine: Using SelectMenu for", mark), 0);
    }
    ASSERT_TRUE(won) << "Mission 1 won within " << kWinAttempts << " tries";

    // Quit: Escape to the main menu, up to Quit, and a key on the closing picture once it takes one.
    ASSERT_NO_FATAL_FAILURE(ChooseOnMainMenu(XK_Up, "kxDemoPanel: Enter or Escape now leaves"));
    Shot("quit");
    hands.Tap(XK_Return);
    const auto quitting = Clock::now();
    while (!game->Ended() && Clock::now() - quitting < kStillLimit)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(game->Ended()) << "Enter on the closing picture ends the game";
    EXPECT_TRUE(WIFEXITED(game->exitStatus) && WEXITSTATUS(game->exitStatus) == 0);
    const SavedCareer saved = ReadSavedCareer(folder.Path() + "/settings/VelvetRun.GRS");
    EXPECT_EQ(saved.playerName, kName);
    EXPECT_TRUE(saved.started);
    EXPECT_TRUE(saved.read);
    EXPECT_TRUE(saved.bestTimeBy(kName)) << "Mission 1's best time is the player's";
    // The career the taxi shift's test starts from is this one.
    for (const std::string& difference :
         DifferencesFromTheCareerAfterTheFirstRace(folder.Path() + "/settings/VelvetRun.GRS", kName))
    {
        ADD_FAILURE() << difference;
    }
}

TEST_F(FirstHour, TheSavedCareersTaxiShiftIsPlayedTwiceItsSecondFareFoundByTheMiniMapAndEveryEndLeadsOn)
{
    // The game started again after the first race was won and the game quit: the career's next mission, the
    // taxi shift, takes the name typed before.
    ASSERT_TRUE(WriteCareerAfterTheFirstRace(folder.Path() + "/settings/VelvetRun.GRS", kName));
    ASSERT_TRUE(game->Start());
    ASSERT_NO_FATAL_FAILURE(SkipIntro());
    std::size_t mark = Mark();
    hands.Tap(XK_Return);
    ASSERT_GE(WaitFor("kxEngine: Using SelectMenu for", mark), 0);
    Shot("select-menu-taxi");
    mark = Mark();
    hands.Tap(XK_Return);
    ASSERT_GE(WaitFor(std::string("kxNewSelectMenu: Player 1 is ") + kName + " in", mark), 0);
    ASSERT_GE(WaitFor("Scripts\\Mission1Taxi.kxScript loaded", mark), 0);

    // Up the street to the waving fare, a stop beside it, and on to its drop-off at the top street's middle.
    mark = Mark();
    ASSERT_TRUE(Drive({{0.0f, 190.0f, 50.0f, 0.0f, 30.0f}}, mark, "gets into the player's car"));
    Shot("taxi-fare-boards");
    mark = Mark();
    ASSERT_TRUE(Drive({{0.0f, 400.0f, 70.0f, 40.0f}, {-400.0f, 400.0f, 70.0f, 0.0f, 40.0f}}, mark,
                      "delivered by the player's car"));
    Shot("taxi-delivered");
    // Back to the start street and into the canal: the shift is lost, on the taxi score table.
    mark = Mark();
    ASSERT_TRUE(Drive({{0.0f, 400.0f, 60.0f, 40.0f}, {0.0f, 200.0f, 60.0f, 40.0f, 40.0f}, {400.0f, 200.0f, 60.0f, 60.0f}},
                      mark, "kxTaxiHighScores: the score table shows"));
    ASSERT_TRUE(WaitForScreen(ScoreTableShown, "the taxi score table"));
    Shot("taxi-scores");
    mark = Mark();
    hands.Tap(XK_Return);
    ASSERT_GE(WaitFor("kxRushEndGame: the race is over", mark), 0);
    ASSERT_GE(WaitFor("kxEngine: Using SelectMenu for", mark), 0);
    Shot("select-menu-after-taxi");

    // The shift again: the city and the cab's HUD show, no score table over them.
    mark = Mark();
    hands.Tap(XK_Return);
    ASSERT_GE(WaitFor("Scripts\\Mission1Taxi.kxScript loaded", mark), 0);
    ASSERT_GE(WaitFor("kxHumanDriver: car at", mark), 0);
    ASSERT_TRUE(WaitForScreen([](const ScreenImage& screen) { return MiniMapShown(screen) && !ScoreTableShown(screen); },
                              "the second shift without the score table over it"));
    Shot("taxi-second-shift");
    // A fare by the mini-map's marks alone: to the waiting fare, then to its drop-off.
    mark = Mark();
    ASSERT_TRUE(DriveByMiniMap(MapMark::Fare, mark, "gets into the player's car"));
    Shot("taxi-second-fare-boards");
    mark = Mark();
    ASSERT_TRUE(DriveByMiniMap(MapMark::Dropoff, mark, "delivered by the player's car"));
    Shot("taxi-second-fare-delivered");
    // Escape, and the main menu's Career (below Resume Game) leads to the select menu.
    ASSERT_NO_FATAL_FAILURE(ChooseOnMainMenu(XK_Down, "kxEngine: Using SelectMenu for"));
    Shot("select-menu-after-the-second-shift");
}

} // namespace
