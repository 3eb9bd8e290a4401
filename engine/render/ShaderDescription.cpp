/*
 * Loads effect files into descriptions, shares them by path, and applies or validates their
 * fragments on the device. AcquireShaderDescription finds or loads a description and counts the
 * use; ReleaseShaderDescription deletes it with the last use. Drawing goes through FindPass to one
 * fragment, whose programs and render states ApplyFragment makes current. Validate runs that same
 * path as a trial and asks the device whether it accepts the result. The list of descriptions and
 * the detail level are shared by the whole process, and nothing here locks them.
 */
#include "engine/render/ShaderDescription.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/files/ResourceFactory.h"
#include "engine/render/D3D9Video.h"
#include "platform/gfx/Device.h"

namespace
{

// Render states the device layer does not name.
constexpr std::uint32_t kTwoSidedStencilMode = 185;
// The states 186 to 189 take the back stencil fields of a fragment, and are written just when its
// two-sided stencil is on.
constexpr std::uint32_t kBackStencilFail = 186;
constexpr std::uint32_t kBackStencilDepthFail = 187;
constexpr std::uint32_t kBackStencilPass = 188;
constexpr std::uint32_t kBackStencilCompare = 189;

// The list is created on the first call and is not deleted, so it can still be used while other
// static objects are being destroyed.
std::vector<kxShaderDescription*>& Descriptions()
{
    static auto* list = new std::vector<kxShaderDescription*>;
    return *list;
}

// Starts at 0, with which Validate skips its search by detail and begins at technique 0.
std::int32_t& DetailLevel()
{
    static std::int32_t level = 0;
    return level;
}

// Fragments get their programs through the shader factory and the program caches.
class FactoryStages : public kxShaderStageSource
{
public:
    // The description string is held by reference and has to outlive this object. Load passes the
    // name inside the heap-allocated description, which stays in place while the file is read.
    FactoryStages(D3D9Video* video, const std::u16string& description)
        : video(video), description(description)
    {
    }

    // A file that is not found gives null instead of a program, and ApplyFragment refuses a
    // fragment that has a null program.
    kxVertexStage* VertexStage(const std::u16string& fileName,
                               const std::vector<kxShaderDefine>& defines) override
    {
        const std::u16string path = Find(fileName);
        return path.empty() ? nullptr : GetVertexStage(video, path, defines);
    }
    kxPixelStage* PixelStage(const std::u16string& fileName,
                             const std::vector<kxShaderDefine>& defines) override
    {
        const std::u16string path = Find(fileName);
        return path.empty() ? nullptr : GetPixelStage(video, path, defines);
    }

private:
    // Logs the missing file together with the effect that asked for it, then returns the empty
    // path for the caller to test.
    std::u16string Find(const std::u16string& fileName)
    {
        const std::u16string path = gShaderFactory->Find(fileName, false);
        if (path.empty())
        {
            LogMessage(gLog, "%s: %s ^1%s^7 not found while compiling %s!", gShaderFactory->name.c_str(),
                       gShaderFactory->kind.c_str(), fileName.c_str(), description.c_str());
        }
        return path;
    }

    D3D9Video* video;
    const std::u16string& description;
};

} // namespace

// The program uses are counted, and the fragments hold them as plain pointers. Destroying the
// vectors alone would leave those counts raised, so the walk goes down to the fragments and
// returns them one by one.
kxShaderDescription::~kxShaderDescription()
{
    for (kxShaderStyle& style : styles)
    {
        for (kxShaderTechnique& technique : style.techniques)
        {
            for (kxShaderPass& pass : technique.passes)
            {
                for (kxShaderFragment& fragment : pass.fragments)
                {
                    ReleaseVertexStage(fragment.vertexStage);
                    ReleasePixelStage(fragment.pixelStage);
                }
            }
        }
    }
}

// The result is not null even when the file cannot be read or parsed; such a description may
// simply have few styles or none. Callers therefore rely on the range checks in FindPass, PassMask
// and Validate.
std::unique_ptr<kxShaderDescription> kxShaderDescription::Load(D3D9Video* video, const std::u16string& path)
{
    std::unique_ptr<kxShaderDescription> d(new kxShaderDescription);
    d->video = video;
    d->name = path;
    LogTrace(gLog, "D3D9Video: Loading %s", path.c_str());
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
    {
        // Drops whatever a failed read left behind, so the parser gets an empty buffer instead of
        // part of a file.
        bytes.clear();
    }
    FactoryStages stages(video, d->name);
    if (!ReadShaderFile(bytes.data(), bytes.size(), d->styles, stages))
    {
        LogWarning(gLog, "D3D9Video: %s contains errors", path.c_str());
    }
    // The count stays at 0 here; AcquireShaderDescription adds the first use.
    d->useCount = 0;
    d->detailLevel = 0;
    LogTrace(gLog, "D3D9Video: %s created", path.c_str());
    return d;
}

