#pragma once
// What the mission tests share: a running game as the nodes see it (network role, play once, start screen)
// installed for the test, a node that records its triggers in a shared log, and reading scripts made by the
// tools' writer into an entity manager with every creator of the class factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/render/RenderTestSupport.h"
#include "game/mission/core/ClassFactory.h"
#include "game/mission/core/Dump.h"
#include "game/mission/core/MissionGame.h"
#include "game/mission/core/ScriptLoader.h"
#include "game/mission/core/Trigger.h"
#include "support/TestEntityManager.h"
#include "tools/script/ScriptWriter.h"

class FakeMissionGame final : public kxMissionGame
{
public:
    kxServerNode* ServerNode() override { return server; }
    bool IsNetworkGame() override { return networkGame; }
    void SetPlayOnce(std::uint8_t flag) override { playOnce = flag; }
    void PauseOnStart(const std::vector<std::int32_t>& images) override
    {
        paused = true;
        screenImages.insert(screenImages.end(), images.begin(), images.end());
    }
    float StartScreenFade() override { return fade; }
    kxClientNode* ClientNode() override { return client; }
    void StopServer() override { calls.push_back("stop server"); }
    void ShowEndCredits() override { calls.push_back("credits"); }
    float TimeScale() override { return timeScale; }
    void SetTimeScale(float scale) override { timeScale = scale; }
    void LoadSky(const std::u16string& folder) override { skies.push_back(folder); }
    void ShowMessage(std::int32_t key) override { shownKeys.push_back(key); }
    bool FirstMessage(std::u16string& text) override
    {
        text = message;
        return !message.empty();
    }
    void AddArrowTarget(const Vec3& position, const Colour&) override { arrows.push_back(position); }
    kxEntityCamera* Camera() override { return camera; }
    void SetMotionBlur(float factor) override { blur = factor; }
    std::int32_t LocalPlayerEntity() override { return playerEntity; }
    kxFont* HudFont(std::int32_t) override { return hudFont; }
    kxPlayer* LocalPlayer() override { return localPlayer; }
    void SetLocalPlayer(kxPlayer* slot) override { localPlayer = slot; }
    std::vector<kxActivityPoint>* ActivityPoints() override { return &points; }
    Vec2 WorldToRadar(const Vec3& position) override { return radar ? radar(position) : Vec2{}; }
    kxShader* MiniMapShader() override { return miniMapShader; }
    std::int32_t FindMissionHelper(const std::u16string& prefix, std::int32_t start, Vec3& position,
                                   Vec3& direction) override
    {
        for (std::size_t i = static_cast<std::size_t>(std::max(start, 0)); i < helpers.size(); ++i)
        {
            if (helpers[i].name.starts_with(prefix))
            {
                position = helpers[i].position;
                direction = helpers[i].direction;
                return static_cast<std::int32_t>(i) + 1;
            }
        }
        return -1;
    }

    struct Helper
    {
        std::u16string name;
        Vec3 position;
        Vec3 direction;
    };
    std::int32_t LocalPlayerId() override { return localPlayerId; }
    std::u16string SessionName() override { return sessionName; }
    void SetNextHandle(std::int32_t handle) override { calls.push_back("next handle " + std::to_string(handle)); }
    void ShowMainMenu() override { calls.push_back("main menu"); }
    void LeaveToSetupScreen() override { calls.push_back("setup screen"); }
    void ShowMPScreen() override { calls.push_back("mp screen"); }
    void ShowSelectMenu() override { calls.push_back("select menu"); }
    void SetCareerItemEnabled(bool enabled) override { calls.push_back(enabled ? "career on" : "career off"); }
    bool QuickGame() override { return quickGame; }
    std::u16string LevelName() override { return levelName; }
    kxGameCaption* Caption() override { return &caption; }

    kxServerNode* server = nullptr;
    kxClientNode* client = nullptr;
    std::vector<std::string> calls;
    float timeScale = 1.0f;
    std::vector<std::u16string> skies;
    std::vector<std::int32_t> shownKeys;
    std::u16string message;
    std::vector<Vec3> arrows;
    kxEntityCamera* camera = nullptr;
    float blur = 1.0f;
    std::int32_t playerEntity = 0;
    kxFont* hudFont = nullptr;
    bool networkGame = false;
    // The mini-map's place of a world point; none answers (0, 0).
    std::function<Vec2(const Vec3&)> radar;
    kxShader* miniMapShader = nullptr;
    std::uint8_t playOnce = 0xAA;
    bool paused = false;
    std::vector<std::int32_t> screenImages;
    float fade = 0.0f;
    kxPlayer* localPlayer = nullptr;
    std::vector<kxActivityPoint> points;
    std::vector<Helper> helpers;
    std::int32_t localPlayerId = 0;
    std::u16string sessionName;
    std::u16string levelName;
    bool quickGame = false;
    kxGameCaption caption;
};

