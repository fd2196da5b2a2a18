// The platform's general picture importer, for files none of the system's own loaders read
// (GIF, icons, X pixmaps and whatever else the installed decoders know). One file is open at a
// time: Open tells whether a decoder takes the file and how large the picture is, Decode writes
// it as 8-bit blue, green, red, alpha pixels, the picture's top row into rows[0]. Opaque
// pictures get alpha 255. Built over gdk-pixbuf; no caller sees its headers.
#pragma once

#include <cstdint>
#include <string>

class CqdPlatformImageImporter {
public:
    CqdPlatformImageImporter() = default;
    ~CqdPlatformImageImporter();
    CqdPlatformImageImporter(const CqdPlatformImageImporter&) = delete;
    CqdPlatformImageImporter& operator=(const CqdPlatformImageImporter&) = delete;

    // Closes the file open so far, then opens this one; false when no decoder takes it.
    bool Open(const std::string& fileName);
    void Close();
    bool IsOpen() const { return m_open; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Decodes the open file into Height() rows of Width() * 4 bytes; false when decoding fails
    // or gives another size than Open reported.
    bool Decode(uint8_t* const* rows);

private:
    bool LoadPixbuf();

    std::string m_fileName;
    bool m_open = false;
    int m_width = 0;
    int m_height = 0;
    void* m_pixbuf = nullptr;  // the decoded picture, once Decode or Open needed it
};
