// Stand-in list of sound decoders: keeps them and says that no sound is decoded.
#include "engine/kernel/Log.h"
#include "engine/kernel/SoundLoader.h"

namespace
{
std::vector<std::unique_ptr<kxSoundDecoder>>& DecoderList()
{
    static std::vector<std::unique_ptr<kxSoundDecoder>> decoders;
    return decoders;
}
} // namespace

void AddSoundDecoder(kxSoundDecoder* decoder)
{
    LogMessage(gLog, "SoundFactory: stand-in decoder for %s, no sound is decoded", decoder->extensions.front().c_str());
    DecoderList().emplace_back(decoder);
}

const std::vector<std::unique_ptr<kxSoundDecoder>>& SoundDecoders()
{
    return DecoderList();
}
