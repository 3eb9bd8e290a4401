/*
 * Lets menu code run without a window, sound hardware or real files, and lets a test read back
 * what it did. MenuFixture builds the doubles before each test, moves the audio and the overlay
 * into the global engine and keeps plain pointers to them for the test. A test sets the public
 * fields of the input, runs the menu code, then inspects the recorded lists. Those lists only grow
 * until a test clears them. The engine merely points at the input, which belongs to the fixture,
 * so TearDown unhooks it before the fixture goes.
 */
#pragma once
// What the menu tests put into the engine: an input system whose presses, mouse and controllers the test
// sets frame by frame, an audio device that records the sounds played and the slider channel's calls, an
// overlay that records what is drawn, a font of fixed 10 by 16 pixel characters, and the menu sounds as
// files in memory.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioChannel.h"
#include "engine/audio/WavSound.h"
#include "engine/core/WideString.h"
#include "engine/files/ResourceFactory.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Font.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/TenPixelFont.h"
#include "support/AudioDoubles.h"
#include "tools/audio/SoundWriter.h"

// Queries only read the sets and never use up a press, so asking twice in a frame gives the same
// answer. A test calls NextFrame first and then sets what happens in the new frame.
class MenuInput final : public kxInputSystem
{
public:
    struct Pad
    {
        Vec3 axes;
        float sliders[2] = {0.0f, 0.0f};
    };

    void Init(kxWindow*, bool, kxLanguage*) override {}
    void Update(float) override {}
    bool WasPressed(int code) override { return pressed.count(code) != 0; }
    bool WasReleased(int code) override { return released.count(code) != 0; }
    bool IsDown(int code) override { return held.count(code) != 0; }
    // The two timing values are ignored: a key in `held` alone never repeats, and a test makes a
    // repeat by pressing again.
    bool WasPressedOrRepeated(int code, float, float) override { return pressed.count(code) != 0; }
    // Presses beyond one in the frame are set in `extraPresses`.
    int PressCount(int code) override
    {
        // With the code in `pressed` and 2 in `extraPresses` the result is 3. Extra presses
        // without the code in `pressed` count as 0.
        return pressed.count(code) != 0 ? 1 + (extraPresses.count(code) != 0 ? extraPresses.at(code) : 0) : 0;
    }
    Vec3 GetMouseMotion() override { return motion; }
    IntPoint GetCursorPosition() override { return cursorAt; }
    int GetJoystickCount() override { return static_cast<int>(pads.size()); }
    // The index is not checked, so it must be below GetJoystickCount.
    Vec3 GetJoystickAxes(int index) override { return pads[static_cast<std::size_t>(index)].axes; }
    float GetJoystickSlider(int index, int slider) override
    {
        return pads[static_cast<std::size_t>(index)].sliders[slider];
    }
    // Code 5 gives "Control 5", and a negative code gives the dashes.
    std::u16string GetControlName(int code) override { return code < 0 ? u"----" : FormatWide("Control %d", code); }

    // A new frame: nothing pressed or released and the mouse still.
    void NextFrame()
    {
        // Held keys, the cursor position and the controllers are left alone, as they are states
        // that last over frames.
        pressed.clear();
        extraPresses.clear();
        released.clear();
        motion = Vec3{};
    }

    std::set<int> pressed;
    std::map<int, int> extraPresses;
    std::set<int> released;
    std::set<int> held;
    Vec3 motion;
    // Starts off the screen, so no item lies under the cursor until a test moves it there.
    IntPoint cursorAt{-100, -100};
    std::vector<Pad> pads;
};

class RecordingChannel final : public QuietChannel
{
public:
    // The log is held by reference and lives in the audio device, so the calls can still be read
    // after the channel is destroyed.
    explicit RecordingChannel(std::vector<std::string>& callLog) : calls(callLog) {}
    void SetVolume(float v) override { volume = v; }
    float GetVolume() override { return volume; }
    void Play(bool) override { calls.push_back("play"); }
    void Stop() override { calls.push_back("stop"); }
    void SetPitch(float p) override { pitch = p; }
    // Stays false even after Play, so code that asks first always finds the channel silent.
    bool IsPlaying() override { return false; }
    void SetPan(float p) override { pan = p; }

    std::vector<std::string>& calls;
    float volume = 1.0f;
    float pitch = 1.0f;
    float pan = 0.0f;
};

class RecordingAudio final : public QuietAudio
{
public:
    using kxAudio::CreateChannel;
    kxAudioChannel* CreateChannel(kxSoundRequest& request) override
    {
        created.push_back(FileName(request.name));
        // The caller gets a raw pointer that DestroyChannel deletes. The `channel` field follows
        // one live channel at a time and is null once a channel has been destroyed.
        channel = new RecordingChannel(channelCalls);
        return channel;
    }
    void DestroyChannel(kxAudioChannel* c) override
    {
        delete c;
        channel = nullptr;
    }
    using kxAudio::PlaySound3D;
    void PlaySound3D(kxSoundRequest& request, const Vec3&, float, float, float, kxSoundHandle*) override
    {
        // Positioned sounds have a list of their own, so Count does not include them.
        played3D.push_back(FileName(request.name));
    }
    using kxAudio::PlaySound;
    void PlaySound(kxSoundRequest& request, float gain, kxSoundHandle*) override
    {
        played.push_back(FileName(request.name));
        // Grows in step with `played`: gains[i] belongs to played[i].
        gains.push_back(gain);
    }

