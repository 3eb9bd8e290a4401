// The engine object's use of the video device: the frame's scene, the wireframe switch, screenshots and
// the window's size, on a device over the recording null backend.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/audio/Audio.h"
#include "engine/files/FileSystem.h"
#include "engine/files/Package.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/D3D9Video.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/GUIConsole.h"
#include "platform/gfx/NullDevice.h"
#include "platform/window/Window.h"
#include "support/CurrentDirectory.h"
#include "support/EngineDoubles.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/package/PackageWriter.h"

namespace
{

// Gives the engine an opened video device whose backend only records calls. Ownership passes from
// the system to the device to the engine; null and video are plain pointers into that chain and
// are good only while the engine holds the device.
class EngineVideo : public ::testing::Test
{
protected:
    EngineVideo()
    {
        auto system = gfx::CreateNullSystem();
        // Taken before the move on the next line, after which system is empty.
        null = system.get();
        auto device = std::make_unique<D3D9Video>(std::move(system));
        video = device.get();
        std::vector<kxTexture*> none;
        EXPECT_TRUE(video->Open(f.window, kxVideoMode{800, 600}, none));
        f.engine->Init(std::move(device), nullptr, nullptr, u"English");
        // Opening the device has recorded calls of its own; without this they would show up in the
        // tests' comparisons.
        null->ClearCalls();
    }

    // Reduces the recorded calls to those that frame a scene, so the tests do not depend on other
    // device calls. Clear carries arguments and is matched by its beginning, the others by their
    // whole text.
    std::vector<std::string> SceneCalls() const
    {
        std::vector<std::string> scene;
        for (const std::string& call : *null->calls)
        {
            if (call == "BeginScene" || call == "EndScene" || call == "Present" || call.rfind("Clear ", 0) == 0)
            {
                scene.push_back(call);
            }
        }
        return scene;
    }

    EngineFixture f;
    gfx::NullSystem* null = nullptr;
    D3D9Video* video = nullptr;
};

TEST_F(EngineVideo, FrameRendersBetweenBeginSceneAndPresent)
{
    std::vector<std::string> calls;
    RecordingState state(calls, "S");
    f.engine->SetMLP(&state, false);
    f.Frame(0.01);
    // There is no Clear in the list: with a state current, the engine leaves clearing the screen
    // to it.
    EXPECT_EQ(SceneCalls(), (std::vector<std::string>{"BeginScene", "EndScene", "Present"}));
    EXPECT_EQ(calls.back(), "S.render");

    // Without a state the screen is cleared to white.
    f.engine->current = nullptr;
    null->ClearCalls();
    f.Frame(0.01);
    EXPECT_EQ(SceneCalls(), (std::vector<std::string>{"BeginScene", "Clear 7 ffffffff 1 0", "EndScene", "Present"}));
    // The device's frame number has to keep step with the engine's, also for a frame without a
    // state.
    EXPECT_EQ(video->frameNumber(), f.engine->frameNumber);
}

TEST_F(EngineVideo, WireframeSwitchesTheDeviceFlag)
{
    std::vector<std::string> calls;
    RecordingState state(calls, "S");
    f.engine->SetMLP(&state, false);
    f.engine->console->queue.push_back(u"WIREFRAME");
    f.Frame(0.01);
    // Compared with the mask itself, so every bit of the flag has to be set.
    EXPECT_EQ(video->deviceFlags & kVideoWireframe, kVideoWireframe);
    f.engine->console->queue.push_back(u"WIREFRAME 0");
    f.Frame(0.01);
    EXPECT_EQ(video->deviceFlags & kVideoWireframe, 0);
}

TEST_F(EngineVideo, ScreenshotTakesTheFirstNumberFreeInEverySource)
{
    TempDir dir;
    CurrentDirectory inside(dir.Path());
    // Numbers taken in the package count as taken, though the folder holds none of them.
    PackageWriter package;
    // The spelling varies in case on purpose: a number is taken however its name is written, so
    // the first free one is 4.
    for (const char* name : {"Shot0001.TGA", "SHOT0002.TGA", "shot0003.tga"})
    {
        package.Add(name, "taken");
    }
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>());
    kxFileSystem::AddSource(std::make_unique<kxPackageSource>(u"Data.KXP", package.Finish()));
    ScriptedInput input;
    f.engine->input = &input;
    input.pressed = {kxKey::SysRq};
    // Leaves three seconds pending on the timer, which the screenshot has to discard.
    f.clock.Advance(3.0);
    f.engine->HandleInput(0.1f);

    std::ifstream shot(dir.Path() + "/Shot0004.TGA", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(shot)), std::istreambuf_iterator<char>());
    // An 18-byte header and four bytes for each of 480000 pixels, 1920018 bytes in all.
    ASSERT_EQ(bytes.size(), 18u + 4u * 800u * 600u);
    // The length is given because it makes the string independent of any zero byte. Low bytes come
    // first: 0x0320 is 800 and 0x0258 is 600.
    EXPECT_EQ(bytes.substr(12, 4), std::string("\x20\x03\x58\x02", 4)); // 800 by 600
    EXPECT_EQ(NextScreenshotName(), u"Shot0005.TGA");
    // The time spent writing is not the next frame's.
    EXPECT_EQ(f.engine->timer.GetElapsed(), 0.0f);
    // The input is a local that ends with this test, so the engine must let go of it. The file
    // sources are static and would stay registered for later tests.
    f.engine->input = nullptr;
    kxFileSystem::RemoveAllSources();
}

TEST_F(EngineVideo, AScreenshotThatCannotBeWrittenSaysSoInTheLog)
{
    TempDir dir;
    const std::string gone = dir.Path() + "/Gone";
    std::filesystem::create_directory(gone);
    CurrentDirectory inside(gone);
    // A working folder removed under the game: nothing can be created in it, even by root.
    std::filesystem::remove(gone);
    LogCapture log(0);
    ScriptedInput input;
    f.engine->input = &input;
    input.pressed = {kxKey::SysRq};
    f.engine->HandleInput(0.1f);
    // The number is still chosen as usual; only creating the file fails, and the message names
    // that file.
    EXPECT_TRUE(log.Has(u"kxEngine: Screenshot Shot0001.TGA cannot be written"));
    f.engine->input = nullptr;
}

TEST_F(EngineVideo, FramedWindowResizesTheBackBuffer)
{
    TempDir dir;
    CurrentDirectory inside(dir.Path());
    f.engine->Setup(0); // the window-message handlers
    // The client size is set by hand, as the message comes from the test and not from a real
    // window.
    f.window->clientWidth = 640;
    f.window->clientHeight = 480;
    // The window procedure is static and gets a null handle here, so the locked current window
    // tells it which window the message is for.
    kxWindow::LockCurrent(f.window);
    kxWindow::WindowProcedure(nullptr, platform::kWmSize, 0, platform::PackLParam(640, 480));
    kxWindow::UnlockCurrent();
    // One size message must lead to exactly one reset of the device.
    EXPECT_EQ(null->Count("Reset 640 480"), 1u);
    EXPECT_EQ(video->width, 640);
}

} // namespace
