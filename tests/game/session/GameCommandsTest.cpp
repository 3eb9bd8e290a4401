// The test-mode console commands of the game state: which exist in which session, what each argument does
// to the sky, the camera-mode record, the step rate and the displays, the lighting, flare and camera files
// read back by their readers, and the teleport and roll fix of the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "GameFixture.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "game/session/Game.h"
#include "game/session/ScriptGame.h"
#include "game/session/Sky.h"
#include "game/session/world/WorldRender.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/people/Character.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/cartypes/CamMode.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "platform/core/CodePage.h"
#include "support/CurrentDirectory.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace
{

// Runs console commands by word against a fixture game and checks the fields, log lines and files
// they leave behind. CommandSetTest looks only at the command table, once for each test-mode
// value. GameCommandsTest adds a session, a sky, a car and a character to a test-mode game over a
// temporary folder, and its tests go through Run, which fails if the game does not accept the
// word. Both set testMode before the base SetUp, so that the game is built with it. Some commands
// change globals that outlive the game, which is why TearDown puts those back.
const char16_t* const kDebugCommands[] = {
    u"SHOWDF",    u"ENTITYDUMP", u"FOGNEAR",    u"FOGFAR",        u"FOGR",           u"FOGG",
    u"FOGB",      u"FOGINT",     u"MOTIONBLUR", u"FINDTEXTURE",   u"SETSTEPSIZE",    u"LENSFLARE",
    u"FLARESAVE", u"SETGRAVITY", u"CAMEDIT",    u"CAMSETVIEWCAR", u"CAMSETATTACHED", u"SAVECAM",
    u"CAMVEL1",   u"CAMVEL2",    u"LIGHTEDIT",  u"SETLIGHT",      u"AMBIENTR",       u"AMBIENTG",
    u"AMBIENTB",  u"DIFFUSER",   u"DIFFUSEG",   u"DIFFUSEB",      u"SPECULARR",      u"SPECULARG",
    u"SPECULARB", u"SETINT",     u"SAVELIGHT",  u"TELEPORT",      u"CAMLOC",         u"CAMFIX",
    u"SHOWNODES"};
// Expected in the table whatever the test mode, as long as the session lives.
const char16_t* const kWeaponCommands[] = {u"AIRSTRIKE", u"MISSILE", u"ROCKET", u"MINE",
                                           u"FLAMER",    u"MINIGUN", u"ROCK"};

// The parameter is the test-mode value itself, 0 or 1, and also tells the test which commands to
// expect.
class CommandSetTest : public GameFixture, public ::testing::WithParamInterface<std::uint8_t>
{
protected:
    void SetUp() override
    {
        testMode = GetParam();
        GameFixture::SetUp();
    }

    bool Has(const char16_t* word) const { return game->commands.count(word) == 1; }
};

TEST_P(CommandSetTest, DebugAndScriptCommandsOnlyInTestModeWeaponCommandsAlways)
{
    const bool test = GetParam() != 0;
    auto* session = new kxScriptGame(u"Scripts\\None.kxScript");
    game->gameMode = session;
    game->entities->Add(session);
    for (const char16_t* word : kDebugCommands)
    {
        EXPECT_EQ(Has(word), test) << platform::Utf8FromUtf16(word);
    }
    EXPECT_EQ(Has(u"LOADSCRIPT"), test);
    EXPECT_EQ(Has(u"PCPATH"), test);
    for (const char16_t* word : kWeaponCommands)
    {
        EXPECT_TRUE(Has(word)) << platform::Utf8FromUtf16(word);
    }

    // The session takes its own commands along; the game state's stay.
    session->Delete();
    EXPECT_FALSE(Has(u"LOADSCRIPT"));
    EXPECT_FALSE(Has(u"PCPATH"));
    EXPECT_FALSE(Has(u"ROCK"));
    // SHOWNODES belongs to the game state, so after the session has gone its presence still
    // depends on test mode alone.
    EXPECT_EQ(Has(u"SHOWNODES"), test);
}

// The generator names the two runs by mode, Normal for 0 and TestMode for 1, so a failure shows
// which session it came from.
INSTANTIATE_TEST_SUITE_P(Session, CommandSetTest, ::testing::Values(std::uint8_t{0}, std::uint8_t{1}),
                         [](const ::testing::TestParamInfo<std::uint8_t>& info)
                         { return std::string(info.param != 0 ? "TestMode" : "Normal"); });

// A test-mode game with a session, a sky whose folder is below a temporary game folder, and a player who
// may sit in a car of a car type or stand as a character.
class GameCommandsTest : public GameFixture
{
protected:
    // The order matters: test mode comes before the base SetUp, and the session, sky, car and
    // character are made only after it, because they are added to the entities of the game it
    // builds.
    void SetUp() override
    {
        testMode = 1;
        GameFixture::SetUp();
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder.Path())));
        session = new kxGame();
        game->gameMode = session;
        game->entities->Add(session);
        sky = new kxSky();
        sky->folder = u"Skies\\Test";
        game->entities->Add(sky);
        // The sky is both an entity and the world's current sky; the fog, light and flare commands
        // are expected to change this one.
        game->world.sky = sky;
        carType.name = u"Coupe";
        car = new kxCar(&carType, 0);
        game->entities->Add(car);
        character = new kxCharacter(u"Player\\Hero");
        game->entities->Add(character);
        // The player refers to both by id, and inCar decides which one a command acts on. It
        // starts out in the car; tests set inCar to 0 to put the player on foot.
        session->player->carId = car->id;
        session->player->characterId = character->id;
        // These are the folders that the sky's folder, the car type's name and the character's
        // name lead to, made before any save command runs.
        std::filesystem::create_directories(folder.Path() + "/Skies/Test");
        std::filesystem::create_directories(folder.Path() + "/Vehicles/Coupe");
        std::filesystem::create_directories(folder.Path() + "/Player/Hero");
    }

    void TearDown() override
    {
        // The texture list, step rate, selected light and the two edit modes are globals, so a
        // value left here would carry over into the next test. The file sources are removed last,
        // once the game is torn down.
        FindTextureList.clear();
        WorldStepRate = 75.0f;
        SelectedLight = 0;
        LightEditMode = false;
        FlareEditMode = false;
        GameFixture::TearDown();
        kxFileSystem::RemoveAllSources();
    }

    // A refused argument still counts as an executed command: SETLIGHT 7 passes here and shows its
    // refusal only in the log and in the unchanged state. The assertion returns from this helper
    // alone, so the calling test goes on after a failure.
    void Run(const char16_t* word, const char16_t* arguments = u"")
    {
        ASSERT_TRUE(game->ExecuteCommand(word, arguments)) << platform::Utf8FromUtf16(word);
    }

    std::unique_ptr<kxStream> Open(const char16_t* name) { return kxFileSystem::OpenRead(name); }
    bool Exists(const std::string& relative) const
    {
        return std::filesystem::exists(folder.Path() + "/" + relative);
    }

    TempDir folder;
    // Built from folder's path, so it has to be declared after folder; it is also destroyed before
    // it.
    CurrentDirectory inFolder{folder.Path()};
    kxGame* session = nullptr;
    kxSky* sky = nullptr;
    // The car keeps a pointer to this type. As a member of the fixture it is still there while
    // TearDown takes the game apart.
    kxCarType carType;
    kxCar* car = nullptr;
    kxCharacter* character = nullptr;
};

