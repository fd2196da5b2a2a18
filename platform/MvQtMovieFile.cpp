// The movie file form that the layer writes and reads: big-endian atoms, 'ftyp' then 'moov' then
// 'mdat'. Each track keeps its samples together in the data (no interleaving), cut into chunks
// where the sample description changes; chunk offsets are 32-bit ('stco') unless a track's data
// lies past 4 GiB ('co64'), and the data atom takes a 64-bit size when it needs one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <new>
#include <stdexcept>

#include "platform/CqdAtomicFile.h"
#include "platform/MvQtBytes.h"
#include "platform/MvQtMovieModel.h"
#include "platform/MvRegularFile.h"

namespace MvQt {

namespace {

// Seconds from 1904-01-01, the movie files' epoch, to 1970-01-01.
constexpr uint64_t kMacEpochOffset = 2082844800;
// A movie header larger than this is refused on reading: ours are a few bytes per sample.
constexpr uint64_t kMaxMovieHeaderBytes = uint64_t{64} << 20;
// Samples of one movie, all tracks together, that a file may announce; more are refused before
// anything is allocated for them.
constexpr uint64_t kMaxSamples = uint64_t{1} << 20;
// This limit applies on reading: ReadMovieHeader accepts the 4096th 'trak' atom and refuses the
// movie at the 4097th.
constexpr int kMaxTracks = 4096;

// The values are 16.16 fixed point, except the last column, which is 2.30; so 0x00010000 and
// 0x40000000 both stand for 1.0.
constexpr uint32_t kIdentityMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

// --- file source -----------------------------------------------------------------------------

class FileSource final : public ByteSource {
public:
    // Takes over the descriptor: from here on the destructor closes it, so the caller must not
    // close it as well.
    FileSource(int fd, int64_t size) : m_fd(fd), m_size(size) {}
    ~FileSource() override { ::close(m_fd); }
    int64_t Size() const override { return m_size; }
    bool Read(int64_t offset, void* out, int64_t count) const override {
        // Written as a subtraction so that offset + count cannot overflow. With a size of 100, 20
        // bytes at 80 pass, and 20 bytes at 81 fail because 81 > 80. A count above the size makes
        // the right side negative and fails as well.
        if (offset < 0 || count < 0 || offset > m_size - count) return false;
        uint8_t* to = static_cast<uint8_t*>(out);
        while (count > 0) {
            // pread takes its own offset and leaves the descriptor's file position alone, so reads
            // through one source do not disturb each other. A request above 1 GiB is split into
            // several turns of the loop.
            const ssize_t got = ::pread(m_fd, to, size_t(std::min<int64_t>(count, int64_t{1} << 30)), offset);
            if (got < 0 && errno == EINTR) continue;
            // A result of 0 means that the file has become shorter than the size taken at opening;
            // the read then fails instead of leaving part of the buffer unfilled without notice.
            if (got <= 0) return false;
            to += got;
            offset += got;
            count -= got;
        }
        return true;
    }

private:
    int m_fd;
    int64_t m_size;
};

// --- writer ----------------------------------------------------------------------------------

struct ChunkPlan {
    size_t firstSample = 0;
    size_t count = 0;
    // Counted from 1, as the file's 'stsc' table wants it.
    int32_t descriptionIndex = 1;
    uint64_t offset = 0;  // from the start of the data atom's payload, later from the file start
};

// What WriteAll decides about a track before anything is written. The track pointer is borrowed
// from the movie, which must outlive the plan.
struct TrackPlan {
    const TrackRecord* track = nullptr;
    std::vector<ChunkPlan> chunks;
    bool wideOffsets = false;
};

// The result is 64-bit because the sum outgrows 32 bits once the Unix time passes 2212122495; the
// header writers test for that and then switch to version 1 atoms.
uint64_t Now1904() { return uint64_t(std::time(nullptr)) + kMacEpochOffset; }

// The text is for display: the reader takes the media type from the handler's subtype field and
// does not look at this name.
const char* HandlerName(OSType mediaType) {
    switch (mediaType) {
        case FourCC("vide"):
            return "Merivane video";
        case FourCC("qtvr"):
            return "Merivane VR";
        case FourCC("pano"):
            return "Merivane panorama";
        default:
            return "Merivane media";
    }
}

void WriteMatrix(BeWriter& out) {
    for (uint32_t v : kIdentityMatrix) out.U32(v);
}

// Times and durations in the 32-bit fields of version 0 when they fit, else in version 1.
void WriteTimes(BeWriter& out, bool wide, uint64_t now) {
    // Creation and modification time get the same stamp. The caller must have opened the atom with
    // the version that matches `wide`, since a reader learns the field width from the version
    // alone.
    if (wide) {
        out.U64(now);
        out.U64(now);
    } else {
        out.U32(uint32_t(now));
        out.U32(uint32_t(now));
    }
}

// Writes the five tables that ReadSampleTables insists on, so they are present, with zero entries,
// even for a track without samples. Chunk offsets are taken from the plan as they stand, which
// during WriteAll's sizing passes means offsets relative to the payload.
void WriteSampleTable(BeWriter& out, const TrackPlan& plan) {
    const MediaRecord& media = *plan.track->media;
    const size_t stbl = out.Begin(FourCC("stbl"));

    size_t atom = out.BeginFull(FourCC("stsd"), 0, 0);
    out.U32(uint32_t(media.descriptions.size()));
    for (const auto& description : media.descriptions) {
        // Every sample lies in this file: data reference 1, whatever a copied description said.
        const size_t at = out.Size();
        // Copies the description whole and then changes it in the output, so the movie's own copy
        // stays as it was.
        out.Bytes(description.data(), description.size());
        // The reference index is the 16-bit field at byte 14, after size (4), type (4) and six
        // reserved bytes. Patching the 32-bit word at 12 keeps its upper half, the last two
        // reserved bytes, and sets the lower half to 1. The description must therefore have at
        // least 16 bytes, which the reader also demands.
        out.Patch32(at + 12, (ReadBe32(description.data() + 12) & 0xFFFF0000u) | 1);
    }
    out.End(atom);

    // Durations as runs of equal values.
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    // Durations of 100, 100, 50 become the runs (2, 100) and (1, 50). The run counts add up to the
    // number of samples, which BuildSamples checks on reading.
    for (const SampleRecord& sample : media.samples) {
        if (!runs.empty() && runs.back().second == uint32_t(sample.duration)) {
            ++runs.back().first;
        } else {
            runs.push_back({1, uint32_t(sample.duration)});
        }
    }
    atom = out.BeginFull(FourCC("stts"), 0, 0);
    out.U32(uint32_t(runs.size()));
    for (const auto& run : runs) {
        out.U32(run.first);
        out.U32(run.second);
    }
    out.End(atom);

    // One entry wherever the samples per chunk or the description change.
    atom = out.BeginFull(FourCC("stsc"), 0, 0);
    // The number of entries is known after the loop, so a zero holds its place and is patched
    // then.
    const size_t countAt = out.Size();
    out.U32(0);
    uint32_t entries = 0;
    // Three chunks of 10, 10 and 4 samples with description 1 give two entries, (1, 10, 1) and (3,
    // 4, 1): the second chunk is covered by the first entry. Chunk numbers in the file count from
    // 1, hence c + 1.
    for (size_t c = 0; c < plan.chunks.size(); ++c) {
        const ChunkPlan& chunk = plan.chunks[c];
        if (c > 0 && chunk.count == plan.chunks[c - 1].count &&
            chunk.descriptionIndex == plan.chunks[c - 1].descriptionIndex)
            continue;
        out.U32(uint32_t(c + 1));
        out.U32(uint32_t(chunk.count));
        out.U32(uint32_t(chunk.descriptionIndex));
        ++entries;
    }
    out.Patch32(countAt, entries);
    out.End(atom);

    atom = out.BeginFull(FourCC("stsz"), 0, 0);
    // A uniform size of 0 says that a table of sizes follows: samples that are all empty are
    // written in the table, or the file would be read back as cut short.
    const bool uniform = !media.samples.empty() && media.samples.front().size > 0 &&
                         std::all_of(media.samples.begin(), media.samples.end(),
                                     [&](const SampleRecord& s) { return s.size == media.samples.front().size; });
    out.U32(uniform ? uint32_t(media.samples.front().size) : 0);
    // The count is written in both forms; with a uniform size it is the one place in this atom
    // that tells how many samples there are.
    out.U32(uint32_t(media.samples.size()));
    if (!uniform) {
        for (const SampleRecord& sample : media.samples) out.U32(uint32_t(sample.size));
    }
    out.End(atom);

    // The two atoms differ in the width of their entries, 4 or 8 bytes, so this choice changes the
    // header's size and with it the offsets themselves. WriteAll settles it before the final pass.
    atom = out.BeginFull(plan.wideOffsets ? FourCC("co64") : FourCC("stco"), 0, 0);
    out.U32(uint32_t(plan.chunks.size()));
    for (const ChunkPlan& chunk : plan.chunks) {
        if (plan.wideOffsets) {
            out.U64(chunk.offset);
        } else {
            out.U32(uint32_t(chunk.offset));
        }
    }
    out.End(atom);
    out.End(stbl);
}

// Writes one 'trak' atom. For a given plan and `now` the size of the result does not depend on the
// chunk offset values, which lets WriteAll measure the header first and fill in the real offsets
// afterwards.
void WriteTrack(BeWriter& out, const TrackPlan& plan, const MovieRecord& movie, uint64_t now) {
    const TrackRecord& track = *plan.track;
    const uint64_t duration = uint64_t(track.Duration());
    // One version covers the whole atom, so either a late time stamp or a long duration widens all
    // its time fields.
    const bool wide = now > UINT32_MAX || duration > UINT32_MAX;
    const size_t trak = out.Begin(FourCC("trak"));

    // Flags: enabled (clear for a disabled track), in the movie, in the preview, in the poster.
    size_t atom = out.BeginFull(FourCC("tkhd"), wide ? 1 : 0, track.enabled ? 0xF : 0xE);
    WriteTimes(out, wide, now);
    out.U32(uint32_t(track.id));
    // Reserved field between the track id and the duration; the reader steps over it too.
    out.U32(0);
    if (wide) {
        out.U64(duration);
    } else {
        out.U32(uint32_t(duration));
    }
    out.Zeros(8);
    out.U16(0);  // layer
    out.U16(0);  // alternate group
    out.U16(uint16_t(track.volume));
    out.U16(0);
    WriteMatrix(out);
    out.U32(uint32_t(track.width));
    out.U32(uint32_t(track.height));
    out.End(atom);

    // A track without edits gets no 'edts' atom. On reading, ReadTrack then makes one edit over
    // the whole media if the duration written above is not 0, and none if it is 0.
    if (!track.edits.empty()) {
        const size_t edts = out.Begin(FourCC("edts"));
        bool wideEdits = false;
        // The version applies to the whole list, so a single edit longer than 32 bits can hold
        // makes every entry 20 bytes instead of 12.
        for (const EditRecord& edit : track.edits) {
            wideEdits =
                wideEdits || uint64_t(ScaleTime(edit.mediaDuration, track.media->scale, movie.scale)) > UINT32_MAX;
        }
        atom = out.BeginFull(FourCC("elst"), wideEdits ? 1 : 0, 0);
        out.U32(uint32_t(track.edits.size()));
        for (const EditRecord& edit : track.edits) {
            // The two fields of an entry use different clocks: the length is in movie time and the
            // start in media time. An edit of 300 units at media scale 600 is written as 500 in a
            // movie of scale 1000, while its start is left unconverted.
            const int64_t length = ScaleTime(edit.mediaDuration, track.media->scale, movie.scale);
            if (wideEdits) {
                out.U64(uint64_t(length));
                out.U64(uint64_t(edit.mediaTime));
            } else {
                out.U32(uint32_t(length));
                out.U32(uint32_t(edit.mediaTime));
            }
            // The playing rate, 1.0 in fixed point. ReadTrack refuses any other value, so this
            // must agree with its check.
            out.U32(kFixed1);
        }
        out.End(atom);
        out.End(edts);
    }

    if (!track.references.empty()) {
        const size_t tref = out.Begin(FourCC("tref"));
        // The atom's type is the kind of reference and its body a bare list of 32-bit track ids,
        // without a count; a reader works out the number from the atom's size.
        for (const auto& [type, ids] : track.references) {
            atom = out.Begin(type);
            for (int32_t id : ids) out.U32(uint32_t(id));
            out.End(atom);
        }
        out.End(tref);
    }

    const MediaRecord& media = *track.media;
    const size_t mdia = out.Begin(FourCC("mdia"));
    const bool wideMedia = now > UINT32_MAX;
    atom = out.BeginFull(FourCC("mdhd"), wideMedia ? 1 : 0, 0);
    WriteTimes(out, wideMedia, now);
    out.U32(uint32_t(media.scale));
    if (wideMedia) {
        out.U64(uint64_t(media.duration));
    } else {
        out.U32(uint32_t(media.duration));
    }
    out.U16(0);  // language
    out.U16(0);  // quality
    out.End(atom);

    // This handler, inside 'mdia', names the media type, and ReadTrack takes the type from here.
    // The second 'hdlr', inside 'minf', describes how the data is reached and is ignored on
    // reading.
    atom = out.BeginFull(FourCC("hdlr"), 0, 0);
    out.U32(FourCC("mhlr"));
    out.U32(media.type);
    out.Zeros(12);  // manufacturer, flags, flags mask
    out.PascalString(HandlerName(media.type), 0);
    out.End(atom);

    const size_t minf = out.Begin(FourCC("minf"));
    if (media.type == kVideoMediaType) {
        // Dithered copy, opcolour mid-grey: the plain way to draw a picture.
        atom = out.BeginFull(FourCC("vmhd"), 0, 1);
        out.U16(0x40);
        out.U16(0x8000);
        out.U16(0x8000);
        out.U16(0x8000);
        out.End(atom);
    } else {
        // Media other than video get the generic header, whose 'gmin' part holds the same graphics
        // mode and colour as 'vmhd' plus a sound balance.
        const size_t gmhd = out.Begin(FourCC("gmhd"));
        atom = out.BeginFull(FourCC("gmin"), 0, 0);
        out.U16(0x40);
        out.U16(0x8000);
        out.U16(0x8000);
        out.U16(0x8000);
        out.U16(0);  // balance
        out.U16(0);
        out.End(atom);
        out.End(gmhd);
    }
    atom = out.BeginFull(FourCC("hdlr"), 0, 0);
    out.U32(FourCC("dhlr"));
    out.U32(FourCC("alis"));
    out.Zeros(12);
    out.PascalString("Merivane data", 0);
    out.End(atom);
    // One data reference: the file itself (an alias entry with the self-reference flag).
    const size_t dinf = out.Begin(FourCC("dinf"));
    // The sample descriptions refer to this list by position, counted from 1. Because it has a
    // single entry, WriteSampleTable forces their index to 1.
    const size_t dref = out.BeginFull(FourCC("dref"), 0, 0);
    out.U32(1);
    atom = out.BeginFull(FourCC("alis"), 0, 1);
    out.End(atom);
    out.End(dref);
    out.End(dinf);
    WriteSampleTable(out, plan);
    out.End(minf);
    out.End(mdia);
    out.End(trak);
}

// Builds the whole 'moov' atom in memory. WriteAll calls it several times; with the same `now` and
// the same wideOffsets flags it gives the same number of bytes, whatever the chunk offsets are.
std::vector<uint8_t> BuildMovieHeader(const MovieRecord& movie, const std::vector<TrackPlan>& plans, uint64_t now) {
    std::vector<uint8_t> bytes;
    BeWriter out(bytes);
    const size_t moov = out.Begin(FourCC("moov"));
    const uint64_t duration = uint64_t(movie.Duration());
    const bool wide = now > UINT32_MAX || duration > UINT32_MAX;
    // The movie header has to come before the tracks: ReadMovieHeader refuses a 'trak' that it
    // meets first, because edit lengths cannot be converted without the movie's time scale.
    const size_t mvhd = out.BeginFull(FourCC("mvhd"), wide ? 1 : 0, 0);
    WriteTimes(out, wide, now);
    out.U32(uint32_t(movie.scale));
    if (wide) {
        out.U64(duration);
    } else {
        out.U32(uint32_t(duration));
    }
    out.U32(kFixed1);  // preferred rate
    out.U16(0x0100);   // preferred volume
    out.Zeros(10);
    WriteMatrix(out);
    out.Zeros(24);  // preview, poster, selection and current times
    // Informative for other programs: on reading, the next id is worked out again from the track
    // ids found.
    out.U32(uint32_t(movie.nextTrackId));
    out.End(mvhd);
    for (const TrackPlan& plan : plans) WriteTrack(out, plan, movie, now);
    if (!movie.userData.items.empty()) {
        const size_t udta = out.Begin(FourCC("udta"));
        // An item's type becomes the atom's type and its bytes the body, the form that
        // ReadUserData turns back into items.
        for (const UserDataItem& item : movie.userData.items) {
            const size_t atom = out.Begin(item.type);
            out.Bytes(item.data.data(), item.data.size());
            out.End(atom);
        }
        out.End(udta);
    }
    out.End(moov);
    return bytes;
}

// Gives 20 bytes: an 8-byte atom header, the major brand, a minor version of 0 and one compatible
// brand.
std::vector<uint8_t> BuildFileType() {
    std::vector<uint8_t> bytes;
    BeWriter out(bytes);
    const size_t ftyp = out.Begin(FourCC("ftyp"));
    out.U32(FourCC("qt  "));
    out.U32(0);
    out.U32(FourCC("qt  "));
    out.End(ftyp);
    return bytes;
}

// Writes every sample's bytes in plan order; reports progress by bytes written.
OSErr WriteSampleData(std::FILE* file, const MovieRecord& movie, const std::vector<TrackPlan>& plans,
                      uint64_t totalBytes) {
    // Kept outside the loops so that its memory is used again from sample to sample.
    std::vector<uint8_t> buffer;
    uint64_t written = 0;
    // No share of the total is negative, so the first sample always causes a report.
    Fixed reported = -1;
    for (const TrackPlan& plan : plans) {
        const MediaRecord& media = *plan.track->media;
        for (const SampleRecord& sample : media.samples) {
            const uint8_t* bytes = sample.bytes.data();
            // A sample with a source offset still lies in the file it was read from and is fetched
            // into the buffer; a negative offset means that its bytes are held in memory.
            if (sample.sourceOffset >= 0) {
                buffer.resize(size_t(sample.size));
                const OSErr error = media.ReadSample(sample, buffer.data());
                if (error != kNoErr) return error;
                bytes = buffer.data();
            }
            // An empty sample is left out of the write because its byte vector may have no storage
            // at all.
            if (sample.size > 0 && std::fwrite(bytes, 1, size_t(sample.size), file) != size_t(sample.size))
                return kErrWrite;
            written += uint64_t(sample.size);
            if (movie.progress && totalBytes > 0) {
                // The share is in fixed point: with half of the bytes written it is half of
                // kFixed1. Comparing it with the last reported value saves calls when many small
                // samples do not move it.
                const Fixed percent = Fixed((written * uint64_t(kFixed1)) / totalBytes);
                if (percent != reported) {
                    reported = percent;
                    if (movie.progress(const_cast<MovieRecord*>(&movie), kProgressUpdatePercent, kProgressOpFlatten,
                                       percent, movie.progressRefcon) != kNoErr)
                        return kErrUserCanceled;
                }
            }
        }
    }
    return kNoErr;
}

// Works in three stages: lay out the data relative to the payload, settle the header's size and
// make the offsets absolute, then write to a temporary name and commit. The data must be written
// in the same track and sample order as it was planned, or the offsets in the header point at the
// wrong bytes.
OSErr WriteAll(const MovieRecord& movie, const std::string& path) {
    // Plan the data: track after track, a chunk per run of samples with one description.
    std::vector<TrackPlan> plans;
    // Runs on across the tracks, so it is both the position of the next sample and, in the end,
    // the size of all the data.
    uint64_t payload = 0;
    for (const auto& track : movie.tracks) {
        // A track without media has no samples or tables to describe, so it is left out of the
        // file.
        if (!track->media) continue;
        TrackPlan plan;
        plan.track = track.get();
        const auto& samples = track->media->samples;
        for (size_t i = 0; i < samples.size(); ++i) {
            // Four samples of 10 bytes with descriptions 1, 1, 2, 1 give three chunks at offsets
            // 0, 20 and 30. The plan is new for each track, so a track's first sample always opens
            // a chunk.
            if (plan.chunks.empty() || plan.chunks.back().descriptionIndex != samples[i].descriptionIndex) {
                plan.chunks.push_back({i, 0, samples[i].descriptionIndex, payload});
            }
            ++plan.chunks.back().count;
            payload += uint64_t(samples[i].size);
        }
        plans.push_back(std::move(plan));
    }
    const std::vector<uint8_t> fileType = BuildFileType();
    // The data atom's size includes its own header. A payload of 4294967287 bytes still fits the
    // short form, as 4294967295; one byte more needs the 16-byte header.
    const uint64_t dataHeader = payload + 8 > UINT32_MAX ? 16 : 8;
    // Taken once for all passes: a stamp that crossed the 32-bit limit between two passes would
    // change the header's size and shift every offset.
    const uint64_t now = Now1904();

    // Offsets depend on the header's size, which depends on whether offsets need 64 bits: settle
    // the choice first (it only ever widens), then write the offsets.
    std::vector<uint64_t> relative;
    // Keeps the payload-relative offsets in a flat list, in track and chunk order, because the
    // loop further down overwrites them in the plans.
    for (const TrackPlan& plan : plans) {
        for (const ChunkPlan& chunk : plan.chunks) relative.push_back(chunk.offset);
    }
    std::vector<uint8_t> header;
    // Each further pass happens because a track went from 32-bit to 64-bit offsets. A track does
    // not go back, so the loop ends after at most one pass more than there are tracks.
    for (bool settled = false; !settled;) {
        header = BuildMovieHeader(movie, plans, now);
        const uint64_t base = fileType.size() + header.size() + dataHeader;
        settled = true;
        for (TrackPlan& plan : plans) {
            // Offsets grow along the track, so testing its last chunk is enough. The plan's
            // offsets are still relative to the payload here, which is why the base is added.
            const bool wide = !plan.chunks.empty() && base + plan.chunks.back().offset > UINT32_MAX;
            if (wide && !plan.wideOffsets) {
                plan.wideOffsets = true;
                settled = false;
            }
        }
    }
    const uint64_t base = fileType.size() + header.size() + dataHeader;
    // Walks the flat list in the same order in which it was filled.
    size_t k = 0;
    for (TrackPlan& plan : plans) {
        for (ChunkPlan& chunk : plan.chunks) chunk.offset = base + relative[k++];
    }
    // Same size as the last measured header, now with absolute offsets. Nothing that affects the
    // size may change between the loop and this call.
    header = BuildMovieHeader(movie, plans, now);

    CqdAtomicFile target(path);
    if (!target.IsReady()) return kErrIo;
    // The movie goes to the temporary name; Commit at the end is reached only when every write and
    // the closing succeeded.
    std::FILE* file = std::fopen(target.TempName().c_str(), "wb");
    if (!file) return kErrIo;
    std::vector<uint8_t> dataAtom;
    BeWriter out(dataAtom);
    // A 32-bit size of 1 announces that the real size follows the type as a 64-bit number;
    // NextAtom and ReadMovieFile read the same form.
    if (dataHeader == 16) {
        out.U32(1);
        out.U32(FourCC("mdat"));
        out.U64(payload + 16);
    } else {
        out.U32(uint32_t(payload + 8));
        out.U32(FourCC("mdat"));
    }
    bool ok = std::fwrite(fileType.data(), 1, fileType.size(), file) == fileType.size() &&
              std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
              std::fwrite(dataAtom.data(), 1, dataAtom.size(), file) == dataAtom.size();
    OSErr error = ok ? kNoErr : kErrWrite;
    // The opening report can already cancel the work, in which case no sample is written.
    if (movie.progress && error == kNoErr &&
        movie.progress(const_cast<MovieRecord*>(&movie), kProgressOpen, kProgressOpFlatten, 0, movie.progressRefcon) !=
            kNoErr)
        error = kErrUserCanceled;
    if (error == kNoErr) error = WriteSampleData(file, movie, plans, payload);
    // Buffered bytes may first reach the disk here, so a failed close counts as a failed write. An
    // earlier error is kept because it tells the cause.
    if (std::fclose(file) != 0 && error == kNoErr) error = kErrWrite;
    // Sent after a failure or a cancellation too, so that a progress display is closed in any
    // case; the answer is ignored since there is nothing left to cancel.
    if (movie.progress)
        movie.progress(const_cast<MovieRecord*>(&movie), kProgressClose, kProgressOpFlatten, kFixed1,
                       movie.progressRefcon);
    if (error != kNoErr) return error;
    return target.Commit() ? kNoErr : kErrWrite;
}

// --- reader ----------------------------------------------------------------------------------

// The next atom of a span: its type and a reader over its body. False at the end of the span,
// and (with `bad` set) when the atom's size does not fit in it.
bool NextAtom(BeReader& in, uint32_t* type, BeReader* body, bool* bad) {
    // Fewer than 8 bytes cannot hold an atom header. An empty span is the normal end and clears
    // `bad`; 1 to 7 leftover bytes set it.
    if (in.Remaining() < 8) {
        *bad = in.Remaining() != 0;
        return false;
    }
    uint64_t size = in.U32();
    *type = in.U32();
    uint64_t header = 8;
    if (size == 1) {
        size = in.U64();
        header = 16;
    } else if (size == 0) {
        // Size 0 means that the atom reaches to the end of the span. The 8 header bytes have been
        // consumed already, so they are added back to match how other sizes count.
        size = in.Remaining() + 8;
    }
    // The size includes the header, so a smaller one, such as 5, is malformed. Testing size <
    // header first keeps the subtraction from wrapping.
    if (!in.Ok() || size < header || size - header > in.Remaining()) {
        *bad = true;
        return false;
    }
    // Moves the outer reader past the whole body, so the next call starts at the following atom
    // however much of this body the caller reads.
    const uint8_t* bytes = in.Bytes(size_t(size - header));
    *body = BeReader(bytes, size_t(size - header));
    return true;
}

// Version and flags of a full atom; false for a version other than 0 or 1.
bool ReadVersion(BeReader& in, uint32_t* flags, bool* wide) {
    // The top byte is the version and the lower 24 bits are the flags: 0x0100000F gives wide
    // fields and flags 0xF.
    const uint32_t word = in.U32();
    if (!in.Ok() || (word >> 24) > 1) return false;
    *wide = (word >> 24) == 1;
    // Callers that have no use for the flags pass null.
    if (flags) *flags = word & 0xFFFFFF;
    return true;
}

uint64_t ReadTime(BeReader& in, bool wide) { return wide ? in.U64() : in.U32(); }

// The tables of one 'stbl' as they stand in the file, before BuildSamples checks them against each
// other. The has... flags tell a table that is absent from one that is present with no entries.
struct SampleTables {
    std::vector<std::vector<uint8_t>> descriptions;
    std::vector<std::pair<uint32_t, uint32_t>> durations;  // count, duration
    std::vector<std::array<uint32_t, 3>> chunkRuns;        // first chunk, samples, description
    // When this is not 0 it is the size of every sample, and `sizes` stays empty.
    uint32_t uniformSize = 0;
    uint32_t sampleCount = 0;
    std::vector<uint32_t> sizes;
    std::vector<uint64_t> chunkOffsets;
    bool hasDescriptions = false, hasDurations = false, hasChunkRuns = false, hasSizes = false, hasOffsets = false;
};

// Collects the tables in whatever order they come and succeeds when all five were found. The
// reader is passed by value, so the caller's copy does not move.
bool ReadSampleTables(BeReader stbl, SampleTables& t) {
    uint32_t type = 0;
    BeReader atom(nullptr, 0);
    bool bad = false;
    bool wide = false;
    while (NextAtom(stbl, &type, &atom, &bad)) {
        switch (type) {
            case FourCC("stsd"): {
                if (!ReadVersion(atom, nullptr, &wide)) return false;
                const uint32_t count = atom.U32();
                // An entry takes at least 16 bytes, so a count that the remaining bytes cannot
                // hold is refused before the loop. The other tables are checked in the same way
                // with their own entry sizes.
                if (!atom.Ok() || count > atom.Remaining() / 16) return false;
                for (uint32_t i = 0; i < count; ++i) {
                    const uint32_t size = atom.U32();
                    if (!atom.Ok() || size < 16 || size - 4 > atom.Remaining()) return false;
                    const uint8_t* rest = atom.Bytes(size - 4);
                    std::vector<uint8_t> description(size);
                    // The size field was consumed to learn the length, so it is put back in front:
                    // descriptions are kept whole, in the form that WriteSampleTable copies out.
                    WriteBe32(description.data(), size);
                    std::copy(rest, rest + size - 4, description.begin() + 4);
                    t.descriptions.push_back(std::move(description));
                }
                t.hasDescriptions = true;
                break;
            }
            case FourCC("stts"): {
                if (!ReadVersion(atom, nullptr, &wide)) return false;
                const uint32_t count = atom.U32();
                if (!atom.Ok() || count > atom.Remaining() / 8) return false;
                uint64_t total = 0;
                for (uint32_t i = 0; i < count; ++i) {
                    const uint32_t n = atom.U32();
                    const uint32_t duration = atom.U32();
                    // The sum is 64-bit and tested after each addition, so large 32-bit counts
                    // cannot wrap round to an acceptable total.
                    total += n;
                    if (total > kMaxSamples || duration > INT32_MAX) return false;
                    t.durations.push_back({n, duration});
                }
                t.hasDurations = true;
                break;
            }
            case FourCC("stsc"): {
                if (!ReadVersion(atom, nullptr, &wide)) return false;
                const uint32_t count = atom.U32();
                if (!atom.Ok() || count > atom.Remaining() / 12) return false;
                for (uint32_t i = 0; i < count; ++i) {
                    const uint32_t first = atom.U32();
                    const uint32_t samples = atom.U32();
                    const uint32_t description = atom.U32();
                    // Runs must start at chunk 1 and go strictly upwards. BuildSamples relies on
                    // this: it moves through them in one direction and takes the first run for the
                    // first chunk.
                    const bool ordered = t.chunkRuns.empty() ? first == 1 : first > t.chunkRuns.back()[0];
                    if (!ordered || samples == 0) return false;
                    t.chunkRuns.push_back({first, samples, description});
                }
                t.hasChunkRuns = true;
                break;
            }
            case FourCC("stsz"): {
                if (!ReadVersion(atom, nullptr, &wide)) return false;
                t.uniformSize = atom.U32();
                t.sampleCount = atom.U32();
                // With a uniform size no bytes of the atom back up the count, so this limit is
                // what bounds it.
                if (!atom.Ok() || t.sampleCount > kMaxSamples) return false;
                if (t.uniformSize == 0) {
                    if (t.sampleCount > atom.Remaining() / 4) return false;
                    t.sizes.resize(t.sampleCount);
                    for (uint32_t& size : t.sizes) size = atom.U32();
                }
                t.hasSizes = true;
                break;
            }
            case FourCC("stco"):
            case FourCC("co64"): {
                if (!ReadVersion(atom, nullptr, &wide)) return false;
                const bool offsets64 = type == FourCC("co64");
                const uint32_t count = atom.U32();
                if (!atom.Ok() || count > atom.Remaining() / (offsets64 ? 8 : 4)) return false;
                t.chunkOffsets.resize(count);
                // Both widths end up as 64-bit values, so the code after this does not need to
                // know which atom the file used.
                for (uint64_t& offset : t.chunkOffsets) offset = offsets64 ? atom.U64() : atom.U32();
                t.hasOffsets = true;
                break;
            }
            // Tables that this layer does not use, such as 'stss', are passed over.
            default:
                break;
        }
        // Catches reads past the end of an atom in any of the cases above, where the values of
        // single entries are not checked as they are read.
        if (!atom.Ok()) return false;
    }
    return !bad && t.hasDescriptions && t.hasDurations && t.hasChunkRuns && t.hasSizes && t.hasOffsets;
}

// Lays the samples out from the tables; every sample must lie inside the file.
bool BuildSamples(const SampleTables& t, int64_t fileSize, MediaRecord& media) {
    uint64_t durationCount = 0;
    for (const auto& run : t.durations) durationCount += run.first;
    // The two tables must agree on the number of samples; otherwise some sample would have no
    // duration or some duration no sample.
    if (durationCount != t.sampleCount) return false;
    if (t.sampleCount > 0 && t.descriptions.empty()) return false;
    for (const auto& run : t.chunkRuns) {
        // Description numbers count from 1, so the number of descriptions is itself valid and 0 is
        // not.
        if (run[2] < 1 || run[2] > t.descriptions.size()) return false;
    }
    if (t.chunkRuns.empty() && t.sampleCount > 0) return false;
    media.descriptions = t.descriptions;

    // The chunk and duration tables are walked side by side: `run` is the chunk run in force and
    // `durationRun` the duration run, with `durationLeft` samples still to come from it.
    size_t run = 0;
    size_t durationRun = 0;
    uint32_t durationLeft = t.durations.empty() ? 0 : t.durations[0].first;
    int64_t time = 0;
    // With the runs (1, 2, 1) and (3, 1, 1), five samples fall into three chunks as 2, 2 and 1.
    // Chunks left over once the sample count is reached are ignored, and a last chunk may hold
    // fewer samples than its run says.
    for (size_t chunk = 0; chunk < t.chunkOffsets.size() && media.samples.size() < t.sampleCount; ++chunk) {
        while (run + 1 < t.chunkRuns.size() && t.chunkRuns[run + 1][0] <= chunk + 1) ++run;
        // A chunk gives the position of its first sample; the others follow without gaps, so the
        // offset grows by each sample's size.
        uint64_t offset = t.chunkOffsets[chunk];
        for (uint32_t i = 0; i < t.chunkRuns[run][1] && media.samples.size() < t.sampleCount; ++i) {
            const size_t index = media.samples.size();
            const uint64_t size = t.uniformSize ? t.uniformSize : t.sizes[index];
            // The first test makes the subtraction in the second one valid, and no sum is formed
            // that a huge 64-bit offset could overflow.
            if (offset > uint64_t(fileSize) || size > uint64_t(fileSize) - offset) return false;
            // A loop rather than a single step, because a run may have a count of 0 and must then
            // be skipped.
            while (durationLeft == 0) {
                if (++durationRun >= t.durations.size()) return false;
                durationLeft = t.durations[durationRun].first;
            }
            --durationLeft;
            SampleRecord sample;
            sample.start = time;
            sample.size = int64_t(size);
            sample.duration = TimeValue(t.durations[durationRun].second);
            sample.descriptionIndex = int32_t(t.chunkRuns[run][2]);
            // The sample's bytes are not read here. An offset of 0 or more marks it as lying in
            // the source file, which is how WriteSampleData tells it from a sample in memory.
            sample.sourceOffset = int64_t(offset);
            time += sample.duration;
            // Media times must fit a signed 32-bit value, so the end of each sample is checked,
            // which covers the start of the next one.
            if (time > INT32_MAX) return false;
            media.samples.push_back(std::move(sample));
            offset += size;
        }
    }
    // The chunks ran out before every announced sample had a place.
    if (media.samples.size() != t.sampleCount) return false;
    media.duration = time;
    return true;
}

// Reads one 'trak' atom. The track is built apart and joins the movie in the last step, so a
// refused track leaves nothing behind in it. The movie's time scale must be known already, because
// edit lengths are converted with it.
bool ReadTrack(BeReader trak, MovieRecord& movie, int64_t fileSize) {
    auto track = std::make_unique<TrackRecord>();
    track->movie = &movie;
    bool haveHeader = false;
    uint64_t headerDuration = 0;
    // An edit as the file gives it, with its length in movie time. Edits usually come before the
    // media, whose scale and duration are needed to convert them, so they wait here until all
    // atoms are read.
    struct EditSegment {
        uint64_t length;
        int64_t mediaTime;
    };
    std::vector<EditSegment> segments;
    bool haveEdits = false;

    uint32_t type = 0;
    BeReader atom(nullptr, 0);
    bool bad = false;
    bool wide = false;
    while (NextAtom(trak, &type, &atom, &bad)) {
        if (type == FourCC("tkhd")) {
            uint32_t flags = 0;
            if (!ReadVersion(atom, &flags, &wide)) return false;
            ReadTime(atom, wide);
            ReadTime(atom, wide);
            track->id = int32_t(atom.U32());
            atom.U32();
            headerDuration = ReadTime(atom, wide);
            // Steps over 8 reserved bytes, the layer and the alternate group; the skip after the
            // volume covers 2 reserved bytes and the 36-byte matrix.
            atom.Skip(8 + 4);
            track->volume = int16_t(atom.U16());
            atom.Skip(2 + 36);
            track->width = Fixed(atom.U32());
            track->height = Fixed(atom.U32());
            track->enabled = (flags & 1) != 0;
            if (!atom.Ok() || track->id <= 0) return false;
            haveHeader = true;
        } else if (type == FourCC("edts")) {
            BeReader elst(nullptr, 0);
            uint32_t inner = 0;
            while (NextAtom(atom, &inner, &elst, &bad)) {
                if (inner != FourCC("elst")) continue;
                if (!ReadVersion(elst, nullptr, &wide)) return false;
                const uint32_t count = elst.U32();
                // An entry is 8 + 8 + 4 bytes in version 1 and 4 + 4 + 4 in version 0.
                if (!elst.Ok() || count > elst.Remaining() / (wide ? 20 : 12)) return false;
                for (uint32_t i = 0; i < count; ++i) {
                    const uint64_t length = ReadTime(elst, wide);
                    // The 32-bit form is signed: 0xFFFFFFFF must become -1, the format's mark for
                    // an empty edit, so that the test below refuses it instead of taking it for a
                    // late start.
                    const int64_t mediaTime = wide ? int64_t(elst.U64()) : int32_t(elst.U32());
                    const uint32_t rate = elst.U32();
                    // Only edits that play media at the normal rate exist in this layer.
                    if (mediaTime < 0 || rate != uint32_t(kFixed1)) return false;
                    segments.push_back({length, mediaTime});
                }
                // Set for a list without entries too: such a track plays nothing and must not get
                // the whole-media edit that a missing list gives.
                haveEdits = true;
            }
            if (bad) return false;
        } else if (type == FourCC("tref")) {
            BeReader ids(nullptr, 0);
            uint32_t refType = 0;
            while (NextAtom(atom, &refType, &ids, &bad)) {
                // The body is a plain array of 32-bit ids, so a length that is not a multiple of 4
                // is malformed.
                if (ids.Remaining() % 4 != 0 || refType == 0) return false;
                std::vector<int32_t> list;
                while (ids.Remaining() > 0) list.push_back(int32_t(ids.U32()));
                track->references.push_back({refType, std::move(list)});
            }
            if (bad) return false;
        } else if (type == FourCC("mdia")) {
            auto media = std::make_unique<MediaRecord>();
            media->track = track.get();
            bool haveMediaHeader = false;
            bool haveTables = false;
            BeReader part(nullptr, 0);
            uint32_t partType = 0;
            while (NextAtom(atom, &partType, &part, &bad)) {
                if (partType == FourCC("mdhd")) {
                    if (!ReadVersion(part, nullptr, &wide)) return false;
                    ReadTime(part, wide);
                    ReadTime(part, wide);
                    media->scale = TimeScale(part.U32());
                    if (!part.Ok() || media->scale <= 0) return false;
                    haveMediaHeader = true;
                } else if (partType == FourCC("hdlr")) {
                    if (!ReadVersion(part, nullptr, &wide)) return false;
                    const uint32_t component = part.U32();
                    const uint32_t subtype = part.U32();
                    if (!part.Ok()) return false;
                    // A component type of 0 is accepted besides 'mhlr', because MP4-style files
                    // leave that field at zero.
                    if (component == FourCC("mhlr") || component == 0) media->type = subtype;
                } else if (partType == FourCC("minf")) {
                    BeReader info(nullptr, 0);
                    uint32_t infoType = 0;
                    while (NextAtom(part, &infoType, &info, &bad)) {
                        if (infoType != FourCC("stbl")) continue;
                        SampleTables tables;
                        // The samples are laid out at once, while the tables are at hand;
                        // afterwards the media keeps just the finished sample records.
                        if (!ReadSampleTables(info, tables) || !BuildSamples(tables, fileSize, *media)) return false;
                        haveTables = true;
                    }
                    if (bad) return false;
                }
            }
            if (bad || !haveMediaHeader || !haveTables) return false;
            track->media = std::move(media);
        }
        if (!atom.Ok()) return false;
    }
    if (bad || !haveHeader || !track->media) return false;
    // Track references name tracks by id, so two tracks with the same id would make them
    // ambiguous.
    if (movie.FindTrack(track->id)) return false;

    // Edit lengths are in movie time; keep them as media time, within the media. A track without
    // an edit list plays its whole media when its header gives it a duration.
    const MediaRecord& media = *track->media;
    // The length of 0 is a placeholder: without an edit list the loop below does not look at it
    // and takes everything from the start time to the end of the media.
    if (!haveEdits && headerDuration > 0 && media.duration > 0) segments.push_back({0, 0});
    for (const EditSegment& segment : segments) {
        if (segment.mediaTime >= media.duration) return false;
        int64_t length = media.duration - segment.mediaTime;
        if (haveEdits) {
            // Converts from movie to media time, rounded to the nearest unit: a length of 5 at
            // movie scale 600 gives (5 * 1000 + 300) / 600 = 8 at media scale 1000. The 128-bit
            // type holds the product of a full 64-bit length and the scale.
            const __int128 scaled = (__int128(segment.length) * media.scale + movie.scale / 2) / movie.scale;
            // An edit that would run past the end of the media, for instance through rounding, is
            // cut there.
            length = std::min<int64_t>(length, scaled > INT64_MAX ? INT64_MAX : int64_t(scaled));
        }
        // An edit that comes out empty after conversion is dropped.
        if (length > 0) track->edits.push_back({segment.mediaTime, length});
    }
    // Keeps the next free id above every id read; at the largest 32-bit value it stays put, since
    // adding 1 would overflow.
    movie.nextTrackId = std::max(movie.nextTrackId, track->id == INT32_MAX ? INT32_MAX : track->id + 1);
    movie.tracks.push_back(std::move(track));
    return true;
}

bool ReadUserData(BeReader udta, MovieRecord& movie) {
    uint32_t type = 0;
    BeReader item(nullptr, 0);
    bool bad = false;
    while (NextAtom(udta, &type, &item, &bad)) {
        // Copies the bytes, because the header buffer they lie in is released when ReadMovieFile
        // returns.
        movie.userData.items.push_back({type, std::vector<uint8_t>(item.Here(), item.Here() + item.Remaining())});
    }
    // A list may end in a 32-bit zero instead of an atom.
    return !bad || udta.Remaining() == 4;
}

OSErr ReadMovieHeader(const std::vector<uint8_t>& bytes, int64_t fileSize, MovieRecord& movie) {
    BeReader moov(bytes.data(), bytes.size());
    uint32_t type = 0;
    BeReader atom(nullptr, 0);
    bool bad = false;
    bool haveHeader = false;
    bool wide = false;
    int tracks = 0;
    uint64_t samples = 0;
    while (NextAtom(moov, &type, &atom, &bad)) {
        if (type == FourCC("mvhd")) {
            if (!ReadVersion(atom, nullptr, &wide)) return kErrBadMovie;
            ReadTime(atom, wide);
            ReadTime(atom, wide);
            movie.scale = TimeScale(atom.U32());
            if (!atom.Ok() || movie.scale <= 0) return kErrBadMovie;
            haveHeader = true;
        } else if (type == FourCC("trak")) {
            // The first test also sets the order: a track that comes before 'mvhd' is refused, as
            // the movie's scale would still be unknown when its edits are converted.
            if (!haveHeader || ++tracks > kMaxTracks || !ReadTrack(atom, movie, fileSize)) return kErrBadMovie;
            // The tables were limited for one track; this sum holds the same limit for all tracks
            // together.
            samples += movie.tracks.back()->media->samples.size();
            if (samples > kMaxSamples) return kErrBadMovie;
        } else if (type == FourCC("udta")) {
            if (!ReadUserData(atom, movie)) return kErrBadMovie;
        } else if (type == FourCC("cmov")) {
            return kErrBadMovie;  // compressed movie headers are not read here
        }
    }
    return bad || !haveHeader ? kErrBadMovie : kNoErr;
}

}  // namespace

// Opens the file as a byte source whose descriptor is closed when the last owner lets go of it. On
// failure the result is null and `error` tells why.
std::shared_ptr<const ByteSource> OpenFileSource(const std::string& path, OSErr* error) {
    const int fd = MvOpenRegularFile(path);
    if (fd < 0) {
        *error = errno == ENOENT || errno == ENOTDIR  ? kErrFileNotFound
                 : errno == EISDIR || errno == ENODEV ? kErrParam
                                                      : kErrIo;
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        *error = kErrIo;
        return nullptr;
    }
    try {
        // Once the source exists it owns the descriptor; until then the error paths have to close
        // it by hand.
        auto source = std::make_shared<FileSource>(fd, int64_t(info.st_size));
        *error = kNoErr;
        return source;
    } catch (const std::bad_alloc&) {
        ::close(fd);
        *error = kErrMemFull;
        return nullptr;
    }
}

// Checks the path first, so that a wrong one gets an error of its own, then leaves the work to
// WriteAll. No file is created when one of these checks fails.
OSErr WriteMovieFile(const MovieRecord& movie, const std::string& path, bool replace) {
    // A path that ends in a slash names a folder and leaves no file name to write to.
    if (path.empty() || path.back() == '/') return kErrParam;
    struct stat info {};
    if (!replace && ::stat(path.c_str(), &info) == 0) return kErrFileExists;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        // "/films/a.mov" gives the folder "/films", and "/a.mov" gives "/" rather than an empty
        // string. A path without a slash lies in the current folder and needs no check.
        const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kErrFolderNotFound;
    }
    try {
        return WriteAll(movie, path);
    } catch (const std::bad_alloc&) {
        return kErrMemFull;
    }
}

