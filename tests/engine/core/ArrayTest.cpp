/*
 * Checks that the array keeps its count, block and elements in step through filling, resizing,
 * copying and clearing, and that the vector helpers report what they removed or added.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Array.h"

namespace
{

TEST(Array, EmptyArraysHoldNoBlock)
{
    kxArray<std::uint8_t> bytes(0, 7);
    EXPECT_EQ(bytes.data, nullptr);
    EXPECT_EQ(bytes.count, 0);
    bytes.Assign(4, 9);
    EXPECT_EQ(bytes.count, 4);
    EXPECT_EQ(bytes[3], 9);
    // Assign replaces the whole content, and a count of 0 leaves no block behind.
    bytes.Assign(0, 1);
    EXPECT_EQ(bytes.data, nullptr);
    EXPECT_EQ(bytes.count, 0);
}

TEST(Array, ResizeKeepsThePrefixAndFillsTheRest)
{
    kxArray<std::uint16_t> words(5, 0);
    for (std::int32_t i = 0; i < words.count; ++i)
    {
        words[i] = static_cast<std::uint16_t>(i + 1);
    }
    words.Resize(3, 0);
    ASSERT_EQ(words.count, 3);
    EXPECT_EQ(words[2], 3);
    // Growing back must show the fill in the last two places, not the 4 and 5 that stood there
    // before the cut.
    words.Resize(5, 0xBEEF);
    ASSERT_EQ(words.count, 5);
    EXPECT_EQ(words[2], 3);
    EXPECT_EQ(words[3], 0xBEEF);
    EXPECT_EQ(words[4], 0xBEEF);
    words.Resize(0, 0);
    EXPECT_EQ(words.data, nullptr);
}

// Strings this long own heap memory, so a copy that shared their bytes would free it twice.
TEST(Array, StringsAreCopiedKeptAndDestroyed)
{
    kxArray<std::u16string> names(3, u"a long name that does not fit a small string buffer");
    names[1] = u"Textures\\Road.KXT";
    kxArray<std::u16string> copy(names);
    names.Resize(2, u"");
    names.Resize(4, u"new");
    EXPECT_EQ(names[1], u"Textures\\Road.KXT");
    EXPECT_EQ(names[2], u"new");
    EXPECT_EQ(copy.count, 3);
    EXPECT_EQ(copy[2], u"a long name that does not fit a small string buffer");
    copy = names;
    EXPECT_EQ(copy.count, 4);
    copy.Clear();
    EXPECT_EQ(copy.count, 0);
}

TEST(Vector, RemoveTakesOnlyTheFirstEqualPointer)
{
    int a = 0, b = 0;
    std::vector<int*> list{&a, &b, &a};
    EXPECT_TRUE(kxVector::Remove(list, &a));
    EXPECT_EQ(list, (std::vector<int*>{&b, &a}));
    int c = 0;
    EXPECT_FALSE(kxVector::Remove(list, &c));
    EXPECT_EQ(list.size(), 2u);
    std::vector<int*> empty;
    EXPECT_FALSE(kxVector::Remove(empty, &a));

    std::vector<std::pair<int, int>> pairs{{1, 1}, {2, 2}, {3, 3}};
    // RemoveAt returns a pointer to the element that moved into the freed place. An index out of
    // range removes nothing, so the size goes 3, 2, 1, 1 before Append makes it 2.
    EXPECT_EQ(kxVector::RemoveAt(pairs, 0)->first, 2);
    EXPECT_EQ(kxVector::RemoveAt(pairs, 1), nullptr); // the last one: nothing follows
    EXPECT_EQ(kxVector::RemoveAt(pairs, 5), nullptr);
    EXPECT_EQ(kxVector::Append(pairs, {4, 4})->second, 4);
    EXPECT_EQ(pairs.size(), 2u);
}

} // namespace
