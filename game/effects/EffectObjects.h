#pragma once
// What the effect objects share: the one object of a class that the game reaches (the renderers, the sparks,
// the makers), and the pools that short-lived effects are taken from and given back to.
#include <algorithm>
#include <vector>

// The base is made before the rest of T and goes after it: the pointer to T it forms then is only kept and
// compared, never followed, which the sanitizers' check of the object's dynamic type cannot tell.
#if defined(__clang__)
#define KX_POINTER_ONLY_CAST __attribute__((no_sanitize("vptr")))
#else
#define KX_POINTER_ONLY_CAST
#endif

// T::current is the newest T made and not yet destroyed; null when there is none.
template <class T> class kxCurrentInstance
{
public:
    kxCurrentInstance(const kxCurrentInstance&) = delete;
    kxCurrentInstance& operator=(const kxCurrentInstance&) = delete;

    static inline T* current = nullptr;

protected:
    KX_POINTER_ONLY_CAST kxCurrentInstance() { current = static_cast<T*>(this); }
    KX_POINTER_ONLY_CAST ~kxCurrentInstance()
    {
        if (current == static_cast<T*>(this))
        {
            current = nullptr;
        }
    }
};

// The pool's last object, or a new one when the pool is empty.
template <class T> T* TakeLastOrNew(std::vector<T*>& pool)
{
    if (pool.empty())
    {
        return new T();
    }
    T* object = pool.back();
    pool.pop_back();
    return object;
}

// The pool's first object, or null when the pool is empty.
template <class T> T* TakeFirst(std::vector<T*>& pool)
{
    if (pool.empty())
    {
        return nullptr;
    }
    T* object = pool.front();
    pool.erase(pool.begin());
    return object;
}

// Appends the object unless the pool holds it already: an object given back twice is pooled once.
template <class T> void GiveBack(std::vector<T*>& pool, T* object)
{
    if (std::find(pool.begin(), pool.end(), object) == pool.end())
    {
        pool.push_back(object);
    }
}
