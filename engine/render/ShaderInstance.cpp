#include "engine/render/ShaderInstance.h"

#include <algorithm>

#include "engine/kernel/Log.h"
#include "engine/render/D3D9Video.h"

kxShaderInstance::kxShaderInstance(D3D9Video* v, const std::u16string& name) : video(v), fileName(name)
{
    video->shaderInstances.push_back(this);
    LogTrace(gLog, "kxShaderInstance: %s has no description (effects not built yet)", fileName.c_str());
}

kxShaderInstance::~kxShaderInstance()
{
    auto& list = video->shaderInstances;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

kxShader* kxShaderInstance::Clone()
{
    return new kxShaderInstance(video, fileName);
}
