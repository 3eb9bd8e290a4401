#pragma once
// Deletes what waits in a free list and empties it: tests and fuzzers hand the pools back between runs.
#include <vector>

template <class T> void EmptyPool(std::vector<T*>& pool)
{
    // A copy: an object's destructor may take itself off the list.
    for (T* object : std::vector<T*>(pool))
    {
        delete object;
    }
    pool.clear();
}
