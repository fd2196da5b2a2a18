#include "project/CqdProjectFile.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "geometry/CqdRotation.h"
#include "platform/MvRegularFile.h"
#include "project/CqdElementId.h"

namespace {

// Degrees to radians with the sign of the file's angles folded in.
constexpr double kFileAngleToRadians = -0.017453292519943295;

// The flip between the file's camera axes and the database's: rows 1 and 2 negated.
CqdMatrix33 FlipYZ(const CqdMatrix33& r) {
    return {r(0, 0), r(0, 1), r(0, 2), -r(1, 0), -r(1, 1), -r(1, 2), -r(2, 0), -r(2, 1), -r(2, 2)};
}

// Reads one number of a version as "%d" does: blanks skipped, a sign, then at least one digit;
// false, with the text left as it was, when no number stands there. Saturates instead of
// overflowing.
bool VersionNumber(std::string_view& text, int32_t& number) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
        ++i;
    }
    if (i == digits) return false;
    text.remove_prefix(i);
    number = static_cast<int32_t>(negative ? -value : std::min<int64_t>(value, INT32_MAX));
    return true;
}

// Looks a value up in a table of pairs (first to second); fallback when it has no row.
template <std::size_t N>
int Lookup(const int (&table)[N][2], int value, int column, int fallback) {
    for (const auto& row : table)
        if (row[column] == value) return row[1 - column];
    return fallback;
}

// File letters (QdmlEnumerations.h) beside database codes.
constexpr int kCameraStates[][2] = {{0, 0}, {2, 1}, {1, 2}};  // k, v, c
constexpr int kViewUps[][2] = {{0, 0}, {1, 1}, {2, 3}, {3, 2}};
constexpr int kSourceKinds[][2] = {{0, 1}, {1, 2}, {2, 4}, {3, 3}};
constexpr int kFaces[][2] = {{1, 0}, {4, 1}, {3, 2}, {2, 3}, {5, 4}, {6, 5}};
constexpr int kExportTypes[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {5, 8}, {6, 7}, {7, 5}};
constexpr int kImageFormats[][2] = {{0, 2}, {1, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}};
// The value a file enumeration has no letters for.
constexpr int kNoLetters = 99;

}  // namespace

CqdMatrix33 RotationFromProjectAngles(double x, double y, double z) {
    const CqdMatrix33 r = Matrix33Multiply(
        Matrix33Multiply(RotationAboutX(x * kFileAngleToRadians), RotationAboutY(y * kFileAngleToRadians)),
        RotationAboutZ(z * kFileAngleToRadians));
    return FlipYZ(r);
}

CqdVect3<double> ProjectAnglesFromRotation(const CqdMatrix33& rotation) {
    const CqdMatrix33 n = FlipYZ(rotation).Transpose();
    const double a = std::atan2(-n(2, 1), n(2, 2));
    const double b = std::atan2(n(2, 0), std::sqrt(n(0, 0) * n(0, 0) + n(1, 0) * n(1, 0)));
    const double c = std::atan2(-n(1, 0), n(0, 0));
    return {-a * kRadiansToDegrees, -b * kRadiansToDegrees, -c * kRadiansToDegrees};
}

CqdProjectFileVersion JudgeProjectFileVersion(std::string_view version) {
    if (version == "1.1") version = "1.1.1";
    int32_t numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (!VersionNumber(version, numbers[i])) break;
        if (version.empty() || version.front() != '.') break;
        version.remove_prefix(1);
    }
    // The reader's own version is 1.1.1, which it takes as 1.1.0: a file of 1.1.1 is announced as
    // coming from a later patch level.
    constexpr int32_t kOwn[3] = {1, 1, 0};
    CqdProjectFileVersion judged;
    judged.unreadable = numbers[0] > kOwn[0] || (numbers[0] == kOwn[0] && numbers[1] > kOwn[1]);
    judged.later = numbers[0] == kOwn[0] && numbers[1] == kOwn[1] && numbers[2] > kOwn[2];
    judged.old = numbers[0] < 1 || (numbers[0] == 1 && (numbers[1] < 1 || (numbers[1] == 1 && numbers[2] < 1)));
    return judged;
}

int32_t ProjectFileId(uint32_t serial, int32_t offset, int32_t type) {
    const uint32_t wrapped = (serial + static_cast<uint32_t>(offset)) & 0xFFFFFFu;
    return MakeElementId(type, static_cast<int32_t>(wrapped));
}

int32_t CameraStateFromFile(int fileState) { return Lookup(kCameraStates, fileState, 0, 2); }
int CameraStateToFile(int32_t state) { return Lookup(kCameraStates, state, 1, kNoLetters); }
int32_t ViewUpFromFile(int fileRotation) { return Lookup(kViewUps, fileRotation, 0, 0); }
int ViewUpToFile(int32_t viewUp) { return Lookup(kViewUps, viewUp, 1, 0); }
int32_t SourceKindFromFile(int fileProjection) { return Lookup(kSourceKinds, fileProjection, 0, 0); }
int SourceKindToFile(int32_t kind) { return kind == 0 ? 0 : Lookup(kSourceKinds, kind, 1, kNoLetters); }
int32_t FrameIndexFromFileFace(int fileFace) { return Lookup(kFaces, fileFace, 0, -1); }
int FileFaceFromFrameIndex(int32_t frame) { return Lookup(kFaces, frame, 1, 0); }
int32_t ExportTypeFromFile(int fileFormat) { return Lookup(kExportTypes, fileFormat, 0, 5); }
int ExportTypeToFile(int32_t exportType) { return Lookup(kExportTypes, exportType, 1, 7); }
int32_t ImageFormatFromFile(int fileFormat) { return Lookup(kImageFormats, fileFormat, 0, 2); }
int ImageFormatToFile(int32_t imageFormat) { return Lookup(kImageFormats, imageFormat, 1, 0); }

std::string DescribeUnparsedProjectFile(const std::string& path, const std::string& parserError) {
    const std::string unreadable = "the file cannot be read: " + parserError;
    const int fd = MvOpenRegularFile(path);
    if (fd < 0) return unreadable;
    unsigned char head[64];
    const ssize_t count = ::read(fd, head, sizeof head);
    ::close(fd);
    ssize_t at = 0;
    if (count >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) at = 3;
    while (at < count && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n')) ++at;
    // An empty or blank file, or blanks up to the end of the bytes read, is left to the parser.
    if (at >= count || head[at] == '<') return unreadable;
    return "the file is not a project file";
}
