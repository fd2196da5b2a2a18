#include "batch/CmvBatchApp.h"

#include <getopt.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "batch/CmvBatchEngine.h"
#include "batch/CmvBatchMessages.h"
#include "core/CqdDataRejectedNotifier.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdMessageTable.h"
#include "core/CqdPath.h"
#include "core/CqdProgressKernel.h"
#include "core/CqdPromptOverwriteFileNotifier.h"
#include "platform/CqdAtomicFile.h"
#include "platform/CqdTemporaries.h"
#include "project/CqdDatabase.h"
#include "scene/CsgMeshFactory.h"

namespace {

// The legal notice closing the usage text's version line.
constexpr const char* kLegalNotice = "(c) Quandor. All rights reserved.";

// Argument words of an option, compared whole and case-sensitively, with the value each stands for.
struct ArgumentWord {
    const char* word;
    int value;
};
constexpr ArgumentWord kTypeWords[] = {{"qt4", 1},  {"qt5", 2}, {"sw", 3},   {"vrml", 4},
                                       {"plan", 5}, {"cyl", 8}, {"cube", 6}, {"sph", 7}};
constexpr ArgumentWord kFormatWords[] = {{"iff", 1}, {"jpg", 2}, {"pic", 3}, {"png", 4},
                                         {"ppm", 5}, {"sgi", 6}, {"tga", 7}, {"tif", 8}};
constexpr ArgumentWord kFlagWords[] = {{"0", 0}, {"1", 1}};

// The options in the order the usage text lists them. An option with argument words shows them
// as "<a|b|c>"; the others show their own argument text.
struct OptionRow {
    const char* name;
    int argument;  // no_argument or required_argument
    int value;     // what getopt_long returns for it
    const char* argumentText;
    std::span<const ArgumentWord> words;
    int messageId;  // its line in the usage text
    bool gapAfter;  // an empty line follows in the usage text
};
constexpr OptionRow kOptionRows[] = {
    {"norender", no_argument, 'y', "", {}, kBatchUsageNoRender, false},
    {"equalize", no_argument, 'e', "", {}, kBatchUsageEqualize, true},
    {"type", required_argument, 't', "", kTypeWords, kBatchUsageType, false},
    {"format", required_argument, 'f', "", kFormatWords, kBatchUsageFormat, true},
    {"output", required_argument, 'o', " <destination>", {}, kBatchUsageOutput, false},
    {"lettered", no_argument, 'l', "", {}, kBatchUsageLettered, false},
    {"numbered", no_argument, 'n', "", {}, kBatchUsageNumbered, false},
    {"addext", required_argument, 'a', "", kFlagWords, kBatchUsageAddExtension, true},
    {"width", required_argument, 'w', " w", {}, kBatchUsageWidth, false},
    {"height", required_argument, 'h', " h", {}, kBatchUsageHeight, true},
    {"template", required_argument, 'z', " <.qdt file>", {}, kBatchUsageTemplate, false},
    {"images", required_argument, 'i', " <image file>", {}, kBatchUsageImages, true},
    {"help", no_argument, 'H', ", -?", {}, kBatchUsageHelp, true},
};

// "-" hands operands back in place, as value 1, so that they are collected here whatever
// POSIXLY_CORRECT says.
constexpr const char* kShortOptions = "-";

const std::vector<option>& LongOptions() {
    static const std::vector<option> options = [] {
        std::vector<option> list;
        for (const OptionRow& row : kOptionRows) list.push_back({row.name, row.argument, nullptr, row.value});
        list.push_back({nullptr, 0, nullptr, 0});
        return list;
    }();
    return options;
}

// Prints getopt_long's own diagnostic of the first mistake on the command line: the same reading
// again, with its messages on, up to that mistake.
void ReportMistake(int argc, char** argv) {
    optind = 0;
    opterr = 1;
    for (int value = 0; value != '?' && value != -1;)
        value = getopt_long(argc, argv, kShortOptions, LongOptions().data(), nullptr);
}

bool FindWord(std::span<const ArgumentWord> words, const char* text, int& value) {
    for (const ArgumentWord& word : words) {
        if (std::strcmp(word.word, text) == 0) {
            value = word.value;
            return true;
        }
    }
    return false;
}

// atoi's reading of a number (leading blanks, a sign, the digits up to the first other character,
// so "640px" is 640; no digits read as 0), without its undefined overflow: a number too large
// for a long is out of range.
bool ReadSize(const char* text, int& value) {
    errno = 0;
    const long number = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || number < CmvBatchApp::kMinimumSize || number > CmvBatchApp::kMaximumSize) return false;
    value = static_cast<int>(number);
    return true;
}

