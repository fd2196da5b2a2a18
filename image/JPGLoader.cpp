/*
 * Reads and writes JPEG pictures through libjpeg, turning its C error callbacks into jpg_exception
 * so that a failed call leaves by unwinding instead of ending the process. For reading, one
 * Decompressor per call holds the library state: the header fixes the pixel type and size,
 * refusals are settled there, and rows are then decoded from top to bottom. Full load, region load
 * and header query share that path and differ in how far they follow it. Saving reduces other
 * pixel types to gray8 or RGB8 first, then compresses row by row, waiting for each row to be
 * ready. The message string is declared outside the library objects, so the reason survives their
 * destruction.
 */
#include "image/JPGLoader.h"

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/CqdDiagnostics.h"
#include "image/CqdFileCoder.h"
#include "image/CqdImageConversion.h"

namespace {

// Error manager: the error exit keeps the library's message and throws; warnings go to the
// diagnostic sink and trace messages are dropped, except that a file ending before its last scan
// is an error here. The library would otherwise fill the rest of the picture with grey and report
// success.
struct ErrorManager : jpeg_error_mgr {
    std::string* message;  // the caller's, so that it outlives the library objects

    // jpeg_std_error fills in every handler, so it has to run before the three replacements below
    // or it would overwrite them.
    explicit ErrorManager(std::string* keep) : message(keep) {
        jpeg_std_error(this);
        // The library requires that error_exit never returns; throwing meets that and lets the
        // destructors on the way out run.
        error_exit = [](j_common_ptr cinfo) {
            static_cast<ErrorManager*>(cinfo->err)->Keep(cinfo);
            throw jpg_exception();
        };
        emit_message = [](j_common_ptr cinfo, int level) {
            // Level -1 marks a warning about damaged data, and levels from 0 up are trace
            // messages.
            if (level >= 0) return;
            if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
                static_cast<ErrorManager*>(cinfo->err)->Keep(cinfo);
                throw jpg_exception();
            }
            char text[JMSG_LENGTH_MAX];
            cinfo->err->format_message(cinfo, text);
            CqdDiagnostic("JPEG warning: %s\n", text);
        };
        // The default handler prints to stderr.
        output_message = [](j_common_ptr) {};
    }
    void Keep(j_common_ptr cinfo) {
        // Taken first, because formatting the message may change errno.
        const int number = errno;  // of the failed write, when the library reports one
        char text[JMSG_LENGTH_MAX];
        format_message(cinfo, text);
        *message = std::string("JPEG: ") + text;
        if (msg_code == JERR_FILE_WRITE && number) *message += std::string(" (") + std::strerror(number) + ")";
    }
};

// Decompression object that is always destroyed, whichever way the load ends.
struct Decompressor {
    // The info structure keeps a pointer to this member, so a Decompressor must stay where it was
    // built and not be copied or moved.
    ErrorManager errors;
    jpeg_decompress_struct info{};
    std::string refusal;  // why Start refused the file

    Decompressor(std::FILE* stream, std::string* message) : errors(message) {
        info.err = &errors;
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, stream);
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }

    // Reads the header and chooses the output: gray8 for grey files, blue-first RGB8 for RGB and
    // YCbCr. Other colour spaces (CMYK, YCCK, unknown) give ImageTypeFloat, meaning "refused".
    // The output size is known from here on; no pixel has been decoded.
    ImageTypeCode ReadHeader() {
        jpeg_read_header(&info, TRUE);
        ImageTypeCode type = ImageTypeFloat;
        switch (info.jpeg_color_space) {
            case JCS_GRAYSCALE:
                info.out_color_space = JCS_GRAYSCALE;
                type = ImageTypeGray8;
                break;
            case JCS_RGB:
            case JCS_YCbCr:
                // The blue-first order matches the RGB8 rows, so decoded rows need no channel
                // swap.
                info.out_color_space = JCS_EXT_BGR;
                type = ImageTypeRGB8;
                break;
            default:
                refusal = "a JPEG colour space that is not read (CMYK, YCCK or unknown)";
                return ImageTypeFloat;
        }
        // Checked before the decoder starts and before an image is created, so a header claiming a
        // huge size costs no pixel memory.
        if (!CpqdLoader::SizeAllowed(info.image_width, info.image_height)) {
            refusal = CpqdLoader::SizeRefused(info.image_width, info.image_height);
            return ImageTypeFloat;
        }
        // Fills in output_width, output_height and output_components without starting the decoder,
        // which is what lets ReadInfo stop after the header.
        jpeg_calc_output_dimensions(&info);
        const int channels = type == ImageTypeGray8 ? 1 : 3;
        // Load hands image rows straight to the decoder, so a different channel count would write
        // past the end of a row or leave part of it unset.
        if (info.output_components != channels) {
            refusal = "a JPEG file that decodes to " + std::to_string(info.output_components) + " channels";
            return ImageTypeFloat;
        }
        return type;
    }

    // ReadHeader, then the decoder started for the rows.
    ImageTypeCode Start() {
        const ImageTypeCode type = ReadHeader();
        if (type != ImageTypeFloat) jpeg_start_decompress(&info);
        return type;
    }
};

}  // namespace

