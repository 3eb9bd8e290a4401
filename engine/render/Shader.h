#pragma once
// kxShader: the effect interface the video hands out (CreateShader) and draws through. The first group of
// operations is what users call; the second is what the video calls while drawing: each draw validates
// the pass, then applies each fragment of it and issues one device draw per fragment.
#include <cstdint>
#include <string>

#include "engine/render/formats/ParameterSet.h"

class kxVideo;

class kxShader : public kxParameterSet
{
public:
    virtual kxShader* Clone() = 0;
    virtual bool IsShader() { return true; }
    virtual std::u16string GetName() = 0;
    virtual bool SelectStyle(const std::u16string& name) = 0;
    virtual bool SelectStyleIndex(std::int32_t index) = 0;
    virtual bool SelectStyleById(std::int32_t key) = 0;
    virtual void SetDetail(std::int32_t level) = 0;
    virtual std::int32_t IsValidated(std::int32_t passKey, std::int32_t styleKey) = 0;
    virtual void BindPasses() = 0;
    virtual std::int32_t GetPassMask(std::int32_t styleKey) = 0;
    virtual std::int32_t Validate() = 0;

    // -1 when no style has the key (or there is no description), -2 for key 0 (the current style).
    virtual std::int32_t FindStyle(std::int32_t key) = 0;
    virtual bool ValidatePass(std::int32_t passKey, std::int32_t styleIndex) = 0;
    virtual std::int32_t FragmentCount(std::int32_t passKey, std::int32_t styleIndex) = 0;
    virtual bool ApplyFragment(std::int32_t passKey, std::int32_t fragment, std::int32_t styleIndex) = 0;
};
