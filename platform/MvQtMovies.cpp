/*
 * Builds, edits and reads movies as records in memory: a movie owns its tracks, a track owns at
 * most one media plus a list of edits, and a media owns samples laid end to end on its own time
 * line. Building runs in a fixed order: create the file, add a track, give it a media, open the
 * media for editing, add samples, insert a stretch of the media into the track, then write the
 * movie. Reading goes from an opened byte source through ReadMovieFile to records whose samples
 * are looked up by time. Handles are plain pointers to these records, so those taken from a movie
 * die with it. Outcomes pass through Report, which keeps the last code and the first failure for
 * each thread.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "platform/CqdTemporaries.h"
#include "platform/MvQtBytes.h"
#include "platform/MvQtMovieModel.h"

namespace MvQt {

namespace {

// Holds the latest reported code, successes included, so a later successful call wipes an earlier
// failure from it.
thread_local OSErr t_moviesError = kNoErr;
// Holds the first failure since the last ClearMoviesStickyError on this thread, so a caller can
// run a series of calls and check once at the end.
thread_local OSErr t_stickyError = kNoErr;

// Returns its argument so that a call can record and return its outcome in one statement. With
// failures A then B and then a success, the last code is kErrNone-like kNoErr while the sticky one
// is still A.
OSErr Report(OSErr error) {
    t_moviesError = error;
    if (error != kNoErr && t_stickyError == kNoErr) t_stickyError = error;
    return error;
}

// The most samples one media may hold, so that every movie written here can be read back (the
// reader refuses more) and a count can never overflow.
constexpr size_t kMaxSamplesPerMedia = size_t{1} << 20;
// The least a sample description may hold. AddMediaSample writes the two bytes at offset 14
// without a further check and relies on this minimum.
constexpr size_t kSampleDescriptionHeader = 16;
// Where a video sample description keeps the size of its compressed picture.
constexpr size_t kImageDataSizeOffset = 44;

// Indexes count from 1 among the items of the same type, in stored order, and skip other types. An
// index below 1 matches nothing, because the counter is already 1 at the first comparison.
UserDataItem* FindItem(UserData data, OSType type, int32_t index) {
    int32_t seen = 0;
    for (UserDataItem& item : data->items) {
        if (item.type == type && ++seen == index) return &item;
    }
    return nullptr;
}

// Finds the sample that covers a media time by binary search, which needs samples sorted by start
// with no gaps. With starts 0, 10 and 30 and a duration of 40, time 29 makes upper_bound stop at
// 30 and the sample before it, the one starting at 10, is returned. The end is exclusive, so time
// 40 gives null.
const SampleRecord* SampleAt(const MediaRecord& media, int64_t time) {
    if (time < 0 || time >= media.duration) return nullptr;
    auto after = std::upper_bound(media.samples.begin(), media.samples.end(), time,
                                  [](int64_t t, const SampleRecord& s) { return t < s.start; });
    if (after == media.samples.begin()) return nullptr;
    return &*(after - 1);
}

}  // namespace

// --- records ---------------------------------------------------------------------------------

OSErr MediaRecord::ReadSample(const SampleRecord& sample, uint8_t* out) const {
    // A negative offset marks a sample held in memory. The caller must provide room for
    // sample.size bytes in either case.
    if (sample.sourceOffset < 0) {
        // An empty sample may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (sample.size > 0) std::memcpy(out, sample.bytes.data(), size_t(sample.size));
        return kNoErr;
    }
    if (!source) return kErrFileNotOpen;
    // A failed read is reported as kErrEndOfFile whatever its cause, since the source only answers
    // true or false.
    return source->Read(sample.sourceOffset, out, sample.size) ? kNoErr : kErrEndOfFile;
}

int64_t ScaleTime(int64_t value, TimeScale from, TimeScale to) {
    if (from <= 0 || value <= 0) return 0;
    // Adding from - 1 before dividing rounds up, and the 128-bit product cannot overflow. 100
    // units at scale 44100 become (100 * 600 + 44099) / 44100 = 2 units at scale 600, where plain
    // division would give 1.
    const __int128 scaled = (__int128(value) * to + from - 1) / from;
    return scaled > INT64_MAX ? INT64_MAX : int64_t(scaled);
}

// Rounds each edit up on its own and then adds, so the total can exceed the scaled sum. Two edits
// of 100 units at 44100 give 2 + 2 = 4 at scale 600, while 200 units in one edit give 3.
// InsertMediaIntoTrack compares its start time with this total.
int64_t TrackRecord::Duration() const {
    if (!media) return 0;
    int64_t total = 0;
    for (const EditRecord& edit : edits) {
        const int64_t part = ScaleTime(edit.mediaDuration, media->scale, movie->scale);
        total = part > INT64_MAX - total ? INT64_MAX : total + part;
    }
    return total;
}

TrackRecord* MovieRecord::FindTrack(int32_t id) const {
    for (const auto& track : tracks) {
        if (track->id == id) return track.get();
    }
    return nullptr;
}

// Tracks all start at movie time zero, so the longest one sets the movie's length; a movie without
// tracks lasts 0.
int64_t MovieRecord::Duration() const {
    int64_t longest = 0;
    for (const auto& track : tracks) longest = std::max(longest, track->Duration());
    return longest;
}

// --- files -----------------------------------------------------------------------------------

OSErr CreateMovieFile(const FSSpec& file, OSType, int16_t, int32_t createFlags, MovieFileRef* ref, Movie* movie) {
    // The outputs are cleared before the checks, so a caller that ignores the error finds null and
    // not an old pointer.
    if (ref) *ref = nullptr;
    if (movie) *movie = nullptr;
    if (!ref || !movie || file.path.empty()) return Report(kErrParam);
    if (createFlags & kCreateMovieFileDeleteCurFile) {
        // A file that was not there to delete is no failure, as the aim is only that the name be
        // free.
        if (::unlink(file.path.c_str()) != 0 && errno != ENOENT) return Report(kErrIo);
    }
    // O_EXCL makes the test for an existing file and its creation one step. The empty file claims
    // the name until AddMovieResource writes the movie over it, so the descriptor is not kept.
    const int fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return Report(kErrFileExists);
        if (errno == ENOENT || errno == ENOTDIR) return Report(kErrFolderNotFound);
        return Report(kErrIo);
    }
    ::close(fd);
    try {
        auto record = std::make_unique<MovieFileRecord>();
        record->spec = file;
        *movie = new MovieRecord;
        *ref = record.release();
    } catch (const std::bad_alloc&) {
        ::unlink(file.path.c_str());
        return Report(kErrMemFull);
    }
    return Report(kNoErr);
}

OSErr OpenMovieFile(const FSSpec& file, MovieFileRef* ref, int8_t permission) {
    if (ref) *ref = nullptr;
    // Files open for reading only. Writing goes through a reference from CreateMovieFile, which
    // leaves forReading false.
    if (!ref || file.path.empty() || permission != kFsRdPerm) return Report(kErrParam);
    OSErr error = kNoErr;
    std::shared_ptr<const ByteSource> source = OpenFileSource(file.path, &error);
    if (!source) return Report(error);
    try {
        auto record = std::make_unique<MovieFileRecord>();
        record->spec = file;
        record->forReading = true;
        record->source = std::move(source);
        *ref = record.release();
    } catch (const std::bad_alloc&) {
        return Report(kErrMemFull);
    }
    return Report(kNoErr);
}

// The movie becomes the caller's, to be released with DisposeMovie. It is independent of the file
// reference, which still has to be closed separately.
OSErr NewMovieFromFile(Movie* movie, MovieFileRef ref, int16_t* resId, int16_t) {
    if (movie) *movie = nullptr;
    if (!movie) return Report(kErrParam);
    if (!ref || !ref->forReading || !ref->source) return Report(kErrFileNotOpen);
    std::unique_ptr<MovieRecord> read;
    const OSErr error = ReadMovieFile(ref->source, &read);
    if (error != kNoErr) return Report(error);
    if (resId) *resId = kMovieInDataForkResID;
    *movie = read.release();
    return Report(kNoErr);
}

OSErr AddMovieResource(Movie movie, MovieFileRef ref, int16_t* resId, const char*) {
    if (!movie) return Report(kErrParam);
    if (!ref || ref->forReading) return Report(kErrFileNotOpen);
    // Replacing must be allowed here, because CreateMovieFile has already put an empty file at
    // this path.
    const OSErr error = WriteMovieFile(*movie, ref->spec.path, true);
    if (error == kNoErr && resId) *resId = kMovieInDataForkResID;
    return Report(error);
}

// Writes nothing: a created file that never went through AddMovieResource stays empty. For a file
// opened for reading, only this reference to the byte source is dropped, and a media that shares
// the source keeps it alive.
OSErr CloseMovieFile(MovieFileRef ref) {
    if (!ref) return Report(kErrFileNotOpen);
    delete ref;
    return Report(kNoErr);
}

OSErr DeleteMovieFile(const FSSpec& file) {
    if (file.path.empty()) return Report(kErrParam);
    const int removed = ::unlink(file.path.c_str());
    // Saved at once, because the call below may change errno before the result is examined.
    const int error = errno;
    // The path is taken off the list of temporaries whether or not the removal worked.
    CqdUnregisterTemporary(file.path);
    if (removed == 0) return Report(kNoErr);
    return Report(error == ENOENT || error == ENOTDIR ? kErrFileNotFound : kErrIo);
}

// Returns a second movie owned by the caller; the one passed in is left as it was and still has to
// be disposed of. Null means failure, with the reason in GetMoviesError.
Movie FlattenMovieData(Movie movie, int32_t, const FSSpec& to, OSType, int16_t, int32_t createFlags) {
    if (!movie || to.path.empty()) {
        Report(kErrParam);
        return nullptr;
    }
    OSErr error = WriteMovieFile(*movie, to.path, (createFlags & kCreateMovieFileDeleteCurFile) != 0);
    if (error != kNoErr) {
        Report(error);
        return nullptr;
    }
    // The movie handed back is the written file read again, so a file that this layer could not
    // read back is never reported as written.
    std::shared_ptr<const ByteSource> source = OpenFileSource(to.path, &error);
    std::unique_ptr<MovieRecord> written;
    // If the source could not be opened, the error set by OpenFileSource stands and is reported
    // below.
    if (source) error = ReadMovieFile(source, &written);
    Report(error);
    return error == kNoErr ? written.release() : nullptr;
}

void SetMovieProgressProc(Movie movie, MovieProgressProc proc, int32_t refcon) {
    if (!movie) {
        Report(kErrParam);
        return;
    }
    movie->progress = proc;
    movie->progressRefcon = refcon;
    Report(kNoErr);
}

OSErr GetMoviesError() { return t_moviesError; }
OSErr GetMoviesStickyError() { return t_stickyError; }
void ClearMoviesStickyError() { t_stickyError = kNoErr; }

// --- movies ----------------------------------------------------------------------------------

void DisposeMovie(Movie movie) { delete movie; }

void SetMovieTimeScale(Movie movie, TimeScale scale) {
    if (!movie || scale <= 0) {
        Report(kErrParam);
        return;
    }
    movie->scale = scale;
    Report(kNoErr);
}

TimeScale GetMovieTimeScale(Movie movie) { return movie ? movie->scale : 0; }

TimeValue GetMovieDuration(Movie movie) {
    // Durations are kept in 64 bits but handed out as 32, so longer ones are cut to INT32_MAX and
    // do not wrap to a negative time.
    return movie ? TimeValue(std::min<int64_t>(movie->Duration(), INT32_MAX)) : 0;
}

void SetMoviePlayHints(Movie movie, uint32_t flags, uint32_t flagsMask) {
    if (!movie) {
        Report(kErrParam);
        return;
    }
    // Only the bits in the mask change. Hints 0101 with flags 0010 and mask 0011 become 0100 |
    // 0010 = 0110.
    movie->playHints = (movie->playHints & ~flagsMask) | (flags & flagsMask);
    Report(kNoErr);
}

int32_t GetMovieTrackCount(Movie movie) { return movie ? int32_t(movie->tracks.size()) : 0; }

Track GetMovieIndTrack(Movie movie, int32_t index) {
    if (!movie || index < 1 || size_t(index) > movie->tracks.size()) {
        Report(kErrParam);
        return nullptr;
    }
    Report(kNoErr);
    return movie->tracks[size_t(index) - 1].get();
}

// Counts from 1 among the tracks that pass the filters, not among all tracks. For video, sound,
// video, index 2 with the media type filter on video gives the third track. Without that flag the
// type is ignored.
Track GetMovieIndTrackType(Movie movie, int32_t index, OSType type, int32_t flags) {
    if (!movie || index < 1) {
        Report(kErrParam);
        return nullptr;
    }
    int32_t seen = 0;
    for (const auto& track : movie->tracks) {
        if ((flags & kMovieTrackMediaType) && (!track->media || track->media->type != type)) continue;
        if ((flags & kMovieTrackEnabledOnly) && !track->enabled) continue;
        if (++seen == index) {
            Report(kNoErr);
            return track.get();
        }
    }
    // Running out of matches is a normal end, so a caller can raise the index until null comes
    // back without leaving an error behind.
    Report(kNoErr);
    return nullptr;
}

// --- user data -------------------------------------------------------------------------------

UserData GetMovieUserData(Movie movie) {
    Report(movie ? kNoErr : kErrParam);
    // Points into the movie itself, so it must not be freed and is valid only as long as the
    // movie.
    return movie ? &movie->userData : nullptr;
}

OSErr SetUserDataItem(UserData data, const void* bytes, int32_t size, OSType type, int32_t index) {
    if (!data || size < 0 || (size > 0 && !bytes) || index < 0) return Report(kErrParam);
    const int32_t count = CountUserDataType(data, type);
    // Zero is taken as the first item. With two items of the type, indexes 1 and 2 replace, 3
    // appends and 4 is refused, so numbering has no holes.
    if (index == 0) index = 1;
    if (index > count + 1) return Report(kErrParam);
    try {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        // The copy is made before any item is touched: running out of memory leaves the old data
        // whole, and the input may even point into the item being replaced.
        std::vector<uint8_t> copy(p, p + size);
        if (UserDataItem* item = FindItem(data, type, index)) {
            item->data.swap(copy);
        } else {
            data->items.push_back({type, std::move(copy)});
        }
    } catch (const std::bad_alloc&) {
        return Report(kErrMemFull);
    }
    return Report(kNoErr);
}

OSErr GetUserDataItem(UserData data, Handle out, OSType type, int32_t index) {
    if (!data || !out) return Report(kErrParam);
    // Unlike in SetUserDataItem, index 0 is not taken as 1 here and gives kErrParam.
    const UserDataItem* item = FindItem(data, type, index);
    if (!item) return Report(kErrParam);
    SetHandleSize(out, int64_t(item->data.size()));
    if (MemError() != kNoErr) return Report(kErrMemFull);
    std::copy(item->data.begin(), item->data.end(), HandleData(out));
    return Report(kNoErr);
}

int16_t CountUserDataType(UserData data, OSType type) {
    if (!data) return 0;
    const auto count = std::count_if(data->items.begin(), data->items.end(),
                                     [type](const UserDataItem& item) { return item.type == type; });
    // Capped so that a large count does not turn negative in 16 bits.
    return int16_t(std::min<std::ptrdiff_t>(count, 0x7FFF));
}

// An item of text is a run of entries, each a 16-bit length, a 16-bit region and the bytes, with
// one entry per region. The length field is why texts over 0xFFFF bytes are refused. The new list
// is built aside and swapped in at the end, so a failed allocation leaves the item unchanged.
OSErr AddUserDataText(UserData data, Handle text, OSType type, int32_t index, int16_t regionTag) {
    if (!data || !text || index < 1 || GetHandleSize(text) > 0xFFFF) return Report(kErrParam);
    UserDataItem* item = FindItem(data, type, index);
    if (!item && index != CountUserDataType(data, type) + 1) return Report(kErrParam);
    try {
        // The item's texts, without the one of this region, then the new one at the end.
        std::vector<uint8_t> texts;
        if (item) {
            BeReader in(item->data.data(), item->data.size());
            while (in.Remaining() >= 4) {
                const uint32_t length = in.U16();
                const uint32_t region = in.U16();
                const uint8_t* bytes = in.Bytes(length);
                // An entry that claims more bytes than remain ends the scan, and nothing from it
                // onward is carried over.
                if (!bytes) break;
                if (int16_t(region) == regionTag) continue;
                BeWriter out(texts);
                out.U16(length);
                out.U16(region);
                out.Bytes(bytes, length);
            }
        }
        BeWriter out(texts);
        out.U16(uint32_t(GetHandleSize(text)));
        // Stored as its unsigned bit pattern, so region -1 is written as 0xFFFF and compares equal
        // to -1 again after the cast on reading.
        out.U16(uint16_t(regionTag));
        out.Bytes(HandleData(text), size_t(GetHandleSize(text)));
        if (item) {
            item->data.swap(texts);
        } else {
            data->items.push_back({type, std::move(texts)});
        }
    } catch (const std::bad_alloc&) {
        return Report(kErrMemFull);
    }
    return Report(kNoErr);
}

OSErr GetUserDataText(UserData data, Handle text, OSType type, int32_t index, int16_t regionTag) {
    if (!data || !text) return Report(kErrParam);
    const UserDataItem* item = FindItem(data, type, index);
    if (!item) return Report(kErrParam);
    BeReader in(item->data.data(), item->data.size());
    while (in.Remaining() >= 4) {
        const uint32_t length = in.U16();
        const int16_t region = int16_t(in.U16());
        const uint8_t* bytes = in.Bytes(length);
        if (!bytes) break;
        // The bytes were already consumed above, so the reader stands at the next entry when this
        // one is skipped.
        if (region != regionTag) continue;
        SetHandleSize(text, length);
        if (MemError() != kNoErr) return Report(kErrMemFull);
        std::copy(bytes, bytes + length, HandleData(text));
        return Report(kNoErr);
    }
    return Report(kErrParam);
}

// --- tracks ----------------------------------------------------------------------------------

Track NewMovieTrack(Movie movie, Fixed width, Fixed height, int16_t volume) {
    // The last id is refused so that the increment below cannot overflow.
    if (!movie || width < 0 || height < 0 || movie->nextTrackId == INT32_MAX) {
        Report(kErrParam);
        return nullptr;
    }
    try {
        auto track = std::make_unique<TrackRecord>();
        track->movie = movie;
        track->id = movie->nextTrackId;
        track->width = width;
        track->height = height;
        track->volume = volume;
        movie->tracks.push_back(std::move(track));
    } catch (const std::bad_alloc&) {
        Report(kErrMemFull);
        return nullptr;
    }
    // Advanced only once the track is stored, so a failed allocation uses up no id. Ids are not
    // handed out twice, which matters because references name tracks by id.
    ++movie->nextTrackId;
    Report(kNoErr);
    // The vector holds pointers to the tracks, so this handle stays valid when later tracks make
    // the vector grow.
    return movie->tracks.back().get();
}

int32_t GetTrackID(Track track) { return track ? track->id : 0; }

void GetTrackDimensions(Track track, Fixed* width, Fixed* height) {
    if (width) *width = track ? track->width : 0;
    if (height) *height = track ? track->height : 0;
    Report(track ? kNoErr : kErrParam);
}

int16_t GetTrackVolume(Track track) {
    Report(track ? kNoErr : kErrParam);
    return track ? track->volume : 0;
}

void SetTrackEnabled(Track track, bool enabled) {
    if (track) track->enabled = enabled;
    Report(track ? kNoErr : kErrParam);
}

bool GetTrackEnabled(Track track) { return track && track->enabled; }

TimeValue GetTrackDuration(Track track) {
    return track ? TimeValue(std::min<int64_t>(track->Duration(), INT32_MAX)) : 0;
}

// Gives the 1-based position of the referenced track within its type. Adding the same track again
// stores nothing new and returns its existing position. Both tracks must belong to one movie, as
// only the id is stored and is looked up there later.
OSErr AddTrackReference(Track track, Track referenced, OSType type, int32_t* index) {
    if (index) *index = 0;
    if (!track || !referenced || referenced->movie != track->movie || type == 0) return Report(kErrParam);
    auto entry = std::find_if(track->references.begin(), track->references.end(),
                              [type](const auto& e) { return e.first == type; });
    try {
        if (entry == track->references.end()) {
            track->references.push_back({type, {}});
            // The push may have moved the storage, so the old iterator cannot be used any more.
            entry = track->references.end() - 1;
        }
        std::vector<int32_t>& ids = entry->second;
        auto found = std::find(ids.begin(), ids.end(), referenced->id);
        if (found == ids.end()) {
            ids.push_back(referenced->id);
            found = ids.end() - 1;
        }
        if (index) *index = int32_t(found - ids.begin()) + 1;
    } catch (const std::bad_alloc&) {
        return Report(kErrMemFull);
    }
    return Report(kNoErr);
}

int32_t GetTrackReferenceCount(Track track, OSType type) {
    if (!track) return 0;
    for (const auto& entry : track->references) {
        if (entry.first == type) return int32_t(entry.second.size());
    }
    return 0;
}

Track GetTrackReference(Track track, OSType type, int32_t index) {
    if (!track || index < 1) return nullptr;
    for (const auto& entry : track->references) {
        if (entry.first == type && size_t(index) <= entry.second.size())
            return track->movie->FindTrack(entry.second[size_t(index) - 1]);
    }
    return nullptr;
}

// Steps through the types: 0 asks for the first, a type asks for the one after it, and 0 comes
// back after the last or for an unknown type. This is why AddTrackReference refuses type 0.
OSType GetNextTrackReferenceType(Track track, OSType type) {
    if (!track) return 0;
    bool next = type == 0;
    for (const auto& entry : track->references) {
        if (next) return entry.first;
        next = entry.first == type;
    }
    return 0;
}

// Looks for the nearest sample start before or after a track time. It visits the samples under
// each edit, maps their starts to track time and keeps the closest one in the wanted direction;
// only the sign of the rate counts. When nothing qualifies, the time stays -1 and no error is
// reported.
void GetTrackNextInterestingTime(Track track, int16_t flags, TimeValue time, Fixed rate, TimeValue* interestingTime,
                                 TimeValue* duration) {
    if (interestingTime) *interestingTime = -1;
    if (duration) *duration = 0;
    if (!track || !(flags & kNextTimeMediaSample) || (flags & ~(kNextTimeMediaSample | kNextTimeEdgeOK)) || rate == 0) {
        Report(kErrParam);
        return;
    }
    Report(kNoErr);
    if (!track->media) return;
    const MediaRecord& media = *track->media;
    const bool edgeOK = (flags & kNextTimeEdgeOK) != 0;
    int64_t best = -1;
    int64_t bestDuration = 0;
    int64_t editStart = 0;  // track time
    for (const EditRecord& edit : track->edits) {
        const int64_t editEnd = edit.mediaTime + edit.mediaDuration;
        // An edit may begin inside a sample, so the walk starts at the sample covering that point
        // and not at the next one to start.
        const SampleRecord* first = SampleAt(media, edit.mediaTime);
        for (auto s = media.samples.begin() + (first ? first - media.samples.data() : 0);
             s != media.samples.end() && s->start < editEnd; ++s) {
            // Clips the sample to the edit. For an edit at media time 100 lasting 50, a sample at
            // 90 lasting 20 counts from 100 to 110, so it starts with the edit and lasts 10.
            const int64_t from = std::max<int64_t>(s->start, edit.mediaTime);
            const int64_t to = std::min<int64_t>(s->start + s->duration, editEnd);
            const int64_t at = editStart + ScaleTime(from - edit.mediaTime, media.scale, track->movie->scale);
            const bool candidate =
                rate > 0 ? (at > time || (edgeOK && at == time)) : (at < time || (edgeOK && at == time));
            if (!candidate) continue;
            if (best < 0 || (rate > 0 ? at < best : at > best)) {
                best = at;
                bestDuration = ScaleTime(to - from, media.scale, track->movie->scale);
            }
        }
        // Rounded per edit as in TrackRecord::Duration, so edit starts agree with the track's
        // reported length.
        editStart += ScaleTime(edit.mediaDuration, media.scale, track->movie->scale);
    }
    // A time that does not fit in 32 bits is treated as not found.
    if (best >= 0 && best <= INT32_MAX) {
        if (interestingTime) *interestingTime = TimeValue(best);
        if (duration) *duration = TimeValue(std::min<int64_t>(bestDuration, INT32_MAX));
    }
}

// --- media -----------------------------------------------------------------------------------

Media NewTrackMedia(Track track, OSType mediaType, TimeScale scale, Handle dataRef, OSType) {
    // A track takes one media only, and a data reference is refused because samples are held by
    // the media itself.
    if (!track || track->media || scale <= 0 || dataRef) {
        Report(kErrParam);
        return nullptr;
    }
    try {
        track->media = std::make_unique<MediaRecord>();
    } catch (const std::bad_alloc&) {
        Report(kErrMemFull);
        return nullptr;
    }
    track->media->track = track;
    track->media->type = mediaType;
    track->media->scale = scale;
    Report(kNoErr);
    return track->media.get();
}

Media GetTrackMedia(Track track) {
    Report(track && track->media ? kNoErr : kErrParam);
    return track ? track->media.get() : nullptr;
}

TimeScale GetMediaTimeScale(Media media) { return media ? media->scale : 0; }

// The name is just the type code as text, and the creator is always 0.
void GetMediaHandlerDescription(Media media, OSType* mediaType, std::string* name, OSType* creator) {
    if (mediaType) *mediaType = media ? media->type : 0;
    if (name) *name = media ? FourCCText(media->type) : std::string();
    if (creator) *creator = 0;
    Report(media ? kNoErr : kErrParam);
}

OSErr BeginMediaEdits(Media media) {
    if (!media) return Report(kErrParam);
    // A flag and not a count: after two calls to begin, a single EndMediaEdits closes the media to
    // AddMediaSample.
    media->editing = true;
    return Report(kNoErr);
}

OSErr EndMediaEdits(Media media) {
    if (!media) return Report(kErrParam);
    media->editing = false;
    return Report(kNoErr);
}

TimeValue GetMediaDuration(Media media) { return media ? TimeValue(media->duration) : 0; }

int32_t GetMediaSampleCount(Media media) { return media ? int32_t(media->samples.size()) : 0; }

int32_t GetMediaSampleDescriptionCount(Media media) { return media ? int32_t(media->descriptions.size()) : 0; }

OSErr InsertMediaIntoTrack(Track track, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                           Fixed mediaRate) {
    // The stretch must lie wholly inside the media, with the sum taken in 64 bits. For a media of
    // 100 units, 60 from time 40 fits and 61 does not. Samples therefore have to be added before
    // they can be inserted.
    if (!track || !track->media || mediaRate != kFixed1 || mediaTime < 0 || mediaDuration <= 0 ||
        int64_t(mediaTime) + mediaDuration > track->media->duration)
        return Report(kErrParam);
    // Edits can only be appended: the start must be -1 or exactly the track's current duration in
    // movie time.
    if (trackStart != -1 && int64_t(trackStart) != track->Duration()) return Report(kErrParam);
    try {
        track->edits.push_back({mediaTime, mediaDuration});
    } catch (const std::bad_alloc&) {
        return Report(kErrMemFull);
    }
    return Report(kNoErr);
}

OSErr AddMediaSample(Media media, Handle data, int64_t offset, int64_t size, TimeValue duration,
                     Handle sampleDescription, int32_t numberOfSamples, int16_t sampleFlags, TimeValue* sampleTime) {
    if (sampleTime) *sampleTime = -1;
    if (!media) return Report(kErrParam);
    if (!media->editing) return Report(kErrNotEditing);
    // Subtracting the size from the handle's length avoids an overflowing offset + size; a size
    // larger than the handle makes the right side negative and fails too. The limit on the media's
    // duration keeps sample times within 32 bits.
    if (!data || offset < 0 || size < 0 || offset > GetHandleSize(data) - size || duration <= 0 ||
        numberOfSamples != 1 || sampleFlags != 0 || !sampleDescription ||
        GetHandleSize(sampleDescription) < int64_t(kSampleDescriptionHeader) ||
        GetHandleSize(sampleDescription) > INT32_MAX || media->duration > INT32_MAX - int64_t(duration) ||
        media->samples.size() >= kMaxSamplesPerMedia)
        return Report(kErrParam);
    try {
        std::vector<uint8_t> description(sampleDescription->bytes);
        // The size and the field at offset 14 are set to fixed forms before the search below, so
        // descriptions that differ only there count as equal.
        WriteBe32(description.data(), uint32_t(description.size()));
        WriteBe16(description.data() + 14, 1);
        // A picture description's data size belongs to one compressed picture; kept, it would give
        // every tile a description of its own.
        if (media->type == kVideoMediaType && description.size() >= kImageDataSizeOffset + 4)
            WriteBe32(description.data() + kImageDataSizeOffset, 0);
        // Equal descriptions are stored once and shared by index, which counts from 1: a match
        // with the third one gives 3.
        auto known = std::find(media->descriptions.begin(), media->descriptions.end(), description);
        if (known == media->descriptions.end()) {
            media->descriptions.push_back(std::move(description));
            known = media->descriptions.end() - 1;
        }
        SampleRecord sample;
        // A sample starts where the media ends so far, which keeps the list sorted and without
        // gaps as SampleAt needs. With 300 units present, a sample of 20 starts at 300 and the
        // media then lasts 320.
        sample.start = media->duration;
        sample.size = size;
        sample.duration = duration;
        sample.descriptionIndex = int32_t(known - media->descriptions.begin()) + 1;
        sample.bytes.assign(data->bytes.begin() + offset, data->bytes.begin() + offset + size);
        media->samples.push_back(std::move(sample));
    } catch (const std::bad_alloc&) {
        return Report(kErrMemFull);
    }
    if (sampleTime) *sampleTime = TimeValue(media->duration);
    // Raised only after the sample is stored, so a failed allocation leaves the time line as it
    // was.
    media->duration += duration;
    return Report(kNoErr);
}

// Returns the one sample covering the given time, and the time it reports is that sample's own
// start: asking for 15 in a sample from 10 to 30 gives 10. Outputs the caller does not want may be
// null. The plain values are filled only after the handles succeed.
OSErr GetMediaSample(Media media, Handle data, int64_t maxSize, int64_t* size, TimeValue time, TimeValue* sampleTime,
                     TimeValue* duration, Handle sampleDescription, int32_t* sampleDescriptionIndex,
                     int32_t maxNumberOfSamples, int32_t* numberOfSamples, int16_t* sampleFlags) {
    if (!media || maxSize < 0 || maxNumberOfSamples < 0) return Report(kErrParam);
    const SampleRecord* sample = SampleAt(*media, time);
    if (!sample || sample->descriptionIndex < 1 || size_t(sample->descriptionIndex) > media->descriptions.size())
        return Report(kErrParam);
    if (data) {
        // A maximum of 0 means no limit; a larger sample is refused whole and not cut short.
        if (maxSize > 0 && sample->size > maxSize) return Report(kErrParam);
        SetHandleSize(data, sample->size);
        if (MemError() != kNoErr) return Report(kErrMemFull);
        const OSErr error = media->ReadSample(*sample, HandleData(data));
        if (error != kNoErr) return Report(error);
    }
    if (sampleDescription) {
        const std::vector<uint8_t>& description = media->descriptions[size_t(sample->descriptionIndex) - 1];
        SetHandleSize(sampleDescription, int64_t(description.size()));
        if (MemError() != kNoErr) return Report(kErrMemFull);
        std::copy(description.begin(), description.end(), HandleData(sampleDescription));
    }
    if (size) *size = sample->size;
    if (sampleTime) *sampleTime = TimeValue(sample->start);
    if (duration) *duration = sample->duration;
    if (sampleDescriptionIndex) *sampleDescriptionIndex = sample->descriptionIndex;
    if (numberOfSamples) *numberOfSamples = 1;
    if (sampleFlags) *sampleFlags = 0;
    return Report(kNoErr);
}

}  // namespace MvQt
