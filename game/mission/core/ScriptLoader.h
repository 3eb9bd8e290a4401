#pragma once
// Loading mission scripts into the game's entity manager: a preview that reads only the roots' own fields
// (the front end lists missions from their start triggers), and a full load that creates the whole graph
// and triggers the roots. The scripted game session loads through ReadScript and TriggerRoots as well.
#include <cstdint>
#include <string>
#include <vector>

class kxEntityManager;
class kxStream;

// Builds the class factory, then reads the file into the manager with every creator. A missing file reads
// nothing and says nothing; false when nothing was read.
bool ReadScript(kxEntityManager* manager, const std::u16string& fileName, std::vector<std::int32_t>& roots,
                std::uint8_t fullLoad);
// The same from a stream the caller opened.
bool ReadScript(kxEntityManager* manager, kxStream& input, std::vector<std::int32_t>& roots,
                std::uint8_t fullLoad);
// Sends kxTriggerMessage, subject 0 (no entity), to every registered root in order.
void TriggerRoots(kxEntityManager* manager, const std::vector<std::int32_t>& roots);

// A preview into the game's entity manager; the caller deletes the roots when done with them.
std::vector<std::int32_t> LoadScript(const std::u16string& fileName);
// A full load into the game's entity manager (or the given one), then every root is triggered.
void StartScript(const std::u16string& fileName);
void StartScript(const std::u16string& fileName, kxEntityManager* manager);