// The steps form one sequence, so moving or removing one changes what later ones start from.
// SHOWNODES without an argument flips the switch, while 1 given twice leaves it on. FINDTEXTURE
// stores the name in capitals, and the same name a second time takes it out again.
TEST_F(GameCommandsTest, ArgumentsSwitchSelectAndRefuse)
{
    // Each line runs after the one before; the check sees the state it leaves.
    LogCapture log;
    // A reference, so the checks in the table read the live switch when they are called and not
    // its value when the table was built.
    bool& nodes = game->world.showNodes;
    // SETLIGHT counts from 1 but SelectedLight from 0, so 5 selects 4; 0 ends up at the first
    // light, and 7 is refused and leaves the selection alone. SETSTEPSIZE drops the fraction, 37.5
    // becoming 37, and refuses zero and negative rates, so 37 is still in force after both
    // refusals.
    const struct
    {
        const char16_t* word;
        const char16_t* arguments;
        std::function<bool()> holds;
        // Null means that the step's log output is not checked.
        const char16_t* logged;
    } steps[] = {
        {u"SHOWNODES", u"", [&] { return nodes; }, nullptr},
        {u"SHOWNODES", u"", [&] { return !nodes; }, nullptr},
        {u"SHOWNODES", u"1", [&] { return nodes; }, nullptr},
        {u"SHOWNODES", u"1", [&] { return nodes; }, nullptr},
        {u"SHOWNODES", u"  0", [&] { return !nodes; }, nullptr},
        {u"SHOWNODES", u"x", [&] { return nodes; }, nullptr},
        {u"FINDTEXTURE", u"road", [] { return FindTextureList == std::vector<std::u16string>{u"ROAD"}; },
         nullptr},
        {u"FINDTEXTURE", u"ROAD", [] { return FindTextureList.empty(); }, nullptr},
        {u"SETLIGHT", u"5", [] { return SelectedLight == 4; }, u"Light 5 Ambient: 255, 255, 255"},
        {u"SETLIGHT", u"0", [] { return SelectedLight == 0; }, u"Light 1 Intensity: 255"},
        {u"SETLIGHT", u"6", [] { return SelectedLight == 5; }, u"Light 6 Specular: 255, 255, 255"},
        {u"SETLIGHT", u"1", [] { return SelectedLight == 0; }, u"Light 1 Diffuse: 255, 255, 255"},
        {u"SETLIGHT", u"7", [] { return SelectedLight == 0; }, u"SETLIGHT: there are only 6 lights"},
        {u"SETSTEPSIZE", u"37.5", [] { return WorldStepRate == 37.0f; }, nullptr},
        {u"SETSTEPSIZE", u"0", [] { return WorldStepRate == 37.0f; }, u"SETSTEPSIZE: 0 steps a second"},
        {u"SETSTEPSIZE", u"-10", [] { return WorldStepRate == 37.0f; }, u"SETSTEPSIZE: -10 steps a second"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(platform::Utf8FromUtf16(step.word) + " \"" + platform::Utf8FromUtf16(step.arguments) +
                     "\"");
        // Cleared for each step, so a message left by an earlier one cannot satisfy this check.
        log.Clear();
        Run(step.word, step.arguments);
        EXPECT_TRUE(step.holds());
        if (step.logged != nullptr)
        {
            EXPECT_TRUE(log.Has(step.logged));
        }
    }
}

TEST_F(GameCommandsTest, EachValueCommandSetsItsOwnField)
{
    // The CAM commands write to the record of the camera's current mode, so the mode is chosen
    // before any of them runs.
    game->camera->mode = 2;
    kxCamMode& record = carType.camModes[2];
    // Colour channels and SETINT are given on a scale of 255 and stored as fractions: 51 becomes
    // 0.2 and 127.5 becomes 0.5. FOGINT is stored as given. SETGRAVITY takes a downward pull, so
    // 9.81 becomes -9.81 on y. The camera speeds are scaled by 100/36, so 36 gives 100 and 72
    // gives 200. CAMSETATTACHED turns 5 into a plain 1.
    const struct
    {
        const char16_t* word;
        const char16_t* arguments;
        std::function<float()> field;
        float expected;
    } cases[] = {
        {u"FOGNEAR", u"12.5", [&] { return sky->fogNear; }, 12.5f},
        {u"FOGFAR", u"800", [&] { return sky->fogFar; }, 800.0f},
        {u"FOGR", u"255", [&] { return sky->fogColour.r; }, 1.0f},
        {u"FOGG", u"0", [&] { return sky->fogColour.g; }, 0.0f},
        {u"FOGB", u"127.5", [&] { return sky->fogColour.b; }, 0.5f},
        {u"FOGINT", u"0.25", [&] { return sky->fogIntensity; }, 0.25f},
        {u"MOTIONBLUR", u"0.5", [&] { return game->blurFactor; }, 0.5f},
        {u"SETGRAVITY", u"9.81", [&] { return game->world.physics.GetGravity().y; }, -9.81f},
        // Light 5, the second dynamic light, as SETLIGHT selected it.
        {u"AMBIENTR", u"255", [&] { return sky->dynamicLights[1].ambient.r; }, 1.0f},
        {u"AMBIENTG", u"51", [&] { return sky->dynamicLights[1].ambient.g; }, 0.2f},
        {u"AMBIENTB", u"0", [&] { return sky->dynamicLights[1].ambient.b; }, 0.0f},
        {u"DIFFUSER", u"102", [&] { return sky->dynamicLights[1].diffuse.r; }, 0.4f},
        {u"DIFFUSEG", u"153", [&] { return sky->dynamicLights[1].diffuse.g; }, 0.6f},
        {u"DIFFUSEB", u"204", [&] { return sky->dynamicLights[1].diffuse.b; }, 0.8f},
        {u"SPECULARR", u"0", [&] { return sky->dynamicLights[1].specular.r; }, 0.0f},
        {u"SPECULARG", u"51", [&] { return sky->dynamicLights[1].specular.g; }, 0.2f},
        {u"SPECULARB", u"102", [&] { return sky->dynamicLights[1].specular.b; }, 0.4f},
        {u"SETINT", u"255", [&] { return sky->dynamicLights[1].intensity; }, 1.0f},
        // The player's car type's record of the camera's mode.
        {u"CAMVEL1", u"36", [&] { return record.speed1; }, 100.0f},
        {u"CAMVEL2", u"72", [&] { return record.speed2; }, 200.0f},
        {u"CAMSETVIEWCAR", u"0", [&] { return static_cast<float>(record.targetVisible); }, 0.0f},
        {u"CAMSETATTACHED", u"5", [&] { return static_cast<float>(record.rigid); }, 1.0f},
    };
    // Light 5 is index 4 over both arrays; the three static lights take 0 to 2, which leaves
    // dynamicLights[1]. The AMBIENT, DIFFUSE, SPECULAR and SETINT cases below depend on this
    // selection.
    Run(u"SETLIGHT", u"5");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(platform::Utf8FromUtf16(c.word));
        Run(c.word, c.arguments);
        EXPECT_NEAR(c.field(), c.expected, 1e-5f);
    }
    // This light has the same index in the other array, so it would show 0.2 if AMBIENTG had
    // written to the wrong set.
    EXPECT_EQ(sky->staticLights[1].ambient.g, 1.0f) << "the other lights keep theirs";
    EXPECT_EQ(carType.camModes[3].speed1, 0.0f) << "the other modes keep theirs";
}

