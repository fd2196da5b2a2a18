#include "batch/CmvBatchMessages.h"

#include <vector>

#include "core/CmvDefaultMessages.h"

namespace {

// Messages 5 and 13 continue on a second line under the first, past the 49 columns of the usage
// labels.
#define MV_USAGE_CONTINUATION "\n                                                 "

const CqdMessageTableEntry kBatchOwnMessages[] = {
    {1, "Type mvBatch --help to get help on the various options"},
    {2, "do not run the rendering (stitch replaced images and/or equalize only)"},
    {3, "run equalization before rendering"},
    {4, "select the type of export"},
    {5, "select the type of files" MV_USAGE_CONTINUATION "(not valid for quicktime and showckwave)"},
    {6, "replace images of template by specified one"},
    {7, "template to use to create new project"},
    {8, "filename of the output"},
    {9, "cube faces should be lettered (_f,_r...)"},
    {10, "cube faces should be numbered (1,2,...)"},
    {11, "add extension to the filename"},
    {12, "width of the export"},
    {13, "height of the export" MV_USAGE_CONTINUATION "(valid only for planar and cylindrical)"},
    {14, "set the cache size in % of physical RAM"},
    {15, "use only one processor on a multi-processor machine"},
    {16, "sets the tread priority between low, normal and high (default)"},
    {17, "verbose mode"},
    {18, "get this help"},
    {19, "Cache"},
    {20, "Add Extension"},
    {21, "Width"},
    {22, "Height"},
    {23, "Unknown type option"},
    {24, "Unknown format option"},
    {25, "Wrong number of parameters"},
    {26, "--template and --images must be used at the same time"},
    {27, "Loading file %s..."},
    {28, "done!"},
    {29, "File not found or error during loading"},
    {30, "Replacing images in template..."},
    {31, "done!"},
    {32, "--width and --height options mandatory for qt4, planar or cylindrical render"},
    {33, "Ouput destination missing. Please specify the --output option"},
    {34, "Error during stitching"},
    {35, "Error during render"},
    {36, "Dunvale Batch Internal Error... Aborting!"},
    {37, "%d processor%s detected"},
    {38, "%d processor%s enabled"},
    {39, "Render timer = %g seconds"},
    // Texts added after the table's first translations: a message file may leave them out.
    // Stitching, equalisation and rendering work on the one selected stitch of the project.
    {40, "The project must have exactly one selected stitch", true},
    {41, "Interrupted: the run stopped, and the outputs it had not finished were not written", true},
    // What to do after a failed automatic stitch, under its reasons.
    {42, "Check that the template matches the shots: taken with the same rig, in the same order.", true},
    // Warnings: a shot whose picture cannot be read (its name and why), a height that is not used.
    {43, "Shot %s is left out: %s", true},
    {44, "--height is ignored: the height of this export follows from its width", true},
    // After a render, one line for each file it wrote.
    {45, "Written: %s", true},
};

#undef MV_USAGE_CONTINUATION

// The shared ids: the kernels' and the value checks' texts and the application base's, each
// range with the texts the interactive program's table added to its block later (the project
// save's failure text 1000013 among them), which a message file may leave out there too.
struct IdRange {
    int first;
    int last;
};
constexpr IdRange kSharedRanges[] = {
    {1000000, 1000012}, {4000000, 4000019}, {5000000, 5000057},
    {6000000, 6000023}, {9000000, 9000032}, {14000006, 14000015},
};

bool IsShared(const CqdMessageTableEntry& entry) {
    for (const IdRange& range : kSharedRanges) {
        const bool inBlock = entry.id / 1000000 == range.first / 1000000;
        if ((entry.id >= range.first && entry.id <= range.last) || (inBlock && entry.optional)) return true;
    }
    return false;
}

std::vector<CqdMessageTableEntry> BuildTable() {
    std::vector<CqdMessageTableEntry> table(std::begin(kBatchOwnMessages), std::end(kBatchOwnMessages));
    for (const CqdMessageTableEntry& entry : CmvDefaultMessages())
        if (IsShared(entry)) table.push_back(entry);
    return table;
}

}  // namespace

std::span<const CqdMessageTableEntry> CmvBatchMessages() {
    static const std::vector<CqdMessageTableEntry> table = BuildTable();
    return table;
}

void CmvBatchRegisterDefaultMessages() { CqdRegisterMessages(CmvBatchMessages()); }

bool CmvBatchHasAllMessages() { return CqdHasAllMessages(CmvBatchMessages()); }

bool CmvBatchValidateMessages() { return CqdValidateMessages(CmvBatchMessages()); }
