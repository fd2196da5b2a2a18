// Whether this build runs under AddressSanitizer and its leak checker: MV_ADDRESS_SANITIZED is
// defined then, whichever of the two compilers says so in its own way.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MV_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MV_ADDRESS_SANITIZED 1
#endif
#endif
