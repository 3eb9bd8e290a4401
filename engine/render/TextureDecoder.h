#pragma once
// Texture decoders: the texture factory keeps a list of them and picks one by the file's extension. The
// file decoder reads ".KXT" files; the checkerboard decoder makes the stand-by texture for a missing or
// undecodable file.
#include <string>
#include <vector>

class kxTexture;
class kxVideo;

class kxTextureDecoder
{
public:
    virtual ~kxTextureDecoder() = default;
    virtual kxTexture* Decode(const std::u16string& fileName, kxVideo* video) = 0;

    // Upper case, with the dot.
    std::vector<std::u16string> extensions;
};

class kxTextureFileDecoder final : public kxTextureDecoder
{
public:
    kxTextureFileDecoder() { extensions.push_back(u".KXT"); }
    kxTexture* Decode(const std::u16string& fileName, kxVideo* video) override;
};

// A 64x64 R8G8B8 checkerboard, black where row + column is even; the stand-by texture.
class kxCheckerDecoder final : public kxTextureDecoder
{
public:
    kxCheckerDecoder() { extensions.push_back(u""); }
    kxTexture* Decode(const std::u16string& fileName, kxVideo* video) override;
};