    // "Audio\MENU.WAV" -> "MENU.WAV".
    static std::string FileName(const std::u16string& path)
    {
        const std::size_t slash = path.rfind(u'\\');
        // Upper case makes the comparison independent of how the caller spelled the path. A path
        // without a backslash is taken whole.
        const std::u16string name = ToUpperCopy(slash == std::u16string::npos ? path : path.substr(slash + 1));
        // Each 16-bit character is narrowed to one byte, which suits plain ASCII file names only.
        return std::string(name.begin(), name.end());
    }
    // The name must be given as FileName stores it: upper case and without a folder.
    int Count(const std::string& name) const
    {
        return static_cast<int>(std::count(played.begin(), played.end(), name));
    }

    std::vector<std::string> created;
    std::vector<std::string> played;
    std::vector<std::string> played3D;
    std::vector<float> gains;
    std::vector<std::string> channelCalls;
    RecordingChannel* channel = nullptr;
};

// One recorded drawing call. For pictures `text` holds the texture's name, empty for a null
// texture; for strings it holds the string itself.
struct DrawnItem
{
    std::string what;
    std::u16string text;
    Rect source;
    Rect destination;
    Colour colour;
};

class MenuOverlay final : public kxSpriteRenderer
{
public:
    using kxSpriteRenderer::kxSpriteRenderer;
    void DrawImage(kxTexture* texture, const Rect& source, const Vec2& position, const Colour& colour, kxShader*) override
    {
        // The call gives only a position, so the size comes from the source: a source 32 wide
        // drawn at x 300 ends at 332.
        drawn.push_back({"image", texture != nullptr ? texture->name : u"",
                         source,
                         Rect{position.x, position.y, position.x + source.right - source.left,
                              position.y + source.bottom - source.top},
                         colour});
    }
    void DrawImageScaled(kxTexture* texture, const Rect& source, const Rect& destination, const Colour& colour,
                         kxShader*) override
    {
        drawn.push_back({"scaled", texture != nullptr ? texture->name : u"", source, destination, colour});
    }
    void DrawStringAnchored(const std::u16string& text, kxFont*, const Vec2& position, std::int32_t, const Colour& colour,
                            kxShader*, bool) override
    {
        // Only left and top of the destination mean anything here, since the size of the text is
        // not worked out. The anchor is not recorded.
        drawn.push_back({"text", text, {}, Rect{position.x, position.y, 0.0f, 0.0f}, colour});
    }
    // Returns the first match or null. The pointer leads into `drawn`, so it is good only until
    // the next drawing call or clear.
    const DrawnItem* Find(const std::string& what, const std::u16string& text) const
    {
        for (const DrawnItem& d : drawn)
        {
            if (d.what == what && d.text == text)
            {
                return &d;
            }
        }
        return nullptr;
    }

    std::vector<DrawnItem> drawn;
};

// The engine with the doubles above, a video over the recording null device and the menu sounds.
class MenuFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files = InstallMemorySource();
        // A hundred zero samples make a well-formed but silent sound, enough for the loader to
        // accept.
        const std::vector<std::uint8_t> wav = MakeWav(PcmFormat(1, 22050), std::vector<std::int16_t>(100, 0));
        for (const char16_t* name : {u"MENU.WAV", u"MENUMOVE.WAV", u"CLICK.WAV", u"FALSE.WAV", u"BACK.WAV", u"SLIDER.WAV"})
        {
            files->files[std::u16string(u"AUDIO\\") + name] = wav;
        }
        // The sound factory is global and outlives the test, so its folders are saved here and put
        // back in TearDown.
        savedSoundFolders = gSoundFactory->folders;
        gSoundFactory->folders = {u"Audio"};
        // TearDown leaves the decoders in place, so one is added only when there is none;
        // otherwise they would pile up from test to test.
        if (gSoundFactory->decoders.empty())
        {
            gSoundFactory->AddDecoder(std::make_unique<kxWavDecoder>());
        }
        gEngine->video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
        std::vector<kxTexture*> none;
        // There is no window: the fixture's address merely serves as a non-null pointer and must
        // not be used as a kxWindow. If opening fails, the rest of SetUp and the test body are
        // skipped, but TearDown still runs.
        ASSERT_TRUE(gEngine->video->Open(reinterpret_cast<kxWindow*>(this), kxVideoMode{800, 600}, none));
        auto recording = std::make_unique<MenuOverlay>(gEngine->video.get());
        // Taken before the move, because afterwards the engine owns the object. It is valid until
        // TearDown resets the overlay.
        overlay = recording.get();
        gEngine->overlay = std::move(recording);
        gEngine->font = std::make_unique<TenPixelFont>();
        auto recorder = std::make_unique<RecordingAudio>();
        audio = recorder.get();
        gEngine->audio = std::move(recorder);
        gEngine->input = &input;
        // Time stands still unless a test sets a frame time, so fades advance only by known
        // amounts.
        gEngine->frameTime = 0.0f;
    }
    void TearDown() override
    {
        gEngine->input = nullptr;
        gEngine->font.reset();
        gEngine->overlay.reset();
        gEngine->audio.reset();
        // The overlay was built on the video and the menu targets were made while it was open, so
        // both go before the video does.
        gEngine->menuTargets.Clear();
        gEngine->video.reset();
        gSoundFactory->folders = savedSoundFolders;
        kxFileSystem::RemoveAllSources();
    }

    MemoryFileSource* files = nullptr;
    MenuOverlay* overlay = nullptr;
    RecordingAudio* audio = nullptr;
    MenuInput input;
    std::vector<std::u16string> savedSoundFolders;
};
