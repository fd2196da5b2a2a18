/*
 * Describes the output formats' option dialogs as constant tables and opens them from the main
 * frame. A table row joins a control id, a preferences value id and a grid place; each constructor
 * passes its table, title and preferences group to a base dialog that does the work.
 * CqdMakeFormatOptionsDlg picks the dialog class for a format number, and
 * CqdInstallFormatOptionsDlgs registers a callback for each number that creates the dialog and
 * runs it. Only the QTVR dialog adds handlers of its own.
 */
#include "toolkit/wx/CqdFormatOptionsDlg.h"

#include "core/CqdBrowserButton.h"
#include "core/CqdPreferencesKernel.h"
#include "output/CqtPrefsKernel.h"
#include "toolkit/CqdMainFrame.h"

namespace {

using I = CqxTemplateItem;
using K = CqxTemplateItem::Kind;
using P = CqdPreferencesKernel;
using Qt = CqtPrefsKernel;

// The option values of the preferences kernel.
constexpr int32_t kJpegQualityId = 2000060;
// These are plain numbers, so the compiler cannot tell when one no longer agrees with the
// preferences kernel; change both together.
constexpr int32_t kJpegOptimizeId = 2000061;
constexpr int32_t kJpegProgressiveId = 2000062;
constexpr int32_t kJpegSmoothingId = 2000063;
constexpr int32_t kPngCompressionId = 2000064;
constexpr int32_t kPngInterlaceId = 2000065;
constexpr int32_t kTgaCompressionId = 2000066;
constexpr int32_t kTiffCompressionId = 2000067;
constexpr int32_t kSw3dQualityId = 2000068;

// The Default command of an option group.
constexpr int32_t DefaultOf(int32_t group) { return group + P::kDefaultCommandOffset; }

// A text item with no caption of its own, only a value id. It is constexpr because the constant
// tables below call it.
constexpr I Text(int id, int32_t dataId, int row, int column) {
    return I::Widget(K::Text, id, nullptr, dataId, row, column);
}

// A slider and the edit beside it carry the same value id, so both stand for one setting. The
// scale below the slider lists its captions separated by "|". Control ids do not follow the
// layout; row and column give the place.
constexpr I kJpegItems[] = {
    I::Label("Quality", 0, 0),
    I::Slider(20202, kJpegQualityId, 1, 0, 1, I::kLive),
    I::Edit(20203, kJpegQualityId, 1, 1),
    I::Scale("Best compression|Best quality", 2, 0, 1),
    I::Label("Smoothing", 3, 0),
    I::Slider(20207, kJpegSmoothingId, 4, 0, 1, I::kLive),
    I::Edit(20205, kJpegSmoothingId, 4, 1),
    I::Scale("No smoothing|Maximum smoothing", 5, 0, 1),
    I::Check(20209, "Op&timize coding", kJpegOptimizeId, 6, 0),
    I::Check(20208, "&Progressive", kJpegProgressiveId, 7, 0),
    I::Button(20201, "&Default", DefaultOf(P::kJpegGroup), 7, 1),
};

// Laid out as the JPEG table: slider and edit share row 1 and one value id, with the scale's
// captions in row 2.
constexpr I kPngItems[] = {
    I::Label("Compression", 0, 0),
    I::Slider(20303, kPngCompressionId, 1, 0, 1, I::kLive),
    I::Edit(20301, kPngCompressionId, 1, 1),
    I::Scale("None (fast)|Best (slow)", 2, 0, 1),
    I::Check(20305, "&Interlace (Adam7)", kPngInterlaceId, 3, 0),
    I::Button(20304, "&Default", DefaultOf(P::kPngGroup), 3, 1),
};

// The Default button carries no option id but a command, the group's id plus the kernel's offset,
// as in the other tables that have one.
constexpr I kTgaItems[] = {
    I::Check(20402, "RLE compression", kTgaCompressionId, 0, 0),
    I::Button(20401, "&Default", DefaultOf(P::kTgaGroup), 0, 1),
};

// The three radio buttons share one value id, and the number after it is the value each stands
// for: 0 none, 1 LZW, 2 PackBits. Row and column follow, so "1, 2, 0" means value 1 in row 2,
// column 0.
constexpr I kTiffItems[] = {
    I::Label("Compression", 0, 0),
    I::Radio(20502, "&None", kTiffCompressionId, 0, 1, 0),
    I::Radio(20503, "&LZW", kTiffCompressionId, 1, 2, 0),
    I::Radio(20504, "&PackBits", kTiffCompressionId, 2, 3, 0),
    I::Button(20501, "&Default", DefaultOf(P::kTiffGroup), 3, 1),
};

constexpr I kSw3dItems[] = {
    I::Label("Textures compression quality", 0, 0),
    I::Slider(20902, kSw3dQualityId, 1, 0, 1, I::kLive),
    I::Edit(20901, kSw3dQualityId, 1, 1),
    I::Scale("Best compression|Best quality", 2, 0, 1),
    I::Button(20903, "&Default", DefaultOf(P::kSw3dGroup), 3, 1),
};

// A combo takes two ids, the chosen value and the list of choices. Codec and quality use the same
// value ids as kQtvrItems, so both dialogs edit the same settings. Here the slider is not live and
// no quality name stands beside it.
constexpr I kQtItems[] = {
    I::Label("Codec", 0, 0),
    I::Combo(20601, Qt::kMovieCodecId, Qt::kCodecListId, 0, 1),
    I::Button(20602, "Options...", Qt::kMovieCodecOptionsId, 0, 2),
    I::Label("Quality", 1, 0),
    I::Slider(20603, Qt::kMovieQualityId, 1, 1, 2),
    I::Scale("Minimum|Low|Normal|High|Maximum|Lossless", 2, 1, 2),
};

// A grid of four columns. Row 3 heads columns 1 to 3 with Min, Max and Default, and the Pan, Tilt
// and FOV rows must keep their edits in that order. The two plain buttons at the end carry -1 in
// place of a value id; their work is bound in the CqdQTVROptionsDlg constructor by control id.
constexpr I kQtvrItems[] = {
    I::Label("Codec", 0, 0),
    I::Combo(20601, Qt::kMovieCodecId, Qt::kCodecListId, 0, 1, 2),
    I::Button(20602, "Options...", Qt::kMovieCodecOptionsId, 0, 3),
    I::Label("Quality", 1, 0),
    I::Slider(20603, Qt::kMovieQualityId, 1, 1, 2, I::kLive),
    Text(20604, Qt::kMovieQualityNameId, 1, 3),
    I::Label("Motion", 2, 0),
    I::Combo(21219, Qt::kMotionRenderQualityId, Qt::kRenderQualityChoicesId, 2, 1),
    I::Label("Static", 2, 2, 1, I::kRight),
    I::Combo(21220, Qt::kStaticRenderQualityId, Qt::kRenderQualityChoicesId, 2, 3),
    I::Label("Min", 3, 1),
    I::Label("Max", 3, 2),
    I::Label("Default", 3, 3),
    I::Label("Pan", 4, 0),
    I::RealEdit(21201, Qt::kPanMinimumId, 4, 1),
    I::RealEdit(21202, Qt::kPanMaximumId, 4, 2),
    I::RealEdit(21203, Qt::kPanDefaultId, 4, 3),
    I::Label("Tilt", 5, 0),
    I::RealEdit(21204, Qt::kTiltMinimumId, 5, 1),
    I::RealEdit(21205, Qt::kTiltMaximumId, 5, 2),
    I::RealEdit(21206, Qt::kTiltDefaultId, 5, 3),
    I::Label("FOV", 6, 0),
    I::RealEdit(21208, Qt::kFovMinimumId, 6, 1),
    I::RealEdit(21209, Qt::kFovMaximumId, 6, 2),
    I::RealEdit(21210, Qt::kFovDefaultId, 6, 3),
    I::Check(21223, "Optimal Minimum FOV", Qt::kOptimalMinFovId, 7, 0, 2),
    I::Label("Pixel Zoom", 7, 2, 1, I::kRight),
    I::RealEdit(21216, Qt::kMinZoomId, 7, 3),
    I::Check(21224, "Optimal Default FOV", Qt::kOptimalDefFovId, 8, 0, 2),
    I::Label("Pixel Zoom", 8, 2, 1, I::kRight),
    I::RealEdit(21218, Qt::kDefZoomId, 8, 3),
    I::Label("Window", 9, 0),
    I::Label("Width", 9, 1, 1, I::kRight),
    I::Edit(21211, Qt::kWindowWidthId, 9, 2),
    I::Label("Height", 10, 1, 1, I::kRight),
    I::Edit(21212, Qt::kWindowHeightId, 10, 2),
    I::Label("Tiling", 11, 0),
    I::Edit(21213, Qt::kTileColumnsId, 11, 1),
    I::Edit(21214, Qt::kTileRowsId, 11, 2),
    I::Check(21221, "Auto-Tiling", Qt::kAutoTilingId, 12, 0),
    I::Edit(21222, Qt::kAutoTileSizeId, 12, 1),
    I::Widget(K::PlainButton, CqdQTVROptionsDlg::kPreviewButton, "Preview...", -1, 13, 0),
    I::Widget(K::PlainButton, CqdQTVROptionsDlg::kAnnotationsButton, "Annotations...", -1, 13, 1),
};

// The two radio buttons share kPreviewSourceId, with 0 for generating a preview and 1 for
// importing one; the fields of each choice stand in the row beneath it. The path edit and the
// browse button carry the same value id, so both work on one file name.
constexpr I kQtPreviewItems[] = {
    I::Check(21102, "Fast Start Preview", Qt::kMakePreviewId, 0, 0, 4),
    I::Radio(21111, "Generate Preview", Qt::kPreviewSourceId, 0, 1, 0, 4),
    I::Label("Width", 2, 0, 1, I::kRight),
    I::Edit(21116, Qt::kPreviewSizeId, 2, 1),
    I::Check(21106, "Blur", Qt::kBlurPreviewId, 2, 2),
    I::Check(21105, "Gray", Qt::kGreyPreviewId, 2, 3),
    I::Radio(21112, "Import Preview ", Qt::kPreviewSourceId, 1, 3, 0, 4),
    I::Widget(K::TextEdit, 21113, nullptr, Qt::kPreviewFileId, 4, 0, 3, I::kWide),
    I::Browse(21114, "...", Qt::kPreviewFileId, CqdBrowserButton::BrowseImageFile, 4, 3),
    I::Label("Codec", 5, 0),
    I::Combo(21107, Qt::kPreviewCodecId, Qt::kCodecListId, 5, 1, 2),
    I::Button(21108, "Options...", Qt::kPreviewCodecOptionsId, 5, 3),
    I::Label("Quality", 6, 0),
    I::Slider(21110, Qt::kPreviewQualityId, 6, 1, 2, I::kLive),
    Text(21115, Qt::kPreviewQualityNameId, 6, 3),
};

// The combo has one id for the selected entry and one for its list; the wide text edit below it
// works on a third value.
constexpr I kQtAnnotationsItems[] = {
    I::Combo(1094, P::kSelectedAnnotationId, P::kAnnotationListId, 0, 0),
    I::Widget(K::TextEdit, 1095, nullptr, P::kAnnotationId, 1, 0, 1, I::kWide),
};

}  // namespace