// Style and technique are positions and must be in range, while the pass key is compared with the
// stored index. With passes indexed 0 and 2, key 2 gives the second pass and key 1 falls back to
// the first. If two passes share an index, the earlier one wins. The pointer leads into the styles
// vector and is good as long as that is unchanged.
const kxShaderPass* kxShaderDescription::FindPass(std::int32_t style, std::int32_t technique,
                                                  std::int32_t passKey) const
{
    if (style < 0 || style >= static_cast<std::int32_t>(styles.size()))
    {
        return nullptr;
    }
    const std::vector<kxShaderTechnique>& techniques = styles[static_cast<std::size_t>(style)].techniques;
    if (technique < 0 || technique >= static_cast<std::int32_t>(techniques.size()))
    {
        return nullptr;
    }
    const std::vector<kxShaderPass>& passes = techniques[static_cast<std::size_t>(technique)].passes;
    for (const kxShaderPass& pass : passes)
    {
        if (pass.index == passKey)
        {
            return &pass;
        }
    }
    return passes.empty() ? nullptr : &passes.front();
}

// Through the fallback in FindPass, an unknown pass key gives the count of the first pass, not 0.
std::int32_t kxShaderDescription::FragmentCount(std::int32_t style, std::int32_t technique,
                                                std::int32_t passKey) const
{
    const kxShaderPass* pass = FindPass(style, technique, passKey);
    return pass == nullptr ? 0 : static_cast<std::int32_t>(pass->fragments.size());
}

// Indices 0, 2 and 33 give bits 0, 2 and 1, so the mask is 1 + 4 + 2 = 7. Indices that differ by
// 32 share a bit.
std::int32_t kxShaderDescription::PassMask(std::int32_t style, std::int32_t technique) const
{
    if (style < 0 || style >= static_cast<std::int32_t>(styles.size()))
    {
        return 0;
    }
    const auto& techniques = styles[static_cast<std::size_t>(style)].techniques;
    if (technique < 0 || technique >= static_cast<std::int32_t>(techniques.size()))
    {
        return 0;
    }
    std::uint32_t mask = 0;
    for (const kxShaderPass& pass : techniques[static_cast<std::size_t>(technique)].passes)
    {
        // The & 31 keeps the shift below the width of the type; shifting by 32 or more would be
        // undefined.
        mask |= 1u << (static_cast<std::uint32_t>(pass.index) & 31u);
    }
    return static_cast<std::int32_t>(mask);
}