// A command-line word that is no UTF-8 text (a file name in a legacy encoding, say) becomes the
// empty text on its way in, and every later step would then speak of a missing option or of a
// file without a name: it is refused, shown with its other bytes escaped. False for such a word,
// with the error text.
bool IsUtf8Word(const char* word, CqdString& error) {
    if (*word == '\0' || !CqdString(word).IsEmpty()) return true;
    std::string shown = "\"";
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(word); *c; ++c) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", *c);
        shown.append(*c >= 0x20 && *c < 0x7F ? std::string(1, char(*c)) : std::string(escaped));
    }
    error = CqdString(shown.append("\" is not UTF-8 text: names and values are read as UTF-8"));
    return false;
}

// Shared texts for failures that the kernels did not describe themselves.
constexpr int kTemplateFailedMessage = 6000022;  // "Error when applying template."
constexpr int kSaveFailedMessage = 1000013;      // "%s could not be saved: %s"

CqdString BatchText(int id) { return CqdMessageServer::GetInstance().GetMessage(id); }

// The lines of a text after its first, indented under the first past a line's "ERROR: ".
CqdString IndentedLines(const CqdString& text) {
    std::string lines = text.ToUtf8();
    for (size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 1))
        lines.insert(at + 1, 7, ' ');
    return CqdString(lines);
}

// The reader's reason `cause`, which starts with the name of the file read, with that name made
// `name`; as it was when it names another.
CqdString NamingFile(const CqdString& cause, const std::string& read, const std::string& name) {
    const std::string text = cause.ToUtf8(), lead = read + ": ";
    if (text.rfind(lead, 0) != 0) return cause;
    return CqdString(name + text.substr(read.size()));
}

// Set by the signal handler, read by the progress checks (on any thread) and between the run's
// steps. The handler does nothing else on a first signal: a lock-free atomic store is safe
// whatever it interrupts.
std::atomic<bool> g_interrupted{false};
// The kinds of signal that came, one bit each, so that the second of a kind is told.
std::atomic<unsigned> g_signalsSeen{0};
// Whether main installed the handlers for the program's whole life.
bool g_handlersForLife = false;
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);

constexpr int kInterruptingSignals[] = {SIGINT, SIGTERM};

extern "C" void NoteInterruption(int signal) {
    const unsigned kind = signal == SIGINT ? 1u : 2u;
    if ((g_signalsSeen.fetch_or(kind) & kind) == 0) {
        g_interrupted.store(true);
        return;
    }
    // The second signal of a kind, for a run that no longer answers: its temporaries go, then the
    // program ends as the signal ends a program without a handler. The signal is held while this
    // runs and comes again, to the default action, as the handler returns.
    CqdRemoveRegisteredTemporaries();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

// SIGINT and SIGTERM noted from now on; with `previous`, the handlers found are kept there.
void InstallHandlers(struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = &NoteInterruption;
    sigemptyset(&action.sa_mask);
    // A write or a read the signal comes in goes on.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kInterruptingSignals); ++i)
        sigaction(kInterruptingSignals[i], &action, previous ? &previous[i] : nullptr);
}

// SIGINT and SIGTERM noted for the time of a run that main did not install them for, the handlers
// found before restored after it.
class InterruptionHandlers {
public:
    InterruptionHandlers() {
        if (g_handlersForLife) return;
        g_interrupted.store(false);
        g_signalsSeen.store(0);
        InstallHandlers(m_previous);
    }
    ~InterruptionHandlers() {
        if (g_handlersForLife) return;
        for (size_t i = 0; i < std::size(kInterruptingSignals); ++i)
            sigaction(kInterruptingSignals[i], &m_previous[i], nullptr);
    }
    InterruptionHandlers(const InterruptionHandlers&) = delete;
    InterruptionHandlers& operator=(const InterruptionHandlers&) = delete;

private:
    struct sigaction m_previous[std::size(kInterruptingSignals)]{};
};

}  // namespace

CmvBatchApp::CmvBatchApp() : CmvBatchApp(CmvBatchConsole()) {}

