/*
 * Fills the information and preview panel of the image file dialog. The handlers that take a path
 * run UpdatePreview, which opens the selection as a sequence and writes the panel's texts, and
 * then LoadPreviewImage, which turns its first frame into the picture to draw. That order is
 * required, because the second step works on the sequence the first left open or closed. The
 * first, end and last frame numbers stay in the object between events, so that "Set end" and the
 * end-frame edit can work on them without scanning the folder again. The view may be null, in
 * which case the state still changes and only the display calls are left out.
 */
#include "toolkit/CqxImageBrowser.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/CqdMessageServer.h"
#include "image/CqdImageConversion.h"
#include "toolkit/CtkApplication.h"
#include "toolkit/CtkNumberText.h"

namespace {

// One value for the whole process: a click in one dialog is what the next browser's check box
// starts with.
bool g_showPreview = false;

// The image formats' filters, in the order the dialog lists them: message id and pattern.
struct ImageFilter {
    int message;
    const char* pattern;
};
// The order of this table is the order of the dialog's list, so the message ids need not ascend:
// 20012 stands before 20011, and 20003 comes near the end.
constexpr ImageFilter kImageFilters[] = {
    {20001, "all_known"},    {20004, "*.cin"}, {20005, "*.jpg; *.jpeg"},
    {20006, "*.iff; *.tdi"}, {20007, "*.png"}, {20008, "*.ppm; *.pgm; *.pnm"},
    {20009, "*.sgi; *.rgb"}, {20010, "*.pic"}, {20012, "*.tif; *.tiff"},
    {20011, "*.tga"},        {20003, "*.bmp"}, {20002, "*.*"},
};

// The panel's information texts, emptied together.
constexpr int kInformationTexts[] = {CqxImageBrowser::kWidthText, CqxImageBrowser::kHeightText,
                                     CqxImageBrowser::kBitsText, CqxImageBrowser::kFramesText};
// The controls of a series, hidden in multiple-file mode.
constexpr int kSeriesControls[] = {CqxImageBrowser::kSetEndCheck, CqxImageBrowser::kEndFrameEdit,
                                   CqxImageBrowser::kFramesText, CqxImageBrowser::kFramesLabel};

CqdString MessageText(int id) { return CqdMessageServer::GetInstance().GetMessage(id); }

CqdString Number(int64_t value) {
    CqdString text;
    text.Format("%lld", static_cast<long long>(value));
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The error_code form makes a missing or unreachable path answer false instead of throwing. A
// folder with a matching name answers false too, so it cannot extend a series.
bool Exists(const std::string& name) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(name), error);
}

}  // namespace

CqxImageBrowserView::~CqxImageBrowserView() = default;

// The type mask is set here, before any handler can open a file through the sequence.
CqxImageBrowser::CqxImageBrowser(bool multipleFileMode) : m_multipleFileMode(multipleFileMode) {
    SetTitle(MessageText(kTitleMessage));
    SetMultipleSelection(multipleFileMode);
    m_sequence.SetTypeMask(kPreviewTypeMask);
}

CqxImageBrowser::~CqxImageBrowser() = default;

bool CqxImageBrowser::GetShowPreview() { return g_showPreview; }

void CqxImageBrowser::SetShowPreview(bool show) { g_showPreview = show; }

bool CqxImageBrowser::DoModalOpen() {
    // A browser run again (a browse button keeps its own) keeps the one list.
    if (!m_filtersAdded) {
        for (const ImageFilter& filter : kImageFilters)
            AddFilter(MessageText(filter.message), CqdString(filter.pattern));
        m_filtersAdded = true;
    }
    return Run(true);
}

void CqxImageBrowser::PrepareRequest(CqdFileRequest& request) {
    request.kind = CqdFileRequest::Kind::Image;
    // The request carries a plain pointer to this browser, so it must not be used after the
    // browser is gone.
    request.browser = this;
}

// ---- Panel handlers

void CqxImageBrowser::OnInitDialog() {
    if (!m_view) return;
    for (int id : kInformationTexts) m_view->SetItemText(id, CqdString());
    std::vector<CqdString> modes;
    for (int i = 0; i < 3; ++i) modes.push_back(MessageText(kFirstFieldModeMessage + i));
    m_view->SetFieldModes(modes);
    // The list starts on "None": so does the mode the preview is opened with.
    m_fieldMode = 0;
    if (m_multipleFileMode) {
        for (int id : kSeriesControls) m_view->ShowItem(id, false);
    } else {
        // "Set end" survives from an earlier run of the same browser, unlike the interlace mode,
        // so the check box is set from the member.
        m_view->SetItemChecked(kSetEndCheck, m_setEnd);
        m_view->SetItemText(kFramesLabel, MessageText(kFramesLabelMessage));
    }
    m_view->SetItemChecked(kShowPreviewCheck, g_showPreview);
}

