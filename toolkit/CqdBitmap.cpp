/*
 * Ties bitmap handles to pictures in the running application's resources through a
 * reference-counted record. The record looks its picture up once, when it is constructed, and
 * copies of a handle share it, so the getters just read stored values. A strip adds its own cell
 * width to the shared record, which lets two strips cut one picture differently. Descriptions hold
 * plain values and reach the resources when CreateBitmap makes a handle from them.
 */
#include "toolkit/CqdBitmap.h"

#include "core/CqdSharedObject.h"
#include "toolkit/CtkApplication.h"
#include "toolkit/CtkResources.h"
#include "toolkit/CtkSystemSettings.h"

class CqdBitmap::Data : public CqdSharedObject {
public:
    Data(int resourceId, const CqdColor& transparent, bool mapped)
        : resourceId(resourceId), transparent(transparent), mapped(mapped) {
        const CtkApplication* application = CtkApplication::GetRunning();
        // Without a running application there is no lookup, and the record is not filled in later:
        // a bitmap made before the application runs stays without a picture.
        const char* const* xpm = application ? application->GetResources().FindBitmap(resourceId) : nullptr;
        if (CtkXpmSize(xpm, width, height)) picture = xpm;
    }

    int resourceId;
    CqdColor transparent;
    bool mapped;
    const char* const* picture = nullptr;
    int width = -1;
    int height = -1;
};

CqdBitmap::CqdBitmap(int resourceId, bool mapped) : CqdBitmap(resourceId, CqdColor(), mapped) {}

CqdBitmap::CqdBitmap(int resourceId, const CqdColor& transparent, bool mapped)
    : m_data(new Data(resourceId, transparent, mapped)) {
    // Each handle holds one reference, given back by its destructor.
    m_data->AddRef();
}

CqdBitmap::CqdBitmap(const CqdBitmap& other) : m_data(other.m_data) { m_data->AddRef(); }

CqdBitmap& CqdBitmap::operator=(const CqdBitmap& other) {
    // The new reference is taken before the old one is dropped; in the other order, assigning a
    // sole handle to itself could destroy the record still needed.
    other.m_data->AddRef();
    m_data->Release();
    m_data = other.m_data;
    return *this;
}

CqdBitmap::~CqdBitmap() { m_data->Release(); }

int CqdBitmap::GetWidth() const { return m_data->width; }

int CqdBitmap::GetHeight() const { return m_data->height; }

bool CqdBitmap::IsLoaded() const { return m_data->picture != nullptr; }

int CqdBitmap::GetResourceId() const { return m_data->resourceId; }

bool CqdBitmap::IsMapped() const { return m_data->mapped; }

const CqdColor& CqdBitmap::GetTransparentColor() const { return m_data->transparent; }

const char* const* CqdBitmap::GetPicture() const { return m_data->picture; }

CqdBitmapList::CqdBitmapList(int resourceId, int cellWidth, bool mapped)
    : CqdBitmap(resourceId, mapped), m_cellWidth(cellWidth) {}

CqdBitmapList::CqdBitmapList(int resourceId, int cellWidth, const CqdColor& transparent, bool mapped)
    : CqdBitmap(resourceId, transparent, mapped), m_cellWidth(cellWidth) {}

// GetWidth is virtual, so a strip passed as a plain CqdBitmap reference gives its cell width, not
// the picture's.
CqdBitmapList::CqdBitmapList(const CqdBitmap& bitmap) : CqdBitmap(bitmap), m_cellWidth(bitmap.GetWidth()) {}

CqdBitmapList& CqdBitmapList::operator=(const CqdBitmap& bitmap) {
    const int cellWidth = bitmap.GetWidth();
    CqdBitmap::operator=(bitmap);
    m_cellWidth = cellWidth;
    return *this;
}

int CqdBitmapList::GetCount() const {
    // The qualified call bypasses the override and gets the picture's full width. A picture 100
    // wide with cells of 16 counts 6 cells; the last 4 pixels belong to none.
    const int width = CqdBitmap::GetWidth();
    return width > 0 && m_cellWidth > 0 ? width / m_cellWidth : 0;
}

CqdColor CqdMapButtonColor(const CqdColor& color) {
    struct Mapping {
        CqdColor from;
        CtkSystemColor to;
    };
    // The table names system colours rather than storing their values, so each call asks the
    // current settings.
    static const Mapping kMappings[] = {{CqdColor(0, 0, 0), CtkSystemColor::ButtonText},
                                        {CqdColor(128, 128, 128), CtkSystemColor::ButtonShadow},
                                        {CqdColor(192, 192, 192), CtkSystemColor::ButtonFace},
                                        {CqdColor(255, 255, 255), CtkSystemColor::ButtonHighlight}};
    for (const Mapping& mapping : kMappings)
        if (color == mapping.from) return CtkSystemSettings::GetCurrent().GetColor(mapping.to);
    return color;
}

CqdBitmapInfo::CqdBitmapInfo(int resourceId, int cellWidth, int cellIndex)
    : m_resourceId(resourceId), m_cellIndex(cellIndex), m_cellWidth(cellWidth), m_hasTransparentColor(false) {}

CqdBitmapInfo::CqdBitmapInfo(int resourceId, const CqdColor& transparent, int cellWidth, int cellIndex)
    : m_resourceId(resourceId),
      m_cellIndex(cellIndex),
      m_cellWidth(cellWidth),
      m_transparentColor(transparent),
      m_hasTransparentColor(true) {}

// The cell index is not passed on: a strip comes back whole and the caller picks the cell. The
// colour is handed over even when none was given, so HasTransparentColor must be asked on the
// description.
std::unique_ptr<CqdBitmap> CqdBitmapInfo::CreateBitmap() const {
    if (IsList()) return std::make_unique<CqdBitmapList>(m_resourceId, m_cellWidth, m_transparentColor, false);
    return std::make_unique<CqdBitmap>(m_resourceId, m_transparentColor, false);
}
