// The last loader of the registry: it offers every file the other loaders refused to the
// platform's general picture importer and takes it when a decoder there reads it, giving an
// RGBA8 image with the picture's top row as row 0. Since it comes last, its probe takes every
// file and the importer decides while loading; a file no decoder reads fails the load with the
// importer's reason. Each load has an importer of its own.
#pragma once

#include <memory>
#include <string>

#include "image/CpqdLoader.h"

class QTLoader : public CpqdLoader {
public:
    bool Probe(const Sniff& sniff) const override;
    std::unique_ptr<CqdImage> Load(CqdLoadFile& file) const override;
};