void CqxImageBrowser::OnInitDone(const CqdRect& previewRect, const CqdString& path) {
    // The area has to be stored first, since UpdatePreview places the preview inside it.
    m_previewRect = previewRect;
    UpdatePreview(path);
    LoadPreviewImage();
}

void CqxImageBrowser::OnSelectionChanged(const CqdString& path) {
    UpdatePreview(path);
    LoadPreviewImage();
}

void CqxImageBrowser::OnShowPreviewClicked(bool checked, const CqdString& path) {
    g_showPreview = checked;
    UpdatePreview(path);
    LoadPreviewImage();
}

void CqxImageBrowser::OnFieldModeChanged(int index, const CqdString& path) {
    m_fieldMode = index;
    UpdatePreview(path);
    LoadPreviewImage();
}

void CqxImageBrowser::OnSetEndClicked(bool checked) {
    m_setEnd = checked;
    if (!m_multipleFileMode) ShowFrameCount();
}

void CqxImageBrowser::OnEndFrameEdited(const CqdString& text) {
    int32_t value = 0;
    // Text that is no number and numbers outside the series are treated alike. For a series from 5
    // to 20, "abc" and "25" both give 20, while "12" is kept and, with "Set end" on, makes the
    // frame count 12 - 5 + 1 = 8.
    if (!CtkTextToInt(text, value) || value < m_firstFrame || value > m_lastFrame) {
        // What the edit shows is what counts: the last frame found, in the edit and as the end.
        m_endFrame = m_lastFrame;
        if (m_view) m_view->SetItemText(kEndFrameEdit, Number(m_lastFrame));
    } else {
        m_endFrame = value;
    }
    if (!m_multipleFileMode && m_setEnd) ShowFrameCount();
}

void CqxImageBrowser::OnPreviewTopMoved(int top) {
    // The height is taken before the top changes, because the new bottom is derived from it: an
    // area from 100 to 180 moved to 130 ends at 210.
    const int32_t height = m_previewRect.Height();
    m_previewRect.top = top;
    m_previewRect.bottom = top + height;
}

// ---- Preview

void CqxImageBrowser::ShowFrameCount() {
    // Nothing is shown for a selection whose frames could not be read.
    if (!m_view || !m_sequence.IsOpen()) return;
    // Both ends count, hence the + 1. The 64-bit type keeps that sum from overflowing when the
    // range reaches the largest int.
    const int64_t first = m_sequence.GetFirstFrame();
    const int64_t end = m_setEnd && !m_multipleFileMode ? m_endFrame : m_sequence.GetLastFrame();
    m_view->SetItemText(kFramesText, Number(end - first + 1));
}

void CqxImageBrowser::ClearInformation() {
    if (!m_view) return;
    for (int id : kInformationTexts) m_view->SetItemText(id, CqdString());
}

void CqxImageBrowser::UpdatePreview(const CqdString& path) {
    // With no selection or the display switched off, the sequence is closed, which also makes
    // LoadPreviewImage drop its picture, and the preview gets its full area back.
    if (path.IsEmpty() || !g_showPreview) {
        m_sequence.Close();
        ClearInformation();
        if (m_view) m_view->MovePreview(m_previewRect);
        return;
    }
    const bool movie = !m_multipleFileMode && IsAviFile(path);
    CqdString pattern;
    int first = 0;
    int last = 0;
    if (!m_multipleFileMode && !movie) {
        pattern = DetectSeries(path, first, last);
        m_firstFrame = first;
        // Another file with the same pattern leaves the user's end frame alone. Only a different
        // pattern sets the end back to the last number found and rewrites the edit.
        if (pattern != m_lastPattern) {
            m_endFrame = m_lastFrame = last;
            m_lastPattern = pattern;
            if (m_view) m_view->SetItemText(kEndFrameEdit, Number(last));
        }
    }

    CtkApplication::BeginWaitCursor();
    m_sequence.Close();
    // In multiple-file mode the path itself is the pattern, with the range 0 to 0, so neighbouring
    // numbers are not gathered into a series.
    if (m_multipleFileMode)
        m_sequence.OpenPattern(path, 0, 0, 1, m_fieldMode);
    else if (movie)
        m_sequence.OpenMovie(path, m_fieldMode);
    else
        m_sequence.OpenPattern(pattern, first, last, 1, m_fieldMode);

    // Opening is not enough to count as readable: the first frame must be pinned as well. A
    // sequence that did not open is not asked for its frame numbers and gives an empty pin,
    // handled like a failed read.
    const CqdCachePin<CqdImage> frame =
        m_sequence.IsOpen() ? m_sequence.PinFrame(m_sequence.GetFirstFrame()) : CqdCachePin<CqdImage>();
    // Without a view a readable sequence simply stays open, so LoadPreviewImage can still make the
    // picture.
    if (frame && m_view) {
        m_view->InvalidatePreview();
        ShowFrameCount();
        m_view->SetItemText(kWidthText, Number(m_sequence.GetWidth()));
        m_view->SetItemText(kHeightText, Number(m_sequence.GetHeight()));
        m_view->SetItemText(kBitsText, Number(frame->GetBitsPerChannel()));
        m_view->MovePreview(FitPreview(m_previewRect, frame->width, frame->height));
    } else if (!frame) {
        // Nothing of the last selection stays: its frame count would go with the wrong file.
        m_sequence.Close();
        ClearInformation();
        if (m_view) {
            m_view->MovePreview(m_previewRect);
            m_view->InvalidatePreview();
        }
    }
    CtkApplication::EndWaitCursor();
}

