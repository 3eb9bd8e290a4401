#pragma once
// kxArray: the engine's minimal array for blocks whose size is fixed when they are filled (file bytes,
// glyph and text tables, index lists, lists of names). One block from malloc and a count, no spare
// capacity; every change of size rebuilds the block. An empty array always has data null and count 0.
// Elements are reached directly through data and count, without bounds checks.
//
// kxVector: a few helpers on std::vector.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template <class T> class kxArray
{
public:
    kxArray() = default;
    kxArray(std::int32_t n, const T& value) { Fill(n, value); }
    kxArray(const kxArray& other) { CopyFrom(other); }
    kxArray(kxArray&& other) noexcept : data(other.data), count(other.count)
    {
        other.data = nullptr;
        other.count = 0;
    }
    kxArray& operator=(const kxArray& other)
    {
        if (this != &other)
        {
            kxArray copy(other);
            Swap(copy);
        }
        return *this;
    }
    kxArray& operator=(kxArray&& other) noexcept
    {
        kxArray taken(std::move(other));
        Swap(taken);
        return *this;
    }
    ~kxArray() { Clear(); }

    // Drops the old elements and block, then n copies of value.
    void Assign(std::int32_t n, const T& value)
    {
        Clear();
        Fill(n, value);
    }

    // Keeps the first min(n, count) elements; new ones are copies of fill. Always a new block.
    void Resize(std::int32_t n, const T& fill)
    {
        kxArray old(std::move(*this));
        Assign(n, fill);
        const std::int32_t keep = std::min(n, old.count);
        for (std::int32_t i = 0; i < keep; ++i)
        {
            data[i] = old.data[i];
        }
    }

    void Clear()
    {
        if (data != nullptr)
        {
            if constexpr (!std::is_trivially_destructible_v<T>)
            {
                for (std::int32_t i = 0; i < count; ++i)
                {
                    data[i].~T();
                }
            }
            std::free(data);
        }
        data = nullptr;
        count = 0;
    }

    void Swap(kxArray& other) noexcept
    {
        std::swap(data, other.data);
        std::swap(count, other.count);
    }

    T& operator[](std::int32_t i) { return data[i]; }
    const T& operator[](std::int32_t i) const { return data[i]; }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }
    bool Empty() const { return count == 0; }

    T* data = nullptr;
    std::int32_t count = 0;

private:
    // Expects an empty array.
    void Fill(std::int32_t n, const T& value)
    {
        if (n <= 0)
        {
            return;
        }
        data = Allocate(n);
        for (std::int32_t i = 0; i < n; ++i)
        {
            new (data + i) T(value);
        }
        count = n;
    }

    void CopyFrom(const kxArray& other)
    {
        if (other.count <= 0)
        {
            return;
        }
        data = Allocate(other.count);
        for (std::int32_t i = 0; i < other.count; ++i)
        {
            new (data + i) T(other.data[i]);
        }
        count = other.count;
    }

    static T* Allocate(std::int32_t n)
    {
        void* block = std::malloc(sizeof(T) * static_cast<std::size_t>(n));
        if (block == nullptr)
        {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block);
    }
};

namespace kxVector
{

// Appends a copy and returns the stored element.
template <class T> T* Append(std::vector<T>& vector, const T& value)
{
    vector.push_back(value);
    return &vector.back();
}

// Later elements move down one place. Returns the element now at index, or null when none is (index past
// the end, or the last element removed).
template <class T> T* RemoveAt(std::vector<T>& vector, std::size_t index)
{
    if (index >= vector.size())
    {
        return nullptr;
    }
    vector.erase(vector.begin() + static_cast<std::ptrdiff_t>(index));
    return index < vector.size() ? &vector[index] : nullptr;
}

// Removes the first element equal to the pointer; false when there is none.
template <class T> bool Remove(std::vector<T*>& vector, const T* pointer)
{
    const auto it = std::find(vector.begin(), vector.end(), pointer);
    if (it == vector.end())
    {
        return false;
    }
    vector.erase(it);
    return true;
}

} // namespace kxVector