bool JPGLoader::Probe(const Sniff& sniff) const { return sniff.header[0] == 0xFF && sniff.header[1] == 0xD8; }

std::unique_ptr<CqdImage> JPGLoader::Load(CqdLoadFile& file) const {
    // The library reads from the stream's current position, which probing has moved.
    if (std::fseek(file.stream, 0, SEEK_SET) != 0) return file.Fail(kTruncated);
    std::string message;
    try {
        Decompressor d(file.stream, &message);
        const ImageTypeCode type = d.Start();
        if (type == ImageTypeFloat) return file.Fail(d.refusal);
        std::unique_ptr<CqdImage> image = CreateImage(type, int(d.info.output_width), int(d.info.output_height));
        while (d.info.output_scanline < d.info.output_height) {
            // The library advances output_scanline itself as it delivers rows, so the loop has no
            // counter of its own.
            JSAMPROW row = image->rows[d.info.output_scanline];
            jpeg_read_scanlines(&d.info, &row, 1);
        }
        // Reads on to the end marker; an error raised here still discards the image, although
        // every row has been decoded.
        jpeg_finish_decompress(&d.info);
        return image;
    } catch (const jpg_exception&) {
        return file.Fail(std::move(message));
    }
}

bool JPGLoader::ReadInfo(CqdLoadFile& file, CqdImageInfo& result) const {
    if (std::fseek(file.stream, 0, SEEK_SET) != 0) return file.Refuse(kTruncated);
    std::string message;
    try {
        Decompressor d(file.stream, &message);
        const ImageTypeCode type = d.ReadHeader();
        if (type == ImageTypeFloat) return file.Refuse(d.refusal);
        // Assigned only once the header is accepted, so a refused file leaves the caller's value
        // untouched.
        result = {int(d.info.output_width), int(d.info.output_height), type};
        return true;
    } catch (const jpg_exception&) {
        return file.Refuse(std::move(message));
    }
}

// JPEG data is decoded in sequence, so the rows above the rectangle are decoded into a scratch row
// and dropped. With y = 100 and h = 50, rows 0 to 99 are skipped over and rows 100 to 149 become
// region rows 0 to 49. The decoder is then aborted, not finished, because finishing with rows
// unread is an error in the library.
std::unique_ptr<CqdImage> JPGLoader::LoadRegion(CqdLoadFile& file, int x, int y, int w, int h) const {
    if (std::fseek(file.stream, 0, SEEK_SET) != 0) return file.Fail(kTruncated);
    std::string message;
    try {
        Decompressor d(file.stream, &message);
        const ImageTypeCode type = d.Start();
        if (type == ImageTypeFloat) return file.Fail(d.refusal);
        const int64_t width = d.info.output_width, height = d.info.output_height;
        // The sums are made in 64 bits: x = 2147483647 with w = 1 would overflow an int and could
        // slip past the test.
        if (x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > width || int64_t(y) + h > height)
            return file.Fail(RegionOutside(x, y, w, h, width, height));
        std::unique_ptr<CqdImage> region = CreateImage(type, w, h);
        const int channels = d.info.output_components;
        std::vector<JSAMPLE> buffer(size_t(width) * size_t(channels));
        JSAMPROW row = buffer.data();
        // An empty rectangle gives an image without rows: decode none for it.
        const JDIMENSION last = JDIMENSION(y + region->height);
        while (d.info.output_scanline < last) {
            // Taken before the read, which moves output_scanline on to the next row.
            const int at = int(d.info.output_scanline);
            jpeg_read_scanlines(&d.info, &row, 1);
            if (at >= y)
                std::memcpy(region->rows[at - y], buffer.data() + size_t(x) * size_t(channels),
                            size_t(w) * size_t(channels));
        }
        // The rows below the region are never decoded; abandon the rest of the file.
        jpeg_abort_decompress(&d.info);
        return region;
    } catch (const jpg_exception&) {
        return file.Fail(std::move(message));
    }
}