// The item table is a constant of this file with static lifetime, so it outlives any dialog built
// from it. The same holds for the constructors below.
CqdJPEGOptionsDlg::CqdJPEGOptionsDlg(wxWindow* parent)
    : CqdValidatedOptionsDlg(parent, 20200, "JPEG Options", P::kJpegGroup, kJpegItems) {}

CqdPNGOptionsDlg::CqdPNGOptionsDlg(wxWindow* parent)
    : CqdValidatedOptionsDlg(parent, 20300, "PNG Options", P::kPngGroup, kPngItems) {}

CqdTGAOptionsDlg::CqdTGAOptionsDlg(wxWindow* parent)
    : CqdValidatedOptionsDlg(parent, 20400, "TGA Options", P::kTgaGroup, kTgaItems) {}

CqdTIFFOptionsDlg::CqdTIFFOptionsDlg(wxWindow* parent)
    : CqdValidatedOptionsDlg(parent, 20500, "TIFF Options", P::kTiffGroup, kTiffItems) {}

CqdSW3DOptionsDlg::CqdSW3DOptionsDlg(wxWindow* parent)
    : CqdValidatedOptionsDlg(parent, 20900, "Shockwave 3D Options", P::kSw3dGroup, kSw3dItems) {}

// Built straight on CqxTemplateDialog, unlike the QTVR dialog, although both use the movie group
// and the same title.
CqdQTOptionsDlg::CqdQTOptionsDlg(wxWindow* parent)
    : CqxTemplateDialog(parent, 20600, "QuickTime Output Setup", Qt::kMovieGroup, kQtItems) {}

