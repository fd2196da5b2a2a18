// What the VR movie tests share: a reader of movie files and atom containers of their own
// (independent of the movie layer's reader, so that the bytes the writer put into the file are
// what is checked), field readers, and pictures and images to make movies of.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/CqdImage.h"
#include "platform/tests/MvQtTestSupport.h"

namespace qtvr_test {

using Bytes = std::vector<uint8_t>;

// Each byte is widened before its shift, so a first byte of 0x80 or more never reaches the sign
// bit of an int. No length is passed: the caller must know that four bytes are there.
inline uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
// The top byte becomes the first character: 0x6D6F6F76 gives "moov". The overload below goes the
// other way.
inline std::string Code(uint32_t v) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (24 - 8 * i));
    return s;
}
// Reads exactly four bytes, so the text must have at least that many.
inline uint32_t Code(const char* text) { return Be32(reinterpret_cast<const uint8_t*>(text)); }

// Reads big-endian fields one after the other; reading past the end fails the test.
class Fields {
public:
    // Only a reference to the bytes is kept, so the vector must outlive the reader; a temporary
    // would dangle.
    Fields(const Bytes& bytes, size_t at = 0) : m_bytes(bytes), m_at(at) {}
    // Take has already moved the position on, so the field lies just behind it: a read at 4 moves
    // to 6 and takes bytes 4 and 5. A failed read gives 0 and leaves the position where it was,
    // which lets the parse run on after the recorded failure.
    uint32_t U16() { return Take(2) ? Be16(&m_bytes[m_at - 2]) : 0; }
    uint32_t U32() { return Take(4) ? Be32(&m_bytes[m_at - 4]) : 0; }
    int32_t I32() { return int32_t(U32()); }
    // The bits are reinterpreted, not converted: 0x3F800000 reads as 1.0.
    float F32() { return std::bit_cast<float>(U32()); }
    std::string Text(size_t count) {
        if (!Take(count)) return {};
        return std::string(reinterpret_cast<const char*>(&m_bytes[m_at - count]), count);
    }
    void Skip(size_t count) { Take(count); }
    size_t Left() const { return m_bytes.size() - m_at; }

private:
    // The limit is the end of the vector given: the file's end for a reader over a whole file, the
    // atom's end for one over an atom's data.
    bool Take(size_t count) {
        EXPECT_LE(m_at + count, m_bytes.size()) << "field past the end of its atom";
        // EXPECT_LE only records the failure and carries on, so the access itself has to be
        // stopped here.
        if (m_at + count > m_bytes.size()) return false;
        m_at += count;
        return true;
    }
    const Bytes& m_bytes;
    size_t m_at;
};

// --- atom containers ---------------------------------------------------------------------------

struct QtAtom {
    uint32_t type = 0;
    int32_t id = 0;
    Bytes data;
    std::vector<QtAtom> children;

    // The index-th (from 1) child of the type, or null.
    const QtAtom* Child(const char* code, int index = 1) const {
        // The index falls only when the type matches, because && skips the decrement otherwise.
        // With types a, b, a, asking for the second a gives the third child. The pointer is good
        // only while this vector is unchanged.
        for (const QtAtom& child : children) {
            if (child.type == Code(code) && --index == 0) return &child;
        }
        return nullptr;
    }
    std::vector<std::string> ChildTypes() const {
        std::vector<std::string> types;
        for (const QtAtom& child : children) types.push_back(Code(child.type));
        return types;
    }
};

// The 20-byte header holds size, type and id, two bytes passed over, the child count at 14 and
// four more bytes passed over. False means malformed, with the atom perhaps partly filled; it is
// ParseContainer that turns this into a test failure.
inline bool ParseQtAtom(const uint8_t* p, size_t size, QtAtom* atom) {
    if (size < 20) return false;
    const uint32_t atomSize = Be32(p);
    // The lower limit keeps every step forward at least a header long; the upper one keeps an atom
    // inside its parent, which passes down only the room it has left.
    if (atomSize < 20 || atomSize > size) return false;
    atom->type = Be32(p + 4);
    atom->id = int32_t(Be32(p + 8));
    const uint16_t children = Be16(p + 14);
    // An atom holds either data or children. A leaf of size 24 has 4 data bytes; a parent's data
    // stays empty.
    if (children == 0) {
        atom->data.assign(p + 20, p + atomSize);
        return true;
    }
    size_t at = 20;
    for (uint16_t i = 0; i < children; ++i) {
        QtAtom child;
        if (!ParseQtAtom(p + at, atomSize - at, &child)) return false;
        // The recursive call has checked this size against the room left, so the position cannot
        // pass atomSize and the subtraction above cannot wrap.
        at += Be32(p + at);
        atom->children.push_back(std::move(child));
    }
    // The children must fill the parent exactly: two of 20 bytes need a parent of 60.
    return at == atomSize;
}