bool CqdJPGSaver::Save(const CqdImage& source, const std::string& fileName) {
    m_error.clear();
    if (const char* refusal = Unsavable(source)) return Fail(refusal);
    std::unique_ptr<CqdImage> converted;
    const CqdImage* image = &source;
    // Gray8 and RGB8 sources are compressed from their own rows, so they can be written while
    // later rows are still being produced.
    const bool convert = source.GetType() != ImageTypeGray8 && source.GetType() != ImageTypeRGB8;
    // A conversion reads the whole image.
    if (convert && !RowsReady(source.height)) return Fail(kRowsNeverCame);
    try {
        // Gray16 keeps a single channel; every other type that needs converting becomes RGB8.
        if (source.GetType() == ImageTypeGray16)
            converted = std::make_unique<CqdImageGray8>(source, nullptr);
        else if (source.GetType() != ImageTypeGray8 && source.GetType() != ImageTypeRGB8)
            converted = std::make_unique<CqdImageRGB8>(source, nullptr);
    } catch (const std::bad_alloc&) {
        return Fail(kNoMemoryToSave);
    }
    if (converted) image = converted.get();

    return SaveAtomically(fileName, m_error, [&](CqdFileWriter& out) {
        std::string message;
        ErrorManager errors(&message);
        jpeg_compress_struct info{};
        info.err = &errors;
        bool written = false;
        try {
            jpeg_create_compress(&info);
            jpeg_stdio_dest(&info, out.Stream());
            info.image_width = JDIMENSION(image->width);
            info.image_height = JDIMENSION(image->height);
            const bool colour = image->GetType() == ImageTypeRGB8;
            info.input_components = colour ? 3 : 1;
            info.in_color_space = colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
            // The defaults depend on in_color_space and reset the coding options, so this call
            // comes after the former and before quality, smoothing and progression.
            jpeg_set_defaults(&info);
            // TRUE limits the quantisation values to 255, which keeps the tables
            // baseline-compatible at low quality.
            jpeg_set_quality(&info, quality, TRUE);
            info.optimize_coding = optimize ? TRUE : FALSE;
            // The library's range is 0 to 100, so 150 is written as 100, while zero or less leaves
            // the default of no smoothing.
            if (smoothing > 0) info.smoothing_factor = std::min(smoothing, 100);
            if (progressive) jpeg_simple_progression(&info);
            jpeg_start_compress(&info, TRUE);
            bool complete = true;
            while (info.next_scanline < info.image_height) {
                // RowsReady takes a count of rows, not an index: row 0 needs 1 row ready, row 9
                // needs 10.
                if (!RowsReady(int(info.next_scanline) + 1)) {
                    complete = false;
                    m_error = kRowsNeverCame;
                    break;
                }
                JSAMPROW row = image->rows[info.next_scanline];
                jpeg_write_scanlines(&info, &row, 1);
            }
            // Finishing with rows missing would be a library error that replaces the reason
            // already stored, so an incomplete picture skips it and returns false.
            if (complete) {
                jpeg_finish_compress(&info);
                // Set only after the finish, which flushes the last data and can itself fail on a
                // write.
                written = true;
            }
        } catch (const jpg_exception&) {
            m_error = message;
        }
        // Reached after success, missing rows and library errors alike, because jpg_exception is
        // caught inside the lambda.
        jpeg_destroy_compress(&info);
        return written;
    });
}

// Smoothing is copied as it stands; Save applies the upper limit.
void CqdJPGSaver::ApplyPreferences(const CqdPreferences& preferences) {
    quality = preferences.GetJpegQuality();
    progressive = preferences.GetJpegProgressive();
    optimize = preferences.GetJpegOptimize();
    smoothing = preferences.GetJpegSmoothing();
}
