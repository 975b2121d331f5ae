// Clang's thread-safety attributes, so the compiler checks which lock guards what
// (-Wthread-safety); other compilers see nothing.
#pragma once

#if defined(__clang__)
#define TSY_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TSY_THREAD_ANNOTATION(x)
#endif

#define TSY_CAPABILITY(x) TSY_THREAD_ANNOTATION(capability(x))
#define TSY_SCOPED_CAPABILITY TSY_THREAD_ANNOTATION(scoped_lockable)
#define TSY_GUARDED_BY(x) TSY_THREAD_ANNOTATION(guarded_by(x))
#define TSY_PT_GUARDED_BY(x) TSY_THREAD_ANNOTATION(pt_guarded_by(x))
#define TSY_ACQUIRED_AFTER(...) TSY_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define TSY_ACQUIRED_BEFORE(...) TSY_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define TSY_REQUIRES(...) TSY_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define TSY_ACQUIRE(...) TSY_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TSY_RELEASE(...) TSY_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TSY_TRY_ACQUIRE(...) TSY_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define TSY_EXCLUDES(...) TSY_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define TSY_ASSERT_CAPABILITY(x) TSY_THREAD_ANNOTATION(assert_capability(x))
#define TSY_RETURN_CAPABILITY(x) TSY_THREAD_ANNOTATION(lock_returned(x))
#define TSY_NO_THREAD_SAFETY_ANALYSIS TSY_THREAD_ANNOTATION(no_thread_safety_analysis)
