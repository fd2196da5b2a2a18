#include "image/QTLoader.h"

#include "platform/CqdPlatformImageImporter.h"

QTLoader::QTLoader() : m_importer(std::make_unique<CqdPlatformImageImporter>()) {}

QTLoader::~QTLoader() = default;

bool QTLoader::Probe(std::FILE*, const uint8_t*, const std::string& fileName) {
    // Opening a file releases the one the previous probe opened.
    if (!m_importer->Open(fileName)) return false;
    m_fileName = fileName;
    return true;
}

std::unique_ptr<CqdImage> QTLoader::Load(std::FILE*) {
    if (!m_importer->IsOpen() || !SizeAllowed(m_importer->Width(), m_importer->Height())) return nullptr;
    auto image = std::make_unique<CqdImageRGBA8>(m_importer->Width(), m_importer->Height());
    if (!m_importer->Decode(image->rows)) return nullptr;
    return image;
}
