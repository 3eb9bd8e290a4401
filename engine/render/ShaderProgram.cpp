/*
 * Turns a shader path and a list of defines into a shared vertex or pixel stage, and puts that
 * stage's program and constants on the device. A request first searches a cache. On a miss it
 * builds a fixed-function description or compiles HLSL, whose constants become records that tie a
 * parameter id to registers. Apply sets the program if it is not current, then resolves each
 * record through the caller's binding array and falls back to the constant's initialiser. Cells
 * are matched to constants by position alone, so a binding array must stay with one stage. Each
 * successful get needs one matching release.
 */
#include "engine/render/ShaderProgram.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/files/ResourceFactory.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/LightingDescription.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureStageDescription.h"
#include "platform/core/CodePage.h"
#include "platform/gfx/Device.h"

namespace
{

// Only the address matters: it marks a cell whose lookup failed. ResolveBinding turns it into
// null, so its callers do not get this slot as a value.
const kxParameterSlot missingParameter;

// A cache: its stages in order of creation, and an index by a hash of path, compile target and defines (the
// entry point is always "main") that answers a lookup without going through the list.
template <class Stage> struct StageCache
{
    // The target is kept here because a stage itself records only its path and defines.
    struct Indexed
    {
        Stage* stage;
        std::string target;
    };

    // The path and the defines' values (the names and the target only by their lengths: they vary
    // little, and every match is checked whole).
    static std::size_t Key(const std::u16string& path, const std::string& target,
                           const std::vector<kxShaderDefine>& defines)
    {
        // Targets of equal length share a key: "ps_2_0" and "ps_3_0" land in the same bucket, and
        // Find tells them apart by comparing the strings.
        std::size_t h = std::hash<std::u16string>()(path) ^ target.size();
        for (const kxShaderDefine& d : defines)
        {
            // Multiplying before mixing in the next define makes the order count. This agrees with
            // Find, where the vectors are compared element by element, so the same defines in
            // another order are another stage.
            h = (h * 1000003u) ^ std::hash<std::u16string>()(d.value) ^ (d.name.size() << 7);
        }
        return h;
    }

    // The first stage created for the path, target and defines; null when there is none.
    Stage* Find(const std::u16string& path, const std::string& target, const std::vector<kxShaderDefine>& defines) const
    {
        // Entries with equal keys come in no useful order, so the earliest match is chosen by its
        // place in the list. That linear search runs only once a second full match turns up.
        const auto [begin, end] = index.equal_range(Key(path, target, defines));
        Stage* found = nullptr;
        for (auto i = begin; i != end; ++i)
        {
            const Indexed& entry = i->second;
            if (entry.stage->name == path && entry.target == target && entry.stage->defines == defines &&
                (found == nullptr || Order(entry.stage) < Order(found)))
            {
                found = entry.stage;
            }
        }
        return found;
    }

    // The key is computed from the stage's own name and defines, so both must be final before this
    // call. Changing them afterwards would leave the entry under a key that no lookup computes.
    void Add(Stage* stage, const std::string& target)
    {
        list.push_back(stage);
        index.emplace(Key(stage->name, target, stage->defines), Indexed{stage, target});
    }

    // Matches by pointer through the whole index instead of by key, because the release functions
    // know the stage but not its target. The iterator returned by erase keeps the loop valid after
    // a removal.
    void Remove(Stage* stage)
    {
        list.erase(std::remove(list.begin(), list.end(), stage), list.end());
        for (auto i = index.begin(); i != index.end();)
        {
            i = i->second.stage == stage ? index.erase(i) : std::next(i);
        }
    }

    // Position in the list, found by a linear search; a stage that is not listed gives the list's
    // size.
    std::size_t Order(const Stage* stage) const
    {
        return static_cast<std::size_t>(std::find(list.begin(), list.end(), stage) - list.begin());
    }

    std::vector<Stage*> list;
    std::unordered_multimap<std::size_t, Indexed> index;
};

StageCache<kxVertexStage>& VertexCache()
{
    // Allocated once and not destroyed at exit, so a stage released from another static object's
    // destructor still finds its cache.
    static auto* cache = new StageCache<kxVertexStage>;
    return *cache;
}

StageCache<kxPixelStage>& PixelCache()
{
    static auto* cache = new StageCache<kxPixelStage>;
    return *cache;
}

bool IsSampler(std::int32_t type)
{
    // Relies on the sampler types being numbered in one unbroken run from the first to the last.
    return type >= HlslSampler1D && type <= HlslSamplerCube;
}

// The length is tested first because size() - 4 would wrap to a huge position for a shorter path,
// and compare would throw.
bool EndsWithFixedFunction(const std::u16string& path)
{
    // Case-sensitive: the shader factory hands out upper-case paths.
    return path.size() >= 4 && path.compare(path.size() - 4, 4, u"KXLS") == 0;
}

std::vector<HlslMacro> Macros(const std::vector<kxShaderDefine>& defines)
{
    std::vector<HlslMacro> macros;
    for (const kxShaderDefine& d : defines)
    {
        macros.push_back({WideToAnsi(d.name), WideToAnsi(d.value)});
    }
    return macros;
}

// A shader that does not compile is told once per file with what the compiler said: every effect that
// uses it fails to load, and would otherwise say the same again on each load.
void ReportCompileFailure(const std::u16string& path, const std::string& errors)
{
    static std::mutex mutex;
    static std::set<std::u16string> reported;
    {
        // The lock covers only the set. It is released before the message is written, so other
        // threads do not wait for the log.
        std::lock_guard<std::mutex> guard(mutex);
        if (!reported.insert(path).second)
        {
            return;
        }
    }
    // One line holds a thousand characters at most.
    constexpr std::size_t kShown = 768;
    // Errors of 1000 characters are cut to the first 768 and followed by " ...". Line breaks
    // become spaces so that the report stays one log line.
    std::string shown = errors.substr(0, kShown);
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    const kxLogSourceScope source(kxLogSource::File(path));
    LogMessage(gLog, "kxShaderCompiler: %s does not compile: %hs%hs", path.c_str(), shown.c_str(),
               errors.size() > kShown ? " ..." : "");
}

// Compiles an HLSL source; false for a source that is empty, unreadable or wrong, the last reported once.
bool CompileStage(const std::u16string& path, const std::string& deviceTarget, bool pixel,
                  const std::vector<kxShaderDefine>& defines, HlslProgram& program)
{
    // The constructor has already read the file and settled the target. The same object then
    // serves as the include handler, so it must live until CompileHlsl returns.
    kxShaderCompiler compiler(path, deviceTarget);
    // An unreadable file and an empty one look the same here, and both fail without a compile
    // report.
    if (compiler.source.empty())
    {
        return false;
    }
    // A COMPILE_TARGET in the source affects pixel shaders only; vertex shaders are compiled for
    // vs_1_1 whatever the file says.
    const std::string profile = pixel ? compiler.target : "vs_1_1";
    std::string errors;
    if (!CompileHlsl(compiler.source, Macros(defines), &compiler, "main", profile, program, errors))
    {
        ReportCompileFailure(path, errors.empty() ? std::string("no reason given") : errors);
        return false;
    }
    return true;
}

} // namespace

