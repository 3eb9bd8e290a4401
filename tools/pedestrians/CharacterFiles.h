#pragma once
// Writers of a figure's character description (".KXC" beside a pedestrian folder: the ragdoll's joint
// limits and, from version 2, its fighting-move files) and of the taxi passenger's files in a pedestrian
// folder, for tests and the sample game.
#include <cstdint>
#include <string>
#include <vector>

struct CharacterJointData
{
    std::u16string parent;
    std::u16string child;
    float mass = 10.0f;
    std::int32_t kind = 2;
    std::int32_t limit1Enabled = 0;
    float limit1[4] = {};
    std::int32_t limit2Enabled = 0;
    float limit2[4] = {};
};

struct CharacterDescriptionData
{
    std::int32_t version = 2;
    std::vector<CharacterJointData> joints;
    std::vector<std::u16string> moveFiles;
};

// "KX2", two spare int32, the version, the records (limits' enabled flags from version 1) and, from
// version 2, the move file names. Strings are an int32 count and the low byte of each character.
std::vector<std::uint8_t> EncodeCharacterDescription(const CharacterDescriptionData& description);

// A fighting move in XML: one element whose attributes are the pairs, in order.
std::string FightingMoveXml(const std::vector<std::pair<std::string, std::string>>& attributes);

// A taxi passenger's files for the pedestrian type "Pedestrians\<type>" below the game folder `root`
// (ending in a slash): the animations "Wave", "PassengerWalk", "GetIn" and "GetOut", two fall sounds, a
// voice of every event kind for both skins ("<skin>\Passenger_*.WAV"), and the description
// "Pedestrians\<type>.KXC" with limits for the knees and elbows and two move files that name each other
// as combos. False when a file cannot be written.
bool WritePassengerFiles(const std::u16string& root, const std::u16string& type, std::uint32_t seed);
