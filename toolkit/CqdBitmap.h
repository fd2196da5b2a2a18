// Bitmap resources of the 2D drawing layer: a CqdBitmap is a cheap handle to a picture of the
// program's resources (CtkResources), shared by its copies; a CqdBitmapList reads one picture as
// a horizontal strip of equal cells (icons); a CqdBitmapInfo describes a bitmap to make (resource,
// cell, transparent colour) so that painters can keep constant descriptions. A handle whose
// resource is missing still exists: its size is -1 by -1 and drawers draw nothing for it.
#pragma once

#include <memory>

#include "core/CqdColor.h"

class CqdBitmap {
public:
    // Mapped pictures show the standard button greys, black and white in the current system
    // colours; the drawing backend applies that when it makes the picture.
    explicit CqdBitmap(int resourceId, bool mapped = false);
    CqdBitmap(int resourceId, const CqdColor& transparent, bool mapped = false);
    CqdBitmap(const CqdBitmap& other);
    CqdBitmap& operator=(const CqdBitmap& other);
    virtual ~CqdBitmap();

    // -1 without a picture.
    virtual int GetWidth() const;
    int GetHeight() const;
    bool IsLoaded() const;
    int GetResourceId() const;
    bool IsMapped() const;
    // The colour that a transparent drawing leaves out; black unless given.
    const CqdColor& GetTransparentColor() const;
    // The picture for the drawing backend, or null.
    const char* const* GetPicture() const;

private:
    class Data;
    Data* m_data;
};

class CqdBitmapList : public CqdBitmap {
public:
    CqdBitmapList(int resourceId, int cellWidth, bool mapped = false);
    CqdBitmapList(int resourceId, int cellWidth, const CqdColor& transparent, bool mapped = false);
    // Shares the picture and takes the source's width as the cell width: a list copied stays a
    // list of the same cells, a plain bitmap becomes one cell of its full width.
    CqdBitmapList(const CqdBitmap& bitmap);  // NOLINT: converting, as a bitmap is a one-cell list
    CqdBitmapList& operator=(const CqdBitmap& bitmap);

    int GetWidth() const override { return m_cellWidth; }
    // Whole cells in the picture; 0 without one or with a cell width below 1.
    int GetCount() const;
    int GetCellOffset(int index) const { return index * m_cellWidth; }

private:
    int m_cellWidth;
};

// The colour a mapped picture shows for a colour of its drawing: black, the two button greys
// (128 and 192) and white become the current button text, shadow, face and highlight colours
// (CtkSystemSettings); every other colour stays.
CqdColor CqdMapButtonColor(const CqdColor& color);

class CqdBitmapInfo {
public:
    // Cell index -1: the resource is one whole bitmap.
    CqdBitmapInfo(int resourceId, int cellWidth, int cellIndex);
    CqdBitmapInfo(int resourceId, const CqdColor& transparent, int cellWidth, int cellIndex);
    virtual ~CqdBitmapInfo() = default;

    bool IsList() const { return m_cellIndex != -1; }
    bool HasTransparentColor() const { return m_hasTransparentColor; }
    int GetResourceId() const { return m_resourceId; }
    int GetCellIndex() const { return m_cellIndex; }
    int GetCellWidth() const { return m_cellWidth; }
    const CqdColor& GetTransparentColor() const { return m_transparentColor; }
    // A CqdBitmapList for a list description, else a CqdBitmap; never mapped.
    std::unique_ptr<CqdBitmap> CreateBitmap() const;

private:
    int m_resourceId;
    int m_cellIndex;
    int m_cellWidth;
    CqdColor m_transparentColor;
    bool m_hasTransparentColor;
};
