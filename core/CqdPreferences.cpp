/*
 * Keeps one table that ties each preference's name to a CqdPreferences member, its default and its
 * limits, so that defaults, lookup, copying and comparison need no code per preference. The
 * factories at the end build a row from a name, a member pointer and a default, and the chained
 * modifiers add the rest. Construction and reset walk the table and let each row write its own
 * member through SetDefault; FindKey and FindDataId hand out pointers into the same table. The
 * rows hold no preference values themselves, so one shared table serves every CqdPreferences
 * object. IsAllowed and Nearest work from a row's limits alone and touch no object.
 */
#include "core/CqdPreferences.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The table is a function-local static, built on the first call from any of the methods below and
// unchanged afterwards. Building it uses only member pointers and no CqdPreferences object, which
// is why the constructor may call it. "QD-ThumbnailSize" is a second name for the member that
// "MV-2DTextureSize" owns, and the default 128 comes from the latter row. A new preference needs a
// row here, or neither construction nor reset gives it a value through the table.
const std::vector<CqdPreferenceKey>& CqdPreferences::KeyTable() {
    using P = CqdPreferences;
    using Row = CqdPreferenceKey;
    using Serve = CqdPreferenceKey::Serve;
    // File order. The data ids and rules are those of the preferences kernel; "Scene" numbers the
    // item in the scene-graph change notifier; "Application" names the application kind whose own
    // group a load in mode 1 keeps; "Option" the option dialog whose values stand in for the key.
    static const std::vector<CqdPreferenceKey> table{
        Row::Color("QD-2DBkColor", &P::m_2DBkColor, {128, 128, 128}).Id(2000012),
        Row::Color("QD-3DBkColor", &P::m_3DBkColor, {96, 96, 96}).Id(2000013),
        Row::Color("QD-DefaultColor", &P::m_defaultColor, {255, 255, 255}).Id(2000014),
        Row::Color("QD-SelectedColor", &P::m_selectedColor, {255, 0, 0}).Id(2000015),
        Row::Color("QD-XAxisColor", &P::m_xAxisColor, {255, 0, 0}).Id(2000039).Scene(5).Application(0),
        Row::Color("QD-YAxisColor", &P::m_yAxisColor, {0, 255, 0}).Id(2000040).Scene(6).Application(0),
        Row::Color("QD-ZAxisColor", &P::m_zAxisColor, {0, 0, 255}).Id(2000041).Scene(7).Application(0),
        Row::Text("QD-ImageEditor", &P::m_imageEditor, "").Id(2000048).Scene(15).Application(0),
        Row::Text("QD-TmpDir", &P::m_tmpDir, "/tmp").Id(2000049).Scene(16).Application(0),
        Row::Integer("QD-ManipSize", &P::m_manipSize, 0).Id(2000051, Serve::ParamChoice).Scene(17).Application(0),
        Row::Integer("QD-ManipLineWidth", &P::m_manipLineWidth, 0)
            .Id(2000050, Serve::ParamChoice)
            .Scene(18)
            .Application(0),
        Row::Integer("QD-BkgTextureSize", &P::m_bkgTextureSize, 1)
            .Id(2000052, Serve::SelectedItem, 0, 4)
            .Scene(19)
            .Application(0),
        Row::Alias("QD-ThumbnailSize", &P::m_2DTextureSize),
        Row::Color("QD-MultiAxisColor", &P::m_multiAxisColor, {0, 148, 228}).Id(2000033).Scene(9),
        Row::Integer("JPEG-Quality", &P::m_jpegQuality, 85)
            .Id(2000060, Serve::IntRange, 0, 100)
            .Named(2000007)
            .Option(2000002),
        Row::Boolean("JPEG-Optimize", &P::m_jpegOptimize, false).Id(2000061).Option(2000002),
        Row::Boolean("JPEG-Progressive", &P::m_jpegProgressive, false).Id(2000062).Option(2000002),
        Row::Integer("JPEG-Smoothing", &P::m_jpegSmoothing, 0)
            .Id(2000063, Serve::IntRange, 0, 100)
            .Named(2000008)
            .Option(2000002),
        Row::Integer("PNG-Compression", &P::m_pngCompression, 6)
            .Id(2000064, Serve::IntRange, 0, 9)
            .Named(2000009)
            .Option(2000003),
        Row::Boolean("PNG-Interlace", &P::m_pngInterlace, false).Id(2000065).Option(2000003),
        Row::Boolean("TGA-Compression", &P::m_tgaCompression, false).Id(2000066).Option(2000004),
        Row::Integer("TIFF-Compression", &P::m_tiffCompression, 0)
            .Id(2000067, Serve::ParamChoice, 0, 2)
            .Option(2000005),
        Row::Integer("QT-CodecType", &P::m_qtCodecType, kJpegCodecType),
        Row::Integer("QT-CodecQuality", &P::m_qtCodecQuality, 3),
        Row::Bytes("QT-CodecSettings", &P::m_qtCodecSettings, nullptr).Kept(),
        Row::Integer("QT-RenderQualityStatic", &P::m_qtRenderQualityStatic, 3),
        Row::Integer("QT-RenderQualityMotion", &P::m_qtRenderQualityMotion, 2),
        Row::Real("QT-PanMinimum", &P::m_qtPanMinimum, 0.0),
        Row::Real("QT-PanMaximum", &P::m_qtPanMaximum, 360.0),
        Row::Real("QT-PanDefault", &P::m_qtPanDefault, 0.0),
        Row::Real("QT-TiltMinimum", &P::m_qtTiltMinimum, -90.0),
        Row::Real("QT-TiltMaximum", &P::m_qtTiltMaximum, 90.0),
        Row::Real("QT-TiltDefault", &P::m_qtTiltDefault, 0.0),
        Row::Real("QT-FovMinimum", &P::m_qtFovMinimum, 5.0),
        Row::Real("QT-FovMaximum", &P::m_qtFovMaximum, 120.0),
        Row::Real("QT-FovDefault", &P::m_qtFovDefault, 45.0),
        Row::Boolean("QT-OptimalMinFov", &P::m_qtOptimalMinFov, false),
        Row::Boolean("QT-OptimalDefFov", &P::m_qtOptimalDefFov, false),
        Row::Real("QT-FovMinZoom", &P::m_qtFovMinZoom, 2.0),
        Row::Real("QT-FovDefZoom", &P::m_qtFovDefZoom, 1.0),
        Row::Integer("QT-WindowsWidth", &P::m_qtWindowsWidth, 640),
        Row::Integer("QT-WindowsHeight", &P::m_qtWindowsHeight, 480),
        Row::Integer("QT-TileWidth", &P::m_qtTileWidth, 1),
        Row::Integer("QT-TileHeight", &P::m_qtTileHeight, 1),
        Row::Boolean("QT-AutoTiling", &P::m_qtAutoTiling, false),
        Row::Integer("QT-AutoTileSize", &P::m_qtAutoTileSize, 400),
        Row::Boolean("QT-MakePreview", &P::m_qtMakePreview, true),
        Row::Integer("QT-PreviewSource", &P::m_qtPreviewSource, 0),
        Row::Text("QT-PreviewFile", &P::m_qtPreviewFile, "").Kept(),
        Row::Integer("QT-PreviewSize", &P::m_qtPreviewSize, 90),
        Row::Boolean("QT-BlurPreview", &P::m_qtBlurPreview, true),
        Row::Boolean("QT-GrayPreview", &P::m_qtGrayPreview, true),
        Row::Integer("QT-PreviewCodecType", &P::m_qtPreviewCodecType, kJpegCodecType),
        Row::Integer("QT-PreviewCodecQuality", &P::m_qtPreviewCodecQuality, 1),
        Row::Bytes("QT-PreviewCodecSettings", &P::m_qtPreviewCodecSettings, nullptr).Kept(),
        Row::Text("QD-AnnotationArtist", &P::m_annotationArtist, "").Id(2000084).Kept(),
        Row::Text("QD-AnnotationAuthor", &P::m_annotationAuthor, "").Id(2000085).Kept(),
        Row::Text("QD-AnnotationCopyright", &P::m_annotationCopyright, "").Id(2000086).Kept(),
        Row::Text("QD-AnnotationCreationDate", &P::m_annotationCreationDate, "").Id(2000087).Kept(),
        Row::Text("QD-AnnotationDescription", &P::m_annotationDescription, "").Id(2000088).Kept(),
        Row::Text("QD-AnnotationFullName", &P::m_annotationFullName, "").Id(2000089).Kept(),
        Row::Text("QD-AnnotationSoftware", &P::m_annotationSoftware, "Quandor Software").Id(2000090),
        Row::Text("QD-AnnotationURLLink", &P::m_annotationURLLink, "http://www.quandor.com").Id(2000091),
        Row::Integer("SW3D-Quality", &P::m_sw3dQuality, 75)
            .Id(2000068, Serve::IntRange, 0, 100)
            .Named("SW3D Textures Compression Factor")
            .Option(2000006),
        Row::Integer("SW3D-GeometryQuality", &P::m_sw3dGeometryQuality, 100)
            .Id(2000069, Serve::IntRange, 0, 100)
            .Named("SW3D Geometry Compression Factor")
            .Option(2000006),
        Row::Integer("MV-2DTextureSize", &P::m_2DTextureSize, 128)
            .Id(2000022, Serve::PowerOfTwoItem, 6, 8)
            .Application(2),
        Row::Integer("MV-3DTextureSize", &P::m_3DTextureSize, 512)
            .Id(2000020, Serve::PowerOfTwoItem, 7, 10)
            .Application(2),
        Row::Integer("MV-BorderSize", &P::m_borderSize, 0)
            .Id(2000024, Serve::IntRange, 0, 100)
            .Named(2000000)
            .Application(2),
        Row::Real("MV-Blending", &P::m_blending, 0.65)
            .Id(2000019, Serve::RealRange, 0, 1)
            .Named(2000001)
            .Application(2),
        Row::Real("MV-Equalization", &P::m_equalization, 0.7)
            .Id(2000025, Serve::RealRange, 0, 1)
            .Named(2000002)
            .Application(2),
        Row::Boolean("MV-DisplayDistortion", &P::m_displayDistortion, true).Id(2000026).Application(2),
        Row::Boolean("MV-MoveAsFrame", &P::m_moveAsFrame, false).Id(2000027).Application(2),
        Row::Boolean("MV-DisplayGrid", &P::m_displayGrid, false).Id(2000028).Application(2),
        Row::Integer("MV-GridStep", &P::m_gridStep, 10)
            .Id(2000029, Serve::IntMinimum, 1, 0)
            .Named(2000003)
            .Application(2),
        Row::Color("MV-GridColor", &P::m_gridColor, {255, 255, 0}).Id(2000030).Application(2),
        Row::Color("MV-CloseColor", &P::m_closeColor, {0, 0, 255}).Id(2000016).Application(2),
        Row::Color("MV-SelectedColor", &P::m_selectedShotColor, {255, 0, 0}).Id(2000017).Application(2),
        Row::Color("MV-StitchedColor", &P::m_stitchedShotColor, {0, 255, 0}).Id(2000018).Application(2),
        Row::Boolean("MV-LookAtAfterStitch", &P::m_lookAtAfterStitch, true).Id(2000031),
        Row::Integer("MV-RenderMethod", &P::m_renderMethod, 0).Id(2000032, Serve::ParamChoice),
        Row::Color("HN-ActiveHandleColor", &P::m_activeHandleColor, {255, 255, 0}).Id(2000034).Scene(0).Application(0),
        Row::Color("HN-CameraColor", &P::m_cameraColor, {255, 0, 0}).Id(2000035).Scene(1).Application(0),
        Row::Color("HN-LocatorColor", &P::m_locatorColor, {128, 128, 255}).Id(2000036).Scene(2).Application(0),
        Row::Color("HN-MarkerColor", &P::m_markerColor, {0, 0, 255}).Id(2000037).Scene(3).Application(0),
        Row::Color("HN-ToolColor", &P::m_toolColor, {128, 128, 128}).Id(2000038).Scene(4).Application(0),
        Row::Color("HN-WireframeColor", &P::m_wireframeColor, {255, 255, 255}).Id(2000042).Scene(8).Application(0),
        Row::Boolean("HN-MagnifierEnable", &P::m_magnifierEnable, true).Id(2000043).Scene(10).Application(0),
        Row::Integer("HN-MagnifierSize", &P::m_magnifierSize, 256).Id(2000046).Scene(11).Application(0),
        Row::Integer("HN-MagnifierZoom", &P::m_magnifierZoom, 4).Id(2000047).Scene(12).Application(0),
        Row::Integer("HN-HighResidual", &P::m_highResidual, 3).Id(2000044).Scene(13).Application(0),
        Row::Integer("HN-LowResidual", &P::m_lowResidual, 1).Id(2000045).Scene(14).Application(0),
        Row::Boolean("HN-UnfoldTextureUsed", &P::m_unfoldTextureUsed, true).Id(2000054).Scene(20).Application(0),
        Row::Integer("HN-DegreesPerTexture", &P::m_degreesPerTexture, 90)
            .Id(2000055, Serve::Clamp, 0, 180)
            .Scene(21)
            .Application(0),
        Row::Integer("HN-EdgeAngle", &P::m_edgeAngle, 30).Id(2000056, Serve::Clamp, 0, 359).Scene(22).Application(0),
        Row::Integer("WB-ObjectTextureSize", &P::m_objectTextureSize, 256)
            .Id(2000076, Serve::PowerOfTwoItem, 7, 10)
            .Application(5),
        Row::Color("WB-HighlightColor", &P::m_highlightColor, {255, 0, 0}).Id(2000078).Application(5),
        Row::Color("WB-VerticalPolygonColor", &P::m_verticalPolygonColor, {255, 0, 0}).Id(2000079).Application(5),
    };
    // The reference, and pointers to single rows, stay valid until the program's statics are
    // destroyed, because nothing adds or removes rows after construction.
    return table;
}