const kxParameterSlot* const kMissingParameter = &missingParameter;

// Never shrinks the array, so cells that are already resolved survive the call.
void GrowBindings(kxBindingArray& bindings, std::int32_t count)
{
    if (bindings.count < count)
    {
        bindings.Resize(count, nullptr);
    }
}

// The cell must already exist, which is why callers grow the array first, and `set` may be null
// only when the cell is already filled or marked. A found slot is returned from then on without
// another lookup, so it must stay alive as long as the cell holds it.
const kxParameterSlot* ResolveBinding(kxBindingArray& bindings, std::int32_t cell, const kxParameterSet* set,
                                      std::int32_t id, const char* missingFormat, bool mark)
{
    // A reference to the cell itself, so the assignments below are stored in the caller's array.
    const kxParameterSlot*& binding = bindings.data[cell];
    if (binding == kMissingParameter)
    {
        return nullptr;
    }
    if (binding == nullptr)
    {
        const kxParameterSlot* slot = set->FindSlot(id);
        if (slot == nullptr)
        {
            if (missingFormat != nullptr)
            {
                LogNotice(gLog, missingFormat, ParameterName(id).c_str());
            }
            // Once marked, the cell answers null without a search, even if a parameter of that
            // name is added later. With `mark` false the cell stays null and the next call
            // searches again.
            if (mark)
            {
                binding = kMissingParameter;
            }
            return nullptr;
        }
        binding = slot;
    }
    return binding;
}