TEST_F(GameCommandsTest, SavedLightingAndFlareReadBackThroughTheSkysReaders)
{
    for (int i = 0; i < 3; ++i)
    {
        // Values grow with the light's index, for example ambient red 0.2, 0.4 and 0.6, so lights
        // saved in the wrong order would not match.
        const auto f = static_cast<float>(i + 1);
        sky->staticLights[i].rotation = Quaternion::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, 0.3f * f);
        sky->staticLights[i].intensity = 0.1f * f;
        sky->staticLights[i].ambient = Colour{0.2f * f, 0.1f, 0.05f, 1.0f};
        sky->dynamicLights[i].diffuse = Colour{0.3f, 0.2f * f, 0.1f, 0.5f};
        sky->dynamicLights[i].specular = Colour{0.1f, 0.2f, 0.25f * f, 0.75f};
    }
    sky->fogNear = 40.0f;
    sky->fogFar = 800.0f;
    sky->fogColour = Colour{1.0f, 0.5f, 0.25f, 1.0f};
    sky->fogIntensity = 0.75f;
    // Already of unit length, since 0.36 + 0.64 = 1.
    sky->flareDirection = Vec3{0.6f, 0.0f, -0.8f};
    Run(u"SAVELIGHT");
    Run(u"FLARESAVE");

    kxLightRecord lights[3];
    kxSkyFog fog;
    // The static lights and the fog share this file; the dynamic lights have their own, which is
    // read below without a fog record.
    ASSERT_TRUE(ReadLightingFile(*Open(u"Skies\\Test\\Lighting.GRS"), lights, &fog));
    for (int i = 0; i < 3; ++i)
    {
        // Compared exactly: the values must come back without any rounding from the file format.
        EXPECT_EQ(lights[i].rotation, sky->staticLights[i].rotation);
        EXPECT_EQ(lights[i].intensity, sky->staticLights[i].intensity);
        EXPECT_EQ(lights[i].ambient.r, sky->staticLights[i].ambient.r);
    }
    EXPECT_EQ(fog.nearDistance, 40.0f);
    EXPECT_EQ(fog.farDistance, 800.0f);
    EXPECT_EQ(fog.colour.g, 0.5f);
    EXPECT_EQ(fog.intensity, 0.75f);
    // The same array is filled again, so the static lights read above are gone from here on.
    ASSERT_TRUE(ReadLightingFile(*Open(u"Skies\\Test\\DynamicLighting.GRS"), lights, nullptr));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(lights[i].diffuse.g, sky->dynamicLights[i].diffuse.g);
        EXPECT_EQ(lights[i].specular.b, sky->dynamicLights[i].specular.b);
        // Alpha is stored as well; 0.75 was set on each dynamic light's specular colour.
        EXPECT_EQ(lights[i].specular.a, 0.75f);
    }
    Vec3 direction;
    ASSERT_TRUE(ReadFlareFile(*Open(u"Skies\\Test\\Flare.GRS"), direction));
    EXPECT_EQ(direction, sky->flareDirection);
    // A sky made afresh from the folder is lit the same.
    const kxSky again(u"Skies\\Test");
    // Nothing is set on this sky by hand: its lights, fog and flare switch come from the files
    // that the two commands have just written.
    EXPECT_EQ(again.staticLights[2].ambient.r, sky->staticLights[2].ambient.r);
    EXPECT_EQ(again.fogFar, 800.0f);
    EXPECT_TRUE(again.flareOn);
}

