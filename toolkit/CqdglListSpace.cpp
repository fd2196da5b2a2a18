/*
 * Hands out fonts and icons by number and shares them by key. Creating one first looks its key up
 * in m_names; a hit adds a reference, a miss builds the object and enters it in both its own map
 * and m_names. Releasing goes through ReleaseObject, which keeps the two maps in step. Fonts and
 * icons can share m_names because their keys start differently, with FS and IR.
 */
#include "toolkit/CqdglListSpace.h"

#include "toolkit/CoglDriver.h"

namespace {

CqdString FaceOrAny(const char* faceName) { return CqdString(faceName ? faceName : CqdglFont::kAnyFace); }

// Destroys the object whatever holds it.
void Discard(CqdSharedObject* object) {
    // Release returns the references left, so the loop stops at 0 and does not touch the object
    // afterwards.
    while (object->Release() > 0) {
    }
}

// Drops one reference of the object under key; the last also takes it out of both maps, after
// lastGoes has run. False for an unknown key.
template <typename Key, typename Object, typename LastGoes>
bool ReleaseObject(std::map<Key, Object*>& objects, std::map<CqdString, std::int64_t>& names, Key key,
                   LastGoes lastGoes) {
    auto it = objects.find(key);
    if (it == objects.end()) return false;
    Object* object = it->second;
    // With a count of 2 only the Release below happens and the entries stay; with 1 they go as
    // well.
    if (object->GetRefCount() <= 1) {
        lastGoes();
        // The name belongs to the object, so this entry must be erased before the last Release.
        names.erase(object->GetName());
        objects.erase(it);
    }
    object->Release();
    return true;
}

}  // namespace

CqdglListSpace::~CqdglListSpace() {
    for (auto& [base, font] : m_fonts) Discard(font);
    for (auto& [id, icon] : m_icons) Discard(icon);
}

int CqdglListSpace::FindObject(const CqdString& key) const {
    auto it = m_names.find(key);
    return it == m_names.end() ? 0 : int(it->second);
}

std::uint32_t CqdglListSpace::FindBitmapFont(int pointSize, const char* faceName) const {
    auto it = m_names.find(CqdglFont::Key(pointSize, FaceOrAny(faceName)));
    return it == m_names.end() ? 0 : std::uint32_t(it->second);
}

std::uint32_t CqdglListSpace::CreateBitmapFont(int pointSize, const char* faceName) {
    const CqdString face = FaceOrAny(faceName);
    // The lookup uses the same fallback face as the key, so a null face finds the font made
    // earlier for a null face.
    if (const std::uint32_t base = FindBitmapFont(pointSize, faceName)) {
        m_fonts[base]->AddRef();
        return base;
    }
    if (pointSize < 1) return 0;
    CoglDriver& driver = GetDriver();
    const std::uint32_t base = driver.GenLists(kFontListCount);
    if (base == 0) return 0;
    if (!driver.UseFontBitmaps(pointSize, face, 0, kFontListCount, base)) {
        // The lists were already reserved and no font owns them yet, so they are given back here.
        driver.DeleteLists(base, kFontListCount);
        return 0;
    }
    auto* font = new CqdglFont(pointSize, face);
    // The caller's reference, which ReleaseBitmapFont later drops.
    font->AddRef();
    m_fonts[base] = font;
    m_names[font->GetName()] = base;
    return base;
}

bool CqdglListSpace::ReleaseBitmapFont(std::uint32_t listBase) {
    return ReleaseObject(m_fonts, m_names, listBase, [&] { GetDriver().DeleteLists(listBase, kFontListCount); });
}

// Takes no reference; the same holds for the face and icon size queries.
int CqdglListSpace::GetBitmapFontSize(std::uint32_t listBase) const {
    auto it = m_fonts.find(listBase);
    return it == m_fonts.end() ? 0 : it->second->GetPointSize();
}

bool CqdglListSpace::GetBitmapFontFace(std::uint32_t listBase, CqdString& face) const {
    auto it = m_fonts.find(listBase);
    if (it == m_fonts.end()) return false;
    face = it->second->GetFaceName();
    return true;
}

int CqdglListSpace::FindGLIcon(int resourceId, int width, int height) const {
    return FindObject(CqdglIcon::Key(resourceId, width, height));
}

int CqdglListSpace::CreateGLIcon(int resourceId, int width, int height) {
    if (const int id = FindGLIcon(resourceId, width, height)) {
        m_icons[id]->AddRef();
        return id;
    }
    CqdglIconImage image;
    if (!GetDriver().LoadIconImage(resourceId, width, height, image)) return 0;
    // The key is made from the requested size, while the icon keeps the loaded picture's size. A
    // later request for the same size therefore hits even if the picture came out different.
    auto* icon = new CqdglIcon(resourceId, width, height, image.width, image.Height());
    icon->AddRef();
    if (!icon->SetPicture(image)) {
        // Drops the only reference; the icon is in neither map yet.
        icon->Release();
        return 0;
    }
    // With ids 1 and 3 held the next is 4; once 3 is released as well, the next is 2, so a
    // released id can return for another icon.
    const int id = m_icons.empty() ? 1 : m_icons.rbegin()->first + 1;
    m_icons[id] = icon;
    m_names[icon->GetName()] = id;
    return id;
}

bool CqdglListSpace::ReleaseGLIcon(int id) {
    // The planes go with the icon.
    return ReleaseObject(m_icons, m_names, id, [] {});
}

CqdSize CqdglListSpace::GetGLIconSize(int id) const {
    auto it = m_icons.find(id);
    return it == m_icons.end() ? CqdSize(0, 0) : CqdSize(it->second->GetWidth(), it->second->GetHeight());
}

void CqdglListSpace::DrawGLIcon(int id) {
    auto it = m_icons.find(id);
    if (it != m_icons.end()) GetDriver().DrawIcon(*it->second);
}