namespace
{

// A slot that owns its value: register contents as floats.
struct DefaultSlot : kxParameterSlot
{
    // `pointer` refers to this object's own vector, so a copy would still point into the original;
    // the records therefore share one slot through a shared_ptr. The size goes into typeBits in
    // bytes: one register of four floats gives 16, combined with the present flag.
    explicit DefaultSlot(std::vector<float> v) : values(std::move(v))
    {
        pointer = values.data();
        typeBits = kParameterPresent | static_cast<std::uint32_t>(values.size() * 4);
    }
    std::vector<float> values;
};

} // namespace

// For an array of three one-register elements starting at register 10, element 1 becomes a record
// named with "[1]" at register 11. Its default is taken from floats 4 to 7 of the whole array's
// default.
std::vector<kxConstantRecord> ConstantRecords(const std::vector<HlslConstant>& constants)
{
    std::vector<kxConstantRecord> records;
    for (const HlslConstant& c : constants)
    {
        // A constant that reports no elements is still handled as one.
        const std::int32_t elements = std::max(c.elements, 1);
        for (std::int32_t e = 0; e < elements; ++e)
        {
            const HlslConstant element = elements == 1 ? c : HlslConstantElement(c, e);
            const std::string suffix = e == 0 ? std::string() : "[" + std::to_string(e) + "]";
            kxConstantRecord record{ParameterId(AnsiToWide((c.name + suffix).c_str())), element.registerIndex,
                                    element.registerCount, c.type, c.registerSet, nullptr};
            // Offsets are counted in floats, four to a register, relative to where the whole
            // constant starts.
            const std::size_t begin = static_cast<std::size_t>(element.registerIndex - c.registerIndex) * 4;
            const std::size_t size = static_cast<std::size_t>(element.registerCount) * 4;
            // A default that is absent or too short for this element leaves defaultValue null, and
            // so does an element that occupies no registers.
            if (c.defaultValue.size() >= begin + size && size > 0)
            {
                std::vector<float> values(c.defaultValue.begin() + static_cast<std::ptrdiff_t>(begin),
                                          c.defaultValue.begin() + static_cast<std::ptrdiff_t>(begin + size));
                if (c.registerSet == HlslRegisterBool)
                {
                    // One value a register, as the parameter sets hold bools.
                    for (std::size_t r = 0; r < values.size() / 4; ++r)
                    {
                        // Packs in place: two registers hold eight floats, and values 0 and 4 move
                        // to places 0 and 1. Reading never falls behind writing, so no value is
                        // overwritten before it is used.
                        values[r] = values[r * 4];
                    }
                    values.resize(values.size() / 4);
                }
                record.defaultValue = std::make_shared<DefaultSlot>(std::move(values));
            }
            records.push_back(std::move(record));
        }
    }
    return records;
}

namespace
{

// Runs `upload` with each constant and its value: the parameter found for it, else its default value, which
// also goes to the device when the program is first set.
template <class Upload>
void ForEachConstantValue(const std::vector<kxConstantRecord>& constants, kxParameterSet* parameters,
                          kxBindingArray& bindings, bool& defaultsSent, const char* missingFormat, Upload upload)
{
    // Taken before the flag is set, so the whole first pass counts as the first one, whether or
    // not a parameter set was given.
    const bool firstSet = !defaultsSent;
    defaultsSent = true;
    if (parameters != nullptr)
    {
        GrowBindings(bindings, static_cast<std::int32_t>(constants.size()));
    }
    for (std::size_t i = 0; i < constants.size(); ++i)
    {
        // Position i in the constants is also the cell in the binding array. PreLoad uses the same
        // numbering, so the two can share resolved cells.
        const kxConstantRecord& c = constants[i];
        const kxParameterSlot* slot =
            parameters == nullptr
                ? nullptr
                : ResolveBinding(bindings, static_cast<std::int32_t>(i), parameters, c.id, missingFormat);
        // The binding caches the slot and not its value, so the data is tested on each pass. A
        // slot that holds nothing counts as missing and gets the default.
        if (slot == nullptr || slot->Data() == nullptr)
        {
            // With a parameter set, a missing value is replaced by the default on each pass.
            // Without one, defaults are sent on the first pass only, and later passes leave the
            // registers as they are.
            slot = parameters != nullptr || firstSet ? c.defaultValue.get() : nullptr;
        }
        if (slot != nullptr)
        {
            upload(c, slot);
        }
    }
}

} // namespace

