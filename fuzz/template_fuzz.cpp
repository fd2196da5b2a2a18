// Templates (".qdt") come from anywhere: applying one to a numbered image series takes any bytes
// without harm and writes the new project whole or not at all. A project it wrote is a QDML
// document the reader parses, and the program then loads it (the batch run's next step) or
// refuses it cleanly.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/FuzzInput.h"
#include "image/CqdImage.h"
#include "image/PNGLoader.h"
#include "kernels/CmvkKernel.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlParser.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// A series of three small pictures "img_1.png" to "img_3.png" in a folder of the fuzzing process,
// and the path of the project that applying a template writes beside them.
struct Series {
    std::string first;
    std::string project;
    Series() {
        const char* dir = std::getenv("TMPDIR");
        std::string folder = std::string(dir && *dir ? dir : "/tmp") + "/mvfuzz-template-XXXXXX";
        if (!mkdtemp(folder.data())) std::abort();
        m_folder = folder;
        CqdImageRGB8 picture(4, 3);
        for (int k = 1; k <= 3; ++k)
            if (!CqdPNGSaver().Save(picture, folder + "/img_" + std::to_string(k) + ".png")) std::abort();
        first = folder + "/img_1.png";
        project = folder + "/new.qdm";
    }
    ~Series() {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

private:
    std::string m_folder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile input(".qdt");
    static Series series;
    // One composite kernel for the process, as a program has; it stays until the process ends.
    static CmvkKernel& kernel = *new CmvkKernel(nullptr);
    if (!input.Write(data, size)) return 0;

    kernel.NewProject();
    std::error_code error;
    std::filesystem::remove(series.project, error);
    if (!kernel.ApplyTemplate(CqdString(input.Path()), CqdString(series.project), CqdString(series.first))) {
        if (std::filesystem::exists(series.project)) Fail("a template that could not be applied left a project");
        return 0;
    }
    CqdmlDocument written;
    if (!CqdmlParser().Parse(series.project, written) || !written.GetProject())
        Fail("the project written from a template is no QDML document");
    kernel.Load(CqdString(series.project));
    return 0;
}