// Range and program checks come first, so a refused fragment leaves the device untouched. Render
// states persist between draws, which is why the switches below are written in both their on and
// off cases: a skipped one would keep the value of the fragment before.
bool kxShaderDescription::ApplyFragment(std::int32_t style, std::int32_t technique, std::int32_t passKey,
                                        std::int32_t fragmentNumber, kxParameterSet* parameters,
                                        kxBindingArray& vertexBindings, kxBindingArray& pixelBindings)
{
    const kxShaderPass* pass = FindPass(style, technique, passKey);
    if (pass == nullptr || fragmentNumber < 0 ||
        fragmentNumber >= static_cast<std::int32_t>(pass->fragments.size()))
    {
        return false;
    }
    const kxShaderFragment& f = pass->fragments[static_cast<std::size_t>(fragmentNumber)];
    if (f.vertexStage == nullptr || f.pixelStage == nullptr)
    {
        return false;
    }
    // The caller's binding arrays go along with the parameter set. An instance passes its own
    // per-fragment arrays, Validate passes temporary ones.
    f.vertexStage->Apply(parameters, vertexBindings);
    f.pixelStage->Apply(parameters, pixelBindings);

    const auto set = [this](std::uint32_t state, std::uint32_t value)
    { video->SetRenderStateCached(state, value); };
    const auto u = [](std::int32_t value) { return static_cast<std::uint32_t>(value); };
    set(gfx::RsCullMode, u(f.cullMode));
    set(gfx::RsDepthBias, gfx::FloatBits(f.depthBias));
    set(gfx::RsSlopeScaleDepthBias, gfx::FloatBits(f.slopeScaledDepthBias));
    set(gfx::RsZWriteEnable, f.depthWrite ? 1 : 0);
    set(gfx::RsZFunc, u(f.depthCompare));
    // The compare value 8 switches the alpha test off; other values switch it on together with the
    // function and reference.
    if (f.alphaCompare != 8)
    {
        set(gfx::RsAlphaTestEnable, 1);
        set(gfx::RsAlphaFunc, u(f.alphaCompare));
        set(gfx::RsAlphaRef, f.alphaReference);
    }
    else
    {
        set(gfx::RsAlphaTestEnable, 0);
    }
    // With stencil off, the remaining stencil states keep their old values, which have no effect
    // until it is enabled again.
    if (f.stencilEnable)
    {
        set(gfx::RsStencilEnable, 1);
        set(gfx::RsStencilFail, u(f.stencilFail));
        set(gfx::RsStencilZFail, u(f.stencilDepthFail));
        set(gfx::RsStencilPass, u(f.stencilPass));
        set(gfx::RsStencilFunc, u(f.stencilCompare));
        // The mode has to be cleared for a one-sided fragment, or back faces would go on using the
        // operations of an earlier two-sided one.
        if (f.twoSidedStencil)
        {
            set(kTwoSidedStencilMode, 1);
            set(kBackStencilFail, u(f.backStencilFail));
            set(kBackStencilDepthFail, u(f.backStencilDepthFail));
            set(kBackStencilPass, u(f.backStencilPass));
            set(kBackStencilCompare, u(f.backStencilCompare));
        }
        else
        {
            set(kTwoSidedStencilMode, 0);
        }
        set(gfx::RsStencilRef, f.stencilReference);
        set(gfx::RsStencilMask, f.stencilReadMask);
        set(gfx::RsStencilWriteMask, f.stencilWriteMask);
    }
    else
    {
        set(gfx::RsStencilEnable, 0);
    }
    if (f.alphaBlend)
    {
        set(gfx::RsAlphaBlendEnable, 1);
        set(gfx::RsSrcBlend, u(f.sourceBlend));
        set(gfx::RsDestBlend, u(f.destinationBlend));
    }
    else
    {
        set(gfx::RsAlphaBlendEnable, 0);
    }
    // Chosen independently of alphaBlend above, and the blend operation after it is written in
    // either case.
    if (f.separateAlphaBlend)
    {
        set(gfx::RsSeparateAlphaBlendEnable, 1);
        set(gfx::RsSrcBlendAlpha, u(f.alphaSourceBlend));
        set(gfx::RsDestBlendAlpha, u(f.alphaDestinationBlend));
    }
    else
    {
        set(gfx::RsSeparateAlphaBlendEnable, 0);
    }
    set(gfx::RsBlendOp, u(f.blendOperation));
    for (std::uint32_t stage = 0; stage < 4; ++stage)
    {
        video->SetTextureStageStateCached(stage, gfx::TssTextureTransformFlags,
                                          u(f.textureTransformFlags[stage]));
    }
    // Collects one bit per plane that was really set. If entries 0 and 2 have usable values and
    // entry 1 has none, the mask is 1 + 4 = 5 and plane 1 stays disabled. With no usable plane the
    // mask is 0, which turns off planes left by an earlier fragment.
    std::uint32_t planes = 0;
    // The limit of 32 keeps the shift for the mask bit defined.
    for (std::size_t n = 0; n < f.clipPlanes.size() && n < 32; ++n)
    {
        const kxParameterSlot* slot = parameters != nullptr ? parameters->FindSlot(f.clipPlanes[n]) : nullptr;
        // A plane parameter that holds no four floats sets no plane.
        if (slot != nullptr && slot->Data() != nullptr && slot->Size() >= 16)
        {
            // Plane values go straight to the device; the enabling mask goes through the cached
            // state call.
            video->Device()->SetClipPlane(static_cast<std::uint32_t>(n),
                                          static_cast<const float*>(slot->Data()));
            planes |= 1u << n;
        }
    }
    set(gfx::RsClipPlaneEnable, planes);
    return true;
}

