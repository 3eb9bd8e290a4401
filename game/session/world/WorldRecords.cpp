/*
 * Gives the material and model records their construction, destruction and moves, and sorts a
 * model into a size class by its largest half extent.
 */
#include "game/session/world/WorldRecords.h"

#include <algorithm>

#include "engine/render/DeviceResource.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/render/mesh/MaterialParam.h"

// Defaulted here, where the shader, texture and parameter types are complete, because destroying
// the members needs their full definitions.
kxWorldMaterial::kxWorldMaterial() = default;
kxWorldMaterial::~kxWorldMaterial() = default;
kxWorldMaterial::kxWorldMaterial(kxWorldMaterial&&) noexcept = default;
kxWorldMaterial& kxWorldMaterial::operator=(kxWorldMaterial&&) noexcept = default;

kxWorldModel::kxWorldModel() = default;
kxWorldModel::~kxWorldModel() = default;
kxWorldModel::kxWorldModel(kxWorldModel&&) noexcept = default;
kxWorldModel& kxWorldModel::operator=(kxWorldModel&&) noexcept = default;

std::int32_t ModelSizeClass(const Vec3& halfExtents)
{
    const float largest = std::max({halfExtents.x, halfExtents.y, halfExtents.z});
    // The bounds are exclusive: exactly 300 falls to class 1.
    if (largest > 300.0f)
    {
        return 0;
    }
    if (largest > 200.0f)
    {
        return 1;
    }
    return largest > 100.0f ? 2 : 3;
}
