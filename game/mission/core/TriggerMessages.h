#pragma once
// The messages of the mission nodes and their payloads. A node that fires sends kxTriggerMessage along its
// links; the rest switch, reset, ask, draw, load and save nodes.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/TypeName.h"
#include "engine/maths/Maths.h"

class kxCamera;

// int32 subject: the entity or node on whose account the trigger happens.
extern const kxTypeName kxTriggerMessage;
// int32 subject; a trigger through an alternate link.
extern const kxTypeName kxTriggerAlternateMessage;
// The firer's force flag (one byte). Probed while links fire: a node that handles it fires after its
// siblings.
extern const kxTypeName kxTriggerDelay;
// One byte, not read: back to the node's starting run-time state.
extern const kxTypeName kxTriggerReset;
// One byte each, not read.
extern const kxTypeName kxTriggerEnable;
extern const kxTypeName kxTriggerDisable;
// One byte that the node overwrites with its enabled flag.
extern const kxTypeName kxTriggerEnabled;
// One byte; nodes and script entities destroy themselves.
extern const kxTypeName kxTriggerDestroy;
// kxTriggerTargets: the node appends the handles of its target entities.
extern const kxTypeName kxGetTriggerTarget;
// kxTriggerOrientationPayload: the node overwrites what it knows of a place and rotation.
extern const kxTypeName kxTriggerOrientation;
// kxTriggerRenderPayload; the editor's nodes draw their markers.
extern const kxTypeName kxTriggerRender;
// kxTriggerTextPayload: a short status text.
extern const kxTypeName kxTriggerText;
// One byte, broadcast after a script's roots were triggered: nodes load their resources.
extern const kxTypeName kxTriggerPreCache;
// kxTriggerSendOrientationPayload; a node moves there.
extern const kxTypeName kxTriggerSendOrientation;
// The kxDumpReader that reads the node's fields.
extern const kxTypeName kxSerializeLoad;
// The kxDumpWriter that writes them.
extern const kxTypeName kxSerializeSave;

using kxTriggerTargets = std::vector<std::int32_t>;

struct kxTriggerOrientationPayload
{
    Vec3 position;
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

struct kxTriggerRenderPayload
{
    kxCamera* camera = nullptr;
    std::int32_t layer = 0;
    std::int32_t layerBit = 0;
};

struct kxTriggerTextPayload
{
    // The answer.
    std::u16string text;
    // What to tell; each class has its own modes and leaves the text alone for others.
    std::int32_t mode = 0;
};

struct kxTriggerSendOrientationPayload
{
    kxTriggerSendOrientationPayload();

    Vec3 position;
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    // Set while Insert is held; what a node does with it is its own.
    std::uint8_t flag = 0;
};