// Three folders that must be refused: an empty one, one that climbs out of the game folder and one
// that starts at the root. The commands still count as executed and report the refusal in the log.
TEST_F(GameCommandsTest, ASkyWithoutAFolderInsideTheGameWritesNothing)
{
    LogCapture log;
    for (const char16_t* skyFolder : {u"", u"..\\Outside", u"\\Skies"})
    {
        SCOPED_TRACE(platform::Utf8FromUtf16(skyFolder));
        sky->folder = skyFolder;
        log.Clear();
        Run(u"SAVELIGHT");
        Run(u"FLARESAVE");
        EXPECT_TRUE(log.Has(u"is outside the game folder, nothing is written"));
    }
    // These are places where files would land if the folder were simply joined to the name: beside
    // the temporary folder for the climbing path, and at the root of the disk for the empty and
    // the rooted one.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.Path()).parent_path() / "Outside"));
    EXPECT_FALSE(std::filesystem::exists("/Lighting.GRS"));
    EXPECT_FALSE(std::filesystem::exists("/Skies/Flare.GRS"));
}

TEST_F(GameCommandsTest, SaveCamWritesTheCarTypesEightModesOrTheCharactersOne)
{
    for (kxCamMode& mode : carType.camModes)
    {
        mode.eyeOffset = Vec3{3.0f, 4.0f, 5.0f};
        mode.lookAtOffset = Vec3{1.0f, 2.0f, 3.0f};
    }
    // Only this mode departs from the default of 75, so the value has to turn up in 7.CAM and in
    // no other file.
    carType.camModes[6].fovHigh = 90.0f;
    Run(u"SAVECAM");
    for (int m = 0; m < 8; ++m)
    {
        // Records count from 0 and files from 1, so mode 0 is read back from 1.CAM and mode 7 from
        // 8.CAM.
        SCOPED_TRACE(m);
        // Modes 0 to 3 sit on the centre line, in the running game too.
        const float x = m < 4 ? 0.0f : 3.0f;
        EXPECT_EQ(carType.camModes[m].mode, m);
        // Saving changes the records in memory too: the sideways 3 of modes 0 to 3 becomes 0,
        // while modes 4 to 7 keep it. Height and depth stay 4 and 5 throughout.
        EXPECT_EQ(carType.camModes[m].eyeOffset.x, x);
        EXPECT_EQ(carType.camModes[m].lookAtOffset.x, m < 4 ? 0.0f : 1.0f);
        kxCamMode read;
        ASSERT_TRUE(ReadCamMode(*Open(FormatWide("Vehicles\\Coupe\\%d.CAM", m + 1).c_str()), read));
        EXPECT_EQ(read.eyeOffset, (Vec3{x, 4.0f, 5.0f}));
        EXPECT_EQ(read.fovHigh, m == 6 ? 90.0f : 75.0f);
    }
    EXPECT_FALSE(Exists("Vehicles/Coupe/9.CAM"));

    // On foot: the character's one record, which (read from a file that stores no mode index) claims mode
    // 0, keeps its sideways offsets.
    session->player->inCar = 0;
    character->camMode.eyeOffset = Vec3{2.0f, 6.0f, 8.0f};
    character->camMode.lookAtOffset = Vec3{-1.0f, 1.0f, 0.0f};
    Run(u"SAVECAM");
    kxCamMode read;
    ASSERT_TRUE(ReadCamMode(*Open(u"Player\\Hero\\1.CAM"), read));
    EXPECT_EQ(read.eyeOffset, (Vec3{2.0f, 6.0f, 8.0f}));
    EXPECT_EQ(read.lookAtOffset, (Vec3{-1.0f, 1.0f, 0.0f}));
    // The record in memory keeps its sideways offset as well, not just the file.
    EXPECT_EQ(character->camMode.eyeOffset.x, 2.0f);
}

