/* Compiled into every program of the sanitizer build (MV_SANITIZE), so that the tests, and the
 * programs started by hand from that build, run with these defaults; ASAN_OPTIONS still adds to them.
 *
 * The runtime tracks the dynamic thread-local storage of loaded libraries by guessing each block's
 * bounds from the bytes before it. glibc allocates those blocks with malloc, so now and then (when a
 * block starts 16 bytes into a page) the guess reads a heap block's header instead, and the leak
 * check at exit scans a bogus range and dies: a program that loads the OpenGL driver failed about
 * one start in 256. The blocks are reached through each thread's own storage, which the leak check
 * scans anyway, so it loses nothing without the tracking. */
__attribute__((visibility("default"), used)) const char* __asan_default_options(void) {
    return "intercept_tls_get_addr=0";
}
