#pragma once
// Flushes denormals to zero for the lifetime of the object and restores the caller's
// mode afterwards. Decaying resonators otherwise spend most of their time on denormals.
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vyxquib
{
class DenormalSperre
{
public:
#if defined(__SSE__) || defined(__x86_64__)
    DenormalSperre() : alt(_mm_getcsr()) { _mm_setcsr(alt | 0x8040u); }   // FTZ | DAZ
    ~DenormalSperre() { _mm_setcsr(alt); }

private:
    unsigned int alt;
#else
    DenormalSperre() = default;
#endif
public:
    DenormalSperre(const DenormalSperre&) = delete;
    DenormalSperre& operator=(const DenormalSperre&) = delete;
};
} // namespace vyxquib
