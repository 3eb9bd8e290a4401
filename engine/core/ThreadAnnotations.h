#pragma once
// Clang's thread-safety annotations (https://clang.llvm.org/docs/ThreadSafetyAnalysis.html). Under clang
// with -Wthread-safety (the project's libraries get it in every clang build, see cmake/VelvetRun.cmake) the
// compiler checks that state marked VR_GUARDED_BY is only touched with its lock held and that functions
// marked VR_REQUIRES are only called with theirs; elsewhere (g++) the macros expand to nothing.
//
// The engine's locks (engine/core/Lock.h) are capabilities; kxLockGuard and kxMutexLock are scoped ones.
// Constructors and destructors are not checked by the analysis: they own the object alone.
// kxCriticalSection is re-entrant, which the analysis does not know: a function that takes a lock its
// caller may already hold is left without VR_EXCLUDES.

#if defined(__clang__)
#define VR_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VR_THREAD_ANNOTATION(x)
#endif

// On a class: its objects are locks ("mutex", "critical section" name them in the messages).
#define VR_CAPABILITY(name) VR_THREAD_ANNOTATION(capability(name))
// On a class: an object of it holds a lock from its construction to its destruction (RAII guard).
#define VR_SCOPED_CAPABILITY VR_THREAD_ANNOTATION(scoped_lockable)

// On a data member or global: read and written only with the lock held.
#define VR_GUARDED_BY(lock) VR_THREAD_ANNOTATION(guarded_by(lock))
// On a pointer (smart pointers too): what it points to is read and written only with the lock held.
#define VR_PT_GUARDED_BY(lock) VR_THREAD_ANNOTATION(pt_guarded_by(lock))

// On a lock: the order in which locks are taken (checked only with -Wthread-safety-beta).
#define VR_ACQUIRED_BEFORE(...) VR_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define VR_ACQUIRED_AFTER(...) VR_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))

// On a function: the caller must hold the locks (exclusively / at least shared).
#define VR_REQUIRES(...) VR_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define VR_REQUIRES_SHARED(...) VR_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))

// On a function: it takes the locks and returns holding them / releases locks the caller held. Without
// an argument, on a member of a lock or a scoped guard: the object itself.
#define VR_ACQUIRE(...) VR_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VR_RELEASE(...) VR_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// On a function: takes the lock when it returns `result`.
#define VR_TRY_ACQUIRE(...) VR_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))

// On a function: the caller must not hold the locks (the function takes them and is not re-entrant).
#define VR_EXCLUDES(...) VR_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

// On a function: it checks at run time that the lock is held; afterwards the analysis assumes it is.
#define VR_ASSERT_CAPABILITY(lock) VR_THREAD_ANNOTATION(assert_capability(lock))

// On a function that returns a reference to a lock: which one.
#define VR_RETURN_CAPABILITY(lock) VR_THREAD_ANNOTATION(lock_returned(lock))

// On a function: not checked (the lock primitives themselves, whose bodies the analysis cannot follow).
#define VR_NO_THREAD_SAFETY_ANALYSIS VR_THREAD_ANNOTATION(no_thread_safety_analysis)
