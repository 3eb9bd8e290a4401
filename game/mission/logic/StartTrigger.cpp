/*
 * Runs the node that starts a mission's graph. Its trigger handler passes the play-once setting to
 * the mission, forwards the trigger to the linked nodes and then, if the node asks for it, pauses
 * the start with the handles of its linked screen images. While the mission reports a start fade,
 * the render handler darkens the screen in one pass. Save writes a single layout, and Load reads
 * it group by group according to the data version, so both must keep the same field order.
 */
#include "game/mission/logic/StartTrigger.h"

#include "engine/core/EntityManager.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/mission/core/Dump.h"
#include "game/mission/core/MissionGame.h"

namespace
{

// The class of the screen images a paused start updates; it comes with the text and screen nodes.
constexpr auto kScreenImageClass = static_cast<std::int32_t>(HashTypeName("kxScreenImage"));

// The data version from which each field is in the file.
constexpr std::int32_t kPauseVersion = 20;
constexpr std::int32_t kTextsVersion = 13;
constexpr std::int32_t kTeamsVersion = 18;
constexpr std::int32_t kRushVersion = 25;
constexpr std::int32_t kAIModeVersion = 27;
constexpr std::int32_t kPlayOnceVersion = 31;
constexpr std::int32_t kForcedCarsVersion = 33;

// Reads the block that Save writes for the teams. Each count goes through CountFits with the least
// size of one record before it sizes a vector.
void ReadTeams(kxDumpReader& reader, std::vector<kxStartTeam>& teams)
{
    // Cleared first, so that a refused count leaves an empty list and not the teams of an earlier
    // load.
    teams.clear();
    const std::int32_t count = reader.ReadInt32();
    // A team record takes at least its three int32s.
    if (!reader.CountFits(count, 12))
    {
        return;
    }
    teams.resize(static_cast<std::size_t>(count));
    for (kxStartTeam& team : teams)
    {
        team.team = reader.ReadInt32();
        team.name = reader.ReadInt32();
        const std::int32_t cars = reader.ReadInt32();
        // A refused car count ends the read with the list already at full length: this team keeps
        // its two numbers without cars, and the teams after it keep their zero defaults.
        if (!reader.CountFits(cars, 4))
        {
            return;
        }
        team.cars.resize(static_cast<std::size_t>(cars));
        for (std::u16string& car : team.cars)
        {
            reader.ReadString(car);
        }
    }
}

} // namespace

void kxStartTrigger::OnTrigger(const std::int32_t* subject)
{
    if (MissionGame != nullptr)
    {
        // Set before the trigger goes out, so the nodes it reaches run with the mission's setting
        // in place.
        MissionGame->SetPlayOnce(playOnce);
    }
    // A linked node may destroy this one: it stays alive until its screen images are listed.
    kxEntityManager* manager = owner;
    if (manager != nullptr)
    {
        manager->BeginDispatch();
    }
    ForwardTrigger(*subject, false);
    // These fields and the links below are read after the forward, which is why the dispatch
    // opened above must still be open.
    if (pauseOnStart != 0 && MissionGame != nullptr)
    {
        std::vector<std::int32_t> screenImages;
        for (const std::int32_t link : links)
        {
            const kxMessageHandler* node = kxEntityManager::FindEntity(manager, link);
            // Handles without an entity and links of other classes are passed over; the rest keep
            // their order in the link list.
            if (node != nullptr && static_cast<std::int32_t>(node->GetTypeId()) == kScreenImageClass)
            {
                screenImages.push_back(link);
            }
        }
        MissionGame->PauseOnStart(screenImages);
    }
    if (manager != nullptr)
    {
        // Closes the dispatch opened above. This node may be gone afterwards, so no member may be
        // touched from here on; the manager is held in a local for that reason.
        manager->EndDispatch();
    }
}

void kxStartTrigger::OnRender(const kxRenderPayload* payload)
{
    const float fade = MissionGame != nullptr ? MissionGame->StartScreenFade() : 0.0f;
    kxVideo* video = gEngine != nullptr ? gEngine->video.get() : nullptr;
    kxSpriteRenderer* overlay = gEngine != nullptr ? gEngine->overlay.get() : nullptr;
    if (fade == 0.0f || payload->passIndex != kStartScreenPass || video == nullptr || overlay == nullptr)
    {
        return;
    }
    const Rect screen{0.0f, 0.0f, static_cast<float>(video->width), static_cast<float>(video->height)};
    // The alpha is half the fade: a fade of 1 gives 0.5 and one of 0.4 gives 0.2, so the world
    // still shows through.
    overlay->FillRect(screen, Colour{0.0f, 0.0f, 0.0f, 0.5f * fade}, kxSpriteRenderer::AlphaShader());
}

void kxStartTrigger::Save(kxDumpWriter* writer)
{
    writer->WriteByte(pauseOnStart);
    writer->WriteByte(allowStart);
    writer->WriteInt32(name);
    writer->WriteInt32(description);
    writer->WriteString(internalName);
    writer->WriteString(imageName);
    writer->WriteByte(multiplay);
    writer->WriteInt32(static_cast<std::int32_t>(teams.size()));
    for (const kxStartTeam& team : teams)
    {
        writer->WriteInt32(team.team);
        writer->WriteInt32(team.name);
        writer->WriteInt32(static_cast<std::int32_t>(team.cars.size()));
        for (const std::u16string& car : team.cars)
        {
            writer->WriteString(car);
        }
    }
    writer->WriteInt32(respect);
    writer->WriteInt32(money);
    writer->WriteInt32(contacts);
    writer->WriteInt32(aiMode);
    writer->WriteByte(playOnce);
    // No count is written, as the array has a fixed length; changing kForcedCarCount would shift
    // the base fields behind it in the file.
    for (const kxForcedCar& forced : forcedCars)
    {
        writer->WriteString(forced.carType);
        writer->WriteInt32(forced.colour);
    }
    // The base part goes last, which lets Load leave it out without having to skip over it.
    kxTrigger::Save(writer);
}

// The groups stand in file order, not in order of their versions. A file of version 19 has no
// pause byte but has the texts and teams, and nothing from the rush values on; what is not read
// keeps its present value, such as playOnce 1 in a new node.
void kxStartTrigger::Load(kxDumpReader* reader)
{
    const std::int32_t version = reader->version;
    if (version >= kPauseVersion)
    {
        pauseOnStart = reader->ReadByte();
    }
    if (version >= kTextsVersion)
    {
        allowStart = reader->ReadByte();
        name = reader->ReadInt32();
        description = reader->ReadInt32();
        reader->ReadString(internalName);
        reader->ReadString(imageName);
    }
    if (version >= kTeamsVersion)
    {
        multiplay = reader->ReadByte();
        ReadTeams(*reader, teams);
    }
    if (version >= kRushVersion)
    {
        respect = reader->ReadInt32();
        money = reader->ReadInt32();
        contacts = reader->ReadInt32();
    }
    if (version >= kAIModeVersion)
    {
        aiMode = reader->ReadInt32();
    }
    if (version >= kPlayOnceVersion)
    {
        playOnce = reader->ReadByte();
    }
    if (version >= kForcedCarsVersion)
    {
        for (kxForcedCar& forced : forcedCars)
        {
            reader->ReadString(forced.carType);
            forced.colour = reader->ReadInt32();
        }
    }
    // A preview wants the metadata only: no linked node is read or created.
    if (reader->fullLoad != 0)
    {
        kxTrigger::Load(reader);
    }
}