// The span views the static vector directly, rows in file order and alias included, so a caller
// that writes values by walking it meets the shared texture size member twice.
std::span<const CqdPreferenceKey> CqdPreferences::GetKeys() { return KeyTable(); }

// Linear search with an exact, case-sensitive comparison; the first match wins. An alias is found
// under its own name and its row is returned, not the row of the preference it stands for. The
// result is null for an unknown name and otherwise points into the static table, so it must not be
// deleted.
const CqdPreferenceKey* CqdPreferences::FindKey(const char* name) {
    // strcmp must not be given a null pointer, so a null name is answered as an unknown one.
    if (name == nullptr) return nullptr;
    for (const CqdPreferenceKey& key : KeyTable())
        if (std::strcmp(key.GetName(), name) == 0) return &key;
    return nullptr;
}

// Searches by data id, with null when no row has it. Zero is refused whatever the rows hold, so it
// can serve callers as "no id". The alias row is given no id in the table: 2000022 therefore leads
// to "MV-2DTextureSize" and not to "QD-ThumbnailSize".
const CqdPreferenceKey* CqdPreferences::FindDataId(int32_t dataId) {
    for (const CqdPreferenceKey& key : KeyTable())
        if (key.GetDataId() == dataId && dataId != 0) return &key;
    return nullptr;
}