CmvBatchApp::CmvBatchApp(const CmvBatchConsole& console) : m_console(console) {
    SetVersionResource({MV_VERSION_MAJOR, MV_VERSION_MINOR, MV_VERSION_RELEASE, MV_VERSION_BUILD});
    SubscribeType(CqdMessagePromptNotifier::TypeId);
    SubscribeType(CqdPromptOverwriteFileNotifier::kTypeId);
    Subscribe(CqdProgressNotifier::kTypeId, CqdProgressNotifier::kSubId);
}

CmvBatchApp::~CmvBatchApp() {
    ExitInstance();
    UnsubscribeAll();
}

int CmvBatchApp::RunGuarded(CmvBatchApp& app, int argc, char** argv) {
    const std::new_handler previous = std::set_new_handler(&CqxApplication::OnOutOfMemory);
    const InterruptionHandlers interruption;
    int status = 1;
    bool escaped = false;
    try {
        status = app.Run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Also when the allocation failed without the handler (a size beyond what can be asked).
        app.SetOutOfMemory();
        escaped = true;
    } catch (...) {
        escaped = true;
    }
    // What the failed step held has been given back by now: the line has the memory it needs.
    if (escaped) {
        try {
            app.ReportEscapedFailure();
        } catch (...) {
        }
    }
    std::set_new_handler(previous);
    return status;
}

void CmvBatchApp::InstallInterruptionHandlers() {
    g_handlersForLife = true;
    InstallHandlers(nullptr);
}

void CmvBatchApp::ReportEscapedFailure() {
    m_console.EndLine();
    CqdString text;
    text.Format(CqdGetMessageFormat(IsOutOfMemory() ? kOutOfMemoryMessage : kInternalErrorMessage, "%s").GetMultiByte(),
                "mvBatch");
    PrintError(text, false);
}

bool CmvBatchApp::IsInterrupted() { return g_interrupted.load(); }

int CmvBatchApp::Run(int argc, char** argv) {
    if (!InitInstance()) return 1;
    SetRegistryKey(CqdString("Quandor"));
    SetProfileName(CqdString("Merivane\\") + GetVersionText());

    // A missing or incomplete message file leaves the English table in force, and says so.
    CqdMessageServer::GetInstance().Load(CqdFindProgramFile(CqdString("mvBatch.strings")));
    CmvBatchValidateMessages();

    // Projects may hold 3D scene objects and meshes; without the scene library's form a load
    // would pass them over and the next save would drop them.
    CsgRegisterMeshFactory();
    CmvBatchEngine engine(GetPreferencesKernel(), m_console);
    Initialize(CqdString("Merivane"), CqdString());
    m_console.WriteLine();

    CmvBatchOptions options;
    const int status = ParseCommandLine(argc, argv, options);
    if (status != kContinue) return status;
    return RunJob(engine, options);
}

