#pragma once
// VYX_KLONE builds a function three times (AVX-512, AVX2 and plain x86-64) and picks the
// one the machine runs at start; VYX_KLONE_FUER(...) does the same for targets of its own;
// VYX_INLINE forces a helper into each of those builds.
// Clones do not reach templates: put VYX_KLONE on a plain function around them.
// Under ThreadSanitizer each function is built once: the loader runs the clones' resolvers,
// which the sanitizer instruments, before its runtime is up, and the program dies there.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VYX_KLONE_FUER(...) __attribute__((target_clones(__VA_ARGS__)))
#else
#define VYX_KLONE_FUER(...)
#endif
#define VYX_KLONE VYX_KLONE_FUER("arch=x86-64-v4", "arch=x86-64-v3", "default")
#if defined(__GNUC__)
#define VYX_INLINE inline __attribute__((always_inline))
#else
#define VYX_INLINE inline
#endif