// Fills the members from the table, including those marked Kept, which a later reset leaves alone.
// Alias rows are skipped because their default is a filler 0: written out, it would compete with
// the real default of the same member, and the row order would decide which one stays.
CqdPreferences::CqdPreferences() {
    for (const CqdPreferenceKey& key : KeyTable())
        if (!key.IsAlias()) key.SetDefault(*this);
}

CqdPreferences::~CqdPreferences() = default;

// Differs from construction only in passing over the Kept rows: both codec settings, the preview
// file and six of the annotation texts survive a reset. The annotation software and link texts are
// not marked and go back to their defaults.
void CqdPreferences::ResetToDefaults() {
    for (const CqdPreferenceKey& key : KeyTable())
        if (!key.IsAlias() && !key.IsKeptOnReset()) key.SetDefault(*this);
}

// Overwrites both arguments from the same member. The pointer and length describe the settings at
// the moment of the call, so fetch them again after the settings have changed.
void CqdPreferences::GetQtCodecSettings(const uint8_t*& data, int32_t& length) const {
    data = m_qtCodecSettings.GetData();
    length = m_qtCodecSettings.GetLength();
}

// Same contract as GetQtCodecSettings, for the separate settings of the preview.
void CqdPreferences::GetQtPreviewCodecSettings(const uint8_t*& data, int32_t& length) const {
    data = m_qtPreviewCodecSettings.GetData();
    length = m_qtPreviewCodecSettings.GetLength();
}