int CmvBatchApp::RunJob(CmvBatchEngine& engine, CmvBatchOptions& options) {
    // What runs that were killed left in the folder of the project.
    CqdRemoveStaleTemporaries(CqdGetDirectory(options.project).GetMultiByte());
    const bool fromTemplate = !options.templateFile.IsEmpty();
    // The applied template: a temporary beside the project, loaded from there. The file at the
    // project path (the user's earlier project, perhaps) stays as it is until the run's first save.
    std::unique_ptr<CqdAtomicFile> applied;
    if (fromTemplate) {
        CqdGetFullPath(CqdString(options.project), options.project);
        CqdGetFullPath(CqdString(options.images), options.images);
        m_console.Write(BatchText(kBatchApplyingTemplate));
        applied = std::make_unique<CqdAtomicFile>(options.project.GetMultiByte());
        // No temporary beside the project (its folder missing or not writable), or a folder at the
        // project path (an empty operand names the working folder): the project could never be
        // saved there, which the first save would find only after the whole stitch.
        std::string why = applied->GetErrorMessage();
        std::error_code folderError;
        if (why.empty() && std::filesystem::is_directory(options.project.ToUtf8(), folderError))
            why.append("\"").append(options.project.ToUtf8()).append("\" is a folder, not a file");
        if (!applied->IsReady() || !why.empty()) {
            m_console.WriteLine();
            PrintError(BatchText(kTemplateFailedMessage) + CqdString("\n" + why), false);
            return 1;
        }
        const bool done = RunReportedStep(
            engine,
            [&] {
                const bool made = engine.ApplyTemplate(options.templateFile, options.project, options.images,
                                                       CqdString(applied->TempName().c_str()));
                // The progress line ends before any message or error line.
                if (!made || IsInterrupted()) m_console.WriteLine();
                return made;
            },
            // The kernel's text names the template and, for one that cannot be read, the line and
            // what is wrong there.
            [&](const CqdString& reason) {
                PrintError(reason.IsEmpty() ? BatchText(kTemplateFailedMessage) : reason, false);
            });
        if (IsInterrupted()) return ReportInterruption();
        if (!done) return 1;
        m_console.WriteLine(BatchText(kBatchTemplateApplied));
    }

    WriteFormatted(kBatchLoading, options.project);
    const bool loaded = RunReportedStep(
        engine,
        [&] {
            const bool done = engine.Load(applied ? CqdString(applied->TempName().c_str()) : options.project);
            if (!done || IsInterrupted()) m_console.WriteLine();
            return done;
        },
        // The reader's reason, which names the file and the element at fault, ends the line; the
        // kernel's own text of the failure (its project emptied) means nothing to a batch run.
        [&](const CqdString&) {
            CqdString error = BatchText(kBatchLoadFailed);
            CqdString cause = engine.GetDatabase()->GetFileError();
            // The applied template is read from a hidden temporary that is gone by now: what is
            // wrong in it came from the template, which the user can open and mend.
            if (applied)
                cause = NamingFile(cause, CqdGetFileName(CqdString(applied->TempName())).ToUtf8(),
                                   CqdGetFileName(options.templateFile).ToUtf8());
            if (!cause.IsEmpty()) error += CqdString(": ") + cause;
            PrintError(error, true);
        });
    if (applied) {
        // From now on the project in memory is the one of the project path, saved there.
        if (loaded) engine.CqdKernel::SetProjectName(options.project);
        applied.reset();
    }
    if (IsInterrupted()) return ReportInterruption();
    if (!loaded) return 1;
    m_console.WriteLine(BatchText(kBatchLoaded));

    if (options.exportType != 0) engine.SetExportType(options.exportType);
    if (options.imageFormat != 0) engine.SetImageFormat(options.imageFormat);
    if (!options.output.IsEmpty()) {
        CqdString output;
        CqdGetFullPath(options.output, output);
        engine.SetOutput(output);
    }
    if (options.faceNaming != -1) engine.SetFaceNaming(options.faceNaming);
    if (options.addExtension != -1) engine.SetAddExtension(options.addExtension != 0);
    if (options.width != -1) engine.SetWidth(options.width);
    if (options.height != -1) engine.SetHeight(options.height);
    engine.SetPriority(2);
    // What runs that were killed left in the folder of the outputs.
    if (const CqdString& output = engine.GetRenderParams().outputDirectory; !output.IsEmpty())
        CqdRemoveStaleTemporaries(output.GetMultiByte());

    // Stitching, equalising and rendering work on the one selected stitch.
    if ((fromTemplate || options.equalize || options.render) && !engine.GetBatchStitch()) {
        PrintError(BatchText(kBatchNoSelectedStitch), false);
        return 1;
    }
    // What an interrupted step left in memory is never saved.
    if (fromTemplate) {
        const bool stitched = RunReportedStep(
            engine, [&] { return engine.PrepareAndAutoStitch(); },
            // Which shots failed and why, under the error, and what to do: the template is named
            // only where it may be the cause. The file at the project path stays as it was, and
            // nothing is rendered from a stitch that failed.
            [&](const CqdString& reason) {
                std::vector<CqdString> reasons = engine.DescribeAutoStitchProblems();
                if (reasons.empty() && !reason.IsEmpty()) reasons.push_back(reason);
                CqdString text = BatchText(kBatchStitchFailed);
                for (const CqdString& line : reasons) text += CqdString("\n") + line;
                if (engine.AutoStitchMayBeTheTemplate()) text += CqdString("\n") + BatchText(kBatchStitchAdvice);
                PrintError(text, false);
            });
        if (IsInterrupted()) return ReportInterruption();
        if (!stitched) return 1;
        for (const CqdString& warning : engine.DescribeAutoStitchWarnings()) PrintWarning(warning);
        if (!SaveProject(engine)) return 1;
    }
    if (options.equalize) {
        RunReportedStep(
            engine,
            [&] {
                engine.Equalize();
                return true;
            },
            [](const CqdString&) {});
        if (IsInterrupted()) return ReportInterruption();
        if (!SaveProject(engine)) return 1;
    }
    if (!options.render) return 0;
    if (IsInterrupted()) return ReportInterruption();

    // The height of the other types follows from the width: the option changes nothing there.
    if (options.height != -1 && !engine.UsesHeight()) PrintWarning(BatchText(kBatchHeightIgnored));
    int rendered = CmvBatchEngine::kRendered;
    const bool done = RunReportedStep(
        engine,
        [&] {
            rendered = engine.Render();
            return rendered == CmvBatchEngine::kRendered;
        },
        [&](const CqdString& reason) {
            if (rendered == CmvBatchEngine::kSizeMissing) return PrintError(BatchText(kBatchSizeMissing), false);
            if (rendered == CmvBatchEngine::kOutputMissing) return PrintError(BatchText(kBatchOutputMissing), false);
            // Why the export was refused or failed, as the kernel told it.
            CqdString error = BatchText(kBatchRenderFailed);
            if (!reason.IsEmpty()) error += CqdString(": ") + reason;
            PrintError(error, false);
        });
    // Outputs put in place before the signal came are a finished render.
    if (!done && IsInterrupted()) return ReportInterruption();
    if (!done) return 1;
    for (const CqdString& file : engine.GetWrittenFiles()) {
        WriteFormatted(kBatchFileWritten, file);
        m_console.WriteLine();
    }
    return 0;
}

