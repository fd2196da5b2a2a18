// The record of user preferences of both programs: display colours and sizes, the image savers'
// options, the movie export settings and annotations, and keys kept for sibling tools that share
// the preferences file. A plain value object: it validates, stores and publishes nothing itself.
// Every key is one row of the key table (CqdPreferences::GetKeys), which the file reader and
// writer, the preferences kernel and the tests walk instead of naming keys one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "core/CqdString.h"
#include "core/CqtCodecSettings.h"
#include "core/CqdColor.h"

class CqdPreferenceKey;

class CqdPreferences {
public:
    // The four-character code "jpeg", the default movie and preview codec.
    static constexpr int32_t kJpegCodecType = 0x6A706567;

    CqdPreferences();
    CqdPreferences(const CqdPreferences& other) = default;
    CqdPreferences& operator=(const CqdPreferences& other) = default;
    virtual ~CqdPreferences();

    // The 97 keys in the order the preferences file writes them. "QD-ThumbnailSize" is a second
    // name of "MV-2DTextureSize" and has no field of its own.
    static std::span<const CqdPreferenceKey> GetKeys();
    // The row of a key name (exact), or null.
    static const CqdPreferenceKey* FindKey(const char* name);
    // The row served under a data id of the preferences kernel, or null.
    static const CqdPreferenceKey* FindDataId(int32_t dataId);

    // Every field back to its default, except the two codec settings blocks, the preview file and
    // the annotations from artist to full name, which are the user's own work.
    void ResetToDefaults();

    static int32_t GetDefaultJpegQuality() { return 85; }
    static bool GetDefaultJpegOptimize() { return false; }
    static bool GetDefaultJpegProgressive() { return false; }
    static int32_t GetDefaultJpegSmoothing() { return 0; }
    static int32_t GetDefaultPngCompression() { return 6; }
    static bool GetDefaultPngInterlace() { return false; }
    static bool GetDefaultTgaCompression() { return false; }
    static int32_t GetDefaultTiffCompression() { return 0; }
    static int32_t GetDefaultQtCodecType() { return kJpegCodecType; }
    static int32_t GetDefaultQtCodecQuality() { return 3; }
    static int32_t GetDefaultSw3dQuality() { return 75; }
    static int32_t GetDefaultSw3dGeometryQuality() { return 100; }

    // The codec settings getters hand out the record's own buffer (null and 0 when empty); it
    // stays valid until the next change of the record.
    void GetQtCodecSettings(const uint8_t*& data, int32_t& length) const;
    void SetQtCodecSettings(const void* data, int32_t length) { m_qtCodecSettings.Set(data, length); }
    void GetQtPreviewCodecSettings(const uint8_t*& data, int32_t& length) const;
    void SetQtPreviewCodecSettings(const void* data, int32_t length) { m_qtPreviewCodecSettings.Set(data, length); }

