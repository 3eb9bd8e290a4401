#pragma once
// What the front-end tests put into the engine: the menu tests' doubles, an overlay that records what is
// drawn and where the viewport is, and a panel that records the GUI messages its widgets send.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/EntityManager.h"
#include "engine/core/WideString.h"
#include "engine/input/InputSystem.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/TenPixelFont.h"
#include "engine/runtime/MenuTestSupport.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/frontend/widgets/Panel.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/vehicles/cartypes/CarType.h"
#include "platform/gfx/NullDevice.h"
#include "support/TestEntityManager.h"
#include "tools/script/ScriptWriter.h"

struct OverlayRecord
{
    std::string what;
    std::u16string text;
    Rect rect;
    Colour colour;
};

class RecordingOverlay final : public kxSpriteRenderer
{
public:
    using kxSpriteRenderer::kxSpriteRenderer;
    void SetViewport(kxParameterSet*, const Rect& rect, float, float) override
    {
        records.push_back({"viewport", {}, rect, {}});
    }
    void DrawImage(kxTexture* image, const Rect& source, const Vec2& at, const Colour& colour, kxShader*) override
    {
        records.push_back({"image", image != nullptr ? image->name : u"",
                           Rect{at.x, at.y, at.x + source.right - source.left, at.y + source.bottom - source.top},
                           colour});
    }
    void DrawImageScaled(kxTexture* image, const Rect&, const Rect& destination, const Colour& colour,
                         kxShader*) override
    {
        records.push_back({image == whiteTexture ? "fill" : "scaled", image != nullptr ? image->name : u"",
                           destination, colour});
    }
    void DrawStringAnchored(const std::u16string& text, kxFont*, const Vec2& at, std::int32_t, const Colour& colour,
                            kxShader*, bool) override
    {
        records.push_back({"text", text, Rect{at.x, at.y, at.x, at.y}, colour});
    }
    std::vector<OverlayRecord> Of(const std::string& what) const
    {
        std::vector<OverlayRecord> found;
        for (const OverlayRecord& r : records)
        {
            if (r.what == what)
            {
                found.push_back(r);
            }
        }
        return found;
    }
    const OverlayRecord* Text(const std::u16string& text) const
    {
        for (const OverlayRecord& r : records)
        {
            if (r.what == "text" && r.text == text)
            {
                return &r;
            }
        }
        return nullptr;
    }

    std::vector<OverlayRecord> records;
};

// One GUI message as the recording panel received it.
struct GuiMessage
{
    std::string name;
    std::int32_t id = 0;
    std::int32_t value = 0;
    std::int32_t confirmed = 0;

    bool operator==(const GuiMessage&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const GuiMessage& m)
{
    return out << m.name << " " << m.id << " " << m.value << " " << m.confirmed;
}

class RecordingPanel : public kxNewPanel
{
    KX_DECLARE_TYPE(RecordingPanel)
    KX_DECLARE_HANDLERS(RecordingPanel, kxNewPanel, kxOn<kxItemClicked, &RecordingPanel::OnClicked>,
                        kxOn<kxItemStateChanged, &RecordingPanel::OnStateChanged>,
                        kxOn<kxItemDoubleClicked, &RecordingPanel::OnDoubleClicked>,
                        kxOn<kxKeyUpMessage, &RecordingPanel::OnKeyUp>,
                        kxOn<kxKeyDownMessage, &RecordingPanel::OnKeyDown>,
                        kxOn<kxKeyPressedMessage, &RecordingPanel::OnKeyPressed>)

public:
    void OnClicked(const kxItemPayload* p) { messages.push_back({"clicked", p->id, 0, 0}); }
    void OnStateChanged(const kxItemStateChangedPayload* p)
    {
        messages.push_back({"state", p->id, p->row, p->confirmed});
    }
    void OnDoubleClicked(const kxItemPayload* p) { messages.push_back({"double", p->id, 0, 0}); }
    void OnKeyUp(const kxKeyPayload* p) { messages.push_back({"up", p->id, p->key, 0}); }
    void OnKeyDown(const kxKeyPayload* p) { messages.push_back({"down", p->id, p->key, 0}); }
    void OnKeyPressed(const kxKeyPayload* p) { messages.push_back({"pressed", p->id, p->key, 0}); }