bool CmvBatchApp::SaveProject(CmvBatchEngine& engine) {
    return RunReportedStep(
        engine, [&] { return engine.CqdKernel::Save(); },
        [&](const CqdString& reason) {
            if (!reason.IsEmpty()) return PrintError(reason, false);
            CqdString failure;
            failure.Format(CqdGetMessageFormat(kSaveFailedMessage, "%s%s").GetMultiByte(),
                           CqdGetFileName(engine.GetProjectName()).GetMultiByte(),
                           engine.GetDatabase()->GetFileError().GetMultiByte());
            PrintError(failure, false);
        });
}

bool CmvBatchApp::RunReportedStep(CmvBatchEngine& engine, const std::function<bool()>& step,
                                  const std::function<void(const CqdString& reason)>& reportFailure) {
    {
        const std::lock_guard lock(m_promptMutex);
        m_holdPrompts = true;
        m_heldPrompts.clear();
    }
    engine.ClearLastError();
    const bool done = step();
    std::vector<CqdString> held;
    {
        const std::lock_guard lock(m_promptMutex);
        m_holdPrompts = false;
        held.swap(m_heldPrompts);
    }
    // The prompt that told the failure to a window user is the reason of the error line here:
    // said once.
    const CqdString failure = done ? CqdString() : engine.GetLastError();
    for (const CqdString& text : held)
        if (failure.IsEmpty() || text != failure) m_console.WriteLine(text);
    for (const CqdString& warning : engine.DescribeNewUnreadableShots()) PrintWarning(warning);
    if (!done && !IsInterrupted()) reportFailure(failure);
    return done;
}

int CmvBatchApp::ReportInterruption() {
    PrintError(BatchText(kBatchInterrupted), false);
    return 1;
}

void CmvBatchApp::WriteFormatted(int messageId, const CqdString& value) {
    CqdString text;
    text.Format(CqdGetMessageFormat(messageId, "%s").GetMultiByte(), value.GetMultiByte());
    m_console.Write(text);
}

void CmvBatchApp::OnNotify(CqdNotifier& notifier) {
    if (auto* progress = dynamic_cast<CqdProgressNotifier*>(&notifier)) {
        if (IsInterrupted()) progress->SetContinue(false);
    } else if (auto* prompt = dynamic_cast<CqdMessagePromptNotifier*>(&notifier)) {
        if (prompt->GetButtons() != CqdMessagePromptNotifier::ButtonsOk) return;
        {
            const std::lock_guard lock(m_promptMutex);
            if (m_holdPrompts) {
                m_heldPrompts.push_back(prompt->GetText());
                return;
            }
        }
        m_console.WriteLine(prompt->GetText());
    } else if (auto* overwrite = dynamic_cast<CqdPromptOverwriteFileNotifier*>(&notifier)) {
        overwrite->SetAnswer(true);
    }
}

void CmvBatchApp::PrintWarning(const CqdString& text) {
    m_console.WriteErrorLine(CqdString("WARNING: ") + IndentedLines(text));
}