// ---- CqdPreferenceKey

CqdPreferenceKey CqdPreferenceKey::Color(const char* name, CqdColor CqdPreferences::*field, CqdColor byDefault) {
    // Each factory pairs a Kind with a member pointer and a default of the matching type.
    // SetDefault relies on that agreement when it reads the default back by type, so a new kind
    // needs both a factory here and a case there.
    return CqdPreferenceKey(name, Kind::Color, field, byDefault);
}
CqdPreferenceKey CqdPreferenceKey::Integer(const char* name, int32_t CqdPreferences::*field, int32_t byDefault) {
    return CqdPreferenceKey(name, Kind::Integer, field, byDefault);
}
CqdPreferenceKey CqdPreferenceKey::Boolean(const char* name, bool CqdPreferences::*field, bool byDefault) {
    return CqdPreferenceKey(name, Kind::Boolean, field, byDefault);
}
CqdPreferenceKey CqdPreferenceKey::Real(const char* name, double CqdPreferences::*field, double byDefault) {
    return CqdPreferenceKey(name, Kind::Real, field, byDefault);
}
// The default is held as the bare pointer and turned into a CqdString only in SetDefault, so the
// characters must live as long as the row. The string literals in the table do.
CqdPreferenceKey CqdPreferenceKey::Text(const char* name, CqdString CqdPreferences::*field, const char* byDefault) {
    return CqdPreferenceKey(name, Kind::Text, field, byDefault);
}
// The last parameter accepts nothing but nullptr: a byte block has no default content, and its
// default state is empty.
CqdPreferenceKey CqdPreferenceKey::Bytes(const char* name, CqtCodecSettings CqdPreferences::*field, std::nullptr_t) {
    return CqdPreferenceKey(name, Kind::Bytes, field, nullptr);
}
// Makes a second name for an integer member that another row owns. The 0 is only there to fill the
// default; the alias flag makes the constructor and ResetToDefaults skip the row, so the value is
// not used by them.
CqdPreferenceKey CqdPreferenceKey::Alias(const char* name, int32_t CqdPreferences::*field) {
    CqdPreferenceKey key(name, Kind::Integer, field, int32_t{0});
    key.m_alias = true;
    return key;
}

