// The movie layer's records behind the handles of MvQtMovies.h, shared by the calls and by the
// file writer and reader (MvQtMovieFile). Not for use outside the layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/MvQtMovies.h"

namespace MvQt {

// Read access to the bytes of a movie file that a movie read from it keeps open.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual int64_t Size() const = 0;
    // False when the bytes cannot all be read.
    virtual bool Read(int64_t offset, void* out, int64_t count) const = 0;
};

// An open file, read with pread so that one source serves every reader.
std::shared_ptr<const ByteSource> OpenFileSource(const std::string& path, OSErr* error);

struct SampleRecord {
    int64_t start = 0;  // media time
    int64_t size = 0;
    TimeValue duration = 0;
    int32_t descriptionIndex = 1;  // from 1
    // Samples added in memory keep their bytes; samples read from a file keep their offset in it.
    int64_t sourceOffset = -1;
    std::vector<uint8_t> bytes;
};

class MediaRecord {
public:
    TrackRecord* track = nullptr;
    OSType type = 0;
    TimeScale scale = 600;
    bool editing = false;
    std::vector<std::vector<uint8_t>> descriptions;
    std::vector<SampleRecord> samples;
    int64_t duration = 0;  // sum of the sample durations
    std::shared_ptr<const ByteSource> source;

    // The sample's bytes, from memory or from the source.
    OSErr ReadSample(const SampleRecord& sample, uint8_t* out) const;
};

struct EditRecord {
    int64_t mediaTime = 0;
    int64_t mediaDuration = 0;
};

class TrackRecord {
public:
    MovieRecord* movie = nullptr;
    int32_t id = 0;
    Fixed width = 0;
    Fixed height = 0;
    int16_t volume = 0;
    bool enabled = true;
    std::vector<EditRecord> edits;
    // Reference types in the order first used, each with the referenced track ids.
    std::vector<std::pair<OSType, std::vector<int32_t>>> references;
    std::unique_ptr<MediaRecord> media;

    // Duration of the edits in the movie's time scale (rounded up, so no sample is cut).
    int64_t Duration() const;
};

struct UserDataItem {
    OSType type = 0;
    std::vector<uint8_t> data;
};

class UserDataRecord {
public:
    std::vector<UserDataItem> items;
};

class MovieRecord {
public:
    TimeScale scale = 600;
    std::vector<std::unique_ptr<TrackRecord>> tracks;
    int32_t nextTrackId = 1;
    UserDataRecord userData;
    uint32_t playHints = 0;
    MovieProgressProc progress = kDefaultMovieProgressProc;
    int32_t progressRefcon = 0;

    TrackRecord* FindTrack(int32_t id) const;
    int64_t Duration() const;
};

class MovieFileRecord {
public:
    FSSpec spec;
    bool forReading = false;
    std::shared_ptr<const ByteSource> source;  // for reading only
};

// media time units to movie time units, rounded up; saturates instead of overflowing.
int64_t ScaleTime(int64_t value, TimeScale from, TimeScale to);

// Writes the movie as a complete file at `path` through a temporary beside it and a rename. With
// `replace` false an existing file gives kErrFileExists. The progress procedure of the movie, if
// any, is called as the samples are written.
OSErr WriteMovieFile(const MovieRecord& movie, const std::string& path, bool replace);
// Reads a movie from a file's bytes, treating them as hostile.
OSErr ReadMovieFile(const std::shared_ptr<const ByteSource>& source, std::unique_ptr<MovieRecord>* movie);

}  // namespace MvQt
