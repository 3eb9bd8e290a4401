#pragma once
// Texture decoders: the texture factory keeps a list of them and picks one by the file's extension. The
// file decoder reads ".KXT" files; the checkerboard decoder makes the stand-by texture for a missing or
// undecodable file.
#include <string>

#include "engine/files/ResourceFactory.h"

class kxTexture;
class kxVideo;

// The texture factory (gTextureFactory) keeps only texture decoders.
class kxTextureDecoder : public kxResourceDecoder
{
public:
    virtual kxTexture* Decode(const std::u16string& fileName, kxVideo* video) = 0;
};

class kxTextureFileDecoder final : public kxTextureDecoder
{
public:
    kxTextureFileDecoder() { extensions.Assign(1, u".KXT"); }
    kxTexture* Decode(const std::u16string& fileName, kxVideo* video) override;
};

// A 64x64 R8G8B8 checkerboard, black where row + column is even; the stand-by texture.
class kxCheckerDecoder final : public kxTextureDecoder
{
public:
    kxCheckerDecoder() { extensions.Assign(1, u""); }
    kxTexture* Decode(const std::u16string& fileName, kxVideo* video) override;
};