CqdQTVROptionsDlg::CqdQTVROptionsDlg(wxWindow* parent)
    : CqdValidatedOptionsDlg(parent, 21200, "QuickTime Output Setup", Qt::kMovieGroup, kQtvrItems) {
    // Each applies its own group with its OK; what they answer is not looked at.
    Bind(
        wxEVT_BUTTON,
        [](wxCommandEvent&) {
            // ShowModal returns only once the dialog is closed, so a local object lives long
            // enough and is destroyed on leaving the handler.
            CqdQTPreviewOptionsDlg preview(nullptr);
            preview.ShowModal();
        },
        kPreviewButton);
    Bind(
        wxEVT_BUTTON,
        [](wxCommandEvent&) {
            // Made afresh on each press, like the preview dialog, so no state of the window
            // carries over from the last time.
            CqdQTAnnotationsDlg annotations(nullptr);
            annotations.ShowModal();
        },
        kAnnotationsButton);
}

// Works on the preview group, apart from the movie group of the dialog that opens it.
CqdQTPreviewOptionsDlg::CqdQTPreviewOptionsDlg(wxWindow* parent)
    : CqdValidatedOptionsDlg(parent, 21100, "QuickTime Preview Options", Qt::kPreviewGroup, kQtPreviewItems) {}

// Its group and values come from the general preferences kernel, not from CqtPrefsKernel as in the
// other QuickTime dialogs.
CqdQTAnnotationsDlg::CqdQTAnnotationsDlg(wxWindow* parent)
    : CqxTemplateDialog(parent, 21300, "QuickTime Annotations Options", P::kPagesGroup, kQtAnnotationsItems) {}

