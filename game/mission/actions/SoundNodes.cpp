/*
 * Starts effects and music on the engine's audio device when a trigger arrives, and moves, fades
 * or stops them on later updates. A one-shot effect is handed to the device and forgotten. A loop
 * or a piece of music stays in the node's channel pointer, which the node must release, unless a
 * stopping node takes the loop over through the payload of kxGetTriggerSound. Channels are given
 * back through ReleaseChannel, which also clears the pointer, so a destroy message followed by the
 * destructor releases a channel once.
 */
#include "game/mission/actions/SoundNodes.h"

#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioChannel.h"
#include "engine/core/EntityManager.h"
#include "engine/files/FileSystem.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/common/GameMessages.h"
#include "game/common/VolumeGroups.h"
#include "game/mission/actions/SessionNodes.h"
#include "game/mission/core/Dump.h"
#include "game/mission/core/MissionGame.h"
#include "platform/core/Rand.h"

const kxTypeName kxGetTriggerSound("kxGetTriggerSound");

namespace
{

kxAudio* Audio()
{
    // Null while there is no engine, so callers test the result before they play anything.
    return gEngine != nullptr ? gEngine->audio.get() : nullptr;
}

// The last target of the node, 0 when it names none.
std::int32_t LastTarget(kxEntityManager* manager, std::int32_t node)
{
    kxTriggerTargets targets;
    SendGetTriggerTarget(manager, node, targets);
    // A node may name several targets and the last one wins: {4, 9} gives 9.
    return targets.empty() ? 0 : targets.back();
}

// The entity's place and rotation; false when it does not answer.
bool EntityPlace(kxEntityManager* manager, std::int32_t entity, kxOrientationPayload& place)
{
    return entity != 0 && SendOrientation(manager, entity, place, 0) != 0;
}

} // namespace

// Takes the pointer by reference and clears it even when the audio device is gone, so the caller's
// copy cannot dangle and a second call does nothing.
void ReleaseChannel(kxAudioChannel*& channel)
{
    if (channel != nullptr && Audio() != nullptr)
    {
        Audio()->DestroyChannel(channel);
    }
    channel = nullptr;
}

kxCreateSound::~kxCreateSound()
{
    ReleaseChannel(channel);
}

void kxCreateSound::OnDestroy()
{
    ReleaseChannel(channel);
    Destroy(nullptr);
}

Vec3 kxCreateSound::Position() const
{
    kxOrientationPayload place;
    if (!EntityPlace(owner, LastTarget(owner, attachNode), place))
    {
        // With no target to hang on, the offset itself serves as the world position.
        return offset;
    }
    // The offset is turned first and moved second, so it swings with the target. An offset of (1,
    // 0, 0) on an unturned target at (10, 0, 0) gives (11, 0, 0).
    return offset.TransformNormal(place.rotation.ToMatrix()).Add(place.position);
}

void kxCreateSound::OnUpdate()
{
    if (channel != nullptr && attachNode != 0)
    {
        kxOrientationPayload place;
        // A target that stops answering leaves the loop where it was last put, whereas Position
        // falls back to the bare offset.
        if (EntityPlace(owner, LastTarget(owner, attachNode), place))
        {
            channel->SetPosition(offset.TransformNormal(place.rotation.ToMatrix()).Add(place.position));
        }
    }
}

void kxCreateSound::OnTrigger(const std::int32_t* subject)
{
    // A disabled node neither relays the trigger nor plays nor forwards it.
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    std::vector<std::u16string> files;
    kxAudio* audio = Audio();
    // The name is checked before it becomes part of a path. A refused name leaves the list empty,
    // and the trigger still goes on to the links.
    if (audio != nullptr && IsScriptDataName(u"kxCreateSound", soundName))
    {
        kxFileSystem::FindFiles(files, u"Audio\\" + soundName, true, true);
    }
    if (!files.empty())
    {
        const Vec3 position = Position();
        // The test for an empty list above keeps this modulo from dividing by zero. With three
        // files a draw of 7 picks index 1.
        const std::u16string& file = files[static_cast<std::size_t>(platform::Rand()) % files.size()];
        if (looped == 0)
        {
            // A one-shot joins no volume group, so its gain is settled here at the start. Loops do
            // not read useEffectsVolume; they join the world group below.
            const float gain = useEffectsVolume != 0 ? SoundVolumeOption.value : WorldSoundGroup.GetEffectiveGain();
            if (spatial != 0)
            {
                audio->PlaySound3D(file, position, minDistance, maxDistance, gain, nullptr);
            }
            else
            {
                audio->PlaySound(file, gain, nullptr);
            }
        }
        else
        {
            // The old loop goes before the new one is made, so a failed creation leaves the node
            // silent.
            ReleaseChannel(channel);
            channel = audio->CreateChannel(file, spatial != 0, false);
            if (channel != nullptr)
            {
                if (spatial != 0)
                {
                    // Place and distances are set before Play, so that the loop does not start
                    // from a default position.
                    channel->SetPosition(position);
                    channel->SetDistances(minDistance, maxDistance);
                }
                WorldSoundGroup.AddChild(channel);
                channel->Play(true);
            }
        }
    }
    ForwardTrigger(*subject, false);
}