    // Plain accessors; none of them checks or clamps.
    CqdColor Get2DBkColor() const { return m_2DBkColor; }
    void Set2DBkColor(CqdColor value) { m_2DBkColor = value; }
    CqdColor Get3DBkColor() const { return m_3DBkColor; }
    void Set3DBkColor(CqdColor value) { m_3DBkColor = value; }
    CqdColor GetDefaultColor() const { return m_defaultColor; }
    void SetDefaultColor(CqdColor value) { m_defaultColor = value; }
    CqdColor GetSelectedColor() const { return m_selectedColor; }
    void SetSelectedColor(CqdColor value) { m_selectedColor = value; }
    CqdColor GetXAxisColor() const { return m_xAxisColor; }
    void SetXAxisColor(CqdColor value) { m_xAxisColor = value; }
    CqdColor GetYAxisColor() const { return m_yAxisColor; }
    void SetYAxisColor(CqdColor value) { m_yAxisColor = value; }
    CqdColor GetZAxisColor() const { return m_zAxisColor; }
    void SetZAxisColor(CqdColor value) { m_zAxisColor = value; }
    CqdString GetImageEditor() const { return m_imageEditor; }
    void SetImageEditor(CqdString value) { m_imageEditor = std::move(value); }
    CqdString GetTmpDir() const { return m_tmpDir; }
    void SetTmpDir(CqdString value) { m_tmpDir = std::move(value); }
    int32_t GetManipSize() const { return m_manipSize; }
    void SetManipSize(int32_t value) { m_manipSize = value; }
    int32_t GetManipLineWidth() const { return m_manipLineWidth; }
    void SetManipLineWidth(int32_t value) { m_manipLineWidth = value; }
    int32_t GetBkgTextureSize() const { return m_bkgTextureSize; }
    void SetBkgTextureSize(int32_t value) { m_bkgTextureSize = value; }
    CqdColor GetMultiAxisColor() const { return m_multiAxisColor; }
    void SetMultiAxisColor(CqdColor value) { m_multiAxisColor = value; }
    int32_t GetJpegQuality() const { return m_jpegQuality; }
    void SetJpegQuality(int32_t value) { m_jpegQuality = value; }
    bool GetJpegOptimize() const { return m_jpegOptimize; }
    void SetJpegOptimize(bool value) { m_jpegOptimize = value; }
    bool GetJpegProgressive() const { return m_jpegProgressive; }
    void SetJpegProgressive(bool value) { m_jpegProgressive = value; }
    int32_t GetJpegSmoothing() const { return m_jpegSmoothing; }
    void SetJpegSmoothing(int32_t value) { m_jpegSmoothing = value; }
    int32_t GetPngCompression() const { return m_pngCompression; }
    void SetPngCompression(int32_t value) { m_pngCompression = value; }
    bool GetPngInterlace() const { return m_pngInterlace; }
    void SetPngInterlace(bool value) { m_pngInterlace = value; }
    bool GetTgaCompression() const { return m_tgaCompression; }
    void SetTgaCompression(bool value) { m_tgaCompression = value; }
    int32_t GetTiffCompression() const { return m_tiffCompression; }
    void SetTiffCompression(int32_t value) { m_tiffCompression = value; }
    int32_t GetQtCodecType() const { return m_qtCodecType; }
    void SetQtCodecType(int32_t value) { m_qtCodecType = value; }
    int32_t GetQtCodecQuality() const { return m_qtCodecQuality; }
    void SetQtCodecQuality(int32_t value) { m_qtCodecQuality = value; }
    int32_t GetQtRenderQualityStatic() const { return m_qtRenderQualityStatic; }
    void SetQtRenderQualityStatic(int32_t value) { m_qtRenderQualityStatic = value; }
    int32_t GetQtRenderQualityMotion() const { return m_qtRenderQualityMotion; }
    void SetQtRenderQualityMotion(int32_t value) { m_qtRenderQualityMotion = value; }
    double GetQtPanMinimum() const { return m_qtPanMinimum; }
    void SetQtPanMinimum(double value) { m_qtPanMinimum = value; }
    double GetQtPanMaximum() const { return m_qtPanMaximum; }
    void SetQtPanMaximum(double value) { m_qtPanMaximum = value; }
    double GetQtPanDefault() const { return m_qtPanDefault; }
    void SetQtPanDefault(double value) { m_qtPanDefault = value; }
    double GetQtTiltMinimum() const { return m_qtTiltMinimum; }
    void SetQtTiltMinimum(double value) { m_qtTiltMinimum = value; }
    double GetQtTiltMaximum() const { return m_qtTiltMaximum; }
    void SetQtTiltMaximum(double value) { m_qtTiltMaximum = value; }
    double GetQtTiltDefault() const { return m_qtTiltDefault; }
    void SetQtTiltDefault(double value) { m_qtTiltDefault = value; }
    double GetQtFovMinimum() const { return m_qtFovMinimum; }
    void SetQtFovMinimum(double value) { m_qtFovMinimum = value; }
    double GetQtFovMaximum() const { return m_qtFovMaximum; }
    void SetQtFovMaximum(double value) { m_qtFovMaximum = value; }
    double GetQtFovDefault() const { return m_qtFovDefault; }
    void SetQtFovDefault(double value) { m_qtFovDefault = value; }
    bool GetQtOptimalMinFov() const { return m_qtOptimalMinFov; }
    void SetQtOptimalMinFov(bool value) { m_qtOptimalMinFov = value; }
    bool GetQtOptimalDefFov() const { return m_qtOptimalDefFov; }
    void SetQtOptimalDefFov(bool value) { m_qtOptimalDefFov = value; }
    double GetQtFovMinZoom() const { return m_qtFovMinZoom; }
    void SetQtFovMinZoom(double value) { m_qtFovMinZoom = value; }
    double GetQtFovDefZoom() const { return m_qtFovDefZoom; }
    void SetQtFovDefZoom(double value) { m_qtFovDefZoom = value; }
    int32_t GetQtWindowsWidth() const { return m_qtWindowsWidth; }
    void SetQtWindowsWidth(int32_t value) { m_qtWindowsWidth = value; }
    int32_t GetQtWindowsHeight() const { return m_qtWindowsHeight; }
    void SetQtWindowsHeight(int32_t value) { m_qtWindowsHeight = value; }
    int32_t GetQtTileWidth() const { return m_qtTileWidth; }
    void SetQtTileWidth(int32_t value) { m_qtTileWidth = value; }
    int32_t GetQtTileHeight() const { return m_qtTileHeight; }
    void SetQtTileHeight(int32_t value) { m_qtTileHeight = value; }
    bool GetQtAutoTiling() const { return m_qtAutoTiling; }
    void SetQtAutoTiling(bool value) { m_qtAutoTiling = value; }
    int32_t GetQtAutoTileSize() const { return m_qtAutoTileSize; }
    void SetQtAutoTileSize(int32_t value) { m_qtAutoTileSize = value; }
    bool GetQtMakePreview() const { return m_qtMakePreview; }
    void SetQtMakePreview(bool value) { m_qtMakePreview = value; }
    int32_t GetQtPreviewSource() const { return m_qtPreviewSource; }
    void SetQtPreviewSource(int32_t value) { m_qtPreviewSource = value; }
    CqdString GetQtPreviewFile() const { return m_qtPreviewFile; }
    void SetQtPreviewFile(CqdString value) { m_qtPreviewFile = std::move(value); }
    int32_t GetQtPreviewSize() const { return m_qtPreviewSize; }
    void SetQtPreviewSize(int32_t value) { m_qtPreviewSize = value; }
    bool GetQtBlurPreview() const { return m_qtBlurPreview; }
    void SetQtBlurPreview(bool value) { m_qtBlurPreview = value; }
    bool GetQtGrayPreview() const { return m_qtGrayPreview; }
    void SetQtGrayPreview(bool value) { m_qtGrayPreview = value; }
    int32_t GetQtPreviewCodecType() const { return m_qtPreviewCodecType; }
    void SetQtPreviewCodecType(int32_t value) { m_qtPreviewCodecType = value; }
    int32_t GetQtPreviewCodecQuality() const { return m_qtPreviewCodecQuality; }
    void SetQtPreviewCodecQuality(int32_t value) { m_qtPreviewCodecQuality = value; }
    CqdString GetAnnotationArtist() const { return m_annotationArtist; }
    void SetAnnotationArtist(CqdString value) { m_annotationArtist = std::move(value); }
    CqdString GetAnnotationAuthor() const { return m_annotationAuthor; }
    void SetAnnotationAuthor(CqdString value) { m_annotationAuthor = std::move(value); }
    CqdString GetAnnotationCopyright() const { return m_annotationCopyright; }
    void SetAnnotationCopyright(CqdString value) { m_annotationCopyright = std::move(value); }
    CqdString GetAnnotationCreationDate() const { return m_annotationCreationDate; }
    void SetAnnotationCreationDate(CqdString value) { m_annotationCreationDate = std::move(value); }
    CqdString GetAnnotationDescription() const { return m_annotationDescription; }
    void SetAnnotationDescription(CqdString value) { m_annotationDescription = std::move(value); }
    CqdString GetAnnotationFullName() const { return m_annotationFullName; }
    void SetAnnotationFullName(CqdString value) { m_annotationFullName = std::move(value); }
    CqdString GetAnnotationSoftware() const { return m_annotationSoftware; }
    void SetAnnotationSoftware(CqdString value) { m_annotationSoftware = std::move(value); }
    CqdString GetAnnotationURLLink() const { return m_annotationURLLink; }
    void SetAnnotationURLLink(CqdString value) { m_annotationURLLink = std::move(value); }
    int32_t GetSw3dQuality() const { return m_sw3dQuality; }
    void SetSw3dQuality(int32_t value) { m_sw3dQuality = value; }
    int32_t GetSw3dGeometryQuality() const { return m_sw3dGeometryQuality; }
    void SetSw3dGeometryQuality(int32_t value) { m_sw3dGeometryQuality = value; }
    int32_t Get2DTextureSize() const { return m_2DTextureSize; }
    void Set2DTextureSize(int32_t value) { m_2DTextureSize = value; }
    int32_t Get3DTextureSize() const { return m_3DTextureSize; }
    void Set3DTextureSize(int32_t value) { m_3DTextureSize = value; }
    int32_t GetBorderSize() const { return m_borderSize; }
    void SetBorderSize(int32_t value) { m_borderSize = value; }
    double GetBlending() const { return m_blending; }
    void SetBlending(double value) { m_blending = value; }
    double GetEqualization() const { return m_equalization; }
    void SetEqualization(double value) { m_equalization = value; }
    bool GetDisplayDistortion() const { return m_displayDistortion; }
    void SetDisplayDistortion(bool value) { m_displayDistortion = value; }
    bool GetMoveAsFrame() const { return m_moveAsFrame; }
    void SetMoveAsFrame(bool value) { m_moveAsFrame = value; }
    bool GetDisplayGrid() const { return m_displayGrid; }
    void SetDisplayGrid(bool value) { m_displayGrid = value; }
    int32_t GetGridStep() const { return m_gridStep; }
    void SetGridStep(int32_t value) { m_gridStep = value; }
    CqdColor GetGridColor() const { return m_gridColor; }
    void SetGridColor(CqdColor value) { m_gridColor = value; }
    CqdColor GetCloseColor() const { return m_closeColor; }
    void SetCloseColor(CqdColor value) { m_closeColor = value; }
    CqdColor GetSelectedShotColor() const { return m_selectedShotColor; }
    void SetSelectedShotColor(CqdColor value) { m_selectedShotColor = value; }
    CqdColor GetStitchedShotColor() const { return m_stitchedShotColor; }
    void SetStitchedShotColor(CqdColor value) { m_stitchedShotColor = value; }
    bool GetLookAtAfterStitch() const { return m_lookAtAfterStitch; }
    void SetLookAtAfterStitch(bool value) { m_lookAtAfterStitch = value; }
    int32_t GetRenderMethod() const { return m_renderMethod; }
    void SetRenderMethod(int32_t value) { m_renderMethod = value; }
    CqdColor GetActiveHandleColor() const { return m_activeHandleColor; }
    void SetActiveHandleColor(CqdColor value) { m_activeHandleColor = value; }
    CqdColor GetCameraColor() const { return m_cameraColor; }
    void SetCameraColor(CqdColor value) { m_cameraColor = value; }
    CqdColor GetLocatorColor() const { return m_locatorColor; }
    void SetLocatorColor(CqdColor value) { m_locatorColor = value; }
    CqdColor GetMarkerColor() const { return m_markerColor; }
    void SetMarkerColor(CqdColor value) { m_markerColor = value; }
    CqdColor GetToolColor() const { return m_toolColor; }
    void SetToolColor(CqdColor value) { m_toolColor = value; }
    CqdColor GetWireframeColor() const { return m_wireframeColor; }
    void SetWireframeColor(CqdColor value) { m_wireframeColor = value; }
    bool GetMagnifierEnable() const { return m_magnifierEnable; }
    void SetMagnifierEnable(bool value) { m_magnifierEnable = value; }
    int32_t GetMagnifierSize() const { return m_magnifierSize; }
    void SetMagnifierSize(int32_t value) { m_magnifierSize = value; }
    int32_t GetMagnifierZoom() const { return m_magnifierZoom; }
    void SetMagnifierZoom(int32_t value) { m_magnifierZoom = value; }
    int32_t GetHighResidual() const { return m_highResidual; }
    void SetHighResidual(int32_t value) { m_highResidual = value; }
    int32_t GetLowResidual() const { return m_lowResidual; }
    void SetLowResidual(int32_t value) { m_lowResidual = value; }
    bool GetUnfoldTextureUsed() const { return m_unfoldTextureUsed; }
    void SetUnfoldTextureUsed(bool value) { m_unfoldTextureUsed = value; }
    int32_t GetDegreesPerTexture() const { return m_degreesPerTexture; }
    void SetDegreesPerTexture(int32_t value) { m_degreesPerTexture = value; }
    int32_t GetEdgeAngle() const { return m_edgeAngle; }
    void SetEdgeAngle(int32_t value) { m_edgeAngle = value; }
    int32_t GetObjectTextureSize() const { return m_objectTextureSize; }
    void SetObjectTextureSize(int32_t value) { m_objectTextureSize = value; }
    CqdColor GetHighlightColor() const { return m_highlightColor; }
    void SetHighlightColor(CqdColor value) { m_highlightColor = value; }
    CqdColor GetVerticalPolygonColor() const { return m_verticalPolygonColor; }
    void SetVerticalPolygonColor(CqdColor value) { m_verticalPolygonColor = value; }

private:
    friend class CqdPreferenceKey;
    static const std::vector<CqdPreferenceKey>& KeyTable();

