#pragma once
// KESTRAVA_UNDER_ASAN: this build runs under AddressSanitizer, whose allocator reserves address
// space and holds freed blocks back, so memory bounds are measured only without it. GCC says so with
// a macro, clang with a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define KESTRAVA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRAVA_UNDER_ASAN 1
#endif
#endif