// Picks a starting technique by detail level, then moves to later ones until the device accepts
// one. Success leaves its position in `selected`; running out of techniques leaves -1. The
// validated flag sits in the shared technique, so a success also serves other instances and other
// pass keys without a new trial.
bool kxShaderDescription::Validate(std::int32_t style, std::int32_t& selected, std::int32_t passKey,
                                   kxParameterSet* instance)
{
    if (style < 0 || style >= static_cast<std::int32_t>(styles.size()))
    {
        return false;
    }
    kxShaderStyle& s = styles[static_cast<std::size_t>(style)];
    std::vector<kxShaderTechnique>& techniques = s.techniques;
    const auto count = static_cast<std::int32_t>(techniques.size());
    // The usual case while drawing: the chosen technique has already passed, so the device is not
    // asked.
    if (selected >= 0 && selected < count && techniques[static_cast<std::size_t>(selected)].validated)
    {
        return true;
    }
    // If the device is absent or not ready, `selected` is left alone, so a later call can try
    // again; -1 is kept for techniques that really failed.
    gfx::Device* device = video->Device();
    if (device == nullptr || device->TestCooperativeLevel() != gfx::Ok)
    {
        return false;
    }
    // The last technique made for the highest detail level from the description's level down.
    selected = -1;
    // With detail level 2 and techniques of detail 1, 2, 2 and 3, level 2 matches positions 1 and
    // 2, and the later one, 2, is kept. Had none matched, level 1 would be tried next.
    for (std::int32_t level = std::max(detailLevel, 0); level >= 1 && selected == -1; --level)
    {
        for (std::int32_t t = 0; t < count; ++t)
        {
            if (techniques[static_cast<std::size_t>(t)].detailId == level)
            {
                selected = t;
            }
        }
    }
    // No technique matched, or the level is 0 or below: begin with the first.
    if (selected == -1)
    {
        selected = 0;
    }
    // Has to come before the indexing below, because `selected` is 0 here even for an empty list.
    if (count == 0)
    {
        LogWarning(gLog, "Shader '%s', style '%s' failed to validate", name.c_str(), s.name.c_str());
        selected = -1;
        return false;
    }
    if (techniques[static_cast<std::size_t>(selected)].validated)
    {
        return true;
    }
    while (true)
    {
        kxShaderTechnique& technique = techniques[static_cast<std::size_t>(selected)];
        // Assumed good until a fragment fails, so a pass without fragments counts as validated.
        technique.validated = true;
        const std::int32_t fragments = FragmentCount(style, selected, passKey);
        for (std::int32_t f = 0; f < fragments; ++f)
        {
            // Temporary arrays keep the trial from writing into the lookups cached by the
            // instance.
            kxBindingArray vertexBindings;
            kxBindingArray pixelBindings;
            std::uint32_t passes = 0;
            // ValidateDevice judges the state that is current on the device, so the fragment must
            // be applied first. The trial's states stay in place afterwards.
            if (!ApplyFragment(style, selected, passKey, f, instance, vertexBindings, pixelBindings) ||
                !gfx::Succeeded(device->ValidateDevice(passes)))
            {
                technique.validated = false;
                break;
            }
        }
        if (technique.validated)
        {
            return true;
        }
        // The search runs forward and does not wrap. Starting at 1 of 3 techniques, it tries 1 and
        // 2 and then gives up with -1.
        if (selected == count - 1)
        {
            LogWarning(gLog, "Shader '%s', style '%s' failed to validate", name.c_str(), s.name.c_str());
            selected = -1;
            return false;
        }
        ++selected;
        // A technique that passed for another instance is accepted without a trial.
        if (techniques[static_cast<std::size_t>(selected)].validated)
        {
            return true;
        }
    }
}

// Paths are compared exactly, so two spellings of one file give two descriptions. The video
// matters just for a first load; a description found in the list keeps the one it was made with.
kxShaderDescription* AcquireShaderDescription(D3D9Video* video, const std::u16string& path)
{
    std::vector<kxShaderDescription*>& list = Descriptions();
    kxShaderDescription* description = nullptr;
    for (kxShaderDescription* d : list)
    {
        if (d->name == path)
        {
            description = d;
            break;
        }
    }
    if (description == nullptr)
    {
        // Ownership leaves the unique_ptr here: the list holds a plain pointer, and
        // ReleaseShaderDescription deletes it.
        description = kxShaderDescription::Load(video, path).release();
        // Load sets the level to 0, so the current global level is copied in before the first
        // validation.
        description->detailLevel = DetailLevel();
        list.push_back(description);
    }
    ++description->useCount;
    return description;
}

// Null is accepted, which lets an instance that found no file release without a test. The pointer
// must not be used after the call, since this may have been the last use.
void ReleaseShaderDescription(kxShaderDescription* description)
{
    if (description == nullptr || --description->useCount > 0)
    {
        return;
    }
    std::vector<kxShaderDescription*>& list = Descriptions();
    // Unlisted before deletion, so a later acquire of the path loads it anew instead of finding a
    // dead pointer.
    list.erase(std::remove(list.begin(), list.end(), description), list.end());
    delete description;
}

// This is the live list, not a copy; acquiring or releasing descriptions while iterating over it
// can invalidate the iterators.
const std::vector<kxShaderDescription*>& SharedShaderDescriptions()
{
    return Descriptions();
}

// Clearing the flags closes the early return in Validate, so the next validation chooses for the
// new level. Without that, techniques validated before would stay selected. Descriptions loaded
// later take the stored level in AcquireShaderDescription.
void SetShaderDetail(std::int32_t level)
{
    DetailLevel() = level;
    for (kxShaderDescription* d : Descriptions())
    {
        for (kxShaderStyle& style : d->styles)
        {
            for (kxShaderTechnique& technique : style.techniques)
            {
                technique.validated = false;
            }
        }
        d->detailLevel = level;
    }
}

std::int32_t ShaderDetail()
{
    return DetailLevel();
}
