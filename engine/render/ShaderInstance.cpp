/*
 * Implements the effect object used for drawing: it holds the style and technique choices of one
 * user and forwards the work to the shared description. BuildBindings mirrors the description's
 * styles, techniques, passes and fragments, so the same positions are valid in both. A draw calls
 * ValidatePass first, because that may change the selected technique, and then FragmentCount and
 * ApplyFragment, which read the selection. The technique position -1 marks a style with nothing
 * usable, and the methods then return their failure value.
 */
#include "engine/render/ShaderInstance.h"

#include <algorithm>

#include "engine/files/ResourceFactory.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/ShaderDescription.h"

// The instance enters the video's list before the name is looked up, so one without a file is
// listed too. It then keeps a null description and no styles, which the other methods test for.
kxShaderInstance::kxShaderInstance(D3D9Video* v, const std::u16string& fileName) : video(v)
{
    video->shaderInstances.push_back(this);
    const std::u16string path = gShaderFactory->Find(fileName, true);
    if (path.empty())
    {
        return;
    }
    description = AcquireShaderDescription(video, path);
    BuildBindings();
}

// Used by Clone. Acquiring by name finds the description already listed and counts one more use,
// so the copy and the source can be destroyed in either order.
kxShaderInstance::kxShaderInstance(D3D9Video* v, kxShaderDescription* shared) : video(v)
{
    video->shaderInstances.push_back(this);
    if (shared != nullptr)
    {
        description = AcquireShaderDescription(video, shared->name);
        BuildBindings();
    }
}

// The release may delete the description, so nothing may touch it afterwards.
kxShaderInstance::~kxShaderInstance()
{
    auto& list = video->shaderInstances;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    ReleaseShaderDescription(description);
}

// Needs a description; both constructors make sure of one before calling. The new binding arrays
// start without cached lookups, and the selected technique of a style starts at 0.
void kxShaderInstance::BuildBindings()
{
    styles.clear();
    for (const kxShaderStyle& style : description->styles)
    {
        StyleBinding& s = styles.emplace_back();
        for (const kxShaderTechnique& technique : style.techniques)
        {
            TechniqueBinding& t = s.techniques.emplace_back();
            for (const kxShaderPass& pass : technique.passes)
            {
                PassBinding& p = t.passes.emplace_back();
                // The index is copied so that FindPassBinding picks the same pass as FindPass does
                // in the description.
                p.index = pass.index;
                p.fragments.resize(pass.fragments.size());
            }
        }
    }
    // Set even if the description has no styles; the range checks in the other methods cover that
    // case.
    currentStyle = 0;
}

// Cached lookups may have been found through the old parent, so they are cleared to be looked up
// again. The comparison has to come before the base call, which overwrites the parent. Setting the
// same parent again keeps the cache.
void kxShaderInstance::SetParent(kxParameterSet* set)
{
    if (set != parent)
    {
        for (StyleBinding& s : styles)
        {
            for (TechniqueBinding& t : s.techniques)
            {
                for (PassBinding& p : t.passes)
                {
                    for (FragmentBinding& f : p.fragments)
                    {
                        std::fill(f.vertex.data, f.vertex.data + f.vertex.count, nullptr);
                        std::fill(f.pixel.data, f.pixel.data + f.pixel.count, nullptr);
                    }
                }
            }
        }
    }
    kxShader::SetParent(set);
}

// The copy shares the description but starts afresh: style 0, no parent and empty caches. The
// caller receives a newly allocated object.
kxShader* kxShaderInstance::Clone()
{
    return new kxShaderInstance(video, description);
}

std::u16string kxShaderInstance::GetName()
{
    return description != nullptr ? description->name : std::u16string();
}

// Takes the first style with exactly this name. If there is none, the current style stays as it
// was.
bool kxShaderInstance::SelectStyle(const std::u16string& name)
{
    if (description == nullptr)
    {
        return false;
    }
    for (std::size_t i = 0; i < description->styles.size(); ++i)
    {
        if (description->styles[i].name == name)
        {
            currentStyle = static_cast<std::int32_t>(i);
            return true;
        }
    }
    return false;
}