void kxCreateSound::OnGetSound(kxTriggerSoundPayload* payload)
{
    // Ownership passes to the asker, which must release the channel. Clearing the node's own
    // pointer prevents a second release, and null goes out when nothing loops.
    payload->channel = channel;
    channel = nullptr;
}

void kxCreateSound::Save(kxDumpWriter* writer)
{
    // The order of these writes is the data format: Load has to read the same fields in the same
    // order, with the base class last.
    writer->WriteObject(attachNode);
    writer->WriteString(soundName);
    writer->WriteByte(spatial);
    writer->WriteVec3(offset);
    writer->WriteFloat(minDistance);
    writer->WriteFloat(maxDistance);
    writer->WriteByte(looped);
    writer->WriteByte(useEffectsVolume);
    kxTrigger::Save(writer);
}

void kxCreateSound::Load(kxDumpReader* reader)
{
    reader->ReadObject(attachNode);
    reader->ReadString(soundName);
    spatial = reader->ReadByte();
    offset = reader->ReadVec3();
    minDistance = reader->ReadFloat();
    maxDistance = reader->ReadFloat();
    looped = reader->ReadByte();
    // Older data lacks this byte. Reading it anyway would shift the base fields that follow, so
    // the member keeps its value, 0 on a new node.
    if (reader->version >= kEffectsVolumeVersion)
    {
        useEffectsVolume = reader->ReadByte();
    }
    kxTrigger::Load(reader);
}

void kxDestroySound::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    KX_RECORD_ID_NAME(kxGetTriggerSound);
    for (std::size_t i = 0; i < links.size() && kxNestedDelivery::Step(); ++i)
    {
        // A fresh payload for each link, so a channel released for one link cannot show up again
        // for the next.
        kxTriggerSoundPayload sound;
        if (owner != nullptr && owner->HandleById(links[i], kxGetTriggerSound, sound) != 0)
        {
            ReleaseChannel(sound.channel);
        }
    }
}

kxPlayMusic::~kxPlayMusic()
{
    ReleaseChannel(channel);
}

void kxPlayMusic::OnUpdate(const float* dt)
{
    if (channel == nullptr)
    {
        return;
    }
    // A channel held while playing is 0 is fading out.
    if (playing == 0)
    {
        // The level is both the usual volume and the loss per second, so flat music fades in about
        // one second at any level: 0.5 loses 0.05 in a step of 0.1 s. Music at a place starts from
        // half the level and takes about half as long.
        const float volume = channel->GetVolume() - level * *dt;
        if (volume > 0.0f)
        {
            channel->SetVolume(volume);
            return;
        }
        ReleaseChannel(channel);
        if (destroyRequested != 0)
        {
            Destroy(nullptr);
        }
        return;
    }
    // Asked again on each update, so the music follows when the subject node names another target.
    const std::int32_t entity = LastTarget(owner, subject);
    kxOrientationPayload place;
    if (entity != 0)
    {
        // Without a mission the player is 0, which cannot equal the entity here, so the music is
        // placed in the world.
        const std::int32_t player = MissionGame != nullptr ? MissionGame->LocalPlayerEntity() : 0;
        positional = entity == player ? 0 : 1;
    }
    if (entity == 0 || !EntityPlace(owner, entity, place))
    {
        channel->Make2D();
        channel->SetVolume(level);
        return;
    }
    channel->Make3D();
    channel->SetVolume(level * 0.5f);
    channel->SetDistances(100.0f, 1000.0f);
    channel->SetPosition(place.position);
    // The local player's own entity gets the placed setup first and has it undone here: a level of
    // 0.8 set to 0.4 above returns to 0.8, without position.
    if (positional == 0)
    {
        channel->Make2D();
        channel->SetVolume(level);
    }
}

void kxPlayMusic::OnDestroy()
{
    playing = 0;
    if (releaseAtOnce != 0)
    {
        ReleaseChannel(channel);
        return;
    }
    destroyRequested = 1;
    Destroy(nullptr);
}

void kxPlayMusic::OnReset()
{
    // Clearing this is enough to start the fade, since later updates lower the volume;
    // releaseAtOnce cuts the music off instead.
    playing = 0;
    if (releaseAtOnce != 0)
    {
        ReleaseChannel(channel);
    }
}

void kxPlayMusic::OnTrigger(const std::int32_t* triggerSubject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *triggerSubject);
    kxAudio* audio = Audio();
    // A trigger while the music plays does not restart it, though the links below still fire.
    if (playing == 0 && audio != nullptr && IsScriptDataName(u"kxPlayMusic", fileName))
    {
        // Music still fading out stops for the new one.
        ReleaseChannel(channel);
        channel = audio->CreateChannel(fileName, false, true);
        if (channel != nullptr)
        {
            MusicGroup.AddChild(channel);
            positional = -1;
            channel->SetVolume(level);
            channel->Play(true);
            subject = *triggerSubject;
            // Set only once a channel exists, so after a failed start the next trigger tries
            // again.
            playing = 1;
        }
    }
    FireOwnLinks(false);
}

void kxPlayMusic::Save(kxDumpWriter* writer)
{
    writer->WriteString(fileName);
    kxTrigger::Save(writer);
}

void kxPlayMusic::Load(kxDumpReader* reader)
{
    LoadWithString(*reader, fileName);
}
