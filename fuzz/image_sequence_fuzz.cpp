// Image sequences over a movie file: open, then whole frames and a region of the first frames,
// as stitching asks for them.
#include "core/CqdString.h"
#include "fuzz/FuzzInput.h"
#include "image/CqdImageSequence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file(".avi");
    if (!file.Write(data, size)) return 0;
    CqdImageSequence sequence;
    if (sequence.OpenMovie(CqdString(file.Path()), static_cast<int>(size % 3)) != 0) return 0;
    const int first = sequence.GetFirstFrame();
    const int last = sequence.GetLastFrame();
    for (int n = first; n <= last && n < first + 3; ++n) sequence.GetFrame(n);
    sequence.GetFrameRegion(first, 1, 2, 5, 3);
    sequence.GetFrame(last + 1);
    sequence.FlushFrames();
    return 0;
}
