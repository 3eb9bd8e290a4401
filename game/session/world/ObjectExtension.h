#pragma once
// Behaviour added to a world object without subclassing it: a collision sound, a light with its ground
// decal, the lamp of a traffic light. The object keeps a chain of them and tells each when it is seen by
// the player's camera (Update), when a hit sets it moving (Disable, then Trigger at its position) and when
// it should switch itself back on (Enable).
//
// An extension that belongs to one object is chainable: it may have a successor. A shared one (one
// collision sound serves every object of its set) is not, and must stay last in every chain it is in.
#include "engine/maths/Maths.h"

class kxObjectExtension
{
public:
    explicit kxObjectExtension(bool canChain) : chainable(canChain) {}
    virtual ~kxObjectExtension() = default;
    kxObjectExtension(const kxObjectExtension&) = delete;
    kxObjectExtension& operator=(const kxObjectExtension&) = delete;

    virtual void Update() {}
    virtual void Trigger(const Vec3& /*point*/) {}
    virtual void Disable() {}
    virtual void Enable() {}

    kxObjectExtension* next = nullptr;
    bool chainable;
};
