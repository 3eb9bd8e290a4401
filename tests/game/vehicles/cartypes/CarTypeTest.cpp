/*
 * Checks how car files turn into car types, from single bytes up to the table the game searches. A
 * test fills a KxcData, EncodeKxc or WriteSampleCar turns the sample into bytes, and the result is
 * read back through ReadCarSettings, kxCarType::Load or LoadCarTypes. The settings tests need only
 * a memory stream, while the CarTypeFile tests put real files in a folder because models, skins
 * and saving go through the file system. CarTypes is shared by the whole program, so the fixture
 * has to empty it between tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "CarFolder.h"
#include "engine/core/Stream.h"
#include "engine/core/TypeName.h"
#include "game/vehicles/cartypes/CarType.h"
#include "support/CurrentDirectory.h"
#include "support/LogCapture.h"
#include "tools/cartype/CarFiles.h"
#include "tools/cartype/SampleCars.h"

namespace
{

// Every field set, none to its default, so a field read from the wrong place shows.
KxcData Distinct(std::int32_t version)
{
    KxcData data;
    data.version = version;
    data.displayNameText = 17;
    data.gearCount = 3;
    // Reverse, neutral and three forward ratios. This agrees with the gear count of 3 (3 + 2 = 5
    // ratios), so the reader has nothing to bound and the count comes back unchanged.
    data.gearRatios = {-3.0f, 0.0f, 2.5f, 1.5f, 1.0f};
    data.differentialRatio = 3.7f;
    data.transmissionEfficiency = 0.8f;
    data.torque = {100.0f, 200.0f, 250.0f};
    data.torqueScale = 1.3f;
    data.rollFriction = 0.25f;
    data.aeroFriction = 0.0004f;
    data.rotationalFriction = 1.75f;
    data.spare = 42.0f;
    data.mass = 1400.0f;
    data.trafficMultiplier = 4;
    data.parkedMultiplier = 5;
    data.brakePower = 1.5f;
    data.suspensionErp = 0.3f;
    data.suspensionCfm = 0.002f;
    data.steeringAngle = 0.5f;
    // In order: the two pitch speeds, the lowest and highest speed of the second sound, then its
    // lowest and highest volume. The version test below checks them by name in this order.
    const float sound[6] = {5000.0f, 5500.0f, 2000.0f, 7000.0f, 0.1f, 0.9f};
    std::copy(std::begin(sound), std::end(sound), data.engineSound);
    data.collisionErp = 0.4f;
    data.collisionCfm = 0.01f;
    data.time0To100 = 6.1f;
    data.time0To160 = 12.2f;
    data.topSpeed = 260.0f;
    // Kept different from the mass of 1400, or the test could not tell a weight that was read from
    // one copied from the mass.
    data.weight = 1450.0f;
    data.carClass = 3;
    data.fuelDivisor = 12.0f;
    return data;
}

// Reads settings from memory, with no file on disk. The path given to the stream matters all the
// same: the gear test expects it at the start of the logged message.
bool Read(const std::vector<std::uint8_t>& bytes, kxCarSettings& settings)
{
    kxMemoryStream stream(u"Vehicles\\Test.KXC", bytes);
    return ReadCarSettings(stream, settings);
}

// Files of every version from 0 to 7 must still load. The floats are compared exactly, so a reader
// that takes one field too many or too few for a version shows up in the values after it.
TEST(CarSettings, EachVersionReadsItsFieldsAndGivesTheRestTheirDefaults)
{
    for (std::int32_t version = 0; version <= 7; ++version)
    {
        SCOPED_TRACE(version);
        kxCarSettings read;
        ASSERT_TRUE(Read(EncodeKxc(Distinct(version)), read));
        EXPECT_EQ(read.displayNameText, 17);
        EXPECT_EQ(read.gearCount, 3);
        EXPECT_EQ(read.gearRatios, (std::vector<float>{-3.0f, 0.0f, 2.5f, 1.5f, 1.0f}));
        EXPECT_EQ(read.differentialRatio, 3.7f);
        EXPECT_EQ(read.transmissionEfficiency, 0.8f);
        EXPECT_EQ(read.torque, (std::vector<float>{100.0f, 200.0f, 250.0f}));
        EXPECT_EQ(read.rollFriction, 0.25f);
        EXPECT_EQ(read.aeroFriction, 0.0004f);
        EXPECT_EQ(read.rotationalFriction, 1.75f);
        EXPECT_EQ(read.spare, 42.0f);
        EXPECT_EQ(read.mass, 1400.0f);
        EXPECT_EQ(read.trafficMultiplier, 4);
        EXPECT_EQ(read.parkedMultiplier, 5);

        // The flags add up: a version 5 file sets v1 to v5, so a field that came in with one
        // version is expected in all later ones. Each line below thus names the version that
        // introduced its field, and the value after the colon is the default for older files.
        const bool v1 = version >= 1, v2 = version >= 2, v3 = version >= 3, v4 = version >= 4,
                   v5 = version >= 5, v6 = version >= 6, v7 = version >= 7;
        EXPECT_EQ(read.torqueScale, v3 ? 1.3f : 1.0f);
        EXPECT_EQ(read.brakePower, v1 ? 1.5f : 1.0f);
        EXPECT_EQ(read.suspensionErp, v1 ? 0.3f : 0.0f);
        EXPECT_EQ(read.suspensionCfm, v1 ? 0.002f : 0.0f);
        EXPECT_EQ(read.steeringAngle, v2 ? 0.5f : 0.66f);
        EXPECT_EQ(read.accel1PitchRpm, v4 ? 5000.0f : 6000.0f);
        EXPECT_EQ(read.accel2PitchRpm, v4 ? 5500.0f : 6000.0f);
        EXPECT_EQ(read.accel2MinRpm, v4 ? 2000.0f : 3000.0f);
        EXPECT_EQ(read.accel2MaxRpm, v4 ? 7000.0f : 6000.0f);
        EXPECT_EQ(read.accel2MinVolume, v4 ? 0.1f : 0.0f);
        EXPECT_EQ(read.accel2MaxVolume, v4 ? 0.9f : 1.0f);
        EXPECT_EQ(read.collisionErp, v5 ? 0.4f : 0.0f);
        EXPECT_EQ(read.collisionCfm, v5 ? 0.01f : 0.001f);
        EXPECT_EQ(read.time0To100, v5 ? 6.1f : 3.2f);
        EXPECT_EQ(read.time0To160, v5 ? 12.2f : 7.8f);
        EXPECT_EQ(read.topSpeed, v5 ? 260.0f : 322.0f);
        // Version 5 has the class but not the weight, which is then the mass.
        EXPECT_EQ(read.weight, v6 ? 1450.0f : 1400.0f);
        EXPECT_EQ(read.carClass, v5 ? 3 : 1);
        EXPECT_EQ(read.fuelDivisor, v7 ? 12.0f : 10.0f);
    }
}

// The gear count and the list of ratios are stored separately and may disagree. The expected count
// is the stored one held between 0 and the number of forward ratios, which is the list's size less
// two.
TEST(CarSettings, AGearCountIsBoundedByTheRatiosRead)
{
    struct Case
    {
        std::int32_t gearCount;
        std::vector<float> ratios;
        std::int32_t boundedCount;
        std::size_t ratioCount;
        bool logged;
    };
    // In the third case 9 gears meet 4 ratios, so 4 - 2 = 2 gears remain. A count of -1 becomes 0
    // although a forward ratio is there. Lists shorter than two are filled up to two, which still
    // leaves no forward gear.
    const Case cases[] = {
        {4, {-3, 0, 3, 2, 1.5f, 1}, 4, 6, false},
        // Fewer gears than forward ratios index nothing outside.
        {2, {-3, 0, 3, 2, 1.5f, 1}, 2, 6, false},
        {9, {-3, 0, 3, 2}, 2, 4, true},
        {-1, {-3, 0, 3}, 0, 3, true},
        // Reverse and neutral are always there.
        {1, {}, 0, 2, true},
        {0, {-3}, 0, 2, true},
        // No forward gear: loaded, and said.
        {0, {-3, 0}, 0, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gearCount);
        KxcData data = Distinct(7);
        data.gearCount = c.gearCount;
        data.gearRatios = c.ratios;
        // Opened before the read and new for each case, so the check for an empty log sees only
        // this case's messages.
        LogCapture log;
        kxCarSettings read;
        ASSERT_TRUE(Read(EncodeKxc(data), read));
        EXPECT_EQ(read.gearCount, c.boundedCount);
        EXPECT_EQ(read.gearRatios.size(), c.ratioCount);
        // The rule that code indexing the ratios relies on: reverse and neutral take the first two
        // places, so the highest gear sits at index gearCount + 1 and must lie inside the list.
        EXPECT_EQ(read.gearCount + 2 <= static_cast<std::int32_t>(read.gearRatios.size()), true);
        EXPECT_EQ(!log.Lines().empty(), c.logged);
        EXPECT_EQ(log.Has(u"Vehicles\\Test.KXC has no forward gear"), c.boundedCount == 0);
    }
}

// Empties the shared type table after each test. LoadCarTypes does not look for new files once the
// table is filled, so types left behind would hide the files of the next test.
class CarTypeFile : public CarFolder
{
protected:
    void TearDown() override
    {
        // Skin textures go back to the video before it goes.
        FreeCarTypes();
        CarFolder::TearDown();
    }
};

TEST_F(CarTypeFile, AFileThatCannotBeReadLeavesANamedTypeWithOneEmptySkin)
{
    std::vector<std::uint8_t> noMagic = EncodeKxc(Distinct(7));
    noMagic[0] = 'Z';
    std::vector<std::uint8_t> cut = EncodeKxc(Distinct(7));
    // The data runs out only at the very end, after nearly all fields have been read. This is the
    // case that shows whether half-read settings leak into the type.
    cut.resize(cut.size() - 2);
    // The file holds five ratios, so setting the count's top byte turns 5 into 0x7F000005. That is
    // still positive as a signed number, so a test for negative counts alone would let it through;
    // the count has to be held against what the file can contain.
    std::vector<std::uint8_t> hugeCount = EncodeKxc(Distinct(7));
    // The top byte of the gear-ratio count, which follows magic, kind, header value, version, text id and
    // gear count.
    hugeCount[26] = 0x7F;
    struct Case
    {
        const char* file;
        std::vector<std::uint8_t> bytes;
        bool logged;
    };
    const Case cases[] = {
        {"Missing.KXC", {}, false},         {"Short.KXC", {'K', 'X', '2', 0, 0}, true},
        {"NoMagic.KXC", noMagic, true},     {"Cut.KXC", cut, true},
        {"HugeCount.KXC", hugeCount, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // An empty list stands for a file that does not exist. Load fails then too, but without
        // the message about an invalid file.
        if (!c.bytes.empty())
        {
            Write(std::string("Vehicles/") + c.file, c.bytes);
        }
        LogCapture log;
        kxCarType type;
        const std::u16string file = platform::Utf16FromUtf8(c.file);
        EXPECT_FALSE(type.Load(file, false));
        // Takes off the four characters of ".KXC", so "Missing.KXC" gives "Missing". The name and
        // the identifier come from the file name alone, which is why they are set even when the
        // contents are useless.
        const std::u16string name = file.substr(0, file.size() - 4);
        EXPECT_EQ(type.name, name);
        EXPECT_EQ(type.id, static_cast<std::int32_t>(HashNameNoCase(name)));
        // The cast narrows the comparison to the settings part, since name, identifier and skins
        // do differ from a fresh type.
        EXPECT_EQ(static_cast<const kxCarSettings&>(type), kxCarSettings());
        EXPECT_TRUE(type.chassisModels.empty());
        ASSERT_EQ(type.skins.size(), 1u);
        EXPECT_TRUE(type.skins[0].suffix.empty());
        EXPECT_EQ(type.camModes[0].fovLow, 75.0f);
        EXPECT_EQ(log.Has(u"is not a valid car file"), c.logged);
    }
}

TEST_F(CarTypeFile, SaveWritesTheCurrentVersionWithTheDefaultsFilledIn)
{
    // Version 3 lies in the middle: some fields come from the file and others have to be filled
    // in, so one save covers both.
    Write("Vehicles/Old.KXC", EncodeKxc(Distinct(3)));
    kxCarType type;
    ASSERT_TRUE(type.Load(u"Old.KXC", true));
    {
        // The game writes into its folder, the working directory.
        const CurrentDirectory inGameFolder(dir.Path());
        ASSERT_TRUE(type.Save());
    }

    // Byte for byte the layout written field by field, version 7, with version 3's missing fields at
    // their defaults.
    KxcData expected = Distinct(3);
    // Distinct sets all fields whatever the version, including those a version 3 file lacks, so
    // these must be replaced here. Brake power, steering angle and torque scale came in with
    // versions 1 to 3 and keep the file's values.
    expected.version = 7;
    expected.brakePower = 1.5f;
    const KxcData defaults;
    expected.steeringAngle = 0.5f;
    std::copy(std::begin(defaults.engineSound), std::end(defaults.engineSound), expected.engineSound);
    expected.collisionErp = defaults.collisionErp;
    expected.collisionCfm = defaults.collisionCfm;
    expected.time0To100 = defaults.time0To100;
    expected.time0To160 = defaults.time0To160;
    expected.topSpeed = defaults.topSpeed;
    // The weight has no fixed default: it takes the mass, so 1400 is written and not the 1450 from
    // Distinct.
    expected.weight = expected.mass;
    expected.carClass = defaults.carClass;
    expected.fuelDivisor = defaults.fuelDivisor;
    const std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(u"Vehicles\\Old.KXC");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream->Size()));
    stream->ReadBytes(bytes.data(), stream->Size());
    EXPECT_EQ(bytes, EncodeKxc(expected));

    kxCarType again;
    ASSERT_TRUE(again.Load(u"Old.KXC", true));
    // Loading the saved file must give the settings already in memory, so filling in defaults and
    // saving them does not change the car.
    EXPECT_EQ(static_cast<const kxCarSettings&>(again), static_cast<const kxCarSettings&>(type));
}

TEST_F(CarTypeFile, AFullLoadMeasuresTheChassisAndReadsEveryTapeSkinAndCameraMode)
{
    const SampleCarType car{u"Police", true, 300, {0x182050, 0xE8E8E8}, 2};
    ASSERT_TRUE(WriteSampleCar(Root(), car));
    LogCapture log;
    kxCarType type;
    ASSERT_TRUE(type.Load(u"Police.KXC", false));

    EXPECT_EQ(type.chassisModels, std::vector<std::u16string>{u"Vehicles\\Police\\Chassis.KXM"});
    EXPECT_EQ(type.lodModels, std::vector<std::u16string>{u"Vehicles\\Police\\LOD1.KXM"});
    EXPECT_EQ(type.loosePartModel, u"Vehicles\\Police\\Stuk.KXM");
    ASSERT_EQ(type.skins.size(), 2u);
    EXPECT_EQ(type.skins[0].suffix, u"_C1");
    EXPECT_EQ(type.skins[1].suffix, u"_C2");
    EXPECT_NE(type.skins[0].texture, nullptr);

    // The "CAR" nodes span x +-9, y 3 to 14 and z +-22; the bottom rises to the wheels' centres at 3.5.
    EXPECT_EQ(type.chassisBox.centre, (Vec3{0.0f, 8.75f, 0.0f}));
    // Raising the bottom from 3 to 3.5 leaves a height of 10.5, hence the half height of 5.25 and
    // the middle at 8.75. Without the raise they would be 5.5 and 8.5.
    EXPECT_EQ(type.chassisBox.halfExtents, (Vec3{9.0f, 5.25f, 22.0f}));
    // The order is part of the check: the pair at z -14 comes first, and x -8 comes before 8 in
    // each pair. The axle points below are the middles of wheels 0 and 1 and of wheels 2 and 3.
    const Vec3 wheels[4] = {{-8, 3.5f, -14}, {8, 3.5f, -14}, {-8, 3.5f, 14}, {8, 3.5f, 14}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(type.wheelPositions[i], wheels[i]) << i;
        EXPECT_EQ(type.wheelRadii[i], kSampleWheelRadius) << i;
    }
    EXPECT_EQ(type.firstAxle, (Vec3{0, 3.5f, -14}));
    EXPECT_EQ(type.secondAxle, (Vec3{0, 3.5f, 14}));
    EXPECT_EQ(type.wheelbaseCentre, (Vec3{0, 3.5f, 0}));

    // Every tape of the sample model lands in its place.
    EXPECT_EQ(type.missilePoint, (Vec3{0.0f, 15.0f, -2.0f}));
    EXPECT_NEAR(type.missileDirection.Length(), 1.0f, 1e-6f);
    ASSERT_EQ(type.rocketLaunchers.size(), 2u);
    EXPECT_EQ(type.rocketLaunchers[1].point, (Vec3{6.0f, 14.5f, 2.0f}));
    EXPECT_EQ(type.rocketLaunchers[1].direction, (Vec3{0.0f, 0.0f, -1.0f}));
    EXPECT_EQ(type.flameThrowers.size(), 1u);
    EXPECT_EQ(type.chainGunEnd, (Vec3{0.0f, 15.0f, -6.0f}));
    EXPECT_EQ(type.passengerStart, (Vec3{17.0f, 9.0f, -2.0f})) << "the door, outside the body";
    EXPECT_EQ(type.passengerEnd, (Vec3{5.0f, 9.0f, -1.0f})) << "the seat";
    EXPECT_EQ(type.driverSeat, (Vec3{-4.0f, 8.0f, 2.0f}));
    EXPECT_EQ(type.mineDropPoint, (Vec3{0.0f, 3.0f, 23.0f}));
    EXPECT_EQ(type.boostExhausts.size(), 2u);
    EXPECT_EQ(type.trailPoints.size(), 2u);
    EXPECT_EQ(type.headLights.size(), 2u);
    EXPECT_EQ(type.brakeLights.size(), 2u);
    EXPECT_EQ(type.rearLights.size(), 2u);
    ASSERT_EQ(type.policeLights.size(), 2u);
    EXPECT_EQ(type.policeLights[0].colour, 0);
    EXPECT_EQ(type.policeLights[0].size, 4.0f);
    EXPECT_EQ(type.policeLights[1].colour, 1);

    const std::vector<CamData> modes = SampleCameraModes();
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(type.camModes[i].mode, i);
        EXPECT_EQ(type.camModes[i].eyeOffset, modes[static_cast<std::size_t>(i)].eyeOffset) << i;
        EXPECT_EQ(type.camModes[i].rigid, modes[static_cast<std::size_t>(i)].rigid) << i;
    }
    EXPECT_FALSE(log.Has(u"is missing!"));
    EXPECT_FALSE(log.Has(u"Missing tape"));
}

// A chassis of one "CAR" node and the given tapes.
MeshData TapedChassis(const std::vector<kxMarker>& tapes)
{
    // The sample's own tapes are replaced, not added to, so a case sees only the tapes it lists.
    MeshData mesh = SampleChassis(SampleCarType{u"Taped", false, 0, {}, 1});
    mesh.markers = tapes;
    return mesh;
}

TEST_F(CarTypeFile, RocketTapesFillTheirNumberedPlaces)
{
    struct Case
    {
        const char* name;
        std::vector<kxMarker> tapes;
        std::size_t launchers;
        const char16_t* logged;
    };
    const Vec3 a{1, 2, 3}, b{1, 2, -7};
    // Tape numbers start at one and list places at zero. ROCKET_2 alone fills place 1 and makes
    // the list two long, and the gap at place 0 is logged as Rocket_0. A number below one or no
    // number is passed over, and a huge one is refused before the list grows to match it.
    const Case cases[] = {
        {"second without first", {{u"ROCKET_2", a, b}}, 2, u"Missing tape Rocket_0 in Taped"},
        {"any case, in any order", {{u"rocket_2", a, b}, {u"Rocket_1", b, a}}, 2, nullptr},
        {"below one", {{u"ROCKET_0", a, b}, {u"ROCKET_X", a, b}}, 0, nullptr},
        {"more than a model can hold", {{u"ROCKET_999999999", a, b}}, 0, u"at most 32 rockets"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FreeCarTypes();
        Write("Vehicles/Taped.KXC", EncodeKxc(Distinct(7)));
        Write("Vehicles/Taped/Chassis.KXM", EncodeKxm(TapedChassis(c.tapes)));
        LogCapture log;
        kxCarType type;
        // Load succeeds in all four cases: a bad tape costs its launcher, not the car.
        ASSERT_TRUE(type.Load(u"Taped.KXC", false));
        EXPECT_EQ(type.rocketLaunchers.size(), c.launchers);
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Has(c.logged));
        }
        else
        {
            EXPECT_FALSE(log.Has(u"Missing tape"));
        }
        // A folder without skin files still gives the one empty skin.
        ASSERT_EQ(type.skins.size(), 1u);
        EXPECT_TRUE(type.skins[0].suffix.empty());
    }
}

TEST_F(CarTypeFile, TheTableHoldsEveryTypeAndFindsThemByName)
{
    // Written out of alphabetical order on purpose, as the table must come out sorted: Bus 0,
    // Coupe 1, Police 2. The indices expected further down depend on this.
    for (const char* name : {"Police", "Coupe", "Bus"})
    {
        Write(std::string("Vehicles/") + name + ".KXC", EncodeKxc(Distinct(7)));
    }
    // The editor reads the settings alone; a game later completes the models.
    LoadCarTypes(true);
    ASSERT_EQ(CarTypes.size(), 3u);
    EXPECT_EQ(CarTypes[0]->name, u"Bus");
    EXPECT_EQ(CarTypes[1]->name, u"Coupe");
    EXPECT_EQ(CarTypes[2]->name, u"Police");
    EXPECT_FALSE(CarTypes[1]->loaded);
    // Added after the table was built. The second load completes the three known types in place
    // and does not pick this one up, so Zebra serves below as a name the table does not know.
    Write("Vehicles/Zebra.KXC", EncodeKxc(Distinct(7)));
    LoadCarTypes(false);
    EXPECT_EQ(CarTypes.size(), 3u);
    EXPECT_TRUE(CarTypes[1]->loaded);

    struct Case
    {
        const char16_t* name;
        bool random;
        std::int32_t index;
    };
    // Case is ignored, and the random flag matters only when nothing matches: "coupe" with the
    // flag set still gives 1.
    for (const Case& c : {Case{u"Coupe", false, 1}, Case{u"POLICE", false, 2}, Case{u"coupe", true, 1},
                          Case{u"Zebra", false, -1}, Case{u"", false, -1}})
    {
        EXPECT_EQ(FindCarType(c.name, c.random), c.index) << platform::Utf8FromUtf16(c.name);
    }
    EXPECT_EQ(FindCarTypeByHash(CarTypes[2]->id, false), 2);
    // An unknown type with the random flag is some type of the table.
    std::set<std::int32_t> drawn;
    // With three types drawn evenly, fifty equal results in a row are practically impossible, so
    // the check for more than one index does not fail by chance.
    for (int i = 0; i < 50; ++i)
    {
        const std::int32_t index = FindCarType(u"Zebra", true);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 3);
        drawn.insert(index);
    }
    EXPECT_GT(drawn.size(), 1u);

    // With an empty table there is nothing to draw from, so even the random flag must give -1 and
    // not an index.
    FreeCarTypes();
    EXPECT_EQ(FindCarType(u"Zebra", true), -1);
}

} // namespace
