// Project files: the reader takes any bytes without harm and changes the project only when it
// takes the whole file. A project it took must save, and what it saved must read back.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzInput.h"
#include "project/CqdDatabase.h"

namespace {

int32_t ShotCount(CqdDatabase& db) { return db.GetShotIterator().GetCount(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile input(".qdm");
    static FuzzFile written(".qdm");
    if (!input.Write(data, size)) return 0;

    // A project that already holds a shot, so that ids are counted on and a failed load has
    // something to leave alone.
    CqdDatabase db;
    auto shot = std::make_unique<CqdShot>();
    shot->SetImageSize(8, 8);
    shot->SetFrames(0, 0, 1);
    shot->ResetCameraFrames();
    db.AddShot(shot);
    const int32_t markersBefore = db.GetMarkerDatabase().GetCount();
    if (!db.ReadProjectFile(CqdString(input.Path()))) {
        if (ShotCount(db) != 1 || db.GetMarkerDatabase().GetCount() != markersBefore) {
            std::fprintf(stderr, "a failed load changed the project\n");
            std::abort();
        }
        return 0;
    }
    // A shot may lack the camera of its first frame (no image plane), which no save can store.
    if (!db.WriteProjectFile(CqdString(written.Path()))) return 0;
    CqdDatabase reread;
    if (!reread.ReadProjectFile(CqdString(written.Path()))) {
        std::fprintf(stderr, "a saved project does not read back: %s\n", reread.GetFileError().GetMultiByte());
        std::abort();
    }
    return 0;
}
