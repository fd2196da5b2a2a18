// Grey pyramids: a picture and its successive 2x2 reductions in grey, on which the correlation
// matcher works from the coarsest level to the finest. Level i + 1 has half the width and
// height of level i, truncated (an odd last column or row is dropped); levels 1 and above are
// one-channel images (gray8, gray16 or float). Also the reductions themselves, a float pyramid
// of block sums, and the grey crop that the corner detector cuts its tiles with.
//
//     GreyPyramid pyramid;
//     if (BuildGreyPyramid(shotImage, pyramid, kPyramidGreyCopy, levels)) Match(pyramid[levels - 1] ...);
#pragma once

#include <memory>
#include <vector>

#include "image/CqdImage.h"

// What level 0 of a grey pyramid holds.
enum GreyPyramidLevel0 : int {
    kPyramidSameImage = 0,  // the picture itself, borrowed: the pyramid never deletes it
    kPyramidClone = 1,      // a copy of the picture
    kPyramidGreyCopy = 2,   // a grey copy: gray8 from an 8-bit picture, gray16 otherwise
};

// The levels of one picture, finest first. The pyramid owns every level it made.
class GreyPyramid {
public:
    int GetLevelCount() const { return int(m_levels.size()); }
    const CqdImage* operator[](int level) const { return m_levels[size_t(level)]; }
    bool IsEmpty() const { return m_levels.empty(); }

    // Drops every level (FreeGreyPyramid).
    void Free();
    // Appends a level: one the pyramid owns, or a borrowed one (owned null).
    void Append(const CqdImage* level, std::unique_ptr<CqdImage> owned);

private:
    std::vector<const CqdImage*> m_levels;
    std::vector<std::unique_ptr<CqdImage>> m_owned;
};

// Builds `count` levels of a gray8, RGB8, gray16 or RGB16 picture. False, with the pyramid
// left as it was, for other pixel types, a count below 1, an unknown mode or when memory runs
// out. Level 1 is reduced from the picture itself (colour to grey on the way), later levels from
// the level before.
bool BuildGreyPyramid(const CqdImage& image, GreyPyramid& pyramid, int level0Mode, int count);
void FreeGreyPyramid(GreyPyramid& pyramid);

// Half-size reductions of 2x2 blocks; null for a source of another type. Integer grey values are
// trunc(sum·0.25 + 0.49); colour blocks average each channel by a shift (sum >> 2) and weigh
// 0.299 R + 0.587 G + 0.114 B, truncated; float blocks take sum·0.25. Throw std::bad_alloc.
std::unique_ptr<CqdImage> ReduceGray8(const CqdImage& image);
std::unique_ptr<CqdImage> ReduceGray16(const CqdImage& image);
std::unique_ptr<CqdImage> ReduceColorToGray8(const CqdImage& image);
std::unique_ptr<CqdImage> ReduceColor16ToGray16(const CqdImage& image);
std::unique_ptr<CqdImage> ReduceFloat(const CqdImage& image);

// Appends `count` float levels: level 0 the picture's grey values (colour pictures converted to
// grey first), each next level the sums (not the means) of the 2x2 blocks of the level before.
// False, with nothing appended, for a float-less conversion failure or a count below 1.
bool BuildFloatPyramid(const CqdImage& image, std::vector<std::unique_ptr<CqdImageGrayF>>& levels, int count);

// A float copy of a one-channel integer picture (gray8 or gray16); null for other types. Throws
// std::bad_alloc.
std::unique_ptr<CqdImageGrayF> GreyToFloat(const CqdImage& grey);

// The rectangle of the picture in grey: gray8 and gray16 as they are, RGB8 and RGBA8 as gray8,
// RGB16 and RGBA16 as gray16. Null for a float picture or when memory runs out; a rectangle not
// wholly inside gives an empty image.
std::unique_ptr<CqdImage> CropToGrey(const CqdImage& image, int x, int y, int width, int height);
