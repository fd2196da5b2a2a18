/*
 * Presents numbered image files, a single file or an AVI movie as one series of frames, decoded on
 * demand and kept in the shared cache. Opening records the size, pixel type and frame range from a
 * header; a frame file of another size is refused later. A request checks the frame number, tries
 * the cached handle, and otherwise loads, converts, de-interlaces and registers the image.
 * m_frames holds cache handles rather than images, so an entry can outlive its image. Functions
 * ending in Locked expect the caller to hold m_mutex. The free functions at the end turn a picked
 * file name into a pattern and range.
 */
#include "image/CqdImageSequence.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "image/CqdImageConversion.h"
#include "image/CqdImageOperations.h"
#include "image/CqdLoaderRegistry.h"
#include "platform/MvAviReader.h"
#include "platform/MvRegularFile.h"

namespace {

// Assembled from single bytes, so it works at any alignment and on any host byte order.
std::uint32_t GetU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t GetU16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal value of a digit run, or -1 when it does not fit a frame number.
long long DigitValue(const std::string& digits) {
    long long value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Tested after each digit, so the value cannot grow far enough to overflow long long,
        // however long the run is. "2147483648" gives -1.
        if (value > INT_MAX) return -1;
    }
    return value;
}

// Zero-filled to at least `width` characters, after the sign, as a zero-filled integer conversion prints it.
std::string FormatNumber(int n, int width) {
    std::string text = std::to_string(n);
    // The zeros go in after a minus sign: -5 at width 4 becomes "-005", and 7 becomes "0007".
    if (text.size() < size_t(width)) text.insert(n < 0 ? 1 : 0, size_t(width) - text.size(), '0');
    return text;
}

// Frame file names are built from the stored pattern by substitution, never by handing it to printf: the pattern
// holds the user's folder and file names, where a "%" is just a character (doubled in the stored form).
std::string ExpandPattern(const std::string& pattern, int n) {
    // Only the first conversion or list is substituted; after it, doubled percent signs are undone
    // and all else is copied. "a%%b.%04d.png" with n = 12 gives "a%b.0012.png".
    std::string name;
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '%') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
                name += '%';
                i += 2;
                continue;
            }
            // "%d" or "%0Nd": the one conversion; the rest of the pattern is text.
            size_t j = i + 1;
            int width = 0;
            bool zero = false;
            if (j < pattern.size() && pattern[j] == '0') {
                zero = true;
                ++j;
            }
            // The limit stops the width before it can overflow. If further digits follow, no 'd'
            // is found at j and the percent sign is taken as text.
            while (j < pattern.size() && IsDigit(pattern[j]) && width < 100000)
                width = width * 10 + (pattern[j++] - '0');
            if (j < pattern.size() && pattern[j] == 'd') {
                std::string number = zero ? FormatNumber(n, width) : std::to_string(n);
                // Without the leading zero the number is padded with spaces on the left: "%4d"
                // turns 12 into two spaces and "12".
                if (!zero && number.size() < size_t(width)) number.insert(0, size_t(width) - number.size(), ' ');
                name += number;
                for (i = j + 1; i < pattern.size(); ++i) {
                    name += pattern[i];
                    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') ++i;
                }
                return name;
            }
            name += c;
            ++i;
            continue;
        }
        if (c == '[') {
            // One character of the list per frame, counted from 0; a number past the list, or a list that is
            // never closed, names no file.
            const size_t close = pattern.find(']', i + 1);
            // For "[abc]" the list length close - i - 1 is 3, so n = 0, 1 and 2 pick a, b and c,
            // and 3 gives the empty name.
            if (close == std::string::npos || n < 0 || size_t(n) >= close - i - 1) return std::string();
            name += pattern[i + 1 + size_t(n)];
            for (i = close + 1; i < pattern.size(); ++i) {
                name += pattern[i];
                if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') ++i;
            }
            return name;
        }
        name += c;
        ++i;
    }
    return name;
}