// The caller owns the dialog and shows it. The case numbers are the main frame's format numbers,
// so a reordering there must be matched here, or a format opens another format's options.
std::unique_ptr<CqxTemplateDialog> CqdMakeFormatOptionsDlg(int format, wxWindow* parent) {
    switch (format) {
        case 0:
            return std::make_unique<CqdQTOptionsDlg>(parent);
        case 1:
            return std::make_unique<CqdQTVROptionsDlg>(parent);
        case 2:
            return std::make_unique<CqdJPEGOptionsDlg>(parent);
        case 3:
            return std::make_unique<CqdPNGOptionsDlg>(parent);
        case 4:
            return std::make_unique<CqdTGAOptionsDlg>(parent);
        case 5:
            return std::make_unique<CqdTIFFOptionsDlg>(parent);
        case 6:
            return std::make_unique<CqdSW3DOptionsDlg>(parent);
        // A number outside 0 to 6 has no dialog; callers must check for null.
        default:
            return nullptr;
    }
}

void CqdInstallFormatOptionsDlgs(CqdMainFrame& frame) {
    // Each callback captures its format by value. A reference would refer to the loop variable,
    // which is gone by the time the callback runs.
    for (int format = 0; format < CqdMainFrame::kFormatCount; ++format)
        frame.SetOptionsDialog(format, [format] {
            // The dialog is built when the callback runs, not at installation, and destroyed after
            // it closes. A format without a dialog makes the callback do nothing.
            if (std::unique_ptr<CqxTemplateDialog> dialog = CqdMakeFormatOptionsDlg(format, nullptr))
                dialog->ShowModal();
        });
}
