#pragma once
// Whether this program was built with AddressSanitizer or ThreadSanitizer (the presets asan, tsan),
// for tests that scale their load to it: such a build runs scripts and threads many times
// slower, so a test paced by the clock would pile up work it never gets through.
namespace vyxtest
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool unterSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool unterSanitizer = true;
#else
inline constexpr bool unterSanitizer = false;
#endif
#else
inline constexpr bool unterSanitizer = false;
#endif

} // namespace vyxtest
