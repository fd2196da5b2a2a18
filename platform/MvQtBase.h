// The ground of our movie layer: the value types, result codes, file names (FSSpec) and memory
// handles that the movie, atom and compression calls share (MvQuickTime.h gathers all of them).
// The export code was written against a movie toolbox that reports 16-bit results (0 for
// success) and passes bytes in resizable handles; this layer keeps that shape so the export reads
// as its steps do, while every call is ours and works on Linux. Nothing here is process-wide
// except the per-thread result of the last call (GetMoviesError, MemError).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace MvQt {

using OSErr = int16_t;
using OSType = uint32_t;
using Fixed = int32_t;  // 16.16 fixed point
using TimeValue = int32_t;
using TimeScale = int32_t;

// A four-character code as the files store it: the first character in the high byte.
constexpr OSType FourCC(const char (&code)[5]) {
    return OSType(uint8_t(code[0])) << 24 | OSType(uint8_t(code[1])) << 16 | OSType(uint8_t(code[2])) << 8 |
           OSType(uint8_t(code[3]));
}
// The code as four characters, non-printable bytes as '?' (for messages and tests).
std::string FourCCText(OSType code);

// Results. The first group keeps the values the export's callers test for (file not found is
// success when a new file is named; -38 asks the flattening to be tried again; -108 is reported
// as exhausted memory; -128 is the user's own cancel).
constexpr OSErr kNoErr = 0;
constexpr OSErr kErrWrite = -20;         // a file could not be written completely
constexpr OSErr kErrIo = -36;            // a read or a write of an open file failed
constexpr OSErr kErrFileNotOpen = -38;   // a file reference that is not open
constexpr OSErr kErrEndOfFile = -39;     // a sample that lies past the end of its file
constexpr OSErr kErrFileNotFound = -43;  // the named file does not exist
constexpr OSErr kErrFileExists = -48;    // a new file was asked for where one exists
constexpr OSErr kErrParam = -50;         // an argument out of its range, or a missing object
constexpr OSErr kErrMemFull = -108;      // memory could not be had
constexpr OSErr kErrFolderNotFound = -120;
constexpr OSErr kErrUserCanceled = -128;
// Codes of this layer's own.
constexpr OSErr kErrBadMovie = -2048;          // a file that is not a movie of a form this layer reads
constexpr OSErr kErrNotEditing = -2050;        // samples added outside BeginMediaEdits/EndMediaEdits
constexpr OSErr kErrAtomHasData = -2102;       // a child asked under an atom that holds data
constexpr OSErr kErrDuplicateAtom = -2105;     // a type and id that the parent already has
constexpr OSErr kErrBadAtoms = -2106;          // bytes that are not a well-formed atom container
constexpr OSErr kErrBadComponent = -2003;      // no such component, or one that cannot do the call
constexpr OSErr kErrNoSettingsDialog = -2010;  // no codec here has a settings dialog
constexpr OSErr kErrNoCodec = -8961;           // no compressor of the asked type
constexpr OSErr kErrCodecFailed = -8962;       // the compressor refused the picture
constexpr OSErr kErrBufferTooSmall = -8963;    // the compressed picture does not fit the buffer
constexpr OSErr kErrCannotImport = -8969;      // no decoder reads the image file

// 16.16 fixed-point values.
constexpr Fixed kFixed1 = 0x10000;
constexpr Fixed FixedFromInt(int32_t value) { return Fixed(uint32_t(value) << 16); }
// The whole part, rounded to the nearest integer.
constexpr int32_t FixedToInt(Fixed value) { return int32_t((int64_t(value) + 0x8000) >> 16); }
// numerator / denominator as 16.16; 0x7FFFFFFF (or its negative) for a zero denominator.
Fixed FixRatio(int32_t numerator, int32_t denominator);

// Rectangles in pixels; the right and bottom edges are outside. 32-bit, so that panoramas wider
// than 32767 pixels can be described.
struct Rect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
};
void SetRect(Rect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
void OffsetRect(Rect* rect, int32_t dh, int32_t dv);

// The layer itself. Always there on Linux: InitializeQTML answers 0. Both may be called any
// number of times and in any order; they keep no state.
OSErr InitializeQTML(int32_t flags);
void TerminateQTML();
OSErr EnterMovies();
void ExitMovies();

// Selectors of GetScriptManagerVariable. The region code is that of the text this layer writes
// into user data: 0, as every text of ours is UTF-8 without a regional script.
constexpr int16_t kSmRegionCode = 40;
int32_t GetScriptManagerVariable(int16_t selector);

// A file named by its path, valid whether or not the file exists yet.
struct FSSpec {
    std::string path;
    // The last path component.
    std::string Name() const;
};
// kNoErr when the file exists, kErrFileNotFound when it does not (the FSSpec is filled
// in either case), kErrFolderNotFound when its folder does not exist, kErrParam for an empty
// path, a path ending in "/" or one that names a folder.
OSErr NativePathNameToFSSpec(const std::string& path, FSSpec* spec, int32_t flags);

// Memory handles: resizable byte blocks owned by whoever made them until DisposeHandle. The data
// pointer (HandleData) stays valid until the next resize. A failed allocation gives null (or
// leaves the size as it was) and MemError answers kErrMemFull.
struct HandleBlock {
    std::vector<uint8_t> bytes;
    int32_t locks = 0;
};
using Handle = HandleBlock*;

Handle NewHandle(int64_t size);
Handle NewHandleClear(int64_t size);
// A handle from the temporary pool; here the same pool as NewHandle. *error gets the result.
Handle TempNewHandle(int64_t size, OSErr* error);
void SetHandleSize(Handle handle, int64_t size);
// 0 for a null handle.
int64_t GetHandleSize(Handle handle);
uint8_t* HandleData(Handle handle);
// Locks keep nothing from moving here (a resize may always move the bytes); they are counted
// so that unbalanced use can be seen in a debugger.
void HLock(Handle handle);
void HUnlock(Handle handle);
void DisposeHandle(Handle handle);
// The result of the calling thread's last memory call.
OSErr MemError();

// Plain blocks; NewPtr gives null when the memory cannot be had.
void* NewPtr(int64_t size);
void* NewPtrClear(int64_t size);
void DisposePtr(void* pointer);
void BlockMove(const void* source, void* destination, int64_t count);

}  // namespace MvQt
