/*
 * Builds the sky from its folder and draws its dome around the camera being rendered. Construction
 * registers the sky with the video and in the global pointer, loads the dome, then passes each
 * settings file through a reader that hands over its values only after the whole read succeeded.
 * Render afterwards uses the mesh and the shader parameter found here, and destruction undoes only
 * those registrations that still refer to this sky.
 */
#include "game/session/Sky.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/files/ResourceFactory.h"
#include "engine/maths/Camera.h"
#include "engine/maths/StreamValues.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/session/GameState.h"
#include "game/vehicles/cartypes/EntityCamera.h"

kxSky* Sky = nullptr;

namespace
{

constexpr std::int32_t kSmallestFile = 10;

// The tag and the version word; false for a file that counts as missing.
bool ReadHeader(kxStream& stream, std::int32_t& version)
{
    if (stream.Size() < kSmallestFile)
    {
        return false;
    }
    char tag[3] = {};
    stream.ReadBytes(tag, 3);
    if (std::memcmp(tag, "KX2", 3) != 0)
    {
        return false;
    }
    version = stream.ReadInt32();
    return true;
}

void ReadLight(kxStream& stream, kxLightRecord& light)
{
    light = kxLightRecord{};
    light.rotation = ReadQuaternion(stream);
    light.intensity = stream.ReadFloat();
    light.ambient = ReadColour(stream);
    light.diffuse = ReadColour(stream);
    light.specular = ReadColour(stream);
}

// Checked once after the last read, which is why the callers read into local values and copy them
// out only when this returns false.
bool EndedEarly(kxStream& stream)
{
    if (!stream.Failed())
    {
        return false;
    }
    LogMessage(gLog, "%s ends inside its records, the defaults stay", stream.Path().c_str());
    return true;
}

void OpenAndRead(const std::u16string& folder, const char* file, const std::function<void(kxStream&)>& read)
{
    std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(FormatWide("%s\\%hs", folder.c_str(), file));
    read(*stream);
}

} // namespace

bool ReadFlareFile(kxStream& stream, Vec3& direction)
{
    std::int32_t version = 0;
    if (!ReadHeader(stream, version))
    {
        return false;
    }
    const Vec3 read = ReadVec3(stream);
    if (EndedEarly(stream))
    {
        return false;
    }
    direction = read;
    return true;
}

bool ReadLightingFile(kxStream& stream, kxLightRecord lights[3], kxSkyFog* fog)
{
    std::int32_t version = 0;
    if (!ReadHeader(stream, version))
    {
        return false;
    }
    kxLightRecord read[3];
    for (kxLightRecord& light : read)
    {
        ReadLight(stream, light);
    }
    // Starting from the caller's fog means that a version without a fog block writes the same
    // values back.
    kxSkyFog readFog = fog != nullptr ? *fog : kxSkyFog{};
    if (fog != nullptr && (version == 1 || version == 2))
    {
        readFog.nearDistance = version == 2 ? stream.ReadFloat() : 0.0f;
        readFog.farDistance = stream.ReadFloat();
        readFog.colour = ReadColour(stream);
        readFog.intensity = stream.ReadFloat();
    }
    if (EndedEarly(stream))
    {
        return false;
    }
    std::copy(read, read + 3, lights);
    if (fog != nullptr)
    {
        *fog = readFog;
    }
    return true;
}

kxSky::kxSky()
{
    Listen();
    // A sky without a folder has a zero flare direction, unlike the header's default of (0, 0,
    // -1), which the other constructor keeps until a flare file replaces it.
    flareDirection = Vec3{};
}

kxSky::kxSky(const std::u16string& skyFolder) : folder(skyFolder)
{
    Listen();
    // The dome's textures come from the sky's folder first.
    gTextureFactory->AddFolder(folder);
    skyMesh = std::make_unique<kxMeshInstance>(u"Models\\Sky.KXM", u"");
    auto& searched = gTextureFactory->folders;
    // The folder is needed only while the dome loads. Searching from the back removes the last
    // matching entry and leaves an earlier, equal one in place.
    const auto added = std::find(searched.rbegin(), searched.rend(), folder);
    if (added != searched.rend())
    {
        // A reverse iterator's base lies one element past the one it refers to, hence the step.
        // With a match at index 2 of three folders, base() is the end, and the base of the next
        // one is index 2.
        searched.erase(std::next(added).base());
    }
    if (GameWorld != nullptr)
    {
        skyMesh->SetParent(GameWorld);
    }

    OpenAndRead(folder, "Flare.GRS",
                [&](kxStream& stream) { flareOn = ReadFlareFile(stream, flareDirection); });
    OpenAndRead(folder, "Lighting.GRS",
                [&](kxStream& stream)
                {
                    kxSkyFog fog;
                    if (ReadLightingFile(stream, staticLights, &fog))
                    {
                        fogNear = fog.nearDistance;
                        fogFar = fog.farDistance;
                        fogColour = fog.colour;
                        fogIntensity = fog.intensity;
                    }
                });
    OpenAndRead(folder, "DynamicLighting.GRS",
                [&](kxStream& stream) { ReadLightingFile(stream, dynamicLights, nullptr); });
    carLights = kxFileSystem::Exists(FormatWide("%s\\CarLights.GRS", folder.c_str()));
    skySizeParam = skyMesh->AddParameter(u"SkySize", 0, true);
}

kxSky::~kxSky()
{
    // The pointers are compared before the stored one is used, because the video may have been
    // replaced during this sky's life.
    if (listenedVideo != nullptr && listenedVideo == gVideo)
    {
        listenedVideo->RemoveDeviceListener(this);
    }
    // A sky made later has already taken over the pointer, and must keep it when this one goes.
    if (Sky == this)
    {
        Sky = nullptr;
    }
    if (GameWorld != nullptr && GameWorld->sky == this)
    {
        GameWorld->sky = nullptr;
    }
}

void kxSky::Listen()
{
    listenedVideo = gEngine->video.get();
    if (listenedVideo != nullptr)
    {
        listenedVideo->AddDeviceListener(this);
    }
    Sky = this;
    deviceReset = true;
}

void kxSky::OnDeviceLost(kxVideo*)
{
    deviceReset = true;
}

void kxSky::OnDeviceReset(kxVideo*)
{
    deviceReset = true;
}

void kxSky::Render(const kxRenderPayload* payload)
{
    if (!visible || skyMesh == nullptr || payload->camera == nullptr)
    {
        return;
    }
    const kxCamera& camera = *payload->camera;
    const bool gameCamera = GameState != nullptr && payload->camera == GameState->camera;
    // For the game's camera this equals the dome's scale factor without UnitScale: a far distance
    // of 100000 gives about 3.54 in both. Other cameras pass 1, although their dome still scales
    // with their far distance.
    skyMesh->SetFloat(skySizeParam, gameCamera ? camera.far * kSkySizeScale : 1.0f);
    Matrix4 placed = Matrix4::Scaling(UnitScale * (camera.far * kDomeScale));
    // Set after the scaling, so the camera's position is not scaled and the dome stays centred on
    // the viewer.
    placed.SetTranslation(camera.Position());
    skyMesh->Render(placed, payload->passIndex, payload->styleKey);
}