// The index is stored unchecked, so true does not mean that the style exists. The methods that use
// the current style check its range first.
bool kxShaderInstance::SelectStyleIndex(std::int32_t index)
{
    if (description == nullptr)
    {
        return false;
    }
    currentStyle = index;
    return true;
}

// Key 0 has no special meaning here, unlike in StyleForKey: it is compared with the ids like other
// keys.
bool kxShaderInstance::SelectStyleById(std::int32_t key)
{
    if (description == nullptr)
    {
        return false;
    }
    for (std::size_t i = 0; i < description->styles.size(); ++i)
    {
        if (description->styles[i].id == key)
        {
            currentStyle = static_cast<std::int32_t>(i);
            return true;
        }
    }
    return false;
}

// Takes the first technique whose detail is at least the level, or the last one if none reaches
// it. With details 1, 2 and 3, level 2 selects position 1 and level 5 selects position 2; a style
// without techniques gets -1. Validate keeps this choice if that technique is already validated,
// and otherwise chooses again by the description's level.
void kxShaderInstance::SetDetail(std::int32_t level)
{
    if (description == nullptr || currentStyle < 0 ||
        currentStyle >= static_cast<std::int32_t>(styles.size()))
    {
        return;
    }
    const auto& techniques = description->styles[static_cast<std::size_t>(currentStyle)].techniques;
    std::int32_t chosen = static_cast<std::int32_t>(techniques.size()) - 1;
    for (std::size_t t = 0; t < techniques.size(); ++t)
    {
        if (techniques[t].detailId >= level)
        {
            chosen = static_cast<std::int32_t>(t);
            break;
        }
    }
    styles[static_cast<std::size_t>(currentStyle)].selected = chosen;
}

