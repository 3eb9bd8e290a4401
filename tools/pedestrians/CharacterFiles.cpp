/*
 * Encodes ragdoll descriptions and fighting moves, and writes the set of files that makes a
 * pedestrian type usable as a taxi passenger. The two encoders only build bytes or text;
 * WritePassengerFiles combines them with generated animations and sounds and puts each result on
 * disk through Save. Its `written` flag stays false after the first failure, and the && chains
 * then skip the remaining encoding and saving. Files saved before the failure stay on disk.
 */
#include "tools/pedestrians/CharacterFiles.h"

#include <filesystem>

#include "engine/core/Stream.h"
#include "platform/core/CodePage.h"
#include "tools/audio/SoundWriter.h"
#include "tools/model/MeshWriter.h"
#include "tools/model/SampleModels.h"

namespace
{

constexpr std::int32_t kCharacterSoundRate = 22050;

// The same rate goes into the format and the sample generator; if they differed, the sound would
// play at the wrong pitch and length.
std::vector<std::uint8_t> CharacterSound(double from, double to, std::int32_t milliseconds)
{
    return MakeWav(PcmFormat(1, kCharacterSoundRate),
                   SweepSamples(from, to, milliseconds, kCharacterSoundRate));
}

// Creates the missing parent folders first, such as the skin folder "0" for its voices. The error
// code keeps create_directories from throwing on a file system error; if the folder is missing
// afterwards, SaveBytes is what reports it.
bool Save(const std::u16string& path, const std::vector<std::uint8_t>& bytes)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(platform::Utf8FromUtf16(path)).parent_path(), error);
    return SaveBytes(bytes, path);
}

} // namespace

// The version goes out ahead of the records because it decides their layout. With version 2 the
// joint "LThigh" to "LCalf" takes 10 + 9 bytes of names, 8 for mass and kind, and two limits of 4
// + 16 each: 67 bytes. Version 0 has no enabled flags and needs 59.
std::vector<std::uint8_t> EncodeCharacterDescription(const CharacterDescriptionData& description)
{
    kxMemoryOutputStream out;
    out.Write("KX2", 3);
    out.WriteInt32(0);
    out.WriteInt32(0);
    out.WriteInt32(description.version);
    out.WriteInt32(static_cast<std::int32_t>(description.joints.size()));
    for (const CharacterJointData& joint : description.joints)
    {
        out.WriteString(joint.parent);
        out.WriteString(joint.child);
        out.WriteFloat(joint.mass);
        out.WriteInt32(joint.kind);
        if (description.version >= 1)
        {
            out.WriteInt32(joint.limit1Enabled);
        }
        // The four values are written even when the limit is disabled, so a record's size depends
        // only on its names and the version.
        for (const float value : joint.limit1)
        {
            out.WriteFloat(value);
        }
        if (description.version >= 1)
        {
            out.WriteInt32(joint.limit2Enabled);
        }
        for (const float value : joint.limit2)
        {
            out.WriteFloat(value);
        }
    }
    if (description.version >= 2)
    {
        out.WriteInt32(static_cast<std::int32_t>(description.moveFiles.size()));
        for (const std::u16string& file : description.moveFiles)
        {
            out.WriteString(file);
        }
    }
    return out.Bytes();
}

// Names and values go in unescaped, so the caller must pass text that is already valid inside a
// double-quoted XML attribute.
std::string FightingMoveXml(const std::vector<std::pair<std::string, std::string>>& attributes)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<Move";
    for (const auto& [name, value] : attributes)
    {
        xml += " " + name + "=\"" + value + "\"";
    }
    return xml + "/>\n";
}

