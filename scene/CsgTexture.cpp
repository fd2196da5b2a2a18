/*
 * Loads, holds and saves the pictures of file textures, and makes the file names they are saved
 * under. The picture is loaded from the texture's file name when first asked for, and saving goes
 * through that same access, so a texture never drawn can still be saved. SaveImageAs builds on
 * SaveImage by changing the file name around it.
 */
#include "scene/CsgTexture.h"

#include <atomic>

#include "image/CqdLoaderRegistry.h"
#include "image/PNGLoader.h"
#include "project/CqdShot.h"

namespace {

// Room for a counter and the extension within the 255 bytes a file name may have.
constexpr std::size_t kLongestBase = 120;

// The first id is -1, the next -2; the atomic counter keeps them distinct when textures are made
// on several threads.
std::int32_t NextUnregisteredId() {
    static std::atomic<std::int32_t> issued{0};
    return -(++issued);
}

// Folds ASCII letters only, whatever the locale, and leaves the bytes of UTF-8 sequences as they
// are.
std::string Lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

CsgFileTexture::CsgFileTexture() { SetElementId(NextUnregisteredId()); }

CsgFileTexture::~CsgFileTexture() = default;

// A failed load is not remembered: while no image is held, each call tries the file again.
CsgFileTexture::Image* CsgFileTexture::GetImage() {
    if (!m_image && !m_fileName.IsEmpty()) LoadImage();
    return m_image.get();
}

void CsgFileTexture::SetImage(std::unique_ptr<Image> image) { m_image = std::move(image); }

bool CsgFileTexture::LoadImage() {
    // The old image goes first, so a failed load leaves none rather than a stale one.
    m_image.reset();
    const std::string name = m_fileName.GetMultiByte();
    std::unique_ptr<CqdImage> loaded = CqdLoaderRegistry::Instance().Load(name);
    // The type check is what makes the cast valid. An image of another type stays in loaded and is
    // freed on return.
    if (loaded && loaded->GetType() == ImageTypeRGB8) m_image.reset(static_cast<Image*>(loaded.release()));
    return m_image != nullptr;
}

bool CsgFileTexture::SaveImage(CqdString& savedName) {
    Image* image = GetImage();
    if (!image) return false;
    // The extension is appended, not exchanged: "Wood.jpg" is written as "Wood.jpg.png".
    const std::string target = std::string(m_fileName.GetMultiByte()) + ".png";
    CqdPNGSaver saver;
    saver.compressionLevel = 6;
    saver.interlace = false;
    if (!saver.Save(*image, target)) return false;
    savedName = CqdString(target);
    return true;
}

bool CsgFileTexture::SaveImageAs(const CqdString& base, CqdString& savedName) {
    // Must come before the name changes, or the load would look for the picture under the new
    // name.
    if (!GetImage()) return false;
    const CqdString previous = m_fileName;
    m_fileName = base;
    if (SaveImage(savedName)) return true;
    // The picture is still where it was: keep pointing there.
    m_fileName = previous;
    return false;
}

// Cleans the name first, then numbers it until it is free: "a/b" becomes "a_b", and "a_b (2)" if
// that is taken.
std::string CsgFileTexture::TextureFileBase(const CqdString& name, std::set<std::string>& taken,
                                            const std::function<bool(const std::string&)>& occupied) {
    std::string base;
    for (const char c : std::string(name.GetMultiByte())) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unsafe = byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
                            c == '"' || c == '<' || c == '>' || c == '|';
        base += unsafe ? '_' : c;
    }
    // No hidden file and no "." or "..": a leading dot becomes an underscore.
    for (char& c : base) {
        // Stops at the first other character, so "..a.b" becomes "__a.b".
        if (c != '.') break;
        c = '_';
    }
    if (base.size() > kLongestBase) {
        // base[cut] is the first byte dropped. If a two-byte character fills bytes 119 and 120,
        // cut moves back to 119 and the whole character goes.
        std::size_t cut = kLongestBase;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    if (base.empty()) base = "Texture";
    std::string unique = base;
    // taken holds lowered names, so "WOOD" collides with "Wood"; occupied is asked about the name
    // as spelt.
    for (int n = 2; taken.count(Lowered(unique)) || (occupied && occupied(unique)); ++n)
        unique = base + " (" + std::to_string(n) + ")";
    taken.insert(Lowered(unique));
    return unique;
}

void CsgFileTextureExtracted::GetSourceShotIds(CqdCollection<std::int32_t>& out) {
    out.Clear();
    // Walks with the list's own cursor and leaves it past the end, so this must not be called
    // during another walk over m_shots.
    for (m_shots.First(); m_shots.IsValid(); m_shots.Next()) out.Append(m_shots.Current()->GetElementId());
}