void CqxImageBrowser::LoadPreviewImage() {
    if (!g_showPreview || !m_sequence.IsOpen()) {
        // An unreadable selection shows no picture, rather than the one of the file before.
        m_previewImage.reset();
        return;
    }
    const CqdCachePin<CqdImage> frame = m_sequence.PinFrame(m_sequence.GetFirstFrame());
    if (!frame) {
        m_previewImage.reset();
        return;
    }
    // The conversion works on a clone, so the frame pinned from the sequence keeps the type it was
    // read with.
    std::unique_ptr<CqdImage> copy = frame->CloneImage();
    if (copy && ConvertImageType(copy, ImageTypeRGB8)) m_previewImage = std::move(copy);
}

CqdRect CqxImageBrowser::FitPreview(const CqdRect& area, int imageWidth, int imageHeight) {
    const int32_t width = area.Width();
    const int32_t height = area.Height();
    // Keeps the divisions below away from zero; an area without extent is returned as it came.
    if (imageWidth <= 0 || imageHeight <= 0 || width <= 0 || height <= 0) return area;
    const double ratio = static_cast<double>(imageWidth) / imageHeight;
    // In an area of 200 by 100 (ratio 2), an image of 400 by 100 has ratio 4: the band is 200 / 4
    // = 50 high and starts (100 - 50) / 2 = 25 below the top. A square image takes the other path:
    // a band 100 wide, starting 50 from the left. The casts cut fractions off, so the result does
    // not grow past the area.
    if (ratio > static_cast<double>(width) / height) {
        const double band = width / ratio;
        const auto offset = static_cast<int32_t>((height - band) / 2.0);
        return CqdRect(area.left, area.top + offset, area.right, area.top + offset + static_cast<int32_t>(band));
    }
    const double band = height * ratio;
    const auto offset = static_cast<int32_t>((width - band) / 2.0);
    return CqdRect(area.left + offset, area.top, area.left + offset + static_cast<int32_t>(band), area.bottom);
}

CqdString CqxImageBrowser::DetectSeries(const CqdString& path, int& first, int& last) {
    const CqdString pattern = DetectSequenceFromFile(path, true, first, last);
    // The folder scan runs up from the selected file; the series also reaches down from it, as far
    // as its numbers go on without a gap.
    const std::string name = path.GetMultiByte();
    // A name that is no existing file, such as one only typed, keeps the range of the scan, as
    // there is no file to count down from.
    if (!Exists(name)) return pattern;
    size_t end = name.size();
    // Searches backwards for the last digit and stops at a path separator, so digits in a folder's
    // name are not taken for a frame number. In "shot0012.tif" end becomes 8 and start below
    // becomes 4.
    while (end > 0 && !IsDigit(name[end - 1])) {
        if (name[end - 1] == '/' || name[end - 1] == '\\') return pattern;
        --end;
    }
    size_t start = end;
    while (start > 0 && IsDigit(name[start - 1])) --start;
    if (start == end) return pattern;
    const size_t width = end - start;
    // A leading zero marks a number of fixed width, so the candidates are padded to it: below
    // "0010" comes "0009". Without one the number is written plainly, and below "10" comes "9".
    const bool zeroFilled = width > 1 && name[start] == '0';
    const auto nameOf = [&](int number) {
        std::string digits = std::to_string(number);
        if (zeroFilled && digits.size() < width) digits.insert(0, width - digits.size(), '0');
        return name.substr(0, start) + digits + name.substr(end);
    };
    while (first > 0 && Exists(nameOf(first - 1))) --first;
    return pattern;
}