    CqdColor m_2DBkColor;
    CqdColor m_3DBkColor;
    CqdColor m_defaultColor;
    CqdColor m_selectedColor;
    CqdColor m_xAxisColor;
    CqdColor m_yAxisColor;
    CqdColor m_zAxisColor;
    CqdString m_imageEditor;
    CqdString m_tmpDir;
    int32_t m_manipSize;
    int32_t m_manipLineWidth;
    int32_t m_bkgTextureSize;
    CqdColor m_multiAxisColor;
    int32_t m_jpegQuality;
    bool m_jpegOptimize;
    bool m_jpegProgressive;
    int32_t m_jpegSmoothing;
    int32_t m_pngCompression;
    bool m_pngInterlace;
    bool m_tgaCompression;
    int32_t m_tiffCompression;
    int32_t m_qtCodecType;
    int32_t m_qtCodecQuality;
    CqtCodecSettings m_qtCodecSettings;
    int32_t m_qtRenderQualityStatic;
    int32_t m_qtRenderQualityMotion;
    double m_qtPanMinimum;
    double m_qtPanMaximum;
    double m_qtPanDefault;
    double m_qtTiltMinimum;
    double m_qtTiltMaximum;
    double m_qtTiltDefault;
    double m_qtFovMinimum;
    double m_qtFovMaximum;
    double m_qtFovDefault;
    bool m_qtOptimalMinFov;
    bool m_qtOptimalDefFov;
    double m_qtFovMinZoom;
    double m_qtFovDefZoom;
    int32_t m_qtWindowsWidth;
    int32_t m_qtWindowsHeight;
    int32_t m_qtTileWidth;
    int32_t m_qtTileHeight;
    bool m_qtAutoTiling;
    int32_t m_qtAutoTileSize;
    bool m_qtMakePreview;
    int32_t m_qtPreviewSource;
    CqdString m_qtPreviewFile;
    int32_t m_qtPreviewSize;
    bool m_qtBlurPreview;
    bool m_qtGrayPreview;
    int32_t m_qtPreviewCodecType;
    int32_t m_qtPreviewCodecQuality;
    CqtCodecSettings m_qtPreviewCodecSettings;
    CqdString m_annotationArtist;
    CqdString m_annotationAuthor;
    CqdString m_annotationCopyright;
    CqdString m_annotationCreationDate;
    CqdString m_annotationDescription;
    CqdString m_annotationFullName;
    CqdString m_annotationSoftware;
    CqdString m_annotationURLLink;
    int32_t m_sw3dQuality;
    int32_t m_sw3dGeometryQuality;
    int32_t m_2DTextureSize;
    int32_t m_3DTextureSize;
    int32_t m_borderSize;
    double m_blending;
    double m_equalization;
    bool m_displayDistortion;
    bool m_moveAsFrame;
    bool m_displayGrid;
    int32_t m_gridStep;
    CqdColor m_gridColor;
    CqdColor m_closeColor;
    CqdColor m_selectedShotColor;
    CqdColor m_stitchedShotColor;
    bool m_lookAtAfterStitch;
    int32_t m_renderMethod;
    CqdColor m_activeHandleColor;
    CqdColor m_cameraColor;
    CqdColor m_locatorColor;
    CqdColor m_markerColor;
    CqdColor m_toolColor;
    CqdColor m_wireframeColor;
    bool m_magnifierEnable;
    int32_t m_magnifierSize;
    int32_t m_magnifierZoom;
    int32_t m_highResidual;
    int32_t m_lowResidual;
    bool m_unfoldTextureUsed;
    int32_t m_degreesPerTexture;
    int32_t m_edgeAngle;
    int32_t m_objectTextureSize;
    CqdColor m_highlightColor;
    CqdColor m_verticalPolygonColor;
};

