// Whether this build runs under a sanitizer, whichever of the two compilers says so in its own way:
// MV_ADDRESS_SANITIZED under AddressSanitizer and its leak checker, MV_THREAD_SANITIZED under
// ThreadSanitizer.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MV_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MV_ADDRESS_SANITIZED 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define MV_THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MV_THREAD_SANITIZED 1
#endif
#endif