OSErr ReadMovieFile(const std::shared_ptr<const ByteSource>& source, std::unique_ptr<MovieRecord>* movie) {
    // Cleared first, so the caller finds null after any error.
    movie->reset();
    const int64_t fileSize = source->Size();
    try {
        // Find the movie header among the top-level atoms, reading only their headers.
        int64_t at = 0;
        // Fewer than 8 trailing bytes cannot hold an atom and end the search. A file smaller than
        // 8 bytes does not enter the loop and is answered with kErrBadMovie.
        while (at <= fileSize - 8) {
            uint8_t head[16];
            if (!source->Read(at, head, 8)) return kErrIo;
            uint64_t size = ReadBe32(head);
            const uint32_t type = ReadBe32(head + 4);
            uint64_t header = 8;
            if (size == 1) {
                if (at > fileSize - 16 || !source->Read(at + 8, head + 8, 8)) return kErrBadMovie;
                size = uint64_t(ReadBe32(head + 8)) << 32 | ReadBe32(head + 12);
                header = 16;
            } else if (size == 0) {
                size = uint64_t(fileSize - at);
            }
            // Requiring at least the header's size makes every step go forward, so the loop comes
            // to an end; the upper limit keeps `at` within the file.
            if (size < header || size > uint64_t(fileSize - at)) return kErrBadMovie;
            // The first 'moov' decides the result, and atoms before it are skipped by their size,
            // so the data may lie before or after the header.
            if (type == FourCC("moov")) {
                if (size - header > kMaxMovieHeaderBytes) return kErrBadMovie;
                std::vector<uint8_t> bytes(size_t(size - header));
                if (!source->Read(at + int64_t(header), bytes.data(), int64_t(bytes.size()))) return kErrIo;
                auto read = std::make_unique<MovieRecord>();
                // The starting value for a movie without tracks; ReadTrack raises it for each
                // track it adds.
                read->nextTrackId = 1;
                const OSErr error = ReadMovieHeader(bytes, fileSize, *read);
                if (error != kNoErr) return error;
                // The samples hold positions rather than bytes, so each media needs the source to
                // fetch them later.
                for (const auto& track : read->tracks) track->media->source = source;
                *movie = std::move(read);
                return kNoErr;
            }
            at += int64_t(size);
        }
        return kErrBadMovie;
    } catch (const std::bad_alloc&) {
        return kErrMemFull;
    } catch (const std::length_error&) {
        // A vector size beyond what the container can hold is reported like a lack of memory.
        return kErrMemFull;
    }
}

}  // namespace MvQt