// ---- HLSL stages
// --------------------------------------------------------------------------------------------

kxVertexShader::kxVertexShader(D3D9Video* v, const std::u16string& path,
                               std::unique_ptr<gfx::VertexShader> shader, const HlslProgram& program)
    : video(v), deviceShader(std::move(shader)), constants(ConstantRecords(program.constants))
{
    name = path;
}

kxVertexShader::~kxVertexShader()
{
    // The device must not keep drawing with a program that is gone.
    if (video->currentVertexShader == deviceShader.get())
    {
        // The device may already be gone; the record of the current shader is cleared even then.
        if (video->Device() != nullptr)
        {
            video->Device()->SetVertexShader(nullptr);
        }
        // A later shader could be allocated at the same address. With the old pointer left here,
        // Apply would take that shader for the current one and not set it.
        video->currentVertexShader = nullptr;
    }
}

void kxVertexShader::Apply(kxParameterSet* parameters, kxBindingArray& bindings)
{
    gfx::Device* device = video->Device();
    // Skips only the program switch. The constants below are uploaded on each call, since their
    // values may have changed while the program stayed current.
    if (video->currentVertexShader != deviceShader.get())
    {
        device->SetVertexShader(deviceShader.get());
        video->currentVertexShader = deviceShader.get();
    }
    if ((video->deviceFlags & kVideoHardwareShaders) == 0)
    {
        video->UseSoftwareBuffers();
    }
    ForEachConstantValue(constants, parameters, bindings, defaultsSent, "VertexShader Constant %s not found",
                         [&](const kxConstantRecord& c, const kxParameterSlot* slot)
                         { video->SetVertexShaderConstants({c.firstRegister, c.registerCount}, slot, c.registerSet); });
    // Fog and the texture coordinate indices are device state that outlives a program switch, so
    // they are put to known values here: fog off, and stage 3 reading coordinate set 3.
    video->SetRenderStateCached(gfx::RsFogEnable, 0);
    for (std::uint32_t stage = 0; stage < 8; ++stage)
    {
        video->SetTextureStageStateCached(stage, gfx::TssTexCoordIndex, stage);
    }
}

void kxVertexShader::Print(kxParameterSet*, kxBindingArray&)
{
    LogMessage(gLog, "VShader = %s", name.c_str());
}

kxPixelShader::kxPixelShader(D3D9Video* v, const std::u16string& path,
                             std::unique_ptr<gfx::PixelShader> shader, const HlslProgram& program)
    : video(v), deviceShader(std::move(shader)), constants(ConstantRecords(program.constants))
{
    name = path;
}

kxPixelShader::~kxPixelShader()
{
    // Runs before the member deviceShader is destroyed, so the device lets go of the program while
    // it still exists.
    if (video->currentPixelShader == deviceShader.get())
    {
        if (video->Device() != nullptr)
        {
            video->Device()->SetPixelShader(nullptr);
        }
        video->currentPixelShader = nullptr;
    }
}

void kxPixelShader::Apply(kxParameterSet* parameters, kxBindingArray& bindings)
{
    if (video->currentPixelShader != deviceShader.get())
    {
        video->Device()->SetPixelShader(deviceShader.get());
        video->currentPixelShader = deviceShader.get();
    }
    ForEachConstantValue(constants, parameters, bindings, defaultsSent, "PixelShader Constant %s not found",
                         [&](const kxConstantRecord& c, const kxParameterSlot* slot)
                         {
                             // A sampler at register 2 sets the texture of stage 2. A sampler with
                             // neither a value nor a default does not get this far, so its stage
                             // keeps the texture it had.
                             if (IsSampler(c.type))
                             {
                                 video->SetTexture(c.firstRegister, slot->Texture());
                             }
                             else
                             {
                                 video->SetPixelShaderConstants({c.firstRegister, c.registerCount}, slot,
                                                                c.registerSet);
                             }
                         });
}

