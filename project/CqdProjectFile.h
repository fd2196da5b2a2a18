// The conventions of the project file that its reader and writer (CqdDatabase::ReadProjectFile and
// WriteProjectFile) share: the angles of a camera orientation, the ids kept in the file, the
// format version and the tables between the file's letters and the database's codes. Everything
// here but the reason for a file that cannot be parsed is pure, so each convention is tested once,
// apart from the files.
//
//     CqdMatrix33 r = RotationFromProjectAngles(0, 0, 0);   // diag(1, -1, -1)
//     CqdVect3<double> a = ProjectAnglesFromRotation(r);     // (0, 0, 0)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "geometry/CqdMatrix33.h"
#include "geometry/CqdVect3.h"

// Why the project (or template) file at `path`, which the QDML parser could not read, is no
// project: "the file is not a project file" when its first bytes cannot begin an XML document
// (anything but blanks and "<" after a byte-order mark, as in a picture given in its place), so
// that no stray byte of it reaches the user; otherwise "the file cannot be read: " and the
// parser's reason (the line and what is wrong there).
std::string DescribeUnparsedProjectFile(const std::string& path, const std::string& parserError);

// A camera's world-to-camera rotation from the three angles of an "R" element, in degrees:
// D · X(−x) · Y(−y) · Z(−z) with D = diag(1, −1, −1), since the file's cameras look down +z with y
// up while the database's look down −z with y down.
CqdMatrix33 RotationFromProjectAngles(double x, double y, double z);
// The inverse, in degrees: RotationFromProjectAngles(ProjectAnglesFromRotation(r)) == r.
CqdVect3<double> ProjectAnglesFromRotation(const CqdMatrix33& rotation);

// The version every writer puts in "v", and how a reader judges the version it finds.
inline constexpr const char* kProjectFileVersion = "1.1.0";

struct CqdProjectFileVersion {
    // Later major or minor version: the file cannot be read.
    bool unreadable = false;
    // Same major and minor, later patch level: readable, but data may be lost.
    bool later = false;
    // Older than 1.1.1: marker y, the principal points' y and the camera information's are stored
    // from the bottom edge and are turned over when read.
    bool old = false;
};
// "1.1" stands for "1.1.1"; the rest is read as "%d.%d.%d" reads it: a number may follow blanks and
// carry a sign (" 2.0" and "+2.0" are 2.0), missing numbers count 0, other text ends the reading.
CqdProjectFileVersion JudgeProjectFileVersion(std::string_view version);

// A 24-bit serial from a file made an element id: the serial counted on from the counter its
// registry had when the load began (offset), wrapped to 24 bits, with the type in the high byte.
int32_t ProjectFileId(uint32_t serial, int32_t offset, int32_t type);
// The low 24 bits of an id: what a file keeps.
inline uint32_t ProjectFileSerial(int32_t id) { return static_cast<uint32_t>(id) & 0xFFFFFFu; }

// The file's letters are enumerations of their own (qdml/QdmlEnumerations.h); these map their
// values to the database's codes and back. Values outside a table map as the file's rules say.
int32_t CameraStateFromFile(int fileState);      // k 0, v 1, c and anything else 2
int CameraStateToFile(int32_t state);            // 0 k, 1 v, 2 c, anything else no letters
int32_t ViewUpFromFile(int fileRotation);        // n 0, r90cw 1, r180 3, r90ccw 2
int ViewUpToFile(int32_t viewUp);                // anything else n
int32_t SourceKindFromFile(int fileProjection);  // pln 1, cube 2, cyl 4, sph 3, anything else 0
int SourceKindToFile(int32_t kind);              // 0 and 1 pln, anything past 4 no letters
int32_t FrameIndexFromFileFace(int fileFace);    // f 0, l 1, b 2, r 3, u 4, d 5; -1 for "na"
int FileFaceFromFrameIndex(int32_t frame);       // 0..5 to f, l, b, r, u, d; anything else na
int32_t ExportTypeFromFile(int fileFormat);      // qt4 1 ... pln 5
int ExportTypeToFile(int32_t exportType);        // anything unknown pln
int32_t ImageFormatFromFile(int fileFormat);     // jpg 2, iff 1 ... tif 8
int ImageFormatToFile(int32_t imageFormat);      // anything unknown jpg