TEST_F(GameCommandsTest, TeleportMovesTheCarOrTheCharacterToTheCamera)
{
    kxEntityCamera& camera = *game->camera;
    camera.SetPosition(Vec3{10.0f, 20.0f, 30.0f});
    camera.orientation = Quaternion::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, 0.5f);
    // The camera's orientation turns the world into its view, so an object facing the same way
    // needs the inverse, which for a unit quaternion is the conjugate.
    const Quaternion body = camera.orientation.Conjugate();
    Run(u"TELEPORT");
    EXPECT_EQ(car->GetPosition(), camera.Position());
    // A quaternion and its negative are the same rotation, so a dot product of either 1 or -1 is a
    // match.
    EXPECT_NEAR(std::fabs(car->GetRotation().Dot(body)), 1.0f, 1e-5f);
    EXPECT_EQ(car->GetLinearVelocity(), ZeroVector);
    EXPECT_EQ(character->active, 0) << "the character stays where it was";

    session->player->inCar = 0;
    camera.SetPosition(Vec3{-5.0f, 1.0f, 2.0f});
    Run(u"TELEPORT");
    // The character stands there: its box centre is half its height up.
    const Vec3 standing = camera.Position() + Vec3{0.0f, character->box.GetHalfExtents().y, 0.0f};
    EXPECT_EQ(character->position, standing);
    EXPECT_EQ(character->lookRotation, body);
    EXPECT_EQ(character->active, 1);
    // The car is still where the first teleport put it, so on foot only the character moves.
    EXPECT_EQ(car->GetPosition(), (Vec3{10.0f, 20.0f, 30.0f}));

    // Neither a car nor a character: nothing moves.
    session->player->characterId = 0;
    session->player->inCar = 1;
    session->player->carId = 0;
    camera.SetPosition(Vec3{7.0f, 7.0f, 7.0f});
    Run(u"TELEPORT");
    EXPECT_EQ(car->GetPosition(), (Vec3{10.0f, 20.0f, 30.0f}));
    EXPECT_EQ(character->position, standing);
}