// Installs a fake game for the test's life.
class MissionGameScope
{
public:
    MissionGameScope() { MissionGame = &game; }
    ~MissionGameScope() { MissionGame = nullptr; }
    MissionGameScope(const MissionGameScope&) = delete;
    MissionGameScope& operator=(const MissionGameScope&) = delete;

    FakeMissionGame game;
};

// Files in memory as the file system's only source while it lives; scripts go in by name.
class ScriptFilesInUse
{
public:
    ScriptFilesInUse()
    {
        kxFileSystem::RemoveAllSources();
        auto source = std::make_unique<MemoryFileSource>();
        files = source.get();
        kxFileSystem::AddSource(std::move(source));
    }
    ~ScriptFilesInUse() { kxFileSystem::RemoveAllSources(); }
    ScriptFilesInUse(const ScriptFilesInUse&) = delete;
    ScriptFilesInUse& operator=(const ScriptFilesInUse&) = delete;

    void Add(const std::u16string& name, const kxScript& script)
    {
        files->files[MemoryFileSource::Upper(name)] = WriteScript(script);
    }

    MemoryFileSource* files = nullptr;
};

// A node that writes "<name> <subject>" for each trigger (and "<name> alt <subject>" for alternate ones)
// and then runs its hook.
class ProbeNode : public kxTrigger
{
    KX_DECLARE_TYPE(ProbeNode)
    KX_DECLARE_HANDLERS(ProbeNode, kxTrigger, kxOn<kxTriggerMessage, &ProbeNode::OnTrigger>,
                        kxOn<kxTriggerAlternateMessage, &ProbeNode::OnAlternate>)

public:
    ProbeNode(std::vector<std::string>& sink, std::string nodeName) : log(sink), name(std::move(nodeName)) {}

    void OnTrigger(const std::int32_t* subject)
    {
        log.push_back(name + " " + std::to_string(*subject));
        if (onTrigger)
        {
            onTrigger();
        }
    }
    void OnAlternate(const std::int32_t* subject) { log.push_back(name + " alt " + std::to_string(*subject)); }

    std::vector<std::string>& log;
    std::string name;
    std::function<void()> onTrigger;
};

// A probe that answers the delay probe, counting the probes and the force flag they carried.
class DelayProbeNode : public ProbeNode
{
    KX_DECLARE_TYPE(DelayProbeNode)
    KX_DECLARE_HANDLERS(DelayProbeNode, ProbeNode, kxOn<kxTriggerDelay, &DelayProbeNode::OnProbe>)

public:
    using ProbeNode::ProbeNode;
    void OnProbe(const std::uint8_t* force)
    {
        ++probes;
        lastForce = *force;
    }

    int probes = 0;
    std::uint8_t lastForce = 0xFF;
};

// The script's bytes as a file of that name, read as the game reads scripts (with every creator of the class
// factory); the roots, or nothing when the read failed.
inline bool ReadScriptBytes(kxEntityManager& manager, const std::vector<std::uint8_t>& bytes,
                            std::vector<std::int32_t>& roots, std::uint8_t fullLoad = 1,
                            const std::u16string& name = u"Scripts\\Test.kxScript")
{
    kxMemoryStream stream(name, bytes);
    return ReadScript(&manager, stream, roots, fullLoad);
}

inline bool ReadScript(kxEntityManager& manager, const kxScript& script, std::vector<std::int32_t>& roots,
                       std::uint8_t fullLoad = 1)
{
    return ReadScriptBytes(manager, WriteScript(script), roots, fullLoad);
}

// The graph below the roots as the game's writer writes it.
inline std::vector<std::uint8_t> WrittenBack(kxEntityManager& manager, const std::vector<std::int32_t>& roots)
{
    kxMemoryOutputStream out;
    kxDumpWriter writer;
    writer.manager = &manager;
    writer.WriteDump(out, roots);
    return out.Bytes();
}

// Deletes every entity of the manager (the manager itself never deletes them).
inline void DeleteAll(kxEntityManager& manager)
{
    while (!manager.entities.empty())
    {
        manager.Delete(manager.entities.begin()->second);
    }
}

template <typename Node>
Node* NodeAt(kxEntityManager& manager, std::int32_t handle)
{
    return dynamic_cast<Node*>(manager.FindEntity(handle));
}

// One node of the class with the given fields; links as indices.
inline kxScriptNode ScriptNode(const std::string& className, std::vector<std::int32_t> links = {},
                               std::map<std::string, kxScriptValue> values = {})
{
    kxScriptNode node;
    node.className = className;
    node.links = std::move(links);
    node.values = std::move(values);
    return node;
}
