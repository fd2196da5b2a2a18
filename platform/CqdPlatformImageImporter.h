// The platform's general picture importer, for files none of the system's own loaders read
// (GIF, icons, X pixmaps and whatever else the installed decoders know). One importer reads one
// picture: Read decodes the file from the start of an open stream, Width and Height tell its size
// and CopyPixels writes it as 8-bit blue, green, red, alpha pixels, the picture's top row into
// rows[0]; opaque pictures get alpha 255. A file no decoder reads, a damaged one and a picture
// whose announced size is outside the given limits fail with a reason. Nothing of the decoders'
// headers reaches the caller, and they are never handed a size they would assert on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class CqdPlatformImageImporter {
public:
    // Pictures must have sides of 1 to maxSide pixels and at most maxPixels in all.
    CqdPlatformImageImporter(int64_t maxSide, int64_t maxPixels);
    ~CqdPlatformImageImporter();
    CqdPlatformImageImporter(const CqdPlatformImageImporter&) = delete;
    CqdPlatformImageImporter& operator=(const CqdPlatformImageImporter&) = delete;

    // Decodes the whole file from the start of the stream; false, with GetErrorMessage telling
    // why, when it cannot. Whatever an earlier Read decoded is released first.
    bool Read(std::FILE* stream);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Writes the picture of the last successful Read into Height() rows of Width() * 4 bytes.
    void CopyPixels(uint8_t* const* rows) const;
    const std::string& GetErrorMessage() const { return m_error; }

private:
    void Release();
    bool Fail(std::string reason);

    int64_t m_maxSide;
    int64_t m_maxPixels;
    int m_width = 0;
    int m_height = 0;
    void* m_pixbuf = nullptr;  // the decoded picture
    std::string m_error;
};
