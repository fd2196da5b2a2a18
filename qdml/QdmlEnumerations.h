// The enumerations of QDML attributes: the letter text of every value and the value that text
// matching no letters reads as. An element class names one of these in its attribute table; the
// To/FromLetters pairs serve callers that convert by hand (the project converters).
//
//     QdmlImageRotationToLetters(1)          -> "r90cw"
//     QdmlImageRotationFromLetters("R90CW")  -> 0 (letters are compared whole and case-sensitively)
//
// Several enumerations number the same things differently from the render settings and the
// database (cube faces, projections, image formats): the values here are the file's own.
#pragma once

#include <string_view>

#include "qdml/QdmlAttribute.h"

// Declares, for an enumeration E, its letter table and the conversion pair:
//   const QdmlEnumeration& ELetters();
//   const char* EToLetters(int value);            // "" for a value without letters
//   int EFromLetters(std::string_view letters);   // the enumeration's stated value for unknown text
#define QDML_DECLARE_ENUMERATION(E)                                                      \
    const QdmlEnumeration& E##Letters();                                                 \
    inline const char* E##ToLetters(int value) { return E##Letters().ToLetters(value); } \
    inline int E##FromLetters(std::string_view letters) { return E##Letters().FromLetters(letters); }

// Locator "u": 0 "n", 1 "k", 2 "p", 3 "a"; unknown text reads as 2.
QDML_DECLARE_ENUMERATION(QdmlLocatorUse)
// Reference axis and plane relation "a": 0 "x", 1 "y", 2 "z"; 3 (no axis) and unknown text have none.
QDML_DECLARE_ENUMERATION(QdmlAxis)
// Camera information states: 0 "k", 1 "c", 2 "v"; unknown text reads as 3.
QDML_DECLARE_ENUMERATION(CameraParameterState)
// Relation "is": 0 "u", 1 "e", 2 "k"; unknown text reads as 0.
QDML_DECLARE_ENUMERATION(QdmlRelationState)
// Shot "vup": 0 "n", 1 "r90cw", 2 "r180", 3 "r90ccw"; unknown text reads as 0.
QDML_DECLARE_ENUMERATION(QdmlImageRotation)
// Image plane "k": 0 "pln", 1 "cube", 2 "cyl", 3 "sph"; unknown text reads as 0.
QDML_DECLARE_ENUMERATION(QdmlProjection)
// Image plane "im": 0 "n" (whole frames), 1 "e", 2 "o" (the two field modes); unknown text reads as 0.
QDML_DECLARE_ENUMERATION(QdmlInterlaceMode)
// Image frame "f": 0 "na", 1 "f", 2 "r", 3 "b", 4 "l", 5 "u", 6 "d"; unknown text reads as 0.
QDML_DECLARE_ENUMERATION(QdmlCubeFace)
// Marker "k": 0 "b", 1 "i", 2 "a", 3 "e", 4 "p", 5 "s", 6 "m"; unknown text reads as 5.
QDML_DECLARE_ENUMERATION(QdmlMarkerKind)
// Marker "tm": 0 "n", 1 "fw", 2 "bw", 3 "bd"; unknown text reads as 0.
QDML_DECLARE_ENUMERATION(QdmlTrackingDirection)
// Panorama "pf": 0 "qt4", 1 "qt5", 2 "sw3d", 3 "vrml", 4 "cube", 5 "cyl", 6 "sph", 7 "pln"; unknown reads as 7.
QDML_DECLARE_ENUMERATION(QdmlPanoramaFormat)
// Panorama "if": 0 "jpg", 1 "iff", 2 "pic", 3 "png", 4 "ppm", 5 "sgi", 6 "tga", 7 "tif"; unknown reads as 0.
QDML_DECLARE_ENUMERATION(QdmlImageFormat)
// Panorama "cx": 0 "num" (numbered face files), 1 "qd" (lettered); unknown text reads as 1.
QDML_DECLARE_ENUMERATION(QdmlCubeFaceNaming)

#undef QDML_DECLARE_ENUMERATION