bool WritePassengerFiles(const std::u16string& root, const std::u16string& type, std::uint32_t seed)
{
    const std::u16string folder = root + u"Pedestrians/" + type + u"/";
    // The same folder in two spellings: `folder` is the path on disk, with slashes, and `game` is
    // the backslash path below the game folder that is stored inside the files.
    const std::u16string game = u"Pedestrians\\" + type + u"\\";
    bool written = Save(folder + u"Wave.KXA", EncodeKxa(FigureWave())) &&
                   Save(folder + u"PassengerWalk.KXA", EncodeKxa(FigureWalk(1.0f))) &&
                   Save(folder + u"GetIn.KXA", EncodeKxa(FigureWalk(1.2f))) &&
                   Save(folder + u"GetOut.KXA", EncodeKxa(FigureWalk(1.2f)));
    // Eight pitches, 280 to 525 in steps of 35, so seeds 8 apart sound alike. Seed 1 gives 315,
    // and its first fall sound sweeps from 630 down to 189.
    const double pitch = 280.0 + 35.0 * (seed % 8);
    written = written && Save(folder + u"Fall1.WAV", CharacterSound(pitch * 2.0, pitch * 0.6, 350)) &&
              Save(folder + u"Fall2.WAV", CharacterSound(pitch * 1.6, pitch * 0.5, 400));
    const char16_t* const voices[] = {u"Start",          u"PlayerPickup",   u"EnemyPickup",    u"LosePassenger",
                                      u"WinPassenger",   u"PlayerDeliver0", u"PlayerDeliver1", u"PlayerDeliver2",
                                      u"EnemyDeliver",   u"FailedPlayer",   u"FailedEnemy",    u"FailedMad"};
    for (std::int32_t skin = 0; skin < 2 && written; ++skin)
    {
        // Starts again for each skin, so both get the same set of sounds. Each voice lies a tenth
        // of the pitch above the one before: at pitch 315 the first sweeps from 315 to 409.5 and
        // the last from 661.5 to 756.
        double step = 1.0;
        for (const char16_t* voice : voices)
        {
            const std::u16string name = folder + (skin == 0 ? u"0/" : u"1/") + u"Passenger_" + voice + u"1.WAV";
            written = written && Save(name, CharacterSound(pitch * step, pitch * (step + 0.3), 180));
            step += 0.1;
        }
    }
    CharacterDescriptionData description;
    // Thigh to calf and upper arm to forearm, on both sides. The right calf goes by the name
    // "Leg2_Down", the same bone that Kick.XML gives as its DamageBone.
    for (const auto& [parent, child] : {std::pair{u"LThigh", u"LCalf"}, std::pair{u"RThigh", u"Leg2_Down"},
                                        std::pair{u"LUpperArm", u"LForearm"}, std::pair{u"RUpperArm", u"RForearm"}})
    {
        CharacterJointData joint;
        joint.parent = parent;
        joint.child = child;
        joint.mass = 6.0f;
        joint.limit1Enabled = 1;
        // Only the first two values of the first limit are set, -120 and 0. The others stay 0 and
        // the second limit stays disabled.
        joint.limit1[0] = -120.0f;
        joint.limit1[1] = 0.0f;
        description.joints.push_back(joint);
    }
    // These names reach the file only because the description keeps its default version 2; a lower
    // version leaves the list out.
    description.moveFiles = {game + u"Punch.XML", game + u"Kick.XML"};
    written = written && Save(root + u"Pedestrians/" + type + u".KXC", EncodeCharacterDescription(description));
    const auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    const std::string gameFolder = platform::Utf8FromUtf16(game);
    // "Begin" names the GetIn animation saved above, without its extension. "Combo" points to
    // Kick.XML, which points back here, so code that follows combos meets a cycle.
    written = written && Save(folder + u"Punch.XML",
                              text(FightingMoveXml({{"Key", "AK_HIPUNCH"},
                                                    {"Begin", gameFolder + "GetIn"},
                                                    {"Damage", "12.5"},
                                                    {"HitSound", "2"},
                                                    {"DamageBone", "Arm2_Hand"},
                                                    {"Combo", gameFolder + "Kick.XML"}})));
    written = written && Save(folder + u"Kick.XML",
                              text(FightingMoveXml({{"Key", "AK_LOKICK"},
                                                    {"KeyModifier", "AK_RUN"},
                                                    {"Damage", "20"},
                                                    {"DamageBone", "Leg2_Down"},
                                                    {"Combo", gameFolder + "Punch.XML"}})));
    return written;
}