// Like the other modifiers below, this changes a copy and returns it, so calls can be chained on a
// temporary in the table and a dropped result has no effect. What low and high mean depends on
// serve: for SelectedItem they are the smallest and largest value, for PowerOfTwoItem they are
// exponents, so 6 and 8 stand for 64 to 256. They are doubles so that real ranges fit too; the
// whole numbers used for integers are exact.
CqdPreferenceKey CqdPreferenceKey::Id(int32_t dataId, Serve serve, double low, double high) const {
    CqdPreferenceKey key = *this;
    key.m_dataId = dataId;
    key.m_serve = serve;
    key.m_low = low;
    key.m_high = high;
    return key;
}
// The two Named forms fill different members and neither clears the other; each row in the table
// uses at most one of them.
CqdPreferenceKey CqdPreferenceKey::Named(int32_t nameMessage) const {
    CqdPreferenceKey key = *this;
    key.m_nameMessage = nameMessage;
    return key;
}
CqdPreferenceKey CqdPreferenceKey::Named(const char* fixedName) const {
    CqdPreferenceKey key = *this;
    key.m_fixedName = fixedName;
    return key;
}
// Several rows may share a group: the four JPEG rows all carry 2000002, the two PNG rows 2000003.
CqdPreferenceKey CqdPreferenceKey::Option(int32_t group) const {
    CqdPreferenceKey key = *this;
    key.m_optionGroup = group;
    return key;
}
// Item 0 is a real item, used by "HN-ActiveHandleColor", so zero cannot be taken to mean that a
// row has no item. The table gives no item number twice.
CqdPreferenceKey CqdPreferenceKey::Scene(int32_t item) const {
    CqdPreferenceKey key = *this;
    key.m_sceneItem = item;
    return key;
}
// As with Scene, 0 is a valid kind and not a sign of absence; the table uses 0, 2 and 5.
CqdPreferenceKey CqdPreferenceKey::Application(int32_t kind) const {
    CqdPreferenceKey key = *this;
    key.m_applicationKind = kind;
    return key;
}
// Affects ResetToDefaults only. The constructor still gives the member its default, and Copy and
// Same treat the row like any other.
CqdPreferenceKey CqdPreferenceKey::Kept() const {
    CqdPreferenceKey key = *this;
    key.m_kept = true;
    return key;
}

