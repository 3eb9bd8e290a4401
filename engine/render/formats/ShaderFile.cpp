/*
 * Builds styles, techniques, passes and fragments from the element starts of an effect document.
 * ReadShaderFile runs a Reader over the bytes; its OnElement adds each new object to the end of
 * the newest parent, and Apply turns a fragment's attributes into render states through the
 * keyword tables. Programs are requested from the stage source while parsing goes on, with the
 * defines gathered up to that point, so the order of elements matters.
 */
#include "engine/render/formats/ShaderFile.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/Crc32.h"
#include "engine/core/WideString.h"
#include "engine/render/formats/XmlReader.h"

namespace
{

// Only the keyword is upper-cased here. The caller must pass a name that already went through
// ToUpperCopy, or a mixed-case name never matches.
bool Is(const std::u16string& upperName, const char16_t* keyword)
{
    return upperName == ToUpperCopy(keyword);
}

struct Keyword
{
    const char16_t* text;
    std::int32_t value;
};

// Compares by text from the first row on, so the order of a table's rows is free. "invsrcalpha"
// and "InvSrcAlpha" both find 6 in the blend table.
template <std::size_t N> std::int32_t Lookup(const Keyword (&table)[N], const std::u16string& value)
{
    const std::u16string upper = ToUpperCopy(value);
    for (const Keyword& k : table)
    {
        if (upper == ToUpperCopy(k.text))
        {
            return k.value;
        }
    }
    return kUnknownKeyword;
}

// Holds no position of its own: the last entries of the style, technique and pass vectors are the
// current ones. Both references must outlive the parse.
class Reader : public kxXmlReader
{
public:
    Reader(std::vector<kxShaderStyle>& styles, kxShaderStageSource& stages) : styles(styles), stages(stages)
    {
    }

    void OnElement(const std::u16string& element, const std::vector<kxXmlAttribute>& attributes) override
    {
        const std::u16string kind = ToUpperCopy(element);
        if (Is(kind, u"Style"))
        {
            kxShaderStyle& style = styles.emplace_back();
            for (const kxXmlAttribute& a : attributes)
            {
                if (Is(ToUpperCopy(a.name), u"Name"))
                {
                    style.name = a.value;
                    // The id is set only along with the name, so a style without a Name attribute
                    // keeps id 0.
                    style.id = StyleKey(style.name);
                }
            }
        }
        else if (Is(kind, u"Technique"))
        {
            // A technique with no style to belong to is dropped, and the same goes below for
            // passes, defines and fragments without a parent.
            if (styles.empty())
            {
                return;
            }
            kxShaderTechnique& technique = styles.back().techniques.emplace_back();
            // The common defines go in first, so those of the document's Define elements follow
            // them in the list.
            technique.defines = ShaderDefines();
            for (const kxXmlAttribute& a : attributes)
            {
                if (Is(ToUpperCopy(a.name), u"DetailID"))
                {
                    technique.detailId = ToInt(a.value);
                }
            }
        }
        else if (Is(kind, u"Pass"))
        {
            kxShaderTechnique* technique = LastTechnique();
            if (technique == nullptr)
            {
                return;
            }
            kxShaderPass& pass = technique->passes.emplace_back();
            for (const kxXmlAttribute& a : attributes)
            {
                if (Is(ToUpperCopy(a.name), u"Index"))
                {
                    pass.index = ToInt(a.value);
                }
            }
        }
        else if (Is(kind, u"Define"))
        {
            kxShaderTechnique* technique = LastTechnique();
            if (technique == nullptr)
            {
                return;
            }
            // Each attribute is one define, so a single element with A="1" and B="2" adds two.
            // Names keep their case here, unlike those compared with Is.
            for (const kxXmlAttribute& a : attributes)
            {
                technique->defines.push_back({a.name, a.value});
            }
        }
        else if (Is(kind, u"Fragment"))
        {
            kxShaderPass* pass = LastPass();
            if (pass == nullptr)
            {
                return;
            }
            // The fragment's programs are requested with the defines as they stand now. A Define
            // that comes after this fragment reaches only the later fragments of the technique.
            // The reference stays valid because adding a fragment does not move the technique.
            const std::vector<kxShaderDefine>& defines = LastTechnique()->defines;
            kxShaderFragment& fragment = pass->fragments.emplace_back();
            for (const kxXmlAttribute& a : attributes)
            {
                Apply(fragment, ToUpperCopy(a.name), a.value, defines);
            }
        }
    }

private:
    // The pointer goes into a vector, so it must be used before another style or technique is
    // added, which may move the elements.
    kxShaderTechnique* LastTechnique()
    {
        if (styles.empty() || styles.back().techniques.empty())
        {
            return nullptr;
        }
        return &styles.back().techniques.back();
    }

