// The letter texts of every QDML enumeration and what text without letters reads as.
#include "qdml/QdmlEnumerations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(QdmlEnumerations, LettersBothWaysAndFallbacks) {
    struct Case {
        const char* name;
        // Plain function pointers let one loop run the same checks on the pair of functions in
        // each row.
        const char* (*toLetters)(int);
        int (*fromLetters)(std::string_view);
        std::vector<std::string> letters;  // of the values 0, 1, 2, ...
        // What unknown text reads as. It may lie just past the letters, as 3 does for axis, or be
        // a listed value, as 2 is for locator use, where "p" reads as 2 too.
        int unknownValue;
    };
    // The position of a text in its list is its value, so the order matters: "sph" is 3 as a
    // projection but 6 as a panorama format.
    const Case cases[] = {
        {"locator use", QdmlLocatorUseToLetters, QdmlLocatorUseFromLetters, {"n", "k", "p", "a"}, 2},
        {"axis", QdmlAxisToLetters, QdmlAxisFromLetters, {"x", "y", "z"}, 3},
        {"camera parameter state", CameraParameterStateToLetters, CameraParameterStateFromLetters, {"k", "c", "v"}, 3},
        {"relation state", QdmlRelationStateToLetters, QdmlRelationStateFromLetters, {"u", "e", "k"}, 0},
        {"image rotation",
         QdmlImageRotationToLetters,
         QdmlImageRotationFromLetters,
         {"n", "r90cw", "r180", "r90ccw"},
         0},
        {"projection", QdmlProjectionToLetters, QdmlProjectionFromLetters, {"pln", "cube", "cyl", "sph"}, 0},
        {"interlace mode", QdmlInterlaceModeToLetters, QdmlInterlaceModeFromLetters, {"n", "e", "o"}, 0},
        {"cube face", QdmlCubeFaceToLetters, QdmlCubeFaceFromLetters, {"na", "f", "r", "b", "l", "u", "d"}, 0},
        {"marker kind", QdmlMarkerKindToLetters, QdmlMarkerKindFromLetters, {"b", "i", "a", "e", "p", "s", "m"}, 5},
        {"tracking direction",
         QdmlTrackingDirectionToLetters,
         QdmlTrackingDirectionFromLetters,
         {"n", "fw", "bw", "bd"},
         0},
        {"panorama format",
         QdmlPanoramaFormatToLetters,
         QdmlPanoramaFormatFromLetters,
         {"qt4", "qt5", "sw3d", "vrml", "cube", "cyl", "sph", "pln"},
         7},
        {"image format",
         QdmlImageFormatToLetters,
         QdmlImageFormatFromLetters,
         {"jpg", "iff", "pic", "png", "ppm", "sgi", "tga", "tif"},
         0},
        {"cube-face naming", QdmlCubeFaceNamingToLetters, QdmlCubeFaceNamingFromLetters, {"num", "qd"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int count = static_cast<int>(c.letters.size());
        for (int value = 0; value < count; ++value) {
            EXPECT_EQ(c.toLetters(value), c.letters[value]);
            // Getting the same value back also shows that no text stands twice in a list, since a
            // text can give just one value.
            EXPECT_EQ(c.fromLetters(c.letters[value]), value);
            // Compared whole and case-sensitively.
            std::string upper = c.letters[value];
            // This shifts digits as well: the '9' in "r90cw" turns into character 25. That still
            // serves, as the text need only differ from the letters.
            for (char& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
            EXPECT_EQ(c.fromLetters(upper), c.unknownValue) << upper;
            EXPECT_EQ(c.fromLetters(c.letters[value] + " "), c.unknownValue);
        }
        EXPECT_EQ(c.fromLetters(""), c.unknownValue);
        EXPECT_EQ(c.fromLetters("zz9"), c.unknownValue);
        // count is the first value past the letters and -1 the last one before them, the two
        // nearest values outside the range.
        EXPECT_STREQ(c.toLetters(count), "");
        EXPECT_STREQ(c.toLetters(-1), "");
    }
}