// Asks the textures bound to this shader's samplers to preload, without touching the device's
// current program. Slots found here stay in the bindings, which saves Apply the lookup.
void kxPixelShader::PreLoad(kxParameterSet* parameters, kxBindingArray& bindings)
{
    if (parameters == nullptr)
    {
        return;
    }
    GrowBindings(bindings, static_cast<std::int32_t>(constants.size()));
    for (std::size_t i = 0; i < constants.size(); ++i)
    {
        const kxConstantRecord& c = constants[i];
        if (!IsSampler(c.type))
        {
            continue;
        }
        // A miss is not marked, so a texture parameter that is added between preloading and
        // drawing is still found by Apply.
        const kxParameterSlot* slot = ResolveBinding(bindings, static_cast<std::int32_t>(i), parameters, c.id,
                                                     "PixelShader Constant %s not found", false);
        if (slot != nullptr && slot->Texture() != nullptr)
        {
            slot->Texture()->PreLoad();
        }
    }
}

void kxPixelShader::Print(kxParameterSet* parameters, kxBindingArray&)
{
    LogMessage(gLog, "PShader = %s", name.c_str());
    if (parameters == nullptr)
    {
        return;
    }
    for (const kxConstantRecord& c : constants)
    {
        // Looks the parameter up directly, so printing neither fills nor marks any binding cell.
        const kxParameterSlot* slot = parameters->FindSlot(c.id);
        if (slot == nullptr)
        {
            LogMessage(gLog, "PixelShader Constant %s not found", ParameterName(c.id).c_str());
        }
        else if (IsSampler(c.type) && slot->Texture() != nullptr)
        {
            LogMessage(gLog, "Using %s", slot->Texture()->name.c_str());
        }
    }
}

// ---- Compiling
// ------------------------------------------------------------------------------------------------

std::string LowerCompileTarget(const std::string& fileTarget, const std::string& deviceTarget)
{
    // 10 x the integer read from character 3 plus the one read from character 5; text that does not
    // start with a digit reads as 0.
    const auto digitAt = [](const std::string& text, std::size_t at)
    { return at < text.size() ? ToInt(AnsiToWide(text.c_str() + at)) : 0; };
    const auto level = [&](const std::string& t) { return 10 * digitAt(t, 3) + digitAt(t, 5); };
    // Six characters are guaranteed from here on, so positions 3 and 5 can be written even when
    // the file's target was shorter.
    std::string result = fileTarget;
    result.resize(6, ' ');
    // A file asking for "ps_3_0" (30) on a "ps_2_0" device (20) gets "ps_2_0". A file target of
    // "ps_2_a" also counts as 20, so the same device leaves it unchanged. The characters other
    // than the two digits come from the file.
    if (level(deviceTarget) < level(fileTarget))
    {
        result[3] = deviceTarget.size() > 3 ? deviceTarget[3] : ' ';
        result[5] = deviceTarget.size() > 5 ? deviceTarget[5] : ' ';
    }
    return result;
}

kxShaderCompiler::kxShaderCompiler(const std::u16string& sourcePath, const std::string& deviceTarget)
    : path(sourcePath), target(deviceTarget)
{
    // The source is emptied on failure because CompileStage tells failure by an empty source. The
    // target then stays the device's own.
    if (!ReadWholeFile(path, source))
    {
        source.clear();
        return;
    }
    // A plain text search: the first occurrence counts, wherever it stands in the file.
    const std::size_t at = source.find("#define COMPILE_TARGET");
    if (at != std::string::npos)
    {
        // The six characters after the macro's name and one separator.
        const std::size_t start = std::min(source.size(), at + 23);
        // The searched text is 22 characters long, so one separator puts the target at offset 23.
        // The limit to the source's size keeps substr from throwing when the file ends right
        // there.
        target = LowerCompileTarget(source.substr(start, 6), deviceTarget);
    }
}

// Names in include directives are resolved by the shader factory, not relative to the including
// file here. A name it cannot resolve is logged together with the main source's path, and
// `contents` is left alone.
bool kxShaderCompiler::Open(const std::string& includeName, std::string& contents)
{
    const std::u16string wide = AnsiToWide(includeName.c_str());
    const std::u16string found = gShaderFactory->Find(wide, true);
    if (found.empty())
    {
        LogMessage(gLog, "kxShaderCompiler: %s is not found while compiling %s", wide.c_str(), path.c_str());
        return false;
    }
    return ReadWholeFile(found, contents);
}

