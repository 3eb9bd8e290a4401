/*
 * Exercises parameter sets together with the name registry behind them. A name resolves to an
 * integer id, a set turns that id into a slot, and the setters look for a slot through the set and
 * its parents before storing a number or a pointer there. The registry and the list of shader
 * defines outlive a single test, so counts are mostly compared with a value read beforehand and
 * names carry a prefix of their own.
 */
#include "engine/render/formats/ParameterSet.h"

#include <gtest/gtest.h>

#include "engine/maths/Maths.h"
#include "engine/render/Texture.h"

TEST(ParameterSet, NamesNormaliseAndRegisterOnce)
{
    // An empty name gets no record; -1 is the id that stands for none.
    EXPECT_EQ(ParameterId(u""), -1);
    const std::int32_t world = ParameterId(u"PS.World");
    EXPECT_GE(world, 0);
    EXPECT_EQ(ParameterId(u"PS.World[0]"), world);
    EXPECT_NE(ParameterId(u"PS.world"), world) << "names are case-sensitive";
    EXPECT_EQ(ParameterName(world), u"PS.World");
    EXPECT_EQ(ParameterUseCount(world), 1) << "ParameterId does not count again";

    kxParameterSet set;
    // The set normalises the name too: the suffix [0] is dropped, so the id matches and the slot
    // keeps the short name.
    EXPECT_EQ(set.AddParameter(u"PS.World[0]", 3, false), world);
    EXPECT_EQ(set.slots.back()->name, u"PS.World");
    EXPECT_EQ(ParameterName(-5), u"");
}

TEST(ParameterSet, AddingTwiceKeepsOneSlotAndCountsTwoUses)
{
    kxParameterSet set;
    const std::int32_t id = set.AddParameter(u"PS.Tex0", 5, false);
    // Read after the first add, so it already includes this set's use. With a fresh name the count
    // runs 1 for the registry, 2 here, 3 after the second add.
    const std::int32_t uses = ParameterUseCount(id);
    EXPECT_EQ(set.AddParameter(u"PS.Tex0", 5, false), id);
    EXPECT_EQ(set.slots.size(), 1u);
    EXPECT_EQ(ParameterUseCount(id), uses + 1);

    const kxParameterSlot& slot = *set.slots[0];
    EXPECT_EQ(slot.typeBits, kParameterPresent);
    EXPECT_EQ(slot.Data(), nullptr) << "a pointer slot that was never set holds nothing";
    EXPECT_EQ(slot.owner, &set);

    // One removal drops the slot and gives back a single use, although two adds took two, so the
    // count returns to the value in uses and not below it.
    set.RemoveParameter(id);
    EXPECT_TRUE(set.slots.empty());
    EXPECT_EQ(ParameterUseCount(id), uses);
    set.RemoveParameter(id); // not held: nothing happens
    EXPECT_EQ(ParameterUseCount(id), uses);
}

TEST(ParameterSet, RecordsWithoutUsesDisappear)
{
    // A record's count starts with the registry's own use, so only a set that gives back more uses than it
    // took empties it; the destructor gives back one use per slot.
    std::int32_t id;
    {
        // The inner scope makes the destructor run before the count is read again: 2 while the
        // slot lives, 1 afterwards.
        kxParameterSet set;
        id = set.AddParameter(u"PS.Transient", 0, false);
        EXPECT_EQ(ParameterUseCount(id), 2);
    }
    EXPECT_EQ(ParameterUseCount(id), 1);
    EXPECT_EQ(ParameterName(id), u"PS.Transient");
}