TEST_F(GameCommandsTest, CamFixKeepsTheViewDirectionWithoutRoll)
{
    kxEntityCamera& camera = *game->camera;
    // A roll of 0.7 about z joined to a pitch of 0.3 about x. The roll has to go while the view
    // direction, pitch included, stays.
    const Quaternion rolled = Quaternion::FromAxisAngle(Vec3{0.0f, 0.0f, 1.0f}, 0.7f)
                                  .Multiply(Quaternion::FromAxisAngle(Vec3{1.0f, 0.0f, 0.0f}, 0.3f));
    camera.orientation = rolled;
    // Given a further turn of 1.2 about y, so the two rotations differ and each has to be levelled
    // by itself.
    camera.freeRotation = Quaternion::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, 1.2f).Multiply(rolled);
    const Quaternion before[] = {camera.orientation, camera.freeRotation};
    Run(u"CAMFIX");
    const Quaternion after[] = {camera.orientation, camera.freeRotation};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        // The conjugate leads from the view back to the world, so rows 0, 1 and 2 are the camera's
        // right, up and forward axes in world space.
        const Matrix4 was = before[i].Conjugate().ToMatrix();
        const Matrix4 now = after[i].Conjugate().ToMatrix();
        EXPECT_GT(std::fabs(was.Row(0).y), 0.1f) << "rolled before";
        EXPECT_NEAR(now.Row(0).y, 0.0f, 1e-5f) << "the right axis lies level";
        // Needed besides the level right axis, which a camera hanging upside down would have too.
        EXPECT_GT(now.Row(1).y, 0.0f) << "upright";
        const Vec3 forward = now.Row(2);
        const Vec3 wasForward = was.Row(2);
        // For two unit vectors a dot product of 1 means the same direction.
        EXPECT_NEAR(forward.Dot(wasForward), 1.0f, 1e-5f) << "looking the same way";
    }

    LogCapture log;
    camera.SetPosition(Vec3{1.0f, 2.5f, -3.0f});
    camera.orientation = IdentityQuaternion;
    Run(u"CAMLOC");
    // CAMLOC writes to the log with two decimals. The rotation is listed as x, y, z, w, so the
    // identity ends in 1.00.
    EXPECT_TRUE(log.Has(u"Pos = 1.00, 2.50, -3.00"));
    EXPECT_TRUE(log.Has(u"Rot = 0.00, 0.00, 0.00, 1.00"));
}

} // namespace
