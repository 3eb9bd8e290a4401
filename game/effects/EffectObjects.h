#pragma once
// What the effect objects share: the one object of a class that the game reaches (the renderers, the sparks,
// the makers), and the pools that short-lived effects are taken from and given back to.
#include <algorithm>
#include <vector>

// T::current is the newest T made and not yet destroyed; null when there is none.
template <class T> class kxCurrentInstance
{
public:
    kxCurrentInstance(const kxCurrentInstance&) = delete;
    kxCurrentInstance& operator=(const kxCurrentInstance&) = delete;

    static inline T* current = nullptr;

protected:
    // The derived object is still being built here, so the sanitizer's type check on the conversion is off;
    // the pointer is a fixed offset from this one and is only used once the object is whole.
    __attribute__((no_sanitize("vptr"))) kxCurrentInstance() { current = static_cast<T*>(this); }
    ~kxCurrentInstance()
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

// What pooled objects hold is the game's: bodies and geometries of its physics, channels of the sound device,
// buffers of the video device. A pool is listed the first time an object is given back to it, and
// EmptyGamePools, as the game state goes, deletes the idle objects of every listed pool.
void ListGamePool(void* pool, void (*empty)(void* pool));
void EmptyGamePools();

template <class T> void DeletePooled(void* pool)
{
    std::vector<T*> idle;
    // Out of the pool first: a pooled object's destructor may look for itself there.
    idle.swap(*static_cast<std::vector<T*>*>(pool));
    for (T* object : idle)
    {
        delete object;
    }
}

// Appends the object unless the pool holds it already: an object given back twice is pooled once.
template <class T> void GiveBack(std::vector<T*>& pool, T* object)
{
    ListGamePool(&pool, &DeletePooled<T>);
    if (std::find(pool.begin(), pool.end(), object) == pool.end())
    {
        pool.push_back(object);
    }
}
