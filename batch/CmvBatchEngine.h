// The batch program's kernel: the composite kernel of one project, with the settings the command
// line writes into the project's render settings and the three steps of a batch run: automatic
// stitching after a template, equalisation of every shot (one at a time), and
// rendering with its own checks and result codes. It prints the kernels' status lines on the
// console ("Rendering image - Front side").
//
//     CmvBatchEngine engine(CqdApplication::GetPreferencesKernel());
//     engine.Load(CqdString("/work/pano.qdm"));
//     engine.SetExportType(6);
//     engine.SetWidth(1024);
//     switch (engine.Render()) { ... }   // 0 done, 1 size missing, 2 no output, 3 not exported
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "batch/CmvBatchConsole.h"
#include "core/CqdSubscriber.h"
#include "kernels/CmvkKernel.h"

class CqdMosaic;
class CqdStitch;

class CmvBatchEngine : public CmvkKernel, public CqdSubscriber {
public:
    // Results of Render.
    enum RenderResult : int {
        kRendered = 0,
        kSizeMissing = 1,    // a cylindrical QuickTime VR, planar or cylindrical export needs both sizes
        kOutputMissing = 2,  // no output directory or no output name
        kNotExported = 3,    // the export was refused, could not be prepared or failed
    };
    // Thread priorities of SetPriority's levels 0, 1 and 2.
    enum Priority : int { kLowestPriority = -2, kNormalPriority = 0, kHighestPriority = 2 };

    static constexpr int kDefaultReferenceWidth = 800;
    static constexpr int kDefaultReferenceHeight = 600;

    explicit CmvBatchEngine(CqdPreferencesKernel* preferences, const CmvBatchConsole& console = CmvBatchConsole());
    ~CmvBatchEngine() override;

    // The loaded project's render settings, which the setters write and later saves keep.
    CqdMerivaneRenderParams& GetRenderParams();
    void SetExportType(int type);
    void SetImageFormat(int format);
    // The output directory (with its final "/") and file name of an absolute path. A name that
    // already ends in the extension the render adds to it (as "pano.jpg" for a JPEG export with
    // the add-extension flag) loses that extension when the render names its files, so that the
    // file written is the one the user named and not "pano.jpg.jpg".
    void SetOutput(const CqdString& path);
    void SetFaceNaming(int naming);
    void SetAddExtension(bool add);
    // The output width, and the width of the reference camera.
    void SetWidth(int width);
    // The height of the reference camera; the output height follows from the width and the
    // projection's aspect.
    void SetHeight(int height);
    // Whether the export type of the render settings takes its aspect from the reference camera
    // (cylindrical QuickTime VR, planar, cylindrical), so that it needs both sizes and uses the
    // height; every other type's height follows from its width alone.
    bool UsesHeight();
    // 0 lowest, 1 normal, 2 highest; other levels change nothing. The priority is kept for the
    // workers' record only: changing a thread's priority needs privileges a user does not have.
    void SetPriority(int level);
    int GetPriority() const { return m_priority; }
    int GetReferenceWidth() const { return m_referenceWidth; }
    int GetReferenceHeight() const { return m_referenceHeight; }
    // How many shots are equalised at once (CqdRunParallel's threads: with one, on the calling
    // thread, which alone talks to the progress interface).
    int GetProcessorCount() const { return 1; }

    // The stitch every step works on: the selected one when exactly one is selected, else null.
    CqdStitch* GetBatchStitch();

    // Features of every shot, then the automatic stitch of the selected stitch; true when it
    // stitched. The stitch's line shows how far it has come, a ten per cent at a time
    // ("Auto-Stitching shots...10%...20%...done!").
    bool PrepareAndAutoStitch();
    // Equalises every shot of the project against a working mosaic of the selected stitch, one
    // at a time; the results reach the stitch's shots after the last shot has ended. Shots
    // outside the stitch change nothing.
    void Equalize();
    // One of RenderResult.
    int Render();
    // The files the last successful Render wrote, in the order the export wrote them, with the
    // camera description last when there is one.
    const std::vector<CqdString>& GetWrittenFiles() const { return m_writtenFiles; }
    // One warning for every shot whose picture a step could not have (GetUnreadableShots) and that
    // no earlier call named: the shot, by its picture's name, and why.
    std::vector<CqdString> DescribeNewUnreadableShots();

    // The kernels' status lines, joined by " - ", and the automatic stitch's progress.
    void OnNotify(CqdNotifier& notifier) override;

protected:
    // The two steps of Equalize that touch the shots: one shot's equalisation, and the results
    // written back into the stitch at the end.
    virtual void EqualizeWorkerShot(CqdMosaic& mosaic, int32_t shotId);
    virtual void ReadBackEqualization(CqdStitch* stitch, CqdMosaic& mosaic);

private:
    CmvBatchConsole m_console;
    int m_referenceWidth = kDefaultReferenceWidth;
    int m_referenceHeight = kDefaultReferenceHeight;
    bool m_widthGiven = false;
    bool m_heightGiven = false;
    bool m_outputGiven = false;
    int m_priority = kHighestPriority;
    std::vector<CqdString> m_writtenFiles;
    std::set<int32_t> m_toldUnreadableShots;
    // While the automatic stitch runs, the tens of per cent its line shows so far; -1 otherwise.
    int m_stitchTensShown = -1;
};
