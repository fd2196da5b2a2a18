// Textures of scene materials. A file texture holds an RGB image (loaded on first use from its
// file name, by content) and saves it as a PNG file beside the project. An extracted texture is a
// file texture made from shots of the project and remembers which (the shots are not owned).
//
// Saving a project renames each texture's file after its material; SaveImageAs does that safely:
// the image is read from where it was before the name changes, and nothing is renamed when no
// image can be had, so the project keeps pointing at the original file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/CqdCollection.h"
#include "core/CqdColor.h"
#include "core/CqdString.h"
#include "image/CqdImage.h"
#include "project/CqdEntity.h"

class CqdShot;
class CsgDrawContext;

class CsgTexture : public CqdEntity {};

class CsgFileTexture : public CsgTexture {
public:
    using Image = CqdImageT<CqdColor>;

    // Until the project database registers it, the texture has an element id of its own (a
    // negative number no database hands out), which keys its image in a drawing port.
    CsgFileTexture();
    ~CsgFileTexture() override;

    CqdString GetFileName() const { return m_fileName; }
    void SetFileName(const CqdString& name) { m_fileName = name; }

    // The image, loaded first when none is held and the file name is not empty; null when there
    // is none.
    Image* GetImage();
    // Takes ownership; the image held before goes.
    void SetImage(std::unique_ptr<Image> image);
    // Reads the file (any format the loaders know, chosen by content) and keeps the image only
    // when it is an RGB image. True when an image is held afterwards.
    bool LoadImage();
    void FreeImage() { m_image.reset(); }

    // Drawing with the texture (scene/gl): the context's port makes the image a texture under the
    // texture's element id at the first Bind, which enables texturing, binds it with the wrap
    // mode and filter and answers its name. ReleaseTexture drops one use of it; false when the
    // port holds none.
    std::uint32_t Bind(CsgDrawContext& context, int wrap, int filter);
    bool ReleaseTexture(CsgDrawContext& context);

    // Writes the image as PNG (compression 6) to the file name followed by ".png", loading it
    // first when needed. True when the file was written; savedName then names it.
    bool SaveImage(CqdString& savedName);
    // Gets the image from the current file, then takes base as the new file name and saves there
    // (base + ".png"). Without an image, or when the file cannot be written, the file name stays
    // as it was and the answer is false.
    bool SaveImageAs(const CqdString& base, CqdString& savedName);

    // A file name (without extension or folder) for the texture of a material called name: one
    // safe path component (no separators, no leading dots, no control characters, of bounded
    // length) that no other name in taken has, compared without case, and for which occupied
    // (when given) answers false. The answer is added to taken.
    static std::string TextureFileBase(const CqdString& name, std::set<std::string>& taken,
                                       const std::function<bool(const std::string&)>& occupied = {});

private:
    std::unique_ptr<Image> m_image;
    CqdString m_fileName;
};

class CsgFileTextureExtracted : public CsgFileTexture {
public:
    // Copies of the list (elements and cursor).
    void GetSourceShots(CqdCollection<CqdShot*>& out) const { out = m_shots; }
    void SetSourceShots(const CqdCollection<CqdShot*>& shots) { m_shots = shots; }
    // The element ids of the shots in list order.
    void GetSourceShotIds(CqdCollection<std::int32_t>& out);

private:
    CqdCollection<CqdShot*> m_shots;
};
