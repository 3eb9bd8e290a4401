#pragma once
// The bridge to the outside component "DORivodu.dll": one object, made by CreateDORivodu when the engine is
// set up, updated every frame and shut down at exit. Textures named "DFS_..." (static) and "DFD_..."
// (dynamic) take their pictures from it through the narrower kxDFProvider. Here the component is an
// in-process object of our own; a real library could supply CreateDORivodu instead.
#include <cstdint>

// A rectangle of the screen in which a picture's texture was drawn, and how much of it was visible.
struct kxDFReport
{
    std::int32_t visibleArea = 0; // square pixels
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// The current frame of a picture. Formats 0 and 2 have 3 bytes per pixel, 1 and 3 have 4; rows follow one
// another directly.
struct kxDFFrameInfo
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t unused0 = 0;
    std::int32_t unused1 = 0;
    std::int32_t format = 0;
    const std::uint8_t* pixels = nullptr;
    std::uint8_t newFrame = 0; // the pixels changed since the last reading
};

class kxDFSource
{
public:
    virtual ~kxDFSource() = default;
    // `kind` is 0 for a visibility report.
    virtual void ReportVisibility(std::int32_t kind, const kxDFReport* visibility) = 0;
    virtual void GetFrame(kxDFFrameInfo* frame) = 0;
};

// The component as the textures see it: opening and closing pictures by name.
class kxDFProvider
{
public:
    virtual ~kxDFProvider() = default;
    // `name` is the texture name without its extension, 8-bit; a result of 0 or more fills `source`.
    virtual std::int32_t Open(const char* name, kxDFSource** source) = 0;
    virtual void Close(kxDFSource* source) = 0;
};

class kxDFEngine : public kxDFProvider
{
public:
    virtual std::int32_t Init(std::int32_t memory, const char* folder) = 0;
    // Deletes the object.
    virtual void Release() = 0;
    virtual void Shutdown(std::int32_t mode) = 0;
    virtual void Update(float frameTime) = 0;
    virtual void EnterZone(const char* zone) = 0;
    virtual void Prepare(std::int32_t mode, float value) = 0;
};

// The export of the component.
kxDFEngine* CreateDORivodu();

// The one object, null when none was made; every use but the set-up tests it.
extern kxDFEngine* DFEngine;
// What the textures open pictures through: the engine's object, or a test's stand-in; null when none.
extern kxDFProvider* DFProvider;