void CmvBatchApp::PrintUsage() {
    m_console.WriteLine();
    m_console.WriteLine("Usage: mvBatch [option [arg]] file.qdm");
    const CqdVersion version = GetVersion();
    CqdString build;
    build.Format(CqdGetMessageFormat(CqdApplication::kBuildFormatMessage, "%d%d%d%d").GetMultiByte(), version.major,
                 version.minor, version.release, version.build);
    m_console.WriteLine(CqdString("Version ") + build + CqdString(" - ") + CqdString(kLegalNotice));
    m_console.WriteLine();
    m_console.WriteLine("Options:");
    m_console.WriteLine();
    for (const OptionRow& row : kOptionRows) {
        std::string label = std::string("--") + row.name;
        if (row.words.empty()) {
            label += row.argumentText;
        } else {
            label += " <";
            for (const ArgumentWord& word : row.words)
                label += std::string(word.word) + (&word == &row.words.back() ? "" : "|");
            label += ">";
        }
        char column[64];
        std::snprintf(column, sizeof column, "  %-45s: ", label.c_str());
        m_console.WriteLine(CqdString(column) + BatchText(row.messageId));
        if (row.gapAfter) m_console.WriteLine();
    }
}

void CmvBatchApp::PrintError(const CqdString& text, bool hint) {
    if (!text.IsEmpty()) m_console.WriteErrorLine(CqdString("ERROR: ") + IndentedLines(text));
    if (!hint) return;
    if (!text.IsEmpty()) m_console.Write("       ");
    m_console.WriteLine(BatchText(kBatchHint));
    m_console.WriteLine();
}

int CmvBatchApp::ParseCommandLine(int argc, char** argv, CmvBatchOptions& options) {
    for (int i = 1; i < argc; ++i)
        if (CqdString error; !IsUtf8Word(argv[i], error)) {
            PrintError(error, true);
            return 1;
        }
    std::vector<CqdString> operands;
    optind = 0;  // start over, also after an earlier parse
    opterr = 0;  // "-?" is no mistake; real ones are told by ReportMistake
    for (;;) {
        const int value = getopt_long(argc, argv, kShortOptions, LongOptions().data(), nullptr);
        if (value == -1) break;
        switch (value) {
            case 1:
                operands.emplace_back(optarg);
                break;
            case 'y':
                options.render = false;
                break;
            case 'e':
                options.equalize = true;
                break;
            case 't':
                if (!FindWord(kTypeWords, optarg, options.exportType)) {
                    PrintError(BatchText(kBatchUnknownType), true);
                    return 1;
                }
                break;
            case 'f':
                if (!FindWord(kFormatWords, optarg, options.imageFormat)) {
                    PrintError(BatchText(kBatchUnknownFormat), true);
                    return 1;
                }
                break;
            case 'i':
                options.images = CqdString(optarg);
                break;
            case 'z':
                options.templateFile = CqdString(optarg);
                break;
            case 'o':
                options.output = CqdString(optarg);
                break;
            case 'l':
                options.faceNaming = 0;
                break;
            case 'n':
                options.faceNaming = 1;
                break;
            case 'a':
                if (!FindWord(kFlagWords, optarg, options.addExtension)) {
                    CqdDataRejectedNotifier rejected;
                    rejected.SetBooleanMessage(BatchText(kBatchNameAddExtension));
                    PrintError(rejected.GetMessage(), false);
                    return 1;
                }
                break;
            case 'w':
            case 'h':
                if (!ReadSize(optarg, value == 'w' ? options.width : options.height)) {
                    CqdDataRejectedNotifier rejected;
                    rejected.SetIntRangeMessage(BatchText(value == 'w' ? kBatchNameWidth : kBatchNameHeight),
                                                kMinimumSize, kMaximumSize);
                    PrintError(rejected.GetMessage(), false);
                    return 1;
                }
                break;
            case 'H':
                PrintUsage();
                return 0;
            case '?':
                // "-?", the short form of --help, is an unknown option to getopt_long, and the only
                // mistake it reports with optopt '?'.
                if (optopt == '?') {
                    PrintUsage();
                    return 0;
                }
                // An unknown or ambiguous option, a missing or an unexpected argument.
                ReportMistake(argc, argv);
                PrintError(CqdString(), true);
                return 1;
            default:
                PrintError(CqdString(), true);
                return 1;
        }
    }
    for (int i = optind; i < argc; ++i) operands.emplace_back(argv[i]);
    if (operands.size() != 1) {
        PrintError(BatchText(kBatchWrongParameterCount), true);
        return 1;
    }
    options.project = operands.front();
    if (options.images.IsEmpty() != options.templateFile.IsEmpty()) {
        PrintError(BatchText(kBatchTemplateWithoutImages), true);
        return 1;
    }
    return kContinue;
}
