// Movies, tracks, media and samples, and the movie files that hold them. A movie is built in
// memory (tracks in the order made, samples in the order added, user data items in order) and
// written as a whole: AddMovieResource writes it into the file it was created with, and
// FlattenMovieData writes a self-contained copy elsewhere. Every file has the movie header
// ('moov') before the sample data ('mdat'), big-endian atoms, one self-referencing data
// reference, and sample descriptions with data-reference index 1; ffmpeg and ffprobe read them.
// A track that never got a media has nothing to write and is left out of the file.
// OpenMovieFile and NewMovieFromFile read such files back (any file is treated as hostile), so
// that the samples of one movie can be copied into another.
//
// Calls that answer an object (a track, a media, a movie) report their result through
// GetMoviesError; every call sets it, on the calling thread only. The sticky error keeps the first
// failure since ClearMoviesStickyError.
//
// Times: a media counts in its own time scale, a track and the movie in the movie's. Tracks take
// media only as one or more edits appended at their end, at the normal rate.
#pragma once

#include <cstdint>
#include <string>

#include "platform/MvQtBase.h"

namespace MvQt {

class MovieRecord;
class TrackRecord;
class MediaRecord;
class UserDataRecord;
class MovieFileRecord;
using Movie = MovieRecord*;
using Track = TrackRecord*;
using Media = MediaRecord*;
using UserData = UserDataRecord*;
// An open movie file; null when none is open.
using MovieFileRef = MovieFileRecord*;

// Media types.
constexpr OSType kVideoMediaType = FourCC("vide");

// CreateMovieFile flags: replace a file of that name; make no second (resource) file (there is
// never one here, so the flag changes nothing).
constexpr int32_t kCreateMovieFileDeleteCurFile = int32_t(0x80000000u);
constexpr int32_t kCreateMovieFileDontCreateResFile = 0x10000000;
// OpenMovieFile permission.
constexpr int8_t kFsRdPerm = 1;
// The resource id that stores a movie in the data fork, the only place this layer stores one.
constexpr int16_t kMovieInDataForkResID = -1;
// FlattenMovieData flags. Every file written here has the movie in the data fork, its header
// before the data and no interleaving, whatever the flags ask.
constexpr int32_t kFlattenAddMovieToDataFork = 0x1;
constexpr int32_t kFlattenDontInterleaveFlatten = 0x8;
constexpr int32_t kFlattenForceMovieResourceBeforeMovieData = 0x40;
// GetMovieIndTrackType flags: match the media type; count enabled tracks only.
constexpr int32_t kMovieTrackMediaType = 0x1;
constexpr int32_t kMovieTrackEnabledOnly = 0x4;
// GetTrackNextInterestingTime flags: the next sample start; a sample starting exactly at the
// given time counts.
constexpr int16_t kNextTimeMediaSample = 0x1;
constexpr int16_t kNextTimeEdgeOK = 0x4000;
// SetMoviePlayHints: play with the best quality. Hints are kept and change nothing here.
constexpr uint32_t kHintsHighQuality = 0x100;

// Progress of FlattenMovieData: called with kProgressOpen, then kProgressUpdatePercent as the
// samples are written (percentDone 0 .. kFixed1), then kProgressClose; a non-zero answer stops
// the writing with kErrUserCanceled and leaves the target as it was. The default procedure (null)
// reports nothing.
using MovieProgressProc = OSErr (*)(Movie movie, int16_t message, int16_t operation, Fixed percentDone, int32_t refcon);
constexpr int16_t kProgressOpen = 0;
constexpr int16_t kProgressUpdatePercent = 1;
constexpr int16_t kProgressClose = 2;
constexpr int16_t kProgressOpFlatten = 1;
constexpr MovieProgressProc kDefaultMovieProgressProc = nullptr;

// Files.
// Creates the file (empty until AddMovieResource writes the movie) and a new empty movie that
// belongs to it, with time scale 600. Without kCreateMovieFileDeleteCurFile an existing file
// gives kErrFileExists.
OSErr CreateMovieFile(const FSSpec& file, OSType creator, int16_t scriptTag, int32_t createFlags, MovieFileRef* ref,
                      Movie* movie);
OSErr OpenMovieFile(const FSSpec& file, MovieFileRef* ref, int8_t permission);
// Reads the movie of an open file. Its samples stay readable after the file is closed, until
// the movie is disposed of. kErrBadMovie for a file this layer cannot read.
OSErr NewMovieFromFile(Movie* movie, MovieFileRef ref, int16_t* resId, int16_t flags);
// Writes the whole movie into the file `ref` was created with (resId kMovieInDataForkResID),
// replacing its content only once the new content is complete.
OSErr AddMovieResource(Movie movie, MovieFileRef ref, int16_t* resId, const char* name);
OSErr CloseMovieFile(MovieFileRef ref);
// kErrFileNotFound when there is no such file.
OSErr DeleteMovieFile(const FSSpec& file);
// Writes a self-contained copy of the movie to `to` through a temporary file beside it and a
// rename, and answers the movie read back from it (null on failure; GetMoviesError tells why).
// Without kCreateMovieFileDeleteCurFile in createFlags an existing target gives kErrFileExists.
Movie FlattenMovieData(Movie movie, int32_t flattenFlags, const FSSpec& to, OSType creator, int16_t scriptTag,
                       int32_t createFlags);
void SetMovieProgressProc(Movie movie, MovieProgressProc proc, int32_t refcon);

// Results of the calling thread.
OSErr GetMoviesError();
OSErr GetMoviesStickyError();
void ClearMoviesStickyError();

// Movies.
void DisposeMovie(Movie movie);
void SetMovieTimeScale(Movie movie, TimeScale scale);
TimeScale GetMovieTimeScale(Movie movie);
// The longest track, in the movie's time scale.
TimeValue GetMovieDuration(Movie movie);
void SetMoviePlayHints(Movie movie, uint32_t flags, uint32_t flagsMask);
int32_t GetMovieTrackCount(Movie movie);
// The index-th track (from 1) in the order made, or null.
Track GetMovieIndTrack(Movie movie, int32_t index);
// The index-th track (from 1) whose media is of `type` (with kMovieTrackMediaType), counting
// only enabled tracks with kMovieTrackEnabledOnly; null when there is none.
Track GetMovieIndTrackType(Movie movie, int32_t index, OSType type, int32_t flags);

// User data of a movie: items of a type, each found by its index (from 1) among the items of
// that type, kept in the order added.
UserData GetMovieUserData(Movie movie);
// Sets the item's bytes: index 0 or 1 is the first item of the type; an index one past the items
// of the type adds one.
OSErr SetUserDataItem(UserData data, const void* bytes, int32_t size, OSType type, int32_t index);
// The item's bytes into `out` (resized), kErrParam when there is no such item.
OSErr GetUserDataItem(UserData data, Handle out, OSType type, int32_t index);
int16_t CountUserDataType(UserData data, OSType type);
// International text: an item holds texts in several regions, each stored as a 16-bit length, a
// 16-bit region code and the bytes. Adds the handle's bytes (at most 65535, without a terminating
// zero) to the item, replacing the text of the same region; the item is made when the index is
// one past the items of the type.
OSErr AddUserDataText(UserData data, Handle text, OSType type, int32_t index, int16_t regionTag);
OSErr GetUserDataText(UserData data, Handle text, OSType type, int32_t index, int16_t regionTag);

// Tracks.
// A new track of the movie; the track ids count from 1 in the order made. Size and volume are
// stored as given (16.16 pixels, 8.8 volume).
Track NewMovieTrack(Movie movie, Fixed width, Fixed height, int16_t volume);
int32_t GetTrackID(Track track);
void GetTrackDimensions(Track track, Fixed* width, Fixed* height);
int16_t GetTrackVolume(Track track);
void SetTrackEnabled(Track track, bool enabled);
bool GetTrackEnabled(Track track);
// The track's duration in the movie's time scale.
TimeValue GetTrackDuration(Track track);
// Records that `track` refers to `referenced` (of the same movie) under `type`; *index gets the
// reference's position (from 1) among the track's references of that type. Referring twice to
// one track answers the first index.
OSErr AddTrackReference(Track track, Track referenced, OSType type, int32_t* index);
int32_t GetTrackReferenceCount(Track track, OSType type);
Track GetTrackReference(Track track, OSType type, int32_t index);
// The reference type that follows `type` among the track's (0 starts), 0 after the last.
OSType GetNextTrackReferenceType(Track track, OSType type);
// With kNextTimeMediaSample: the start of the first sample after `time` (at it, with
// kNextTimeEdgeOK) in track time for a positive rate, the last one before it for a negative
// rate; -1 when there is none. *duration gets that sample's duration in track time.
void GetTrackNextInterestingTime(Track track, int16_t flags, TimeValue time, Fixed rate, TimeValue* interestingTime,
                                 TimeValue* duration);

// Media.
// The track's media (one per track); `dataRef` must be null: samples always live in the movie's
// own file.
Media NewTrackMedia(Track track, OSType mediaType, TimeScale scale, Handle dataRef, OSType dataRefType);
Media GetTrackMedia(Track track);
TimeScale GetMediaTimeScale(Media media);
// The media type, a name for it and the creator (0); any output may be null.
void GetMediaHandlerDescription(Media media, OSType* mediaType, std::string* name, OSType* creator);
OSErr BeginMediaEdits(Media media);
OSErr EndMediaEdits(Media media);
// Sum of the sample durations, in the media's time scale.
TimeValue GetMediaDuration(Media media);
int32_t GetMediaSampleCount(Media media);
int32_t GetMediaSampleDescriptionCount(Media media);
// Appends an edit to the track: the media from mediaTime for mediaDuration (media time) plays at
// trackStart, which must be the track's current end (or -1 for it); the rate must be 1.0.
OSErr InsertMediaIntoTrack(Track track, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                           Fixed mediaRate);

// Sample descriptions are handles in the file's form: a 32-bit size, the four-character data
// format, 6 reserved bytes, a 16-bit data-reference index, then the media's own fields, all
// big-endian. AddMediaSample stores the size of the handle and data-reference index 1 whatever
// the handle holds there, and keeps each different description once. In a video media the data
// size of a picture description is stored as 0, so that pictures of one size and codec share one
// description.
//
// Adds one sample (numberOfSamples must be 1; sampleFlags 0: every sample a key frame): `size`
// bytes of `data` from `offset`, lasting `duration` (> 0) media units. Only between
// BeginMediaEdits and EndMediaEdits. *sampleTime (may be null) gets its start in media time.
OSErr AddMediaSample(Media media, Handle data, int64_t offset, int64_t size, TimeValue duration,
                     Handle sampleDescription, int32_t numberOfSamples, int16_t sampleFlags, TimeValue* sampleTime);
// The sample that plays at media time `time`: its bytes into `data` (resized; kErrParam when it
// is larger than maxSize, unless maxSize is 0), its start, duration and description (a copy into
// `sampleDescription`, and its index from 1). Any output may be null; one sample is given.
OSErr GetMediaSample(Media media, Handle data, int64_t maxSize, int64_t* size, TimeValue time, TimeValue* sampleTime,
                     TimeValue* duration, Handle sampleDescription, int32_t* sampleDescriptionIndex,
                     int32_t maxNumberOfSamples, int32_t* numberOfSamples, int16_t* sampleFlags);

}  // namespace MvQt