// A serialised container: the 12-byte header, then the root 'sean'.
inline QtAtom ParseContainer(const uint8_t* p, size_t size) {
    QtAtom root;
    EXPECT_GE(size, 12u + 20u);
    // The expectation above does not stop the function, so short input leaves here before its root
    // is read.
    if (size < 32) return root;
    EXPECT_TRUE(ParseQtAtom(p + 12, size - 12, &root)) << "malformed atom container";
    EXPECT_EQ(Code(root.type), "sean");
    EXPECT_EQ(12 + Be32(p + 12), size) << "bytes after the container's root";
    return root;
}
inline QtAtom ParseContainer(const Bytes& bytes, size_t from = 0) {
    return ParseContainer(bytes.data() + from, bytes.size() - from);
}

// --- movie files -------------------------------------------------------------------------------

struct FileSample {
    Bytes bytes;
    uint32_t duration = 0;
    // Subtract one to index FileTrack::descriptions.
    uint32_t description = 0;  // from 1
};

struct FileTrack {
    uint32_t id = 0;
    uint32_t flags = 0;  // of the track header: bit 0 enabled
    uint32_t volume = 0;
    // Fixed point: 640 pixels are stored as 0x02800000.
    uint32_t width = 0;  // 16.16
    uint32_t height = 0;
    uint32_t handler = 0;
    uint32_t timeScale = 0;
    uint32_t mediaDuration = 0;
    // Reference type to the ids of the tracks referred to, in file order.
    std::map<std::string, std::vector<uint32_t>> references;
    // Each is kept whole, with its leading size and format code; ReadPictureDescription counts on
    // that.
    std::vector<Bytes> descriptions;
    std::vector<FileSample> samples;

    bool Enabled() const { return (flags & 1) != 0; }
};

struct FileMovie {
    bool ok = false;
    uint32_t timeScale = 0;
    std::vector<std::string> topLevel;
    std::vector<FileTrack> tracks;
    // A list rather than a map, so order and repeated types survive; UserData returns the first
    // match.
    std::vector<std::pair<std::string, Bytes>> userData;

    const FileTrack* TrackOf(const char* handler, int index = 1) const {
        for (const FileTrack& t : tracks) {
            if (t.handler == Code(handler) && --index == 0) return &t;
        }
        return nullptr;
    }
    const Bytes* UserData(const std::string& type) const {
        for (const auto& [t, bytes] : userData) {
            if (t == type) return &bytes;
        }
        return nullptr;
    }
};

struct Span {
    // Counted from the start of the file, so spans found at one level can be handed straight to
    // Children for the next.
    size_t at = 0;  // payload
    size_t size = 0;
};

inline std::map<std::string, std::vector<Span>> Children(const Bytes& file, Span span) {
    std::map<std::string, std::vector<Span>> out;
    size_t at = span.at;
    const size_t end = span.at + span.size;
    while (at + 8 <= end) {
        const size_t size = Be32(&file[at]);
        // A size below 8 would make the payload size wrap, and 0 would never advance. The special
        // sizes 0 (to the end) and 1 (64-bit size follows) are therefore rejected too.
        if (size < 8 || at + size > end) {
            ADD_FAILURE() << "atom size out of its parent at " << at;
            break;
        }
        // An atom at 100 of size 108 is stored as position 108, size 100.
        out[Code(Be32(&file[at + 4]))].push_back({at + 8, size - 8});
        at += size;
    }
    return out;
}

inline Span One(const std::map<std::string, std::vector<Span>>& atoms, const std::string& type) {
    auto found = atoms.find(type);
    EXPECT_TRUE(found != atoms.end() && found->second.size() == 1) << "expected one '" << type << "'";
    // A missing atom gives an empty span at 0, so parsing goes on with meaningless values but the
    // failure is already recorded. Of duplicates, the first is used.
    return found != atoms.end() && !found->second.empty() ? found->second.front() : Span{};
}

