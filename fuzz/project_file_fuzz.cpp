// Project files: the reader takes any bytes without harm and changes the project only when it
// takes the whole file. A project it took must save, what it saved must read back, and saving that
// again must give the same bytes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/FuzzInput.h"
#include "project/CqdDatabase.h"

namespace {

int32_t ShotCount(CqdDatabase& db) { return db.GetShotIterator().GetCount(); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    // Everything the reader takes can be saved: it refuses what a save would.
    if (!db.WriteProjectFile(CqdString(written.Path()))) {
        std::fprintf(stderr, "a project read cannot be saved: %s\n", db.GetFileError().GetMultiByte());
        std::abort();
    }
    CqdDatabase reread;
    if (!reread.ReadProjectFile(CqdString(written.Path()))) {
        std::fprintf(stderr, "a saved project does not read back: %s\n", reread.GetFileError().GetMultiByte());
        std::abort();
    }
    // What was saved and read back saves as the same bytes: the file's precision is reached in one
    // save, and nothing changes each time a project is opened and saved again.
    const std::string first = ReadFile(written.Path());
    if (!reread.WriteProjectFile(CqdString(written.Path())) || ReadFile(written.Path()) != first) {
        std::fprintf(stderr, "a project saved, read back and saved again changed\n--- first\n%s\n--- again\n%s\n",
                     first.c_str(), ReadFile(written.Path()).c_str());
        std::abort();
    }
    return 0;
}