// One key of the preferences: its name, kind, field and default, and how the preferences kernel
// serves it. Rows are built with the named constructors and the chained setters in the table.
class CqdPreferenceKey {
public:
    enum class Kind : uint8_t { Color, Integer, Boolean, Real, Text, Bytes };

    // How the preferences kernel takes a value sent for the key's data id; low and high are the
    // bounds each rule names.
    enum class Serve : uint8_t {
        None,            // no data id of the preferences kernel
        Value,           // taken as it comes
        IntRange,        // rejected outside low..high
        RealRange,       // rejected outside low..high and when not a number
        IntMinimum,      // rejected below low
        Clamp,           // clamped into low..high and shown again
        ParamChoice,     // one control per value, the value being the control's parameter
                         // (clamped into low..high when high > low)
        SelectedItem,    // an index low..high into the key's item list
        PowerOfTwoItem,  // a size 2^low..2^high, shown as the item log2(size) - low
    };

    using Default = std::variant<CqdColor, int32_t, bool, double, const char*, std::nullptr_t>;
    using Field =
        std::variant<CqdColor CqdPreferences::*, int32_t CqdPreferences::*, bool CqdPreferences::*,
                     double CqdPreferences::*, CqdString CqdPreferences::*, CqtCodecSettings CqdPreferences::*>;

