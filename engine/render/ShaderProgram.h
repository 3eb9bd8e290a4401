#pragma once
// The programs of effect fragments: a vertex stage and a pixel stage each, either compiled HLSL
// (kxVertexShader, kxPixelShader) or a fixed-function description (names ending in "KXLS"). Stages are
// shared through two program-wide caches keyed by the file's path and the list of defines it was compiled
// with; each fragment holding a stage counts one use, and the last use gone destroys it.
//
// Applying a stage makes it current on the device and hands it the values of its constants, looked up by
// name in a parameter set and its parents. The lookups are cached per user in binding arrays, one cell per
// constant: null until looked up, kMissingParameter when no parameter has the name, else the slot found.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Array.h"
#include "engine/render/hlsl/HlslCompiler.h"
#include "engine/render/formats/ParameterSet.h"

class D3D9Video;

namespace gfx
{
class VertexShader;
class PixelShader;
} // namespace gfx

using kxBindingArray = kxArray<const kxParameterSlot*>;

// The cell of a constant whose parameter was looked up and is not there.
extern const kxParameterSlot* const kMissingParameter;

// The cell's slot, looked up in `set` and its parents when the cell is still null. A miss marks the cell
// (and logs `missingFormat` with the name once) when `mark` is set; otherwise it logs and leaves the cell.
const kxParameterSlot* ResolveBinding(kxBindingArray& bindings, std::int32_t cell, const kxParameterSet* set,
                                      std::int32_t id, const char* missingFormat, bool mark = true);
// Grows the array to `count` cells; new cells are null.
void GrowBindings(kxBindingArray& bindings, std::int32_t count);

class kxShaderProgram
{
public:
    virtual ~kxShaderProgram() = default;

    // The file's path as the shader factory resolved it.
    std::u16string name;
    std::vector<kxShaderDefine> defines;
    std::int32_t useCount = 0;
};

class kxVertexStage : public kxShaderProgram
{
public:
    virtual void Apply(kxParameterSet* parameters, kxBindingArray& bindings) = 0;
    virtual void Print(kxParameterSet* parameters, kxBindingArray& bindings) = 0;
};

class kxPixelStage : public kxShaderProgram
{
public:
    virtual void Apply(kxParameterSet* parameters, kxBindingArray& bindings) = 0;
    virtual void PreLoad(kxParameterSet* parameters, kxBindingArray& bindings) = 0;
    virtual void Print(kxParameterSet* parameters, kxBindingArray& bindings) = 0;
};

// A program constant: its parameter, its registers, and its type; 11 to 14 are samplers, whose first
// register is the texture stage. A constant with an initialiser keeps it in a slot of its own, uploaded when
// the parameter sets hold no value for it.
struct kxConstantRecord
{
    std::int32_t id = -1;
    std::int32_t firstRegister = 0;
    std::int32_t registerCount = 0;
    std::int32_t type = HlslFloat;
    std::int32_t registerSet = HlslRegisterFloat4;
    std::shared_ptr<const kxParameterSlot> defaultValue;
};

// The records of a compiled program: each top-level constant, an array element by element ("[1]", "[2]",
// ...; element 0 under the plain name), with the element's part of the default value.
std::vector<kxConstantRecord> ConstantRecords(const std::vector<HlslConstant>& constants);

class kxVertexShader final : public kxVertexStage
{
public:
    kxVertexShader(D3D9Video* video, const std::u16string& path, std::unique_ptr<gfx::VertexShader> shader,
                   const HlslProgram& program);
    ~kxVertexShader() override;

    void Apply(kxParameterSet* parameters, kxBindingArray& bindings) override;
    void Print(kxParameterSet* parameters, kxBindingArray& bindings) override;

    D3D9Video* video;
    std::unique_ptr<gfx::VertexShader> deviceShader;
    std::vector<kxConstantRecord> constants;
    // The default values go to the device when the program is first set.
    bool defaultsSent = false;
};

class kxPixelShader final : public kxPixelStage
{
public:
    kxPixelShader(D3D9Video* video, const std::u16string& path, std::unique_ptr<gfx::PixelShader> shader,
                  const HlslProgram& program);
    ~kxPixelShader() override;

    void Apply(kxParameterSet* parameters, kxBindingArray& bindings) override;
    void PreLoad(kxParameterSet* parameters, kxBindingArray& bindings) override;
    void Print(kxParameterSet* parameters, kxBindingArray& bindings) override;

    D3D9Video* video;
    std::unique_ptr<gfx::PixelShader> deviceShader;
    std::vector<kxConstantRecord> constants;
    bool defaultsSent = false;
};

// The include handler of a compile: reads the source, works out the compile target and reads includes
// through the shader factory.
class kxShaderCompiler : public HlslIncludeHandler
{
public:
    // `deviceTarget` is what the device runs ("vs_1_1", or its pixel profile such as "ps_2_0").
    kxShaderCompiler(const std::u16string& path, const std::string& deviceTarget);

    bool Open(const std::string& name, std::string& contents) override;

    std::u16string path;
    // The whole source; empty when it could not be read.
    std::string source;
    // The source's "#define COMPILE_TARGET" lowered to what the device runs, else the device target.
    std::string target;
};

// The lower of the two targets' levels (10 x digit 3 + digit 5), written into the file's target.
std::string LowerCompileTarget(const std::string& fileTarget, const std::string& deviceTarget);

// Get-or-create: each successful call counts one use of the stage returned.
kxVertexStage* GetVertexStage(D3D9Video* video, const std::u16string& path,
                              const std::vector<kxShaderDefine>& defines);
kxPixelStage* GetPixelStage(D3D9Video* video, const std::u16string& path,
                            const std::vector<kxShaderDefine>& defines);
// One use less; at 0 the stage leaves its cache and is destroyed.
void ReleaseVertexStage(kxVertexStage* stage);
void ReleasePixelStage(kxPixelStage* stage);
// The caches, in order of creation.
const std::vector<kxVertexStage*>& VertexStageCache();
const std::vector<kxPixelStage*>& PixelStageCache();

// The whole file through the file system; false when it cannot be read or is larger than a text of its
// kinds may be (logged).
bool ReadWholeFile(const std::u16string& path, std::string& bytes);