TEST(ParameterSet, SettersWalkUpTheParentChainPastForeignLocalSlots)
{
    // Declared from parent to child, so destruction runs in reverse and no set outlives the parent
    // it points to.
    kxParameterSet world;
    kxParameterSet mesh;
    kxParameterSet shader;
    mesh.SetParent(&world);
    shader.SetParent(&mesh);
    const std::int32_t view = world.AddParameter(u"PS.View", 3, false);
    // The third argument makes the slot local. The same id then gets an ordinary slot in world, so
    // a setter that starts at shader has two candidates.
    const std::int32_t secret = mesh.AddParameter(u"PS.Secret", 0, true);
    world.AddParameter(u"PS.Secret", 0, false);

    Matrix4 matrix;
    matrix.Identity();
    shader.SetMatrix(view, &matrix);
    const kxParameterSlot* viewSlot = shader.FindSlot(view);
    ASSERT_NE(viewSlot, nullptr);
    EXPECT_EQ(viewSlot->owner, &world);
    // The slot keeps the caller's address, not a copy, so the matrix must live as long as the slot
    // may be read.
    EXPECT_EQ(viewSlot->Data(), &matrix);
    EXPECT_EQ(viewSlot->Size(), kParameterMatrix);
    EXPECT_EQ(viewSlot->changeCount, 1);

    // The child passes over the mesh's local slot and reaches the world's slot of the same id.
    shader.SetFloat(secret, 2.5f);
    EXPECT_EQ(mesh.slots[0]->changeCount, 0);
    EXPECT_EQ(world.FindSlot(secret)->number, 2.5f);
    // FindSlot takes local slots too; the owner's own setter reaches its local slot.
    EXPECT_EQ(shader.FindSlot(secret)->owner, &mesh);
    mesh.SetFloat(secret, 4.0f);
    EXPECT_EQ(*static_cast<const float*>(mesh.FindSlot(secret)->Data()), 4.0f);
    EXPECT_EQ(mesh.FindSlot(secret)->typeBits, kParameterPresent | kParameterLocal | kParameterFloat);

    // A lone local slot is out of a child's reach: the call has no effect.
    kxParameterSet top;
    kxParameterSet child;
    child.SetParent(&top);
    const std::int32_t hidden = top.AddParameter(u"PS.Hidden", 0, true);
    child.SetFloat(hidden, 1.0f);
    EXPECT_EQ(top.slots[0]->changeCount, 0);
    EXPECT_EQ(child.FindSlot(-1), nullptr);
}

TEST(ParameterSet, FloatsAndPointersNeverStandForEachOther)
{
    kxParameterSet set;
    const std::int32_t id = set.AddParameter(u"PS.Mixed", 3, false);
    const float colour[4] = {1, 2, 3, 4};
    // The size is in bytes: four floats of 4 bytes make 16.
    set.SetValue(id, colour, 16);
    EXPECT_EQ(set.slots[0]->Data(), colour);
    EXPECT_EQ(set.slots[0]->Size(), 16u);
    EXPECT_EQ(set.slots[0]->Texture(), nullptr); // a colour is no texture
    set.SetFloat(id, 7.0f);
    EXPECT_EQ(*static_cast<const float*>(set.slots[0]->Data()), 7.0f);
    EXPECT_EQ(set.slots[0]->Texture(), nullptr);
    EXPECT_EQ(set.slots[0]->changeCount, 2);
}

TEST(ParameterSet, OnlyTheTextureSetterMakesATexture)
{
    struct StubTexture final : kxTexture
    {
        StubTexture() : kxTexture(0) {}
        std::int32_t GetFormat() override { return 0; }
    } texture;
    // Stored bytes of exactly a texture's size, as a mesh file may give under a sampler's name.
    const std::uint8_t block[kParameterTexture] = {0xEF, 0xBE, 0xAD, 0xDE};
    Matrix4 matrix;
    matrix.Identity();

    enum class Setter
    {
        Texture,
        Block,
        Matrix,
        Float,
    };
    const struct
    {
        const char* what;
        std::vector<Setter> calls;
        bool isTexture;
    } cases[] = {
        {"a texture", {Setter::Texture}, true},
        {"a value block of texture size", {Setter::Block}, false},
        {"a block over a texture", {Setter::Texture, Setter::Block}, false},
        {"a matrix over a texture", {Setter::Texture, Setter::Matrix}, false},
        {"a float over a texture", {Setter::Texture, Setter::Float}, false},
        {"a texture over a block", {Setter::Block, Setter::Texture}, true},
    };
    for (const auto& c : cases)
    {
        // A fresh set for each row keeps earlier calls out of the result, so only the listed order
        // decides. For Texture then Block, the block replaces the pointer and Texture() gives
        // null.
        kxParameterSet set;
        const std::int32_t id = set.AddParameter(u"PS.Sampler", 4, false);
        for (Setter call : c.calls)
        {
            switch (call)
            {
            case Setter::Texture:
                set.SetTexture(id, &texture);
                break;
            case Setter::Block:
                set.SetValue(id, block, sizeof block);
                break;
            case Setter::Matrix:
                set.SetMatrix(id, &matrix);
                break;
            case Setter::Float:
                set.SetFloat(id, 1.0f);
                break;
            }
        }
        EXPECT_EQ(set.slots[0]->Texture(), c.isTexture ? &texture : nullptr) << c.what;
    }
}

TEST(ParameterSet, ShaderDefinesAccumulate)
{
    // Defines may already have been added elsewhere in the process, so the test checks growth by
    // one rather than a fixed size.
    const std::size_t before = ShaderDefines().size();
    AddShaderDefine(u"PS_DEFINE", u"1");
    const std::vector<kxShaderDefine> defines = ShaderDefines();
    ASSERT_EQ(defines.size(), before + 1);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(defines.back(), (kxShaderDefine{u"PS_DEFINE", u"1"}));
}
