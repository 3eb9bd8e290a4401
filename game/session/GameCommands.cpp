/*
 * Each console word is bound to a plain function that gets the rest of the typed line as its
 * argument text, and AddGameCommands hands the whole table to the game state. The functions look
 * up their target at the moment of the call, through CurrentSky, SelectedLightRecord,
 * CurrentRecord or CurrentPlayer, and a setter whose target is missing does nothing. Values go
 * straight into the live sky, light record, camera record or physics, and the save commands write
 * those same live values to files through OpenOutput. SETLIGHT picks the record that later light
 * commands change; the choice is kept in the global SelectedLight.
 */
#include "game/session/GameCommands.h"

#include <initializer_list>
#include <memory>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/MLP.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/net/NetNode.h"
#include "engine/render/Video.h"
#include "game/session/Game.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"
#include "game/session/Sky.h"
#include "game/session/world/WorldRender.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/people/Character.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/cartypes/CamMode.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"

namespace
{

// 0 to 255 in a command's argument is 0 to 1 in a colour.
constexpr float kByteScale = 0.003921569f;
// Kilometres an hour typed, units a second kept.
constexpr float kSpeedScale = 2.7777777f;
constexpr std::int32_t kLightingVersion = 2;
constexpr std::int32_t kFlareVersion = 0x10000000;
// Indexes into the sky's light table run from 0 to 5, while SETLIGHT counts them from 1 to 6.
constexpr std::int32_t kLightCount = 6;
// SaveCam indexes the car type's camModes with this bound, so it must not exceed that array's
// length.
constexpr std::int32_t kCarCamModes = 8;

// A command of this table: one operation on the argument text.
class GameCommand final : public kxConsoleCommand
{
public:
    using Action = void (*)(const std::u16string& arguments);

    GameCommand(const char16_t* word, Action commandAction) : kxConsoleCommand(word), action(commandAction) {}

