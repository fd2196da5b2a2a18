// Movie files: whatever opens must give its tracks, references, samples and user data without
// reading outside the file, and a movie that opens must write out and read back with the same
// samples (the export copies the tracks of its own movie files into the final movie).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "platform/MvQuickTime.h"

using namespace MvQt;

namespace {

struct Opened {
    MovieFileRef file = nullptr;
    Movie movie = nullptr;
    explicit Opened(const std::string& path) {
        if (OpenMovieFile(FSSpec{path}, &file, kFsRdPerm) == kNoErr) NewMovieFromFile(&movie, file, nullptr, 0);
    }
    ~Opened() {
        DisposeMovie(movie);
        if (file) CloseMovieFile(file);
    }
};

// Every sample's bytes of every track, in order (at most a few hundred per track).
std::vector<std::vector<uint8_t>> Samples(Movie movie) {
    std::vector<std::vector<uint8_t>> all;
    Handle data = NewHandle(0);
    Handle description = NewHandle(0);
    for (int32_t i = 1; i <= GetMovieTrackCount(movie); ++i) {
        Media media = GetTrackMedia(GetMovieIndTrack(movie, i));
        TimeValue time = 0;
        for (int n = 0; n < 300 && time < GetMediaDuration(media); ++n) {
            TimeValue start = 0, duration = 0;
            if (GetMediaSample(media, data, 0, nullptr, time, &start, &duration, description, nullptr, 1, nullptr,
                               nullptr) != kNoErr)
                break;
            all.push_back(data->bytes);
            // Atom containers are what the VR tracks carry: read them as such.
            QTAtomContainer container = nullptr;
            if (QTAtomContainerFromBytes(HandleData(data), GetHandleSize(data), &container) == kNoErr)
                QTDisposeAtomContainer(container);
            time = start + (duration > 0 ? duration : 1);
        }
    }
    DisposeHandle(data);
    DisposeHandle(description);
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile input(".mov");
    static FuzzFile output(".mov");
    if (!input.Write(data, size)) return 0;
    Opened read(input.Path());
    if (!read.movie) return 0;
    for (int32_t i = 1; i <= GetMovieTrackCount(read.movie); ++i) {
        Track track = GetMovieIndTrack(read.movie, i);
        for (OSType type = GetNextTrackReferenceType(track, 0); type; type = GetNextTrackReferenceType(track, type))
            GetTrackReference(track, type, 1);
        TimeValue next = 0;
        for (int n = 0; n < 8 && next >= 0; ++n)
            GetTrackNextInterestingTime(track, kNextTimeMediaSample, next, kFixed1, &next, nullptr);
    }
    UserData userData = GetMovieUserData(read.movie);
    Handle text = NewHandle(0);
    GetUserDataText(userData, text, FourCC("\xA9nam"), 1, 0);
    DisposeHandle(text);

    const std::vector<std::vector<uint8_t>> samples = Samples(read.movie);
    // Samples may overlap in the file, so the written copy can be larger than the input: copy
    // only what stays small (every sample lies inside the input).
    uint64_t count = 0;
    for (int32_t i = 1; i <= GetMovieTrackCount(read.movie); ++i)
        count += uint64_t(GetMediaSampleCount(GetTrackMedia(GetMovieIndTrack(read.movie, i))));
    if (count * size > (uint64_t{1} << 24)) return 0;
    Movie written = FlattenMovieData(read.movie, kFlattenAddMovieToDataFork, FSSpec{output.Path()}, 0, -1,
                                     kCreateMovieFileDeleteCurFile);
    if (!written) {
        std::fprintf(stderr, "a movie that opens does not write: %d\n", GetMoviesError());
        std::abort();
    }
    if (Samples(written) != samples) {
        std::fprintf(stderr, "written movie gives other samples\n");
        std::abort();
    }
    DisposeMovie(written);
    return 0;
}