inline FileTrack ParseTrack(const Bytes& file, Span trak) {
    FileTrack track;
    const auto atoms = Children(file, trak);
    const Span tkhd = One(atoms, "tkhd");
    Fields header(file, tkhd.at);
    const uint32_t versionFlags = header.U32();
    track.flags = versionFlags & 0xFFFFFF;
    // Version 1 headers store their times and duration in 64 bits, which shifts every later field.
    const bool wide = (versionFlags >> 24) == 1;
    header.Skip(wide ? 16 : 8);
    track.id = header.U32();
    // Reserved, duration, reserved, then layer and alternate group.
    header.Skip(4 + (wide ? 8 : 4) + 8 + 4);
    track.volume = header.U16();
    // Reserved, then the matrix of nine 32-bit values.
    header.Skip(2 + 36);
    track.width = header.U32();
    track.height = header.U32();

    if (atoms.count("tref")) {
        for (const auto& [type, spans] : Children(file, atoms.at("tref").front())) {
            for (size_t i = 0; i + 4 <= spans.front().size; i += 4)
                track.references[type].push_back(Be32(&file[spans.front().at + i]));
        }
    }
    const auto mdia = Children(file, One(atoms, "mdia"));
    Fields mdhd(file, One(mdia, "mdhd").at);
    const bool wideMedia = (mdhd.U32() >> 24) == 1;
    mdhd.Skip(wideMedia ? 16 : 8);
    track.timeScale = mdhd.U32();
    // The comma operator reads the high word first and drops it, keeping the low 32 bits.
    track.mediaDuration = wideMedia ? (mdhd.U32(), mdhd.U32()) : mdhd.U32();
    Fields hdlr(file, One(mdia, "hdlr").at);
    hdlr.Skip(8);
    track.handler = hdlr.U32();

    const auto stbl = Children(file, One(Children(file, One(mdia, "minf")), "stbl"));
    Fields stsd(file, One(stbl, "stsd").at);
    stsd.Skip(4);
    const Span stsdSpan = One(stbl, "stsd");
    // Past version, flags and entry count; each entry starts with its own size, which leads to the
    // next.
    size_t at = stsdSpan.at + 8;
    for (uint32_t n = stsd.U32(), i = 0; i < n; ++i) {
        const size_t size = Be32(&file[at]);
        track.descriptions.emplace_back(file.begin() + long(at), file.begin() + long(at + size));
        at += size;
    }
    std::vector<uint32_t> durations;
    Fields stts(file, One(stbl, "stts").at);
    stts.Skip(4);
    for (uint32_t n = stts.U32(), i = 0; i < n; ++i) {
        const uint32_t count = stts.U32();
        const uint32_t duration = stts.U32();
        // Runs are unrolled to one duration per sample: 3 of 100 and 1 of 50 become 100, 100, 100,
        // 50.
        durations.insert(durations.end(), count, duration);
    }
    Fields stsz(file, One(stbl, "stsz").at);
    stsz.Skip(4);
    const uint32_t uniform = stsz.U32();
    const uint32_t count = stsz.U32();
    std::vector<uint32_t> sizes(count, uniform);
    // A uniform size of 0 means that a table with one size per sample follows; otherwise the
    // filled vector already is the answer.
    if (uniform == 0) {
        for (uint32_t& size : sizes) size = stsz.U32();
    }
    std::vector<uint64_t> chunks;
    if (stbl.count("co64")) {
        Fields co64(file, stbl.at("co64").front().at);
        co64.Skip(4);
        for (uint32_t n = co64.U32(), i = 0; i < n; ++i) chunks.push_back(uint64_t(co64.U32()) << 32 | co64.U32());
    } else {
        Fields stco(file, One(stbl, "stco").at);
        stco.Skip(4);
        for (uint32_t n = stco.U32(), i = 0; i < n; ++i) chunks.push_back(stco.U32());
    }
    struct Run {
        uint32_t first, perChunk, description;
    };
    std::vector<Run> runs;
    Fields stsc(file, One(stbl, "stsc").at);
    stsc.Skip(4);
    // Braced initialisers are evaluated left to right, so the three reads land in the right
    // members; function arguments would not promise that order.
    for (uint32_t n = stsc.U32(), i = 0; i < n; ++i) runs.push_back({stsc.U32(), stsc.U32(), stsc.U32()});
    EXPECT_EQ(durations.size(), count);
    size_t sample = 0;
    for (size_t chunk = 0; chunk < chunks.size(); ++chunk) {
        const Run* run = nullptr;
        for (const Run& r : runs) {
            // The last run starting at or before this chunk, counted from 1, applies, which relies
            // on ascending runs. With runs 1 (3 samples) and 5 (2 samples), chunks 1 to 4 hold 3
            // each and later ones 2.
            if (r.first <= chunk + 1) run = &r;
        }
        if (!run) break;
        uint64_t offset = chunks[chunk];
        for (uint32_t i = 0; i < run->perChunk && sample < count; ++i, ++sample) {
            FileSample s;
            EXPECT_LE(offset + sizes[sample], file.size());
            if (offset + sizes[sample] > file.size()) return track;
            s.bytes.assign(file.begin() + long(offset), file.begin() + long(offset + sizes[sample]));
            s.duration = sample < durations.size() ? durations[sample] : 0;
            s.description = run->description;
            // Samples lie back to back in a chunk: at 1000 with sizes 200 and 300, the second
            // starts at 1200.
            offset += sizes[sample];
            track.samples.push_back(std::move(s));
        }
    }
    EXPECT_EQ(track.samples.size(), count);
    return track;
}

