// Interface of the image file writers: one saver class per output format, whose public option
// fields (set by the caller, or copied from the user's preferences by ApplyPreferences) say how
// to write. Save
// writes one image to one file, converting first to a type the format can hold, and never
// changes the image; it writes a temporary file and renames it over the target, so a failed
// save leaves an existing file as it was and no temporary behind, and GetErrorMessage says why it
// failed. Savers are made by format code with CreateImageSaver.
#pragma once

#include <memory>
#include <string>

#include "core/CqdPreferences.h"
#include "image/CqdClonable.h"
#include "image/CqdImage.h"

class CqdImageSaver : public CqdClonable {
public:
    // True when the whole image was written and the file is in place.
    virtual bool Save(const CqdImage& image, const std::string& fileName) = 0;
    // Save of an image whose rows are still being made (none: it is complete). A saver that
    // writes the rows from the top down (SavesRowsInOrder) writes each as soon as it is there,
    // any other once all are. False, with kRowsNeverCame as the reason, when the rows stop coming.
    bool SaveAsMade(const CqdImage& image, const std::string& fileName, const CqdRowsReady& rowsReady);
    // Whether Save goes through the rows once from the top down, asking RowsReady as it goes.
    virtual bool SavesRowsInOrder() const { return false; }
    // Copies this format's options from the preference record ("JPEG-Quality", "PNG-Compression",
    // ...); formats without options keep what they have.
    virtual void ApplyPreferences(const CqdPreferences&) {}

    // Why the last Save failed ("writing the file failed: File too large"); empty after a Save
    // that succeeded.
    const std::string& GetErrorMessage() const { return m_error; }

    static constexpr const char* kRowsNeverCame = "the image was not completed";

protected:
    // In Save: true once rows [0, rows) of the image may be read (at once for a complete image).
    bool RowsReady(int rows) const { return !m_rowsReady || (*m_rowsReady)(rows); }
    // Records the reason and gives false, so that a saver can `return Fail("...")`.
    bool Fail(std::string reason) {
        m_error = std::move(reason);
        return false;
    }
    // Why no file format takes the image (empty, or float samples), or null.
    static const char* Unsavable(const CqdImage& image);

    std::string m_error;

private:
    const CqdRowsReady* m_rowsReady = nullptr;  // during SaveAsMade
};

// Image format codes of the render settings.
enum ImageFormatCode : int {
    ImageFormatIFF = 1,
    ImageFormatJPEG = 2,
    ImageFormatPIC = 3,
    ImageFormatPNG = 4,
    ImageFormatPNM = 5,
    ImageFormatSGI = 6,
    ImageFormatTGA = 7,
    ImageFormatTIFF = 8,
};

// The saver for a format code with its initial options, or null for codes that write no file
// (and for formats this build cannot write).
std::unique_ptr<CqdImageSaver> CreateImageSaver(int formatCode);
// The file extension output names use for a format code (".jpg"), or "" for other codes.
const char* ImageFormatExtension(int formatCode);
