#pragma once
// VYX_KLONE builds a function three times (AVX-512, AVX2 and plain x86-64) and picks the
// one the machine runs at start; VYX_INLINE forces a helper into each of those builds.
// Clones do not reach templates: put VYX_KLONE on a plain function around them.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define VYX_KLONE __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define VYX_KLONE
#endif
#if defined(__GNUC__)
#define VYX_INLINE inline __attribute__((always_inline))
#else
#define VYX_INLINE inline
#endif
