// The file dialog for images: a CqxFileDialog with the image formats' filters whose dialog carries
// a panel below the file list (CqxImageBrowserView) showing the size, bits per channel and frame
// count of the selected image, and a preview of its first frame. In multiple-file mode each chosen
// file is one image; otherwise the chosen file stands for its numbered series (frames found
// around it in its folder) or a movie, with an interlace mode and, through "Set end", a last frame
// of the user's own.
//
//     CqxImageBrowser browser(true);
//     if (browser.DoModalOpen()) { browser.GetFileNames(paths); mode = browser.GetFieldMode(); }
//
// The window layer shows the panel and reports its events to the handlers below; everything the
// panel shows is decided here, so the handlers run as well on a recording view in tests. Whether
// the information and preview are shown at all is one setting for every browser of the run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/CqdRect.h"
#include "core/CqdString.h"
#include "image/CqdImage.h"
#include "image/CqdImageSequence.h"
#include "toolkit/CqxFileDialog.h"

// The controls of the panel, by control id (CqxImageBrowser::ControlId).
class CqxImageBrowserView {
public:
    virtual ~CqxImageBrowserView();

    virtual void SetItemText(int controlId, const CqdString& text) = 0;
    virtual void SetItemChecked(int controlId, bool checked) = 0;
    virtual void ShowItem(int controlId, bool shown) = 0;
    // The interlace list's entries, the first one selected.
    virtual void SetFieldModes(const std::vector<CqdString>& names) = 0;
    // Places the preview area (in the panel's coordinates).
    virtual void MovePreview(const CqdRect& rect) = 0;
    // The preview area draws itself again (GetPreviewImage).
    virtual void InvalidatePreview() = 0;
};

class CqxImageBrowser : public CqxFileDialog {
public:
    enum ControlId : int {
        kPanelTemplate = 20100,
        kShowPreviewCheck = 20100,
        kPreviewArea = 20101,
        kWidthText = 20102,
        kHeightText = 20103,
        kFieldModeList = 20104,
        kFramesLabel = 20105,
        kFramesText = 20106,
        kSetEndCheck = 20107,
        kEndFrameEdit = 20108,
        kBitsText = 20109,
        kPreviewTopMark = 20110,
    };
    enum Message : int {
        kTitleMessage = 20000,
        kFramesLabelMessage = 20016,
        kFirstFieldModeMessage = 20013,  // "None", "Even", "Odd"
    };
    // The pixel types a preview accepts: every type but float.
    static constexpr int kPreviewTypeMask = 63;

    explicit CqxImageBrowser(bool multipleFileMode);
    ~CqxImageBrowser() override;

    // Adds the image formats' filters (once per browser) and runs as an open dialog.
    bool DoModalOpen();
    // 1 for "Even", 2 for "Odd", else 0.
    int GetFieldMode() const { return m_fieldMode == 1 || m_fieldMode == 2 ? m_fieldMode : 0; }
    bool IsMultipleFileMode() const { return m_multipleFileMode; }

    // The panel the handlers drive (not owned); null while none is shown.
    void AttachView(CqxImageBrowserView* view) { m_view = view; }

    // Handlers of the panel's events; path is the file the dialog has selected (empty for none).
    void OnInitDialog();
    // The dialog is ready: previewRect is where the panel's layout put the preview area.
    void OnInitDone(const CqdRect& previewRect, const CqdString& path);
    void OnSelectionChanged(const CqdString& path);
    void OnShowPreviewClicked(bool checked, const CqdString& path);
    void OnFieldModeChanged(int index, const CqdString& path);
    void OnSetEndClicked(bool checked);
    // The end-frame edit lost the focus with this text.
    void OnEndFrameEdited(const CqdString& text);
    // The panel was laid out again: the preview area's top is now there.
    void OnPreviewTopMoved(int top);

    // The first frame of the selection as 8-bit RGB, or null.
    const CqdImage* GetPreviewImage() const { return m_previewImage.get(); }
    const CqdRect& GetPreviewRect() const { return m_previewRect; }
    int GetFirstFrame() const { return m_firstFrame; }
    int GetEndFrame() const { return m_endFrame; }
    int GetLastFrame() const { return m_lastFrame; }
    bool IsSetEnd() const { return m_setEnd; }
    const CqdImageSequence& GetSequence() const { return m_sequence; }

    // "Display Image Info and Preview", shared by every browser; off when the program starts.
    static bool GetShowPreview();
    static void SetShowPreview(bool show);

    // The rectangle of an image of that size fitted into the area: the full width and a band
    // centred vertically when the image is relatively wider, else the full height and a band
    // centred horizontally. The area itself for an image without pixels.
    static CqdRect FitPreview(const CqdRect& area, int imageWidth, int imageHeight);
    // The numbered series of a file: its pattern (the last digit run of the name as "#"s or "*")
    // and the first and last numbers of the unbroken run of files around it in its folder. A name
    // without digits is its own pattern, with 0 and 0.
    static CqdString DetectSeries(const CqdString& path, int& first, int& last);

protected:
    void PrepareRequest(CqdFileRequest& request) override;

private:
    void UpdatePreview(const CqdString& path);
    void LoadPreviewImage();
    void ClearInformation();
    // The frame count the panel shows: to the end frame with "Set end", else the whole sequence.
    void ShowFrameCount();

    bool m_multipleFileMode;
    bool m_filtersAdded = false;
    CqdString m_lastPattern;
    bool m_setEnd = false;
    int32_t m_firstFrame = 0;
    int32_t m_endFrame = 0;
    int32_t m_lastFrame = 0;
    int32_t m_fieldMode = 0;
    CqdImageSequence m_sequence;
    CqdRect m_previewRect;
    std::unique_ptr<CqdImage> m_previewImage;
    CqxImageBrowserView* m_view = nullptr;
};
