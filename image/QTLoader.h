// The last loader of the registry: it offers every file the other loaders refused to the
// platform's general picture importer and takes it when a decoder there reads it, giving an
// RGBA8 image with the picture's top row as row 0. A file the importer cannot decode in the end
// fails the load instead of giving unset pixels.
#pragma once

#include <memory>
#include <string>

#include "image/CpqdLoader.h"

class CqdPlatformImageImporter;

class QTLoader : public CpqdLoader {
public:
    QTLoader();
    ~QTLoader() override;

    // Only the file name is used: the importer opens the file itself.
    bool Probe(std::FILE* stream, const uint8_t* header, const std::string& fileName) override;
    std::unique_ptr<CqdImage> Load(std::FILE* stream) override;

private:
    std::unique_ptr<CqdPlatformImageImporter> m_importer;
    std::string m_fileName;  // of the last accepting probe
};
