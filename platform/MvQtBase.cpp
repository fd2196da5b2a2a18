/*
 * Supplies the movie layer with rectangles, fixed-point ratios, file names and memory blocks. The
 * calls that allocate or resize memory share one result per thread: they reset it at their start,
 * set it on failure, and MemError reads it, so a caller has to ask before its next such call.
 * Locking, reading and disposing of a handle leave that result as it was. The toolbox start and
 * stop calls do no work, so nothing here depends on them.
 */
#include "platform/MvQtBase.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace MvQt {

namespace {

thread_local OSErr t_memError = kNoErr;

// Handles hold 64-bit sizes; a block beyond a terabyte is refused before anything is asked of the
// allocator, which could not give it anyway.
bool SizeIsValid(int64_t size) { return size >= 0 && size <= (int64_t{1} << 40); }

}  // namespace

// Goes from the high byte down, so 0x6A706567 gives "jpeg". Bytes that fail the test keep the '?'
// the text was filled with, which keeps it four characters long.
std::string FourCCText(OSType code) {
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        const char c = char(code >> (24 - 8 * i));
        if (c >= 0x20 && c < 0x7F) text[size_t(i)] = c;
    }
    return text;
}

// The shift is done in 64 bits so that the numerator keeps all its bits. The division drops the
// remainder: 1 / 3 gives 21845. Results beyond the range are clamped, so 40000 / 1 gives
// 0x7FFFFFFF, and 0 / 0 gives the same.
Fixed FixRatio(int32_t numerator, int32_t denominator) {
    if (denominator == 0) return numerator < 0 ? -0x7FFFFFFF : 0x7FFFFFFF;
    const int64_t value = (int64_t(numerator) << 16) / denominator;
    if (value > std::numeric_limits<Fixed>::max()) return std::numeric_limits<Fixed>::max();
    if (value < -std::numeric_limits<Fixed>::max()) return -std::numeric_limits<Fixed>::max();
    return Fixed(value);
}

// The arguments run left, top, right, bottom, but Rect declares top, left, bottom, right; a Rect
// filled with braces in this order would have its axes swapped.
void SetRect(Rect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!rect) return;
    rect->left = left;
    rect->top = top;
    rect->right = right;
    rect->bottom = bottom;
}

void OffsetRect(Rect* rect, int32_t dh, int32_t dv) {
    if (!rect) return;
    rect->left += dh;
    rect->right += dh;
    rect->top += dv;
    rect->bottom += dv;
}

OSErr InitializeQTML(int32_t) { return kNoErr; }
void TerminateQTML() {}
OSErr EnterMovies() { return kNoErr; }
void ExitMovies() {}

int32_t GetScriptManagerVariable(int16_t) { return 0; }

std::string FSSpec::Name() const {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path is stored before the disk is asked, which is why a caller naming a new file can go on
// with the spec after kErrFileNotFound.
OSErr NativePathNameToFSSpec(const std::string& path, FSSpec* spec, int32_t) {
    if (!spec || path.empty() || path.back() == '/') return kErrParam;
    spec->path = path;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? kErrParam : kNoErr;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        // For "/a.mov" the slash is at 0 and the part before it is empty, so the root has to be
        // named outright.
        const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kErrFolderNotFound;
    }
    return kErrFileNotFound;
}

Handle NewHandle(int64_t size) {
    t_memError = kNoErr;
    if (!SizeIsValid(size)) {
        t_memError = kErrMemFull;
        return nullptr;
    }
    try {
        Handle handle = new HandleBlock;
        handle->bytes.resize(size_t(size));
        return handle;
    } catch (const std::bad_alloc&) {
        t_memError = kErrMemFull;
        return nullptr;
    } catch (const std::length_error&) {
        t_memError = kErrMemFull;
        return nullptr;
    }
}

// Resized vectors value-initialise their bytes, so every new handle is already clear.
Handle NewHandleClear(int64_t size) { return NewHandle(size); }

Handle TempNewHandle(int64_t size, OSErr* error) {
    Handle handle = NewHandle(size);
    if (error) *error = t_memError;
    return handle;
}

// Growing keeps the old bytes and clears the new ones. Pointers taken with HandleData before this
// call must be fetched again afterwards.
void SetHandleSize(Handle handle, int64_t size) {
    t_memError = kNoErr;
    if (!handle) {
        t_memError = kErrParam;
        return;
    }
    if (!SizeIsValid(size)) {
        t_memError = kErrMemFull;
        return;
    }
    try {
        handle->bytes.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        t_memError = kErrMemFull;
    } catch (const std::length_error&) {
        t_memError = kErrMemFull;
    }
}

int64_t GetHandleSize(Handle handle) { return handle ? int64_t(handle->bytes.size()) : 0; }

// May also be null for a valid handle of size 0, so null alone does not show that the handle is
// missing.
uint8_t* HandleData(Handle handle) { return handle ? handle->bytes.data() : nullptr; }

void HLock(Handle handle) {
    if (handle) ++handle->locks;
}

void HUnlock(Handle handle) {
    if (handle && handle->locks > 0) --handle->locks;
}

void DisposeHandle(Handle handle) { delete handle; }

OSErr MemError() { return t_memError; }

// A size of 0 asks for one byte, because malloc(0) may answer null and that would be reported as
// exhausted memory.
void* NewPtr(int64_t size) {
    t_memError = kNoErr;
    void* pointer = SizeIsValid(size) ? std::malloc(size > 0 ? size_t(size) : 1) : nullptr;
    if (!pointer) t_memError = kErrMemFull;
    return pointer;
}

void* NewPtrClear(int64_t size) {
    t_memError = kNoErr;
    void* pointer = SizeIsValid(size) ? std::calloc(size > 0 ? size_t(size) : 1, 1) : nullptr;
    if (!pointer) t_memError = kErrMemFull;
    return pointer;
}

void DisposePtr(void* pointer) { std::free(pointer); }

// The source comes first, the reverse of memmove. The two blocks may overlap.
void BlockMove(const void* source, void* destination, int64_t count) {
    if (count > 0 && source && destination) std::memmove(destination, source, size_t(count));
}

}  // namespace MvQt