    // Looks only in the newest technique. If that has no pass yet the result is null, so a
    // fragment never lands in a pass of an earlier technique.
    kxShaderPass* LastPass()
    {
        kxShaderTechnique* technique = LastTechnique();
        return technique == nullptr || technique->passes.empty() ? nullptr : &technique->passes.back();
    }

    // Expects `attribute` in upper case. States the element does not mention keep the defaults of
    // kxShaderFragment, while a blend, compare or stencil keyword that is not in its table
    // replaces the default with kUnknownKeyword.
    void Apply(kxShaderFragment& f, const std::u16string& attribute, const std::u16string& value,
               const std::vector<kxShaderDefine>& defines)
    {
        const auto flag = [&] { return ToInt(value) != 0; };
        // Keeps the low eight bits and does not clamp: 300 becomes 44 and -1 becomes 255.
        const auto byte = [&] { return static_cast<std::uint8_t>(ToInt(value) & 0xFF); };
        if (Is(attribute, u"VShader"))
        {
            f.vertexStage = stages.VertexStage(value, defines);
        }
        else if (Is(attribute, u"PShader"))
        {
            f.pixelStage = stages.PixelStage(value, defines);
        }
        else if (Is(attribute, u"ZWrite"))
        {
            f.depthWrite = flag();
        }
        else if (Is(attribute, u"AlphaBlend"))
        {
            f.alphaBlend = flag();
        }
        else if (Is(attribute, u"SeperateAlphaBlend"))
        {
            // This spelling is the one the file must use; an attribute written SeparateAlphaBlend
            // matches nothing and is ignored.
            f.separateAlphaBlend = flag();
        }
        else if (Is(attribute, u"StencilEnable"))
        {
            f.stencilEnable = flag();
        }
        else if (Is(attribute, u"StencilEnable2"))
        {
            f.twoSidedStencil = flag();
        }
        else if (Is(attribute, u"SrcBlend"))
        {
            f.sourceBlend = BlendKeyword(value);
        }
        else if (Is(attribute, u"DestBlend"))
        {
            f.destinationBlend = BlendKeyword(value);
        }
        else if (Is(attribute, u"SrcBlendAlpha"))
        {
            f.alphaSourceBlend = BlendKeyword(value);
        }
        else if (Is(attribute, u"DestBlendAlpha"))
        {
            f.alphaDestinationBlend = BlendKeyword(value);
        }
        else if (Is(attribute, u"ZTest"))
        {
            f.depthCompare = CompareKeyword(value);
        }
        else if (Is(attribute, u"AlphaTest"))
        {
            f.alphaCompare = CompareKeyword(value);
        }
        else if (Is(attribute, u"StencilTest"))
        {
            f.stencilCompare = CompareKeyword(value);
        }
        else if (Is(attribute, u"StencilTest2"))
        {
            f.backStencilCompare = CompareKeyword(value);
        }
        else if (Is(attribute, u"StencilFail"))
        {
            f.stencilFail = StencilKeyword(value);
        }
        else if (Is(attribute, u"StencilZFail"))
        {
            f.stencilDepthFail = StencilKeyword(value);
        }
        else if (Is(attribute, u"StencilPass"))
        {
            f.stencilPass = StencilKeyword(value);
        }
        else if (Is(attribute, u"StencilFail2"))
        {
            f.backStencilFail = StencilKeyword(value);
        }
        else if (Is(attribute, u"StencilZFail2"))
        {
            f.backStencilDepthFail = StencilKeyword(value);
        }
        else if (Is(attribute, u"StencilPass2"))
        {
            f.backStencilPass = StencilKeyword(value);
        }
        else if (Is(attribute, u"RefAlpha"))
        {
            f.alphaReference = byte();
        }
        else if (Is(attribute, u"RefStencil"))
        {
            f.stencilReference = byte();
        }
        else if (Is(attribute, u"StencilMask"))
        {
            f.stencilReadMask = byte();
        }
        else if (Is(attribute, u"StencilWriteMask"))
        {
            f.stencilWriteMask = byte();
        }
        else if (Is(attribute, u"Culling"))
        {
            const std::u16string mode = ToUpperCopy(value);
            // Unlike the keyword tables, an unknown mode leaves the current value, which is 3
            // (CCW) in a new fragment.
            f.cullMode = mode == u"CCW" ? 3 : mode == u"CW" ? 2 : mode == u"NONE" ? 1 : f.cullMode;
        }
        else if (Is(attribute, u"ZBias"))
        {
            f.depthBias = ToFloat(value);
        }
        else if (Is(attribute, u"ZSlopeBias") || Is(attribute, u"TSS0"))
        {
            // Both attribute names write the same field, so the later one in the element wins if
            // both are present.
            f.slopeScaledDepthBias = ToFloat(value);
        }
        else if (attribute.size() == 11 && attribute.compare(0, 10, u"TSSPROJECT") == 0 &&
                 attribute[10] >= u'0' && attribute[10] <= u'3')
        {
            // TSSPROJECT0 to TSSPROJECT3 select the stage by their last character: TSSPROJECT2
            // sets the bit in entry 2. The attribute's value is not read, its presence is enough.
            f.textureTransformFlags[attribute[10] - u'0'] |= kTextureTransformProjected;
        }
        else if (Is(attribute, u"ClipPlane"))
        {
            // Appends, since the position in the list decides which device clip plane gets the
            // parameter.
            f.clipPlanes.push_back(ParameterId(value));
        }
    }

