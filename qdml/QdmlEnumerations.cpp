/*
 * Defines the letter tables that attribute tables and hand conversions share, each built on the
 * first call of its function and then kept.
 */
#include "qdml/QdmlEnumerations.h"

// The commas between the braced entries split them into several macro arguments, which __VA_ARGS__
// joins again. The table must be static because letter attributes keep its address.
#define QDML_DEFINE_ENUMERATION(E, unknownValue, ...)                      \
    const QdmlEnumeration& E##Letters() {                                  \
        static const QdmlEnumeration letters({__VA_ARGS__}, unknownValue); \
        return letters;                                                    \
    }

// Unknown text is not kept: a locator use "x" reads as 2 and is written back as "p". An axis "w"
// reads as 3, which has no letters, so it is written as the empty text, and that reads as 3 again.
QDML_DEFINE_ENUMERATION(QdmlLocatorUse, 2, {0, "n"}, {1, "k"}, {2, "p"}, {3, "a"})
QDML_DEFINE_ENUMERATION(QdmlAxis, 3, {0, "x"}, {1, "y"}, {2, "z"})
QDML_DEFINE_ENUMERATION(CameraParameterState, 3, {0, "k"}, {1, "c"}, {2, "v"})
QDML_DEFINE_ENUMERATION(QdmlRelationState, 0, {0, "u"}, {1, "e"}, {2, "k"})
QDML_DEFINE_ENUMERATION(QdmlImageRotation, 0, {0, "n"}, {1, "r90cw"}, {2, "r180"}, {3, "r90ccw"})
QDML_DEFINE_ENUMERATION(QdmlProjection, 0, {0, "pln"}, {1, "cube"}, {2, "cyl"}, {3, "sph"})
QDML_DEFINE_ENUMERATION(QdmlInterlaceMode, 0, {0, "n"}, {1, "e"}, {2, "o"})
QDML_DEFINE_ENUMERATION(QdmlCubeFace, 0, {0, "na"}, {1, "f"}, {2, "r"}, {3, "b"}, {4, "l"}, {5, "u"}, {6, "d"})
QDML_DEFINE_ENUMERATION(QdmlMarkerKind, 5, {0, "b"}, {1, "i"}, {2, "a"}, {3, "e"}, {4, "p"}, {5, "s"}, {6, "m"})
QDML_DEFINE_ENUMERATION(QdmlTrackingDirection, 0, {0, "n"}, {1, "fw"}, {2, "bw"}, {3, "bd"})
QDML_DEFINE_ENUMERATION(QdmlPanoramaFormat, 7, {0, "qt4"}, {1, "qt5"}, {2, "sw3d"}, {3, "vrml"}, {4, "cube"},
                        {5, "cyl"}, {6, "sph"}, {7, "pln"})
QDML_DEFINE_ENUMERATION(QdmlImageFormat, 0, {0, "jpg"}, {1, "iff"}, {2, "pic"}, {3, "png"}, {4, "ppm"}, {5, "sgi"},
                        {6, "tga"}, {7, "tif"})
QDML_DEFINE_ENUMERATION(QdmlCubeFaceNaming, 1, {0, "num"}, {1, "qd"})