// Reads the description without a test, so callers must rule out null first. For key 0 the current
// style is returned unchecked and may be out of range.
std::int32_t kxShaderInstance::StyleForKey(std::int32_t key) const
{
    if (key == 0)
    {
        return currentStyle;
    }
    for (std::size_t i = 0; i < description->styles.size(); ++i)
    {
        if (description->styles[i].id == key)
        {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

// Gives -1 if the style is unknown or has no selected technique, otherwise 1 or 0. The 1 means
// that some technique of the style has passed, not necessarily the selected one. The pass key is
// ignored.
std::int32_t kxShaderInstance::IsValidated(std::int32_t, std::int32_t styleKey)
{
    if (description == nullptr)
    {
        return -1;
    }
    const std::int32_t style = StyleForKey(styleKey);
    if (style < 0 || style >= static_cast<std::int32_t>(styles.size()) ||
        styles[static_cast<std::size_t>(style)].selected == -1)
    {
        return -1;
    }
    const auto& techniques = description->styles[static_cast<std::size_t>(style)].techniques;
    return std::any_of(techniques.begin(), techniques.end(),
                       [](const kxShaderTechnique& t) { return t.validated; })
               ? 1
               : 0;
}

// Follows the same rule as FindPass in the description, including the fallback to the first pass.
// The two must stay alike, or a fragment would be applied with the lookup arrays of another pass.
kxShaderInstance::PassBinding* kxShaderInstance::FindPassBinding(std::int32_t style, std::int32_t passKey)
{
    if (style < 0 || style >= static_cast<std::int32_t>(styles.size()))
    {
        return nullptr;
    }
    const std::int32_t technique = styles[static_cast<std::size_t>(style)].selected;
    auto& techniques = styles[static_cast<std::size_t>(style)].techniques;
    if (technique < 0 || technique >= static_cast<std::int32_t>(techniques.size()))
    {
        return nullptr;
    }
    std::vector<PassBinding>& passes = techniques[static_cast<std::size_t>(technique)].passes;
    for (PassBinding& pass : passes)
    {
        if (pass.index == passKey)
        {
            return &pass;
        }
    }
    return passes.empty() ? nullptr : &passes.front();
}

// Applies the fragments of the current style's selected technique with the instance's own arrays,
// so lookups can be filled before drawing. It does not validate, and the states of the last
// applied fragment stay current.
void kxShaderInstance::BindPasses()
{
    if (description == nullptr || currentStyle < 0 ||
        currentStyle >= static_cast<std::int32_t>(styles.size()))
    {
        return;
    }
    const std::int32_t technique = styles[static_cast<std::size_t>(currentStyle)].selected;
    if (technique < 0)
    {
        return;
    }
    const auto passCount = static_cast<std::int32_t>(styles[static_cast<std::size_t>(currentStyle)]
                                                         .techniques[static_cast<std::size_t>(technique)]
                                                         .passes.size());
    for (std::int32_t key = 0; key < passCount; ++key)
    {
        PassBinding* pass = FindPassBinding(currentStyle, key);
        for (std::size_t f = 0; pass != nullptr && f < pass->fragments.size(); ++f)
        {
            description->ApplyFragment(currentStyle, technique, key, static_cast<std::int32_t>(f), this,
                                       pass->fragments[f].vertex, pass->fragments[f].pixel);
        }
    }
}

// Covers the selected technique alone, so the mask can change after a validation or SetDetail.
std::int32_t kxShaderInstance::GetPassMask(std::int32_t styleKey)
{
    if (description == nullptr)
    {
        return 0;
    }
    const std::int32_t style = StyleForKey(styleKey);
    if (style < 0 || style >= static_cast<std::int32_t>(styles.size()))
    {
        return 0;
    }
    const std::int32_t technique = styles[static_cast<std::size_t>(style)].selected;
    return technique < 0 ? 0 : description->PassMask(style, technique);
}

// Checks the current style with pass key 0 and returns the technique position, not a success flag.
// If the device is not ready, the position is returned as it was before the call.
std::int32_t kxShaderInstance::Validate()
{
    if (description == nullptr || currentStyle < 0 ||
        currentStyle >= static_cast<std::int32_t>(styles.size()))
    {
        return -1;
    }
    // A reference, because the description writes its choice back into the style.
    std::int32_t& selected = styles[static_cast<std::size_t>(currentStyle)].selected;
    // A style whose techniques have failed is not tried again here; SetDetail can give it a new
    // selection.
    if (selected == -1)
    {
        return -1;
    }
    description->Validate(currentStyle, selected, 0, this);
    return selected;
}

// The result is meant to be passed on as a style index: Resolve turns -2 into the current style at
// the time of the call, and -1 fails the range checks.
std::int32_t kxShaderInstance::FindStyle(std::int32_t key)
{
    if (description == nullptr)
    {
        return -1;
    }
    return key == 0 ? -2 : StyleForKey(key);
}

// May move the selection to another technique, so fragment counts read earlier can be out of date
// afterwards.
bool kxShaderInstance::ValidatePass(std::int32_t passKey, std::int32_t styleIndex)
{
    const std::int32_t style = Resolve(styleIndex);
    if (description == nullptr || style < 0 || style >= static_cast<std::int32_t>(styles.size()))
    {
        return false;
    }
    std::int32_t& selected = styles[static_cast<std::size_t>(style)].selected;
    return selected != -1 && description->Validate(style, selected, passKey, this);
}

// Counts in the selected technique; 0 leaves a drawing loop with nothing to do.
std::int32_t kxShaderInstance::FragmentCount(std::int32_t passKey, std::int32_t styleIndex)
{
    const std::int32_t style = Resolve(styleIndex);
    if (description == nullptr || style < 0 || style >= static_cast<std::int32_t>(styles.size()))
    {
        return 0;
    }
    const std::int32_t technique = styles[static_cast<std::size_t>(style)].selected;
    return technique < 0 ? 0 : description->FragmentCount(style, technique, passKey);
}

bool kxShaderInstance::ApplyFragment(std::int32_t passKey, std::int32_t fragment, std::int32_t styleIndex)
{
    const std::int32_t style = Resolve(styleIndex);
    if (description == nullptr)
    {
        return false;
    }
    // This lookup also checks the style and technique ranges, which is what makes the indexing of
    // styles below valid.
    PassBinding* pass = FindPassBinding(style, passKey);
    if (pass == nullptr || fragment < 0 || fragment >= static_cast<std::int32_t>(pass->fragments.size()))
    {
        return false;
    }
    FragmentBinding& binding = pass->fragments[static_cast<std::size_t>(fragment)];
    // The instance passes itself as the parameter set, along with the arrays that belong to this
    // very fragment.
    return description->ApplyFragment(style, styles[static_cast<std::size_t>(style)].selected, passKey,
                                      fragment, this, binding.vertex, binding.pixel);
}
