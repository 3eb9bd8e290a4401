#pragma once
// Where the video's textures come from: the texture factory's name resolution and decoder list, and the
// file system's streams and listings. Until the engine's resource factory and virtual file system are
// available here, the program's source resolves names in the folder tree ("Textures", then "Menu",
// newest first) with the factory's messages; tests install sources of their own.
#include <memory>
#include <string>
#include <vector>

class kxStream;
class kxTextureDecoder;

class kxTextureSource
{
public:
    virtual ~kxTextureSource() = default;
    // The name itself when it exists, else the first "folder\name" that does, upper-cased; empty (and
    // "TextureFactory: Texture ^1%s^7 not found!" logged) when none does.
    virtual std::u16string Find(const std::u16string& name) = 0;
    // The first decoder with an extension the upper-cased name ends with; null (logged) when none has.
    virtual kxTextureDecoder* FindDecoder(const std::u16string& path);
    // A stream of size -1 when the file does not exist.
    virtual std::unique_ptr<kxStream> Open(const std::u16string& path) = 0;
    // The file names matching a pattern, with their folders, sorted.
    virtual std::vector<std::u16string> List(const std::u16string& pattern) = 0;

    void AddDecoder(std::unique_ptr<kxTextureDecoder> decoder);

    std::vector<std::unique_ptr<kxTextureDecoder>> decoders;
};

// The program's texture source.
kxTextureSource& TextureSource();
// Replaces it (tests); the decoders of the old source are kept.
void SetTextureSource(std::unique_ptr<kxTextureSource> source);
