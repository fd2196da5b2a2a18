// The batch program's application object: the application base without windows, answering the
// kernels' prompts on the console (OK-only messages are printed, every overwrite is confirmed) and
// running one batch job from the command line: message file, preferences, options, template,
// load, automatic stitching, equalisation and rendering, with a console text on every path and
// the exit status 0 (done) or 1 (refused, failed or interrupted).
//
// SIGINT and SIGTERM stop a run cleanly: the handler only notes the signal; the computation then
// running (a project load too) stops at its next progress check (the kernels' cancel path),
// nothing more is saved or put in place, the temporaries are removed, one line on standard error
// says so and the exit status is 1. A second signal of the same kind removes the temporaries that
// exist and ends the program at once. A run starts by removing the temporaries that killed runs
// left in the folders it writes into.
//
// With a template, the applied template is loaded from a temporary beside the project: the file
// at the project path is replaced only by the run's first save.
//
//     int main(int argc, char** argv) {
//         CmvBatchApp::InstallInterruptionHandlers();
//         CmvBatchApp app;
//         return CmvBatchApp::RunGuarded(app, argc, argv);
//     }
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "batch/CmvBatchConsole.h"
#include "core/CqdString.h"
#include "core/CqdSubscriber.h"
#include "toolkit/CqxApplication.h"

// The command line of one run; each value in its "not given" state until an option sets it.
struct CmvBatchOptions {
    CqdString images;        // --images: the first image of the new numbered series
    CqdString templateFile;  // --template
    CqdString output;        // --output
    int exportType = 0;      // --type: 1 to 8
    int imageFormat = 0;     // --format: 1 to 8
    int faceNaming = -1;     // --lettered 0, --numbered 1
    int addExtension = -1;   // --addext 0 or 1
    int width = -1;          // --width
    int height = -1;         // --height
    bool render = true;      // --norender
    bool equalize = false;   // --equalize
    CqdString project;       // the one operand
};

class CmvBatchEngine;

class CmvBatchApp : public CqxApplication, public CqdSubscriber {
public:
    // Status of ParseCommandLine when the run goes on.
    static constexpr int kContinue = -1;
    // Bounds of --width and --height.
    static constexpr int kMinimumSize = 100;
    static constexpr int kMaximumSize = 1000000;

    CmvBatchApp();
    explicit CmvBatchApp(const CmvBatchConsole& console);
    ~CmvBatchApp() override;

    using CqxApplication::Run;
    // The whole run; the exit status.
    virtual int Run(int argc, char** argv);
    // The program's entry: Run with exhausted memory reported to the allocation-failure handler and
    // SIGINT and SIGTERM noted as an interruption. Exhausted memory or any other failure that
    // escapes Run (a project too large for the memory there is, say) ends the program as every
    // failure does: status 1 after an error line that says what happened.
    static int RunGuarded(CmvBatchApp& app, int argc, char** argv);
    // SIGINT and SIGTERM noted from now on, for the program's whole life: the first thing main
    // does, so that no signal finds the program without them. RunGuarded then installs none of
    // its own.
    static void InstallInterruptionHandlers();
    // Whether SIGINT or SIGTERM has come during RunGuarded.
    static bool IsInterrupted();

    // Message prompts with the OK button alone are printed; overwrites are always allowed; a
    // progress check after an interruption cancels the computation.
    void OnNotify(CqdNotifier& notifier) override;
    // The batch program has no window.
    CtkMainWindow* GetMainWindow() override { return nullptr; }

    void PrintUsage();
    // "ERROR: " and the text on standard error when there is a text (its later lines indented
    // under its first); with the hint, the line that points to --help on standard output
    // (indented under a text), then an empty line.
    void PrintError(const CqdString& text, bool hint);
    // "WARNING: " and the text on standard error: something the user must know of a run that goes
    // on.
    void PrintWarning(const CqdString& text);
    // Reads the options and the one operand. kContinue when the run goes on; otherwise the exit
    // status, after the usage (--help) or the error has been printed.
    int ParseCommandLine(int argc, char** argv, CmvBatchOptions& options);

private:
    // The steps after the command line: template, load, settings, stitch, equalise, render.
    int RunJob(CmvBatchEngine& engine, CmvBatchOptions& options);
    // Saves the project to its file; false, after the error line, when that fails.
    bool SaveProject(CmvBatchEngine& engine);
    // A step whose failure the run reports itself. The kernels' messages published meanwhile are
    // held and printed after it, then a warning for each shot whose picture the step could not
    // have. When it failed, `reportFailure` prints the error line with the reason the engine kept
    // (its last error, empty when it kept none), and the message that told that reason to a
    // window user is left out, so that no reason is printed twice. An interrupted step prints no
    // error line: the interruption is the run's error.
    bool RunReportedStep(CmvBatchEngine& engine, const std::function<bool()>& step,
                         const std::function<void(const CqdString& reason)>& reportFailure);
    // The error line of a failure that escaped the run, after ending the progress line it broke.
    void ReportEscapedFailure();
    // The error line of an interrupted run; the exit status.
    int ReportInterruption();
    // The message, filled with the value, without a line end.
    void WriteFormatted(int messageId, const CqdString& value);

    CmvBatchConsole m_console;
    std::mutex m_promptMutex;
    bool m_holdPrompts = false;
    std::vector<CqdString> m_heldPrompts;
};
