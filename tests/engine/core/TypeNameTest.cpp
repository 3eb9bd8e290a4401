/*
 * Fixes the values of the name hashes that serve as message and type identifiers, the widening of
 * narrow names, and the registry that maps identifiers back to names. An identifier must be
 * positive as a signed 32-bit number, so a seed whose result is not is passed over for the next.
 */
#include <gtest/gtest.h>

#include "engine/core/TypeName.h"

namespace
{

TEST(TypeName, HashValues)
{
    EXPECT_EQ(HashTypeName("abc"), 0x2C17398Fu);
    EXPECT_EQ(HashTypeName(""), 1u); // seed 0 gives 0, seed 1 gives 1
    static_assert(HashTypeName("abc") == 0x2C17398Fu, "usable at compile time");
    EXPECT_EQ(HashNameNoCase(u"abc"), 0x950995DFu);
    EXPECT_EQ(HashNameNoCase(u"ABC"), 0x950995DFu);
    EXPECT_EQ(HashNameNoCase(u""), 0u);
    EXPECT_EQ(UpdateCrc32(1234, "x", 0), 1234u);
    // Seed 0 already gives a positive result for this text, so the type hash equals the plain
    // checksum.
    EXPECT_EQ(UpdateCrc32(0, "abc", 3), HashTypeName("abc"));
}

TEST(TypeName, EveryIdentifierIsPositive)
{
    // Names whose plain CRC would be zero or negative still get a positive identifier.
    for (int i = 0; i < 2000; ++i)
    {
        const std::string name = "kxName" + std::to_string(i);
        EXPECT_GE(static_cast<std::int32_t>(HashTypeName(name)), 1) << name;
    }
}

TEST(TypeName, ObjectCarriesWideNameAndId)
{
    const kxTypeName name("kxSceneAdd");
    EXPECT_EQ(name.name, u"kxSceneAdd");
    EXPECT_EQ(name.id, HashTypeName("kxSceneAdd"));
}

TEST(TypeName, WideFromNarrowN)
{
    const char bytes[] = {'a', 'b', 'c', 'd'}; // no NUL
    // The array has no terminator, so the count alone stops the read.
    EXPECT_EQ(WideFromNarrowN(bytes, 2), u"ab");
    EXPECT_EQ(WideFromNarrow("\xE9t\xE9"), u"\u00e9t\u00e9");
}

TEST(TypeName, IdNameRegistryInsertsOncePerSite)
{
    kxIdNameMap map;
    InsertIdName(map, 5, u"first");
    InsertIdName(map, 5, u"second");
    EXPECT_EQ(map.at(5), u"first");

    const kxTypeName message("kxTestRegistryMessage");
    // Each lambda is its own expansion of the macro; three calls from two sites must still leave
    // one entry.
    auto send = [&] { KX_RECORD_ID_NAME(message); };
    auto otherSite = [&] { KX_RECORD_ID_NAME(message); };
    send();
    send();
    otherSite();
    const kxIdNameMap snapshot = IdNameRegistrySnapshot();
    ASSERT_EQ(snapshot.count(static_cast<std::int32_t>(message.id)), 1u);
    EXPECT_EQ(snapshot.at(static_cast<std::int32_t>(message.id)), u"kxTestRegistryMessage");
}

} // namespace
