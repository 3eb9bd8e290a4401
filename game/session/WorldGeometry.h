#pragma once
// The world's static collision geometry (the city mesh and the kill plane). This is a stand-in that
// collides with nothing; the real geometry replaces this header and its source.
#include "engine/core/Entity.h"

class kxCamera;

class kxWorldGeometry : public kxEntity
{
    KX_DECLARE_TYPE(kxWorldGeometry)

public:
    kxWorldGeometry();

    // The decal pass of a view.
    void PreRender(kxCamera* camera);
    // After the world's steps of a frame.
    void Update(float frameTime);
};