// Writes the row's default into the given object, choosing the type by m_kind. std::get throws
// std::bad_variant_access if the stored default has another type, which the factories rule out.
// The alias flag is not checked here: called on an alias row, this would set the shared member to
// 0, so callers must filter first, as the constructor and the reset do.
void CqdPreferenceKey::SetDefault(CqdPreferences& preferences) const {
    switch (m_kind) {
        case Kind::Color:
            Of<CqdColor>(preferences) = std::get<CqdColor>(m_default);
            break;
        case Kind::Integer:
            Of<int32_t>(preferences) = std::get<int32_t>(m_default);
            break;
        case Kind::Boolean:
            Of<bool>(preferences) = std::get<bool>(m_default);
            break;
        case Kind::Real:
            Of<double>(preferences) = std::get<double>(m_default);
            break;
        case Kind::Text:
            Of<CqdString>(preferences) = CqdString(std::get<const char*>(m_default));
            break;
        case Kind::Bytes:
            // There is no stored default to read for bytes, so the member is emptied instead.
            Of<CqtCodecSettings>(preferences).Clear();
            break;
    }
}

// The visitor receives the member pointer with its real type, so one line assigns a colour,
// number, text or byte block without a switch on m_kind. Neither limits nor the Kept mark are
// looked at, and for an alias row the shared member is copied.
void CqdPreferenceKey::Copy(const CqdPreferences& from, CqdPreferences& to) const {
    std::visit([&](auto field) { to.*field = from.*field; }, m_field);
}

// Compares with the member type's own ==, so every field type needs that operator. Real values are
// compared exactly, without a tolerance: 0.65 and a value differing only in its last bit count as
// different.
bool CqdPreferenceKey::Same(const CqdPreferences& a, const CqdPreferences& b) const {
    return std::visit([&](auto field) { return a.*field == b.*field; }, m_field);
}

// Checks only the two kinds of limit that stand for a choice from a list. For other rows, ranges
// included, the answer is true: 150 is accepted for "JPEG-Quality" although its row carries 0 and
// 100, so true does not mean that a value lies within low and high.
bool CqdPreferenceKey::IsAllowed(int32_t value) const {
    switch (m_serve) {
        case Serve::SelectedItem:
            return value >= m_low && value <= m_high;
        case Serve::PowerOfTwoItem:
            // Tries each size in turn. With exponents 6 to 8 the values 64, 128 and 256 pass while
            // 100 fails; zero and negative values match nothing, since the powers tried are
            // positive.
            for (int exponent = static_cast<int>(m_low); exponent <= static_cast<int>(m_high); ++exponent)
                if (value == (int32_t{1} << exponent)) return true;
            return false;
        default:
            return true;
    }
}

// Returns an allowed value unchanged and otherwise moves it to one the row accepts. As it starts
// from IsAllowed, a value outside an IntRange or Clamp row's limits also comes back as it was.
int32_t CqdPreferenceKey::Nearest(int32_t value) const {
    if (IsAllowed(value)) return value;
    // The casts make the limits the same type as the value, which std::clamp requires; the limits
    // in the table for these two cases are whole numbers, so nothing is cut off.
    const int low = static_cast<int>(m_low);
    const int high = static_cast<int>(m_high);
    switch (m_serve) {
        case Serve::SelectedItem:
            // With the limits 0 and 4 of "QD-BkgTextureSize", 7 becomes 4 and -1 becomes 0.
            return std::clamp(value, low, high);
        case Serve::PowerOfTwoItem: {
            // Zero and negative numbers have no usable logarithm to round, so the row's default is
            // taken: 0 for "MV-2DTextureSize" gives 128.
            if (value <= 0) return std::get<int32_t>(m_default);
            // Nearest on the scale the size is used on: its logarithm.
            const int exponent = std::clamp(static_cast<int>(std::lround(std::log2(value))), low, high);
            // With exponents 6 to 8, 90 has a logarithm of about 6.49 and gives 64, while 91 has
            // about 6.51 and gives 128, although 64 is closer by plain difference. 1000 rounds to
            // exponent 10, is clamped to 8 and gives 256. Clamping the exponent before the shift
            // also keeps the shift within the width of the type.
            return int32_t{1} << exponent;
        }
        // Rows with any other serve have already returned at the top, because IsAllowed accepts
        // everything for them. If a new serve is made to refuse values there, it needs a case here
        // too, or the refused value is handed back unchanged.
        default:
            return value;
    }
}
