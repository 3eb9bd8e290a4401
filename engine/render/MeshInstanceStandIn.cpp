/*
 * Keeps the requested mesh name and logs it; the texture suffix is ignored.
 */
#include "engine/core/Log.h"
#include "engine/render/MeshInstance.h"

kxMeshInstance::kxMeshInstance(const std::u16string& name, const std::u16string&) : fileName(name)
{
    LogMessage(gLog, "kxMeshInstance: stand-in mesh, %s is not loaded", fileName.c_str());
}
