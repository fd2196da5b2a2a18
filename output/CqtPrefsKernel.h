// The kernel of the QuickTime export settings. It starts and stops the movie layer, tells whether
// QuickTime movies can be made (always here: the layer is our own), keeps the codec list and one
// open compressor each for the movie and the preview, and serves the two option dialogs by data
// id: group 9000001 (movie codec and QuickTime VR settings, ids 9000005 to 9000031) and group
// 9000002 (preview movie, ids 9000033 to 9000044). The values live in the preferences record
// ("QT-" keys); resetting a group reloads them into the kernel's working values, applying a group
// writes them back. At export time FillMovieSettings hands the stored settings to a movie maker.
#pragma once

#include <cstdint>
#include <vector>

#include "core/CqdString.h"
#include "core/CqdSubKernel.h"
#include "output/CqtMovieSettings.h"
#include "output/CqtParametersPreview.h"
#include "output/CqtParametersQTVR.h"
#include "platform/MvQuickTime.h"

// A quality level (0 minimum, 1 low, 2 normal, 3 high, 4 maximum, 5 lossless) as a codec quality:
// 0, 256, 512, 768, 1023, 1024; any other level gives 512.
MvQt::CodecQ CodecQualityFromLevel(int32_t level);

class CqtPrefsKernel : public CqdSubKernel {
public:
    enum Group : int32_t { kMovieGroup = 9000001, kPreviewGroup = 9000002 };
    enum DataId : int32_t {
        kMovieCodecId = 9000005,
        kCodecListId = 9000006,
        kMovieQualityId = 9000007,
        kMovieQualityNameId = 9000008,
        kMovieCodecOptionsId = 9000009,
        kRenderQualityChoicesId = 9000010,
        kStaticRenderQualityId = 9000011,
        kMotionRenderQualityId = 9000012,
        kPanMinimumId = 9000013,
        kPanMaximumId = 9000014,
        kPanDefaultId = 9000015,
        kTiltMinimumId = 9000016,
        kTiltMaximumId = 9000017,
        kTiltDefaultId = 9000018,
        kFovMinimumId = 9000019,
        kFovMaximumId = 9000020,
        kFovDefaultId = 9000021,
        kOptimalMinFovId = 9000022,
        kOptimalDefFovId = 9000023,
        kMinZoomId = 9000024,
        kDefZoomId = 9000025,
        kWindowWidthId = 9000026,
        kWindowHeightId = 9000027,
        kTileColumnsId = 9000028,
        kTileRowsId = 9000029,
        kAutoTilingId = 9000030,
        kAutoTileSizeId = 9000031,
        kMakePreviewId = 9000033,
        kPreviewSourceId = 9000034,
        kPreviewFileId = 9000035,
        kPreviewFileBrowseId = 9000036,
        kPreviewSizeId = 9000037,
        kBlurPreviewId = 9000038,
        kGreyPreviewId = 9000039,
        kPreviewCodecLabelId = 9000040,
        kPreviewCodecId = 9000041,
        kPreviewQualityId = 9000042,
        kPreviewQualityNameId = 9000043,
        kPreviewCodecOptionsId = 9000044,
    };

    // One codec choice: the codec type, its quality level, the compressor found for the type and
    // the instance opened on it (both null for the default choices), and the key of the choice
    // in the codec list control (0 "Default Component", n the n-th list entry).
    struct CodecSelection {
        MvQt::CodecType type = 0;
        int32_t level = 0;
        MvQt::Component component = nullptr;
        MvQt::ComponentInstance instance = nullptr;
        int32_t key = 0;
    };

    CqtPrefsKernel();
    // With useMovieLayer false the kernel behaves as on a system without QuickTime: nothing is
    // available and every codec call fails.
    explicit CqtPrefsKernel(bool useMovieLayer);
    ~CqtPrefsKernel() override;
    CqtPrefsKernel(const CqtPrefsKernel&) = delete;
    CqtPrefsKernel& operator=(const CqtPrefsKernel&) = delete;

    bool IsQuickTimeAvailable() const { return m_available; }

    void RegisterIds() override;
    // Fills a control from the data-id table (the "fill" request of the dialogs).
    void GetData(CqdDataControl& control) override;
    // Takes a control's value after validating it (the "apply" request); a refused value is
    // announced with a data-rejected notifier and changes nothing.
    void SetData(CqdDataControl& control) override;
    // Both do nothing while no preferences kernel is attached.
    void ApplyGroup(int32_t groupId) override;
    void ResetGroup(int32_t groupId) override;

    // The movie group reset on its own, for the mosaic kernel when it restores its settings.
    void ReloadMovieSettings();
    // Resets both groups, so that unapplied dialog edits are dropped, then fills the settings
    // from the preferences record and the kernel's compressors.
    void FillMovieSettings(CqtMovieSettings& settings);
    // "<codec name> - <long quality name>" of the movie codec.
    CqdString GetCodecDescription() const;
    // The name of a quality level (clamped into 0 .. 5), long ("High Quality") or short ("High").
    static CqdString GetQualityName(int32_t level, bool longForm);

    // Loads the codec list; false (the list stays empty) without the movie layer or on failure.
    bool LoadCodecList();
    // Codec choices and settings; `movie` true for the movie codec, false for the preview codec.
    // All fail, or do nothing, without the movie layer.
    bool SelectCodecByType(bool movie, MvQt::CodecType type);
    bool SelectCodecByKey(bool movie, int32_t key);
    bool SetCodecSettings(bool movie, const uint8_t* bytes, int32_t size);
    // The open compressor's settings block into `bytes`; false, with `bytes` untouched, without one.
    bool GetCodecSettings(bool movie, std::vector<uint8_t>& bytes) const;
    // No compressor of the movie layer has a settings dialog: always false.
    bool CodecHasSettings(bool movie) const;
    void ShowCodecSettingsDialog(bool movie);

    // Working values, as the dialogs edit them.
    const CodecSelection& GetCodec(bool movie) const { return movie ? m_movieCodec : m_previewCodec; }
    const CqtParametersQTVR& GetParametersQTVR() const { return m_qtvr; }
    const CqtParametersPreview& GetParametersPreview() const { return m_preview; }
    const MvQt::CodecNameSpecList* GetCodecList() const { return m_codecList; }

private:
    friend struct CqtPrefsKernelData;

    CodecSelection& Codec(bool movie) { return movie ? m_movieCodec : m_previewCodec; }
    // Replaces a codec choice, closing the instance it held.
    void Choose(CodecSelection& codec, MvQt::CodecType type, int32_t key, MvQt::Component component);
    bool SelectListEntry(bool movie, size_t entry);
    // Enabled state of a control by the working values.
    bool IsEnabled(int32_t dataId) const;

    bool m_available = false;
    MvQt::CodecNameSpecList* m_codecList = nullptr;
    int16_t m_showAll = 1;
    CodecSelection m_movieCodec;
    CodecSelection m_previewCodec;
    CqtParametersQTVR m_qtvr;
    CqtParametersPreview m_preview;
};