    std::vector<kxShaderStyle>& styles;
    kxShaderStageSource& stages;
};

} // namespace

// Writes each UTF-16 unit low byte first, so the key does not depend on the machine's byte order:
// "AB" is hashed as 41 00 42 00. Case is not folded, so a style must be looked up with the exact
// spelling of its name.
std::int32_t StyleKey(const std::u16string& name)
{
    std::vector<std::uint8_t> bytes(name.size() * 2);
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        StoreLE16(&bytes[2 * i], name[i]);
    }
    return static_cast<std::int32_t>(UpdateCrc32(0, bytes.data(), static_cast<std::int32_t>(bytes.size())));
}

// The numbers go to the device as they are. SrcAlpha (5) and InvSrcAlpha (6) are the defaults of a
// fragment's colour blend, One (2) and Zero (1) those of its alpha blend.
std::int32_t BlendKeyword(const std::u16string& value)
{
    static const Keyword kTable[] = {
        {u"Zero", 1},
        {u"One", 2},
        {u"SrcColor", 3},
        {u"InvSrcColor", 4},
        {u"SrcAlpha", 5},
        {u"InvSrcAlpha", 6},
        {u"DestAlpha", 7},
        {u"InvDestAlpha", 8},
        {u"DestColor", 9},
        {u"InvDestColor", 10},
        {u"SrcAlphaSat", 11},
        {u"BothSrcAlpha", 12},
        {u"BothInvSrcAlpha", 13},
        {u"BlendFactor", 14},
        {u"InvBlendFactor", 15},
    };
    return Lookup(kTable, value);
}

// The rows are not in numeric order: LessEqual is 4 and Equal is 3. A fragment starts with
// LessEqual for depth and Always (8) for the alpha and stencil tests.
std::int32_t CompareKeyword(const std::u16string& value)
{
    static const Keyword kTable[] = {
        {u"Never", 1},        {u"Less", 2},    {u"LessEqual", 4}, {u"Equal", 3},
        {u"GreaterEqual", 7}, {u"Greater", 5}, {u"NotEqual", 6},  {u"Always", 8},
    };
    return Lookup(kTable, value);
}

// IncrSat and DecrSat stop at the ends of the stencil range, while Incr and Decr wrap around. Keep
// (1) is the default for all six operations of a fragment.
std::int32_t StencilKeyword(const std::u16string& value)
{
    static const Keyword kTable[] = {
        {u"Keep", 1},    {u"Zero", 2},   {u"Set", 3},  {u"IncrSat", 4},
        {u"DecrSat", 5}, {u"Invert", 6}, {u"Incr", 7}, {u"Decr", 8},
    };
    return Lookup(kTable, value);
}

// Nothing is rolled back on failure: fragments already appended still hold the stages they were
// given, so the caller must release those uses even when the result is false.
bool ReadShaderFile(const void* bytes, std::size_t size, std::vector<kxShaderStyle>& styles,
                    kxShaderStageSource& stages)
{
    Reader reader(styles, stages);
    return reader.Parse(bytes, size);
}