    const char* GetName() const { return m_name; }
    Kind GetKind() const { return m_kind; }
    // True for "QD-ThumbnailSize", which reads and writes another key's field.
    bool IsAlias() const { return m_alias; }
    // True when ResetToDefaults leaves the value alone.
    bool IsKeptOnReset() const { return m_kept; }
    int32_t GetDataId() const { return m_dataId; }
    Serve GetServe() const { return m_serve; }
    double GetLow() const { return m_low; }
    double GetHigh() const { return m_high; }
    // The name of the value in a rejection message: a message id, or a fixed text when it is 0.
    int32_t GetNameMessage() const { return m_nameMessage; }
    const char* GetFixedName() const { return m_fixedName; }
    // The option dialog (group id) whose option values hold the key, or 0: the preference pages.
    int32_t GetOptionGroup() const { return m_optionGroup; }
    // The item number in the scene-graph change notifier, or -1.
    int32_t GetSceneItem() const { return m_sceneItem; }
    // The application kind whose own group holds the key, or -1.
    int32_t GetApplicationKind() const { return m_applicationKind; }
    const Default& GetDefault() const { return m_default; }

    // The key's field in a record; T must be the field's type.
    template <class T>
    T& Of(CqdPreferences& preferences) const {
        return preferences.*std::get<T CqdPreferences::*>(m_field);
    }
    template <class T>
    const T& Of(const CqdPreferences& preferences) const {
        return preferences.*std::get<T CqdPreferences::*>(m_field);
    }
    void SetDefault(CqdPreferences& preferences) const;
    void Copy(const CqdPreferences& from, CqdPreferences& to) const;
    // Colours compare all three bytes, texts as 16-bit texts (case-sensitive).
    bool Same(const CqdPreferences& a, const CqdPreferences& b) const;
    // For the sizes that feed a logarithm or a power: false when value is not one the key allows.
    bool IsAllowed(int32_t value) const;
    // The allowed value nearest to value (the default when value is not positive).
    int32_t Nearest(int32_t value) const;