inline FileMovie ParseMovie(const std::string& path) {
    FileMovie movie;
    const Bytes file = mvqt_test::ReadFile(path);
    if (file.empty()) {
        ADD_FAILURE() << "no movie at " << path;
        return movie;
    }
    // Walked separately because the map from Children sorts by type and loses the order of the
    // atoms.
    for (size_t at = 0; at + 8 <= file.size();) {
        movie.topLevel.push_back(Code(Be32(&file[at + 4])));
        const size_t size = Be32(&file[at]);
        if (size < 8) break;
        at += size;
    }
    const auto top = Children(file, {0, file.size()});
    const auto moov = Children(file, One(top, "moov"));
    Fields mvhd(file, One(moov, "mvhd").at);
    mvhd.Skip(4 + 8);
    movie.timeScale = mvhd.U32();
    if (moov.count("trak")) {
        for (const Span& trak : moov.at("trak")) movie.tracks.push_back(ParseTrack(file, trak));
    }
    if (moov.count("udta")) {
        const Span udta = moov.at("udta").front();
        for (size_t at = udta.at; at + 8 <= udta.at + udta.size;) {
            const size_t size = Be32(&file[at]);
            if (size < 8) break;
            movie.userData.push_back(
                {Code(Be32(&file[at + 4])), Bytes(file.begin() + long(at + 8), file.begin() + long(at + size))});
            at += size;
        }
    }
    // HasFailure covers the whole running test, so an earlier failure also makes this false.
    movie.ok = !::testing::Test::HasFailure();
    return movie;
}

// The fields of a picture sample description that tell how its tiles were compressed.
struct PictureDescription {
    std::string codec;
    uint32_t spatialQuality = 0;
    uint32_t depth = 0;
};
inline PictureDescription ReadPictureDescription(const Bytes& description) {
    PictureDescription d;
    Fields f(description);
    f.Skip(4);
    d.codec = f.Text(4);
    f.Skip(6 + 2 + 4 + 4 + 4);  // reserved, data reference, version, vendor, temporal quality
    d.spatialQuality = f.U32();
    f.Skip(4 + 8 + 4 + 2 + 32);  // size, resolution, data size, frame count, name
    // The skips add up to 82, so the description needs at least 84 bytes.
    d.depth = f.U16();
    return d;
}

// --- pictures ------------------------------------------------------------------------------------

// A photograph-like picture whose colours depend on `seed`, so that faces tell apart.
inline mvqt_test::Picture SeededPicture(int32_t width, int32_t height, int seed) {
    // Seeds 0 to 5 keep all channels within 0 to 255; at 6 the second could reach 204 + 60 = 264
    // and wrap.
    mvqt_test::Picture picture(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = picture.At(x, y);
            // Smooth changes only: a colour that wrapped round would draw sharp edges.
            p[0] = uint8_t(std::lround(p[0] * 0.7 + 15 * seed));
            p[1] = uint8_t(std::lround(p[1] * 0.8 + 10 * seed));
            p[2] = uint8_t(255 - p[2] / 2 - 8 * seed);
        }
    }
    return picture;
}

// An RGBA8 image whose buffer holds the picture top row first, as the movie maker reads images.
inline std::unique_ptr<CqdImageRGBA8> ImageOf(const mvqt_test::Picture& picture) {
    auto image = std::make_unique<CqdImageRGBA8>(picture.width, picture.height);
    // Copied row by row because the image's stride may differ from width times 4.
    for (int32_t y = 0; y < picture.height; ++y)
        std::memcpy(image->GetPixels() + size_t(y) * size_t(image->stride), picture.At(0, y),
                    size_t(picture.width) * 4);
    return image;
}

}  // namespace qtvr_test