    void Execute(const std::u16string& arguments) override { action(arguments); }

private:
    // A bare function pointer, so a command keeps nothing between calls. The lambdas in the table
    // convert to it only because they capture nothing.
    Action action;
};

// Null both without a game state and while the world has no sky, so callers need a single test.
kxSky* CurrentSky()
{
    return GameState != nullptr ? GameState->world.sky : nullptr;
}

// The index is checked here and not only in SetLight, because SelectedLight is a global that can
// be written elsewhere.
kxLightRecord* SelectedLightRecord()
{
    kxSky* sky = CurrentSky();
    if (sky == nullptr || SelectedLight < 0 || SelectedLight >= kLightCount)
    {
        return nullptr;
    }
    return sky->lightTable[SelectedLight];
}

kxCamMode* CurrentRecord()
{
    return GameState != nullptr ? GameState->CurrentCamMode() : nullptr;
}

// Null while a game state exists without a session, and while the session has no player yet.
kxPlayer* CurrentPlayer()
{
    kxGame* game = GameState != nullptr ? GameState->gameMode : nullptr;
    return game != nullptr ? game->player : nullptr;
}

// The member pointer is a template argument, not a parameter, so every instance has the signature
// that the table's Action needs. The number is stored as typed, without the byte scale of the
// colours.
template <float kxSky::*Field> void SetSkyValue(const std::u16string& arguments)
{
    if (kxSky* sky = CurrentSky())
    {
        sky->*Field = ToFloat(arguments);
    }
}

// Typed 128 is stored as about 0.502. The result is not clamped: 510 gives 2.
template <float Colour::*Channel> void SetFogChannel(const std::u16string& arguments)
{
    if (kxSky* sky = CurrentSky())
    {
        sky->fogColour.*Channel = ToFloat(arguments) * kByteScale;
    }
}

// Two member pointers are applied in turn: the first picks the colour within the record, the
// second the channel within that colour. The argument is read as a whole number, unlike the fog's.
template <Colour kxLightRecord::*Field, float Colour::*Channel>
void SetLightChannel(const std::u16string& arguments)
{
    if (kxLightRecord* light = SelectedLightRecord())
    {
        (light->*Field).*Channel = static_cast<float>(ToInt(arguments)) * kByteScale;
    }
}

// Typed 36 is kept as about 100 units a second.
template <float kxCamMode::*Field> void SetCamSpeed(const std::u16string& arguments)
{
    if (kxCamMode* record = CurrentRecord())
    {
        record->*Field = ToFloat(arguments) * kSpeedScale;
    }
}

// A nonzero number is stored as 1, so the byte holds only 0 or 1 after this.
template <std::uint8_t kxCamMode::*Field> void SetCamFlag(const std::u16string& arguments)
{
    if (kxCamMode* record = CurrentRecord())
    {
        record->*Field = ToInt(arguments) != 0 ? 1 : 0;
    }
}

// Files the commands write go below the game folder; a sky or character without a folder of its own would
// otherwise write to the root of the file system.
std::unique_ptr<kxOutputStream> OpenOutput(const std::u16string& path)
{
    // With an empty folder, "%s\\Flare.GRS" becomes "\Flare.GRS", a path that starts at the root;
    // this test catches it before a file is created.
    if (!kxFileSystem::IsInsideGameFolder(path))
    {
        LogMessage(gLog, "%s is outside the game folder, nothing is written", path.c_str());
        return nullptr;
    }
    auto out = std::make_unique<kxOutputStream>(path);
    // A stream that failed to open is dropped here, so callers get either an open stream or null
    // and have only one thing to test.
    if (!out->IsOpen())
    {
        LogMessage(gLog, "Cannot write %s", path.c_str());
        return nullptr;
    }
    return out;
}

// The order of the values in the caller's braces is their order in the file, so moving one there
// changes the file format.
void WriteFloats(kxOutputStream& out, std::initializer_list<float> values)
{
    for (const float value : values)
    {
        out.WriteFloat(value);
    }
}

// "KX2", the version, the three records and the sky's fog, the layout the sky reads.
void SaveLightingFile(const std::u16string& path, const kxLightRecord (&lights)[3], const kxSky& sky)
{
    const std::unique_ptr<kxOutputStream> out = OpenOutput(path);
    if (out == nullptr)
    {
        return;
    }
    // Three characters, without a terminating zero.
    out->Write("KX2", 3);
    out->WriteInt32(kLightingVersion);
    // Each record gives 17 floats: four for the rotation, one for the intensity and four for each
    // of three colours. With the fog's seven, the file holds 3 * 17 + 7 = 58 floats.
    for (const kxLightRecord& light : lights)
    {
        const Quaternion& r = light.rotation;
        const Colour& a = light.ambient;
        const Colour& d = light.diffuse;
        const Colour& s = light.specular;
        WriteFloats(*out, {r.x, r.y, r.z, r.w, light.intensity, a.r, a.g, a.b, a.a, d.r, d.g, d.b, d.a, s.r,
                           s.g, s.b, s.a});
    }
    // The fog belongs to the sky and not to a light record, so both files that SaveLight writes
    // end with the same seven values.
    const Colour& fog = sky.fogColour;
    WriteFloats(*out, {sky.fogNear, sky.fogFar, fog.r, fog.g, fog.b, fog.a, sky.fogIntensity});
}

// The sky's static and dynamic lights go to separate files of three records each. Each file is
// opened on its own, so one can be written even when the other cannot.
void SaveLight(const std::u16string&)
{
    if (const kxSky* sky = CurrentSky())
    {
        SaveLightingFile(FormatWide("%s\\Lighting.GRS", sky->folder.c_str()), sky->staticLights, *sky);
        SaveLightingFile(FormatWide("%s\\DynamicLighting.GRS", sky->folder.c_str()), sky->dynamicLights,
                         *sky);
    }
}

void SaveFlare(const std::u16string&)
{
    const kxSky* sky = CurrentSky();
    const std::unique_ptr<kxOutputStream> out =
        sky != nullptr ? OpenOutput(FormatWide("%s\\Flare.GRS", sky->folder.c_str())) : nullptr;
    // A missing sky and a file that could not be opened both leave the stream null, so past this
    // test the sky is known to exist.
    if (out == nullptr)
    {
        return;
    }
    out->Write("KX2", 3);
    out->WriteInt32(kFlareVersion);
    const Vec3& d = sky->flareDirection;
    WriteFloats(*out, {d.x, d.y, d.z});
}

void SaveCamRecord(const std::u16string& path, kxCamMode& record)
{
    if (const std::unique_ptr<kxOutputStream> out = OpenOutput(path))
    {
        WriteCamMode(*out, record);
    }
}

// In a car the car type's eight modes ("Vehicles\<type>\1.CAM" to "8.CAM"), on foot the character's.
void SaveCam(const std::u16string&)
{
    kxPlayer* player = CurrentPlayer();
    if (player == nullptr)
    {
        return;
    }
    if (player->inCar != 0)
    {
        kxCar* car = player->GetCar();
        if (car == nullptr || car->carType == nullptr)
        {
            return;
        }
        kxCarType& type = *car->carType;
        for (std::int32_t m = 0; m < kCarCamModes; ++m)
        {
            // The writer goes by the record's own mode index, so it is set to match the slot
            // before writing. File names count from 1: slot 0 goes to "1.CAM", slot 7 to "8.CAM".
            type.camModes[m].mode = m;
            SaveCamRecord(FormatWide("Vehicles\\%s\\%d.CAM", type.name.c_str(), m + 1), type.camModes[m]);
        }
        return;
    }
    if (kxCharacter* character = player->GetCharacter())
    {
        // The character's record fills no car type's slot, whatever its mode index says: the writer's
        // centre-line rule for car modes 0 to 3 would throw its sideways offsets away.
        kxCamMode record = character->camMode;
        // The change is made on a copy, so the character's live record keeps its mode index.
        record.mode = -1;
        SaveCamRecord(FormatWide("%s\\1.CAM", character->folder.c_str()), record);
    }
}

// Brings the player to the camera: the car when in one, otherwise the character, turned the way
// the camera looks.
void Teleport(const std::u16string&)
{
    kxPlayer* player = CurrentPlayer();
    const kxEntityCamera* camera = GameState != nullptr ? GameState->camera : nullptr;
    if (player == nullptr || camera == nullptr)
    {
        return;
    }
    const Vec3 position = camera->Position();
    // The camera's rotation turns the world into the view; a body turns its own frame into the world.
    const Quaternion rotation = camera->orientation.Conjugate();
    if (player->inCar != 0)
    {
        if (kxCar* car = player->GetCar())
        {
            car->Place(position, rotation, ZeroVector);
        }
        // In a car the character is not placed, even when there is no car object to move.
        return;
    }
    if (kxCharacter* character = player->GetCharacter())
    {
        character->Place(position, rotation, 0);
    }
}

void LogCamera(const std::u16string&)
{
    const kxEntityCamera* camera = GameState != nullptr ? GameState->camera : nullptr;
    if (camera == nullptr)
    {
        return;
    }
    const Vec3& p = camera->Position();
    const Quaternion& r = camera->orientation;
    LogMessage(gLog, "Pos = %.2f, %.2f, %.2f", static_cast<double>(p.x), static_cast<double>(p.y),
               static_cast<double>(p.z));
    // This is the stored rotation, from world to view; the one Teleport gives a body is its
    // conjugate.
    LogMessage(gLog, "Rot = %.2f, %.2f, %.2f, %.2f", static_cast<double>(r.x), static_cast<double>(r.y),
               static_cast<double>(r.z), static_cast<double>(r.w));
}

// The same view direction with the world's up: no roll.
void RemoveRoll(Quaternion& rotation)
{
    Matrix4 level = IdentityMatrix;
    // The conjugate turns the view into the world, so row 2 of its matrix is the view's forward
    // axis in world space. A level frame is built around that axis, and the second conjugate below
    // brings the result back to the camera's stored form.
    OrientToForwardY(rotation.Conjugate().ToMatrix().Row(2), level);
    Quaternion fixed;
    fixed.SetFromMatrix(level);
    rotation = fixed.Conjugate();
}

void FixCamera(const std::u16string&)
{
    if (kxEntityCamera* camera = GameState != nullptr ? GameState->camera : nullptr)
    {
        // The two rotations are levelled separately, so each keeps its own view direction.
        RemoveRoll(camera->orientation);
        RemoveRoll(camera->freeRotation);
    }
}

void ShowNodes(const std::u16string& arguments)
{
    if (GameState == nullptr)
    {
        return;
    }
    bool& show = GameState->world.showNodes;
    const std::u16string word = TrimLeft(arguments);
    const char16_t first = word.empty() ? u'\0' : word[0];
    // Only the first character after leading blanks counts: "0" hides, "1" shows, and other text
    // or none flips the present state. So "10" shows the nodes.
    show = first == u'0' ? false : first == u'1' ? true : !show;
}

// A switch for each name: typing it once puts it on the list, typing it again takes it off. Names
// are kept in upper case, so "road" and "ROAD" are the same entry.
void FindTexture(const std::u16string& arguments)
{
    const std::u16string name = ToUpperCopy(Trim(arguments));
    // An empty name would begin every texture's name and report them all, every frame.
    if (name.empty())
    {
        return;
    }
    for (auto it = FindTextureList.begin(); it != FindTextureList.end(); ++it)
    {
        if (*it == name)
        {
            FindTextureList.erase(it);
            // The loop must end here, as the erase has made its iterator invalid. One match is
            // enough, because a name is added only when it is not yet in the list.
            return;
        }
    }
    FindTextureList.push_back(name);
}

void SetStepSize(const std::u16string& arguments)
{
    const std::int32_t rate = ToInt(arguments);
    if (rate <= 0)
    {
        LogMessage(gLog, "SETSTEPSIZE: %d steps a second cannot step the world", rate);
        return;
    }
    WorldStepRate = static_cast<float>(rate);
}

void SetLight(const std::u16string& arguments)
{
    const std::int32_t number = ToInt(arguments);
    if (number > kLightCount)
    {
        LogMessage(gLog, "SETLIGHT: there are only %d lights", kLightCount);
        return;
    }
    // Typed 3 selects index 2, while 1, 0 and negative numbers all select index 0. A number above
    // 6 was turned away before this and leaves the old choice standing.
    SelectedLight = number >= 2 ? number - 1 : 0;
    const kxLightRecord* light = SelectedLightRecord();
    if (light == nullptr)
    {
        return;
    }
    const int n = SelectedLight + 1;
    // Undoes kByteScale, so the log shows numbers that can be typed back: 0.502 is printed as 128.
    auto byte = [](float value) { return static_cast<double>(value * 255.0f); };
    LogMessage(gLog, "Light %d Intensity: %.0f", n, byte(light->intensity));
    const struct
    {
        const char* format;
        const Colour& colour;
    } colours[] = {{"Light %d Ambient: %.0f, %.0f, %.0f", light->ambient},
                   {"Light %d Diffuse: %.0f, %.0f, %.0f", light->diffuse},
                   {"Light %d Specular: %.0f, %.0f, %.0f", light->specular}};
    for (const auto& c : colours)
    {
        LogMessage(gLog, c.format, n, byte(c.colour.r), byte(c.colour.g), byte(c.colour.b));
    }
}

// The intensity is typed on the same scale as the colours, so 255 stands for 1.
void SetIntensity(const std::u16string& arguments)
{
    if (kxLightRecord* light = SelectedLightRecord())
    {
        light->intensity = static_cast<float>(ToInt(arguments)) * kByteScale;
    }
}

// In the order the game state registers them; "MISSIONEDITOR" goes after the first.
GameCommand commands[] = {
    {u"SHOWDF", [](const std::u16string&) { ShowDFTextures = !ShowDFTextures; }},
    {u"ENTITYDUMP",
     [](const std::u16string&)
     {
         if (GameState != nullptr)
         {
             GameState->entities->EntityDump();
         }
     }},
    {u"FOGNEAR", &SetSkyValue<&kxSky::fogNear>},
    {u"FOGFAR", &SetSkyValue<&kxSky::fogFar>},
    {u"FOGR", &SetFogChannel<&Colour::r>},
    {u"FOGG", &SetFogChannel<&Colour::g>},
    {u"FOGB", &SetFogChannel<&Colour::b>},
    {u"FOGINT", &SetSkyValue<&kxSky::fogIntensity>},
    {u"MOTIONBLUR",
     [](const std::u16string& arguments)
     {
         if (GameState != nullptr)
         {
             GameState->blurFactor = ToFloat(arguments);
         }
     }},
    {u"FINDTEXTURE", &FindTexture},
    {u"SETSTEPSIZE", &SetStepSize},
    {u"LENSFLARE",
     [](const std::u16string&)
     {
         // Edit mode goes on even without a sky; only the flare itself needs one. Typing the word
         // again does not switch it off.
         FlareEditMode = true;
         if (kxSky* sky = CurrentSky())
         {
             sky->flareOn = true;
         }
     }},
    {u"FLARESAVE", &SaveFlare},
    {u"SETGRAVITY",
     [](const std::u16string& arguments)
     {
         if (GameState != nullptr)
         {
             // Gravity is typed as a positive downward pull: 98 gives the vector (0, -98, 0).
             GameState->world.physics.SetGravity(Vec3{0.0f, -ToFloat(arguments), 0.0f});
         }
     }},
    {u"CAMEDIT", [](const std::u16string&) { CamEditMode = !CamEditMode; }},
    {u"CAMSETVIEWCAR", &SetCamFlag<&kxCamMode::targetVisible>},
    {u"CAMSETATTACHED", &SetCamFlag<&kxCamMode::rigid>},
    {u"SAVECAM", &SaveCam},
    {u"CAMVEL1", &SetCamSpeed<&kxCamMode::speed1>},
    {u"CAMVEL2", &SetCamSpeed<&kxCamMode::speed2>},
    {u"LIGHTEDIT", [](const std::u16string&) { LightEditMode = true; }},
    {u"SETLIGHT", &SetLight},
    {u"AMBIENTR", &SetLightChannel<&kxLightRecord::ambient, &Colour::r>},
    {u"AMBIENTG", &SetLightChannel<&kxLightRecord::ambient, &Colour::g>},
    {u"AMBIENTB", &SetLightChannel<&kxLightRecord::ambient, &Colour::b>},
    {u"DIFFUSER", &SetLightChannel<&kxLightRecord::diffuse, &Colour::r>},
    {u"DIFFUSEG", &SetLightChannel<&kxLightRecord::diffuse, &Colour::g>},
    {u"DIFFUSEB", &SetLightChannel<&kxLightRecord::diffuse, &Colour::b>},
    {u"SPECULARR", &SetLightChannel<&kxLightRecord::specular, &Colour::r>},
    {u"SPECULARG", &SetLightChannel<&kxLightRecord::specular, &Colour::g>},
    {u"SPECULARB", &SetLightChannel<&kxLightRecord::specular, &Colour::b>},
    {u"SETINT", &SetIntensity},
    {u"SAVELIGHT", &SaveLight},
    {u"TELEPORT", &Teleport},
    {u"CAMLOC", &LogCamera},
    {u"CAMFIX", &FixCamera},
    {u"SHOWNODES", &ShowNodes},
};

} // namespace

// The state receives addresses of entries in a static table, which outlive any one game state and
// must not be deleted through those pointers.
void AddGameCommands(kxGameState& state)
{
    bool first = true;
    for (GameCommand& command : commands)
    {
        state.AddCommand(&command);
        // Tested only on the first pass, so the editor's command is added once, and left out when
        // no hook is set.
        if (first && EditorHooks.missionEditorCommand != nullptr)
        {
            state.AddCommand(EditorHooks.missionEditorCommand);
        }
        first = false;
    }
}