bool ReadWholeFile(const std::u16string& path, std::string& bytes)
{
    // Shader sources and the descriptions read with them are texts of a few kilobytes.
    constexpr std::int32_t kCeiling = 4 << 20;
    std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(path);
    // The order matters: a null stream ends the test before it is used, and a file that does not
    // exist is not read.
    return stream && stream->Exists() && stream->ReadWhole(bytes, kCeiling, "shader or description");
}

// ---- Caches
// ---------------------------------------------------------------------------------------------------

kxVertexStage* GetVertexStage(D3D9Video* video, const std::u16string& path,
                              const std::vector<kxShaderDefine>& defines)
{
    StageCache<kxVertexStage>& cache = VertexCache();
    // Vertex stages are filed under the one profile they are compiled for, so this text must match
    // the one given to cache.Add below.
    kxVertexStage* stage = cache.Find(path, "vs_1_1", defines);
    if (stage == nullptr)
    {
        if (EndsWithFixedFunction(path))
        {
            stage = new kxLightingDescription(video, path);
        }
        else
        {
            HlslProgram program;
            std::unique_ptr<gfx::VertexShader> shader;
            // The device is needed only for HLSL, and it is checked before the costly compile. A
            // failure caches nothing, so the next request for the same path tries again.
            if (video->Device() == nullptr || !CompileStage(path, "vs_1_1", false, defines, program))
            {
                return nullptr;
            }
            if (video->Device()->CreateVertexShader(program.glsl, shader) != gfx::Ok)
            {
                // Shares the once-per-path record with compile errors, so a path that was reported
                // before is not logged again.
                ReportCompileFailure(path, "the device refused the translated program");
                return nullptr;
            }
            stage = new kxVertexShader(video, path, std::move(shader), program);
            // Must come before cache.Add, which computes the key from the stage's defines.
            stage->defines = defines;
        }
        cache.Add(stage, "vs_1_1");
    }
    // A new stage starts at 0, so its creator becomes its first user here; a cache hit adds one
    // more.
    ++stage->useCount;
    return stage;
}

kxPixelStage* GetPixelStage(D3D9Video* video, const std::u16string& path,
                            const std::vector<kxShaderDefine>& defines)
{
    StageCache<kxPixelStage>& cache = PixelCache();
    // The key holds the device's profile and not the possibly lower target named in the file,
    // because a lookup does not read the file. After a change of profile, requests no longer match
    // the stages made for the old one.
    const std::string target = WideToAnsi(video->pixelShaderProfile);
    kxPixelStage* stage = cache.Find(path, target, defines);
    if (stage == nullptr)
    {
        if (EndsWithFixedFunction(path))
        {
            auto* description = new kxTextureStageDescription(video, path);
            // The description has to be built before it can be asked whether it fits. One that
            // does not fit is deleted before it reaches the cache, and the caller gets null.
            if (!description->FitsDevice())
            {
                delete description;
                return nullptr;
            }
            stage = description;
        }
        else
        {
            HlslProgram program;
            std::unique_ptr<gfx::PixelShader> shader;
            if (video->Device() == nullptr || !CompileStage(path, target, true, defines, program))
            {
                return nullptr;
            }
            if (video->Device()->CreatePixelShader(program.glsl, shader) != gfx::Ok)
            {
                ReportCompileFailure(path, "the device refused the translated program");
                return nullptr;
            }
            stage = new kxPixelShader(video, path, std::move(shader), program);
            stage->defines = defines;
        }
        cache.Add(stage, target);
    }
    ++stage->useCount;
    return stage;
}

// Null is accepted, so a caller need not test a get that failed. The stage leaves the cache before
// it is deleted, so the list and index do not hold a dangling pointer.
void ReleaseVertexStage(kxVertexStage* stage)
{
    if (stage != nullptr && --stage->useCount <= 0)
    {
        VertexCache().Remove(stage);
        delete stage;
    }
}

void ReleasePixelStage(kxPixelStage* stage)
{
    if (stage != nullptr && --stage->useCount <= 0)
    {
        PixelCache().Remove(stage);
        delete stage;
    }
}

// This is the live list, not a copy: creating or releasing a stage changes it and can invalidate
// iterators held by the caller.
const std::vector<kxVertexStage*>& VertexStageCache()
{
    return VertexCache().list;
}

const std::vector<kxPixelStage*>& PixelStageCache()
{
    return PixelCache().list;
}