    // Table building.
    static CqdPreferenceKey Color(const char* name, CqdColor CqdPreferences::*field, CqdColor byDefault);
    static CqdPreferenceKey Integer(const char* name, int32_t CqdPreferences::*field, int32_t byDefault);
    static CqdPreferenceKey Boolean(const char* name, bool CqdPreferences::*field, bool byDefault);
    static CqdPreferenceKey Real(const char* name, double CqdPreferences::*field, double byDefault);
    static CqdPreferenceKey Text(const char* name, CqdString CqdPreferences::*field, const char* byDefault);
    static CqdPreferenceKey Bytes(const char* name, CqtCodecSettings CqdPreferences::*field, std::nullptr_t);
    static CqdPreferenceKey Alias(const char* name, int32_t CqdPreferences::*field);
    CqdPreferenceKey Id(int32_t dataId, Serve serve = Serve::Value, double low = 0, double high = 0) const;
    CqdPreferenceKey Named(int32_t nameMessage) const;
    CqdPreferenceKey Named(const char* fixedName) const;
    CqdPreferenceKey Option(int32_t group) const;
    CqdPreferenceKey Scene(int32_t item) const;
    CqdPreferenceKey Application(int32_t kind) const;
    CqdPreferenceKey Kept() const;

private:
    CqdPreferenceKey(const char* name, Kind kind, Field field, Default byDefault)
        : m_name(name), m_kind(kind), m_field(field), m_default(byDefault) {}

    const char* m_name;
    Kind m_kind;
    Field m_field;
    Default m_default;
    bool m_alias = false;
    bool m_kept = false;
    int32_t m_dataId = 0;
    Serve m_serve = Serve::None;
    double m_low = 0;
    double m_high = 0;
    int32_t m_nameMessage = 0;
    const char* m_fixedName = "";
    int32_t m_optionGroup = 0;
    int32_t m_sceneItem = -1;
    int32_t m_applicationKind = -1;
};
