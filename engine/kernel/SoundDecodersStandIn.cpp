// Stand-in sound decoders: they name their extension and say that no sound is decoded.
#include "engine/kernel/Log.h"
#include "engine/kernel/OggSound.h"
#include "engine/kernel/WavSound.h"

kxWavDecoder::kxWavDecoder()
{
    extensions.Assign(1, u".WAV");
    LogMessage(gLog, "kxWavDecoder: stand-in decoder, no sound is decoded");
}

kxOggDecoder::kxOggDecoder()
{
    extensions.Assign(1, u".OGG");
    LogMessage(gLog, "kxOggDecoder: stand-in decoder, no sound is decoded");
}