bool Readable(const std::string& name, std::string* why = nullptr) {
    const int fd = MvOpenRegularFile(name, why);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

CqdImageSequence::CqdImageSequence() : m_cache(CqdCacheManager::GetInstance()) {}

// A constructor has no result to return, so a failed open is kept in m_openError and becomes the
// message of later frame requests. The type mask is set before the open and is not changed by it.
CqdImageSequence::CqdImageSequence(const CqdString& pattern, int first, int last, int step, int fieldMode, int typeMask)
    : m_typeMask(typeMask), m_cache(CqdCacheManager::GetInstance()) {
    OpenPattern(pattern, first, last, step, fieldMode);
}

CqdImageSequence::CqdImageSequence(const CqdString& movieName, int fieldMode, int typeMask)
    : m_typeMask(typeMask), m_cache(CqdCacheManager::GetInstance()) {
    OpenMovie(movieName, fieldMode);
}

// The decoded frames live in the shared cache and would stay there after this object, so they are
// removed here even when the sequence is no longer open.
CqdImageSequence::~CqdImageSequence() {
    if (m_open) Close();
    FlushFrames();
}

// Leaves m_error alone, because a failed open resets the fields after the reason has been
// recorded. Clearing m_frames only forgets the handles; cached images have to be flushed
// beforehand. The type mask also survives, so it applies to the next source.
void CqdImageSequence::ResetLocked() {
    m_frames.clear();
    m_movieReader.reset();
    m_pattern.Empty();
    m_sourceName.Empty();
    m_singleFile = false;
    m_first = m_last = 0;
    m_step = 1;
    m_width = m_height = 0;
    m_sourceType = ImageTypeFloat;
    m_fieldMode = 0;
    m_open = false;
    m_movie = false;
    m_sizeRefusal.clear();
}

int CqdImageSequence::Close() {
    std::lock_guard lock(m_mutex);
    const bool wasOpen = m_open;
    // Flushing comes first, since the reset drops the handles needed to remove the images from the
    // cache.
    FlushFramesLocked();
    ResetLocked();
    return wasOpen ? 0 : -1;
}

bool CqdImageSequence::FrameNumberValid(int n) const {
    if (n < m_first || n > m_last || m_step < 1) return false;
    // Subtracted in 64 bits, because a negative first frame and a large n could overflow int. With
    // first 1, last 10 and step 3, the valid numbers are 1, 4, 7 and 10.
    return (std::int64_t{n} - m_first) % m_step == 0;
}

CqdString CqdImageSequence::GetFrameFileName(int n) const {
    if (m_pattern.IsEmpty() || !FrameNumberValid(n)) return CqdString();
    // These names are stored as given, without doubled percent signs, so expanding them would
    // alter names that contain a percent sign or a bracket.
    if (m_singleFile || m_movie) return m_pattern;
    return CqdString(ExpandPattern(m_pattern.GetMultiByte(), n));
}

int CqdImageSequence::OpenPattern(const CqdString& name, int first, int last, int step, int fieldMode) {
    const int result = OpenPatternSource(name, first, last, step, fieldMode);
    std::lock_guard lock(m_mutex);
    // Every later frame request clears m_error, so the reason for the failed open is kept
    // separately for those requests to repeat.
    m_openError = result == 0 ? std::string() : m_error;
    return result;
}

int CqdImageSequence::OpenPatternSource(const CqdString& name, int first, int last, int step, int fieldMode) {
    // Frames of what was open before were made from another source.
    Close();
    std::lock_guard lock(m_mutex);
    m_error.clear();
    if (name.IsEmpty()) {
        FailLocked("no file name");
        return -1;
    }
    if (step < 1) {
        FailLocked("a frame step below 1");
        return -1;
    }
    const std::string narrow = name.GetMultiByte();
    std::string why;
    // Tried before the wildcards, so an existing file whose name contains '#' or '[' opens as
    // itself when a single frame is asked for. The reason is filled in only on this path; with a
    // range, `why` stays empty.
    if (first == last && Readable(narrow, &why)) {
        m_singleFile = true;
        m_pattern = name;
        m_sourceName = name;
    } else if (name.FindOneOf(CqdString("*#[")) >= 0) {
        // A bracket list passes through the conversion as it is and is resolved for each frame in
        // ExpandPattern.
        m_pattern = ConvertWildcardPattern(name);
        m_sourceName = name;
    } else {
        // A plain name names one file; without it there is nothing to open. A single file says
        // why it cannot be read (gone, a named pipe, a directory).
        FailLocked(why.empty() ? "\"" + narrow + "\" is neither a readable file nor a numbered pattern"
                               : "\"" + narrow + "\": " + why);
        return -1;
    }
    // The range and step must be in place before the header is read, because GetFrameFileName
    // checks the frame number against them and gives an empty name for one outside.
    m_last = last;
    m_fieldMode = fieldMode;
    m_first = first;
    m_step = step;
    m_movie = false;

    // The first frame's header gives the size; its pixels are decoded when a frame is asked for.
    CqdImageInfo info;
    if (CqdLoaderRegistry::Instance().ReadInfo(GetFrameFileName(first).ToUtf8(), info, &m_error)) {
        m_width = info.width;
        m_height = info.height;
        m_sourceType = info.type;
        m_open = true;
        return 0;
    }
    // Undoes the fields set above, so that a failed open leaves no half-described source. The
    // loader's reason in m_error survives this.
    ResetLocked();
    return -1;
}

int CqdImageSequence::OpenMovie(const CqdString& fileName, int fieldMode) {
    const int result = OpenMovieSource(fileName, fieldMode);
    std::lock_guard lock(m_mutex);
    m_openError = result == 0 ? std::string() : m_error;
    return result;
}

int CqdImageSequence::OpenMovieSource(const CqdString& fileName, int fieldMode) {
    // Close takes the mutex itself, so it runs before the lock below is taken.
    Close();
    std::lock_guard lock(m_mutex);
    m_error.clear();
    if (fileName.IsEmpty()) {
        FailLocked("no file name");
        return -1;
    }
    std::string why;
    std::unique_ptr<MvAviReader> reader = MvAviReader::Open(fileName.GetMultiByte(), &why);
    if (!reader) {
        FailLocked(why.empty() ? "no video stream of the movie can be read" : why);
        return -1;
    }
    m_width = reader->GetWidth();
    m_height = reader->GetHeight();
    // The frame type follows the decoded bitmaps' depth (see LoadMovieFrame).
    m_sourceType = reader->GetBitCount() == 32 ? ImageTypeRGBA8 : ImageTypeRGB8;
    m_first = reader->GetStart();
    // The last frame is start + length - 1, summed in 64 bits so that the intermediate value
    // cannot overflow: start 0 and length 250 give 249.
    m_last = int(std::int64_t{reader->GetStart()} + reader->GetLength() - 1);
    m_step = 1;
    m_fieldMode = fieldMode;
    m_movie = true;
    m_pattern = fileName;
    m_sourceName = fileName;
    // The local reader is empty after the move, so everything read from it has to come before this
    // line.
    m_movieReader = std::move(reader);
    m_open = true;
    return 0;
}

// Gives an empty pin so that a frame request can record its reason and return in one statement;
// the open functions ignore the result.
CqdCachePin<CqdImage> CqdImageSequence::FailLocked(std::string reason) {
    m_error = std::move(reason);
    return {};
}

// Returns a copy made under the lock, since a request on another thread may replace the text at
// any moment.
std::string CqdImageSequence::GetErrorMessage() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

// The type frames have after conversion by the type mask, which can differ from that of the file.
// A closed sequence reports float.
ImageTypeCode CqdImageSequence::GetFrameType() const {
    return m_open ? ConvertedImageType(m_sourceType, m_typeMask) : ImageTypeFloat;
}

CqdCachePin<CqdImage> CqdImageSequence::FindCachedFrameLocked(int n) {
    const auto it = m_frames.find(n);
    if (it == m_frames.end()) return {};
    // Finding and pinning are one step: a successful pin is what proves the image is still in the
    // cache, and it goes straight to the caller.
    if (CqdCachePin<CqdImage> image{m_cache.Pin(it->second)}) return image;
    // Evicted since it was delivered.
    m_frames.erase(it);
    return {};
}

std::unique_ptr<CqdImage> CqdImageSequence::LoadMovieFrame(int n) {
    std::vector<std::uint8_t> packed;
    if (!m_movieReader || !m_movieReader->GetFrame(n, packed)) return nullptr;
    // The bitmap comes from a hostile file through the decoder: every figure is checked against the movie's
    // header before a byte is read.
    if (packed.size() < size_t(MvAviReader::kInfoHeaderSize)) return nullptr;
    const std::uint8_t* h = packed.data();
    const std::uint32_t headerSize = GetU32(h);
    // Width and height are signed in this header, so a negative height is compared as a negative
    // number and not as a huge one.
    const std::int64_t width = std::int32_t(GetU32(h + 4));
    const std::int64_t height = std::int32_t(GetU32(h + 8));
    const int bitCount = GetU16(h + 14);
    const std::uint32_t compression = GetU32(h + 16);
    const std::int64_t colours = GetU32(h + 32);
    if (headerSize != std::uint32_t(MvAviReader::kInfoHeaderSize) || width != m_width || height != m_height ||
        compression != 0 || colours > 256 || (bitCount != 8 && bitCount != 24 && bitCount != 32))
        return nullptr;
    // Bitmap rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and
    // are stored in 16.
    const std::int64_t rowBytes = (bitCount / 8 * width + 3) & ~std::int64_t{3};
    const std::int64_t tableBytes = 4 * colours;
    // One test covers header, colour table and all rows, in 64-bit arithmetic. The copies below
    // rely on it and do no further bounds checks on the bitmap.
    if (std::int64_t(packed.size()) < MvAviReader::kInfoHeaderSize + tableBytes + rowBytes * height) return nullptr;
    const std::uint8_t* table = h + MvAviReader::kInfoHeaderSize;
    const std::uint8_t* bits = table + tableBytes;
    const int w = int(width), ht = int(height);

    try {
        if (bitCount == 32) {
            auto image = std::make_unique<CqdImageRGBA8>(w, ht);
            // The bitmap stores its bottom row first, so row i goes to image row ht - 1 - i. Its
            // blue-first channel order is that of the images, which lets whole rows be copied
            // without swapping.
            for (int i = 0; i < ht; ++i) std::memcpy(image->rows[ht - 1 - i], bits + rowBytes * i, size_t(4 * width));
            return image;
        }
        auto image = std::make_unique<CqdImageRGB8>(w, ht);
        if (bitCount == 24) {
            for (int i = 0; i < ht; ++i) std::memcpy(image->rows[ht - 1 - i], bits + rowBytes * i, size_t(3 * width));
            return image;
        }
        for (int y = 0; y < ht; ++y) {
            // Starts from the last stored row, which is the top one of the picture.
            const std::uint8_t* index = bits + rowBytes * (ht - 1 - y);
            CqdColor* out = image->Row(y);
            for (int x = 0; x < w; ++x) {
                // An index past the colour table has no colour of its own: black.
                if (index[x] >= colours) {
                    out[x] = CqdColor();
                    continue;
                }
                const std::uint8_t* entry = table + 4 * index[x];
                // A table entry is blue, green, red and an unused byte, so the channels are passed
                // in reverse to give red first.
                out[x] = CqdColor(entry[2], entry[1], entry[0]);
            }
        }
        return image;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The pin is a temporary that ends with this call, so the bare pointer carries no hold on the
// cached image. PinFrame is the way to keep one in use.
CqdImage* CqdImageSequence::GetFrame(int n) { return PinFrame(n).Get(); }

CqdImage* CqdImageSequence::GetFrameRegion(int n, int x, int y, int w, int h) {
    return PinFrameRegion(n, x, y, w, h).Get();
}

CqdCachePin<CqdImage> CqdImageSequence::PinFrame(int n) {
    std::lock_guard lock(m_mutex);
    return PinFrameLocked(n);
}

void CqdImageSequence::HoldToSize(int width, int height) {
    std::lock_guard lock(m_mutex);
    if (!m_open || (width == m_width && height == m_height)) return;
    // The sequence stays open but each later frame or region request fails with this text, even
    // for frames already cached, because the refusal is tested before the lookup. Closing or
    // reopening clears it.
    m_sizeRefusal = "the picture is " + std::to_string(m_width) + " x " + std::to_string(m_height) +
                    " pixels, where the project's shot is " + std::to_string(width) + " x " + std::to_string(height);
}

// The checks run from the general to the particular, so the message names the first thing that
// stands in the way. m_error is cleared at the start, so it does not keep the reason of an earlier
// request.
CqdCachePin<CqdImage> CqdImageSequence::PinFrameLocked(int n) {
    m_error.clear();
    if (!m_open || m_pattern.IsEmpty())
        return FailLocked(m_openError.empty() ? "the image sequence is not open" : m_openError);
    if (!m_sizeRefusal.empty()) return FailLocked(m_sizeRefusal);
    if (!FrameNumberValid(n)) return FailLocked("frame " + std::to_string(n) + " is not one of the sequence");
    // A cached frame has already been converted and de-interlaced, and the setters for both
    // options flush the cache, so it can be returned as it is.
    if (CqdCachePin<CqdImage> cached = FindCachedFrameLocked(n)) return cached;

    std::unique_ptr<CqdImage> image;
    if (m_movie) {
        image = LoadMovieFrame(n);
        if (!image) return FailLocked("frame " + std::to_string(n) + " of the movie cannot be read");
    } else {
        const std::string file = GetFrameFileName(n).ToUtf8();
        image = CqdLoaderRegistry::Instance().Load(file, &m_error);
        // The loader has already written its reason into m_error, and FailLocked would overwrite
        // it.
        if (!image) return {};
        // Everything that uses the sequence was sized by it: a picture changed since must not be taken for
        // it.
        if (image->width != m_width || image->height != m_height)
            return FailLocked("the picture is " + std::to_string(image->width) + " x " + std::to_string(image->height) +
                              " pixels, no longer " + std::to_string(m_width) + " x " + std::to_string(m_height) +
                              " as when its sequence was opened");
    }
    if (!ConvertImageType(image, m_typeMask))
        return FailLocked("the frame cannot be converted to the sequence's pixel type");
    // Field mode 1 keeps the even rows and mode 2 the odd ones, with the others rebuilt by
    // averaging; other modes leave the frame interlaced.
    if (m_fieldMode == 1 || m_fieldMode == 2) DeInterlaceFields(*image, m_fieldMode == 1, true);

    CqdCachePin<CqdImage> frame{m_cache.RegisterPinned(image.get())};
    if (!frame) return FailLocked("the image cache takes no more objects");  // still ours: freed here
    // Ownership is given up only after the cache has accepted the image. Releasing earlier would
    // leak it on a refusal, and not releasing would free an image the cache still holds.
    image.release();
    m_frames[n] = frame.GetHandle();
    return frame;
}

// Cuts the rectangle from the whole frame when that is cached or comes from a movie, and otherwise
// has the loader read just the region. The result gets no entry in m_frames, so a repeated request
// builds it again and flushing the frames does not reach it.
CqdCachePin<CqdImage> CqdImageSequence::PinFrameRegion(int n, int x, int y, int w, int h) {
    std::lock_guard lock(m_mutex);
    m_error.clear();
    if (!m_open || m_pattern.IsEmpty())
        return FailLocked(m_openError.empty() ? "the image sequence is not open" : m_openError);
    if (!m_sizeRefusal.empty()) return FailLocked(m_sizeRefusal);
    if (!FrameNumberValid(n)) return FailLocked("frame " + std::to_string(n) + " is not one of the sequence");

    std::unique_ptr<CqdImage> region;
    // A movie frame is decoded whole in any case, so it goes through the normal path and is cached
    // for the next region. For files a miss here is no failure; it selects the region load below.
    CqdCachePin<CqdImage> whole = m_movie ? PinFrameLocked(n) : FindCachedFrameLocked(n);
    if (m_movie || whole) {
        if (!whole) return {};
        // The crop needs no conversion or field work, since the whole frame has been through both.
        region = whole->Crop(x, y, w, h, nullptr);
        if (!region) return FailLocked("the rectangle cannot be cut from the frame");
    } else {
        region = CqdLoaderRegistry::Instance().LoadRegion(GetFrameFileName(n).ToUtf8(), x, y, w, h, &m_error);
        if (!region) return {};
        if (!ConvertImageType(region, m_typeMask))
            return FailLocked("the rectangle cannot be converted to the sequence's pixel type");
        if (m_fieldMode == 1 || m_fieldMode == 2) {
            // Row 0 of a region at an odd y is an odd row of the frame: the kept field swaps.
            const bool keepEven = (m_fieldMode == 1) != ((y & 1) != 0);
            // In mode 1 with y = 3, region row 0 is frame row 3, which belongs to the rebuilt
            // field, so the region's odd rows are the ones to keep and keepEven is false.
            DeInterlaceFields(*region, keepEven, true);
        }
    }
    CqdCachePin<CqdImage> result{m_cache.RegisterPinned(region.get())};
    if (!result) return FailLocked("the image cache takes no more objects");
    region.release();
    return result;
}

bool CqdImageSequence::FlushFrames() {
    std::lock_guard lock(m_mutex);
    FlushFramesLocked();
    return true;
}

void CqdImageSequence::FlushFramesLocked() {
    // The images have to be removed while their handles are still known, so the map is cleared
    // afterwards.
    for (const auto& [frame, handle] : m_frames) m_cache.Remove(handle);
    m_frames.clear();
}

bool CqdImageSequence::FlushFrame(int n) {
    std::lock_guard lock(m_mutex);
    const auto it = m_frames.find(n);
    if (it == m_frames.end()) return false;
    // The map entry stays behind; the next lookup drops it when its handle can no longer be
    // pinned. Until then a second call for the same frame also gives true.
    m_cache.Remove(it->second);
    return true;
}

bool CqdImageSequence::SetFieldMode(int mode) {
    if (mode != m_fieldMode) {
        m_fieldMode = mode;
        // Cached frames carry the old field treatment and must be decoded again. Setting the same
        // mode keeps them.
        FlushFrames();
    }
    return true;
}

bool CqdImageSequence::SetTypeMask(int mask) {
    if (mask != m_typeMask) {
        m_typeMask = mask;
        // Frames already converted for the old mask would otherwise be returned with the wrong
        // pixel type.
        FlushFrames();
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const CqdImageSequence& s) {
    out << '\t' << s.m_width << '\t' << s.m_height << '\t';
    // The pattern is written in its stored form, with "%04d" in place of "####" and percent signs
    // of the name doubled.
    out << "f( \"" << s.m_pattern << "\" )\t";
    out << "b( " << s.m_first << ' ' << s.m_last << ' ' << s.m_step << " )\t";
    out << (s.m_fieldMode == 1 ? "-even\n" : s.m_fieldMode == 2 ? "-odd\n" : "\n");
    return out;
}

bool IsAviFile(const CqdString& fileName) {
    std::FILE* file = MvOpenRegularFileStream(fileName.GetMultiByte());
    if (!file) return false;
    std::uint8_t head[12];
    const bool ok = std::fread(head, 1, sizeof head, file) == sizeof head;
    std::fclose(file);
    // The file is recognised by content, not by extension. Bytes 4 to 7 hold the size of the RIFF
    // chunk and are not looked at.
    return ok && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI", 3) == 0;
}

CqdString ConvertWildcardPattern(const CqdString& name) {
    const std::string text = name.GetMultiByte();
    std::string out;
    // Only the first run of '#' or '*' becomes the frame number; later ones stay as text.
    // "50%_####.tif" gives "50%%_%04d.tif", while a run of '*' of any length gives "%d".
    bool converted = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (!converted && (c == '#' || c == '*')) {
            size_t end = i;
            while (end < text.size() && text[end] == c) ++end;
            out += c == '#' ? "%0" + std::to_string(end - i) + "d" : std::string("%d");
            converted = true;
            i = end;
            continue;
        }
        out += c;
        if (c == '%') out += '%';
        ++i;
    }
    return CqdString(out);
}

CqdString DetectSequenceFromFile(const CqdString& fileName, bool scanFolder, int& first, int& last) {
    first = last = 0;
    const std::string name = fileName.GetMultiByte();
    // The last digit of the file's own name, not of a folder.
    size_t end = name.size();
    while (end > 0 && !IsDigit(name[end - 1])) {
        // A separator reached before any digit means the file's own name has no number, so the
        // name comes back unchanged with the range 0 to 0.
        if (name[end - 1] == '/' || name[end - 1] == '\\') return fileName;
        --end;
    }
    if (end == 0) return fileName;
    size_t start = end;
    while (start > 0 && IsDigit(name[start - 1])) --start;
    const std::string digits = name.substr(start, end - start);
    // A leading zero shows a fixed width: "shot_0012.png" becomes "shot_####.png", and
    // "shot_12.png" becomes "shot_*.png". A single "0" says nothing about padding and counts as
    // unpadded.
    const bool zeroFilled = digits.size() > 1 && digits[0] == '0';
    const std::string pattern =
        name.substr(0, start) + (zeroFilled ? std::string(digits.size(), '#') : "*") + name.substr(end);
    const long long own = DigitValue(digits);
    if (!scanFolder) {
        first = last = own < 0 ? 0 : int(own);
        return CqdString(pattern);
    }

    size_t slash = name.find_last_of("/\\", start);
    const std::string folder = slash == std::string::npos ? std::string(".") : name.substr(0, slash + 1);
    const std::string prefix =
        name.substr(slash == std::string::npos ? 0 : slash + 1, start - (slash == std::string::npos ? 0 : slash + 1));
    const std::string suffix = name.substr(end);

    std::error_code error;
    const bool exists = own >= 0 && std::filesystem::exists(std::filesystem::path(name), error);
    // An ordered set, so that its first element is the lowest frame and looking up the next number
    // is cheap.
    std::set<int> numbers;
    std::string listing = folder;
    for (char& c : listing)
        if (c == '\\') c = '/';
    // The error-code forms are used so that an unreadable folder ends the scan instead of
    // throwing; the numbers found up to then are still used.
    for (std::filesystem::directory_iterator it(listing, error), stop; !error && it != stop; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        // Only names of the series' own form: the prefix, a digit run at the number's place, the suffix.
        if (entry.size() <= prefix.size() + suffix.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
            entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // Cannot be empty, because the entry was required to be longer than prefix and suffix
        // together. That same test keeps the two from overlapping in a short name.
        const std::string run = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
        bool allDigits = true;
        for (char c : run) allDigits = allDigits && IsDigit(c);
        if (!allDigits) continue;
        // The padding must match that of the picked name. For "0012" the run "0100" counts and
        // "100" does not; for "12" the run "100" counts and "007" does not.
        if (zeroFilled ? run.size() != digits.size() : run.size() > 1 && run[0] == '0') continue;
        const long long value = DigitValue(run);
        if (value >= 0) numbers.insert(int(value));
    }

    // An existing picked file starts the range even if lower numbers are present; otherwise the
    // lowest number found does.
    if (exists) {
        first = int(own);
    } else {
        first = numbers.empty() ? 0 : *numbers.begin();
    }
    if (numbers.empty()) {
        last = 0;
    } else {
        // Runs on while the numbers follow without a gap: with 5, 6, 7 and 9 on disk and 6 picked,
        // the range is 6 to 7. The INT_MAX test keeps last + 1 from overflowing.
        last = first;
        while (last < INT_MAX && numbers.count(last + 1)) ++last;
    }
    return CqdString(pattern);
}