    std::size_t Count(const std::string& name) const
    {
        return static_cast<std::size_t>(
            std::count_if(messages.begin(), messages.end(), [&](const GuiMessage& m) { return m.name == name; }));
    }

    std::vector<GuiMessage> messages;
};

// The menu tests' engine (null video, recording audio and input, the ten-pixel font, the menu sounds) with
// the overlay above, the widgets' mouse-over sound and a recording root panel on the focus stack.
class WidgetFixture : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        files->files[u"AUDIO\\MOUSEOVER.WAV"] = files->files[u"AUDIO\\CLICK.WAV"];
        auto recording = std::make_unique<RecordingOverlay>(gEngine->video.get());
        drawn = recording.get();
        gEngine->overlay = std::move(recording);
        root = std::make_unique<RecordingPanel>();
        focus.push_back(root.get());
    }
    void TearDown() override
    {
        root.reset();
        MenuFixture::TearDown();
    }

    // The left button goes down at the point (and stays down).
    void PressAt(int x, int y)
    {
        input.cursorAt = IntPoint{x, y};
        input.pressed.insert(255);
        input.held.insert(255);
    }
    void Release(int code)
    {
        input.held.erase(code);
        input.released.insert(code);
    }
    // One input pass of the root's tree, then the next pass starts with nothing pressed.
    void Pass(float dt = 0.05f)
    {
        kxWidgetContext context{&focus, dt};
        root->HandleInput(context);
        input.NextFrame();
    }
    void Draw()
    {
        kxWidgetContext context{&focus, 0.0f};
        root->Draw(context);
    }
    kxWidgetContext Context(float dt = 0.05f) { return kxWidgetContext{&focus, dt}; }
    // Adds the widget to the root and makes the root its owner.
    template <typename Widget> Widget& Add(Widget& widget)
    {
        widget.SetOwner(root.get());
        root->AddWidget(&widget);
        return widget;
    }

    RecordingOverlay* drawn = nullptr;
    std::unique_ptr<RecordingPanel> root;
    kxFocusStack focus;
};

// One car type of the table a test makes: its name, class and number of colours.
struct TestCarType
{
    std::u16string name;
    std::int32_t carClass = 1;
    std::int32_t colours = 1;
};

// The widget fixture with what the select menu reads: a car-type table, the game's entities (identifiers
// from 3), a fresh career, and mission scripts in the memory source.
class ScreenFixture : public WidgetFixture
{
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        GameEntities = &entities;
        savedConfig = GameConfig;
        GameConfig.ownedCars.clear();
        GameConfig.lastCar.clear();
        GameConfig.colour = 0;
        GameConfig.missionCounter = 0;
        GameConfig.missionResults.clear();
        ScriptParameters.clear();
    }
    void TearDown() override
    {
        ClearScriptParameters(entities);
        for (const auto& entry : std::map<std::int32_t, kxMessageHandler*>(entities.entities))
        {
            entities.Delete(entry.second);
        }
        GameEntities = nullptr;
        CarTypes.clear();
        GameConfig = savedConfig;
        WidgetFixture::TearDown();
    }

    // Replaces the car-type table; every type counts as loaded (it has no files).
    static void SetCarTypes(const std::vector<TestCarType>& types)
    {
        CarTypes.clear();
        for (const TestCarType& t : types)
        {
            auto type = std::make_unique<kxCarType>();
            type->name = t.name;
            type->id = static_cast<std::int32_t>(HashNameNoCase(t.name));
            type->carClass = t.carClass;
            type->displayNameText = 500 + static_cast<std::int32_t>(CarTypes.size());
            type->skins.resize(static_cast<std::size_t>(t.colours));
            type->loaded = true;
            CarTypes.push_back(std::move(type));
        }
    }

    // "Scripts\<file>" holding one start node with the fields.
    void WriteMission(const std::u16string& file, const std::map<std::string, kxScriptValue>& fields)
    {
        kxScript script;
        kxScriptNode start;
        start.className = "kxStartTrigger";
        start.values = fields;
        script.nodes.push_back(start);
        script.roots = {0};
        files->files[ToUpperCopy(u"Scripts\\" + file)] = WriteScript(script);
    }

    TestEntityManager entities{3};
    kxGameConfig savedConfig;
};
