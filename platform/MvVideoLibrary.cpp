#include "platform/MvVideoLibrary.h"

#include <dlfcn.h>

namespace MvVideoLibrary {

namespace {

template <typename Function>
bool Resolve(void* handle, const std::string& soname, const char* name, Function& to, std::string& error) {
    dlerror();
    void* address = dlsym(handle, name);
    if (!address) {
        const char* reason = dlerror();
        error =
            "the video library " + soname + " has no function " + name + ": " + (reason ? reason : "no such symbol");
        return false;
    }
    to = reinterpret_cast<Function>(address);
    return true;
}

}  // namespace

Functions::~Functions() {
    for (auto at = handles.rbegin(); at != handles.rend(); ++at)
        if (*at) dlclose(*at);
}

const Sonames& BuiltSonames() {
    static const Sonames sonames = {
        "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
        "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
        "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
        "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    };
    return sonames;
}

std::unique_ptr<Functions> Load(const Sonames& sonames, std::string& error) {
    auto table = std::make_unique<Functions>();
    for (int library = 0; library < kLibraryCount; ++library) {
        // Every symbol bound now: a library that cannot serve its calls fails here, not in the middle
        // of a movie. Kept in memory once loaded: the libraries the codec library pulls in make
        // allocations at load time that only their own data points to, and never free them, so
        // unloading them leaks those (and the leak checker reports it).
        table->handles[library] = dlopen(sonames[library].c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!table->handles[library]) {
            const char* reason = dlerror();
            error =
                "the video library " + sonames[library] + " cannot be loaded: " + (reason ? reason : "unknown reason");
            return nullptr;
        }
    }
#define MV_VIDEO_LIBRARY_RESOLVE(library, name) \
    if (!Resolve(table->handles[library], sonames[library], #name, table->name, error)) return nullptr;
    MV_VIDEO_LIBRARY_FUNCTIONS(MV_VIDEO_LIBRARY_RESOLVE)
#undef MV_VIDEO_LIBRARY_RESOLVE
    error.clear();
    return table;
}

const Functions* Get(std::string* error) {
    struct Loaded {
        std::unique_ptr<Functions> table;
        std::string error;
    };
    // Never freed: movies may still be closed on other threads while the process exits.
    static const Loaded* const loaded = [] {
        auto result = new Loaded;
        result->table = Load(BuiltSonames(), result->error);
        // A damaged movie or an encoder's remarks would otherwise reach the user's terminal.
        if (result->table) result->table->av_log_set_level(AV_LOG_QUIET);
        return result;
    }();
    if (!loaded->table && error) *error = loaded->error;
    return loaded->table.get();
}

}  // namespace MvVideoLibrary
