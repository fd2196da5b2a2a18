/*
 * Builds QuickTime VR panorama movies out of tile movies that already exist on disk. A builder
 * puts the movie together in a temporary file beside the final one and writes the final file only
 * as its last step. For the cubic and cylindrical movies the VR track comes first, because the
 * panorama track is attached to it by a track reference; a callback then supplies the picture
 * tracks, whose sizes and reference indices are needed before the panorama sample can be written.
 * The version 1 movie has no VR track and keeps its whole description in one fixed-size record.
 * Most steps run only while the error code is still kNoErr, so the first failure skips what
 * follows and is what the caller gets.
 */
#include "output/QtvrMovieWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "output/QtvrMovieWriterSteps.h"
#include "platform/CqdTemporaries.h"
#include "platform/MvQtBytes.h"

using namespace MvQt;

namespace {

constexpr OSType kQtvrMediaType = FourCC("qtvr");
constexpr OSType kPanoramaMediaType = FourCC("pano");
constexpr OSType kVersion1PanoramaMediaType = FourCC("STpn");
constexpr OSType kImageTrackReference = FourCC("imgt");
constexpr OSType kHotSpotTrackReference = FourCC("hott");
constexpr OSType kMovieCreator = FourCC("TVOD");
constexpr OSType kNodeTypePanorama = FourCC("pano");
// Units per second. The movie and the media made here share this scale, so one duration serves as
// movie time and as media time without conversion: 7200 is two seconds in both.
constexpr TimeScale kVrTimeScale = 3600;
// 1.0 in the 8.8 fixed-point form that track volumes use.
constexpr int16_t kTrackVolumeFull = 0x100;
constexpr int16_t kScriptCurrent = -2;
constexpr int16_t kScriptSystem = -1;
// Delete a file that is in the way, create no resource file.
constexpr int32_t kCreateFlags = kCreateMovieFileDeleteCurFile | kCreateMovieFileDontCreateResFile;
// Together they give one file with the movie resource in the data fork, ahead of the media data.
constexpr int32_t kFlattenFlags =
    kFlattenAddMovieToDataFork | kFlattenDontInterleaveFlatten | kFlattenForceMovieResourceBeforeMovieData;
// Version of the VR atoms written here.
constexpr uint32_t kVrMajorVersion = 2;
constexpr uint32_t kVrMinorVersion = 0;
// The movie has a single node. The same id must stand in the world header, as the id of the node's
// atom in the world and in the node header, since that is how the three are matched.
constexpr int32_t kNodeId = 1;
// Imaging modes and the imaging fields they make valid (correction, quality, direct draw).
constexpr uint32_t kImagingModeStatic = 1;
constexpr uint32_t kImagingModeMotion = 2;
// One bit for each of the three fields: 1 + 2 + 4.
constexpr uint32_t kImagingValidFlags = 7;
constexpr uint32_t kImagingFullCorrection = 2;
// The preview track's resolution in a track reference entry.
constexpr uint32_t kPreviewResolution = 0x8000;
// Also the offset at which the VR world container starts inside the VR track's sample description.
constexpr size_t kSampleDescriptionHeader = 16;
constexpr size_t kVersion1HeaderSize = 64;
// The byte count of the fields that BuildVersion1PanoramaMovie appends to its description; a field
// added or removed there must change this number too.
constexpr size_t kVersion1DescriptionSize = 152;
// The longest file name the file systems take, in bytes.
constexpr size_t kMaxFileNameBytes = 255;
constexpr int kTemporaryNameTries = 1000;
// Degrees in one radian: multiply to get degrees, divide to get radians.
constexpr double kDegrees = 180.0 / std::numbers::pi;

// Big-endian atom data.
class AtomData {
public:
    // The writers return the object, so that an atom can be written as one chain in the order of
    // its fields. Readers find the fields by position alone, so neither the order nor a width may
    // change.
    AtomData& U16(uint32_t v) {
        m_out.U16(v);
        return *this;
    }
    AtomData& U32(uint32_t v) {
        m_out.U32(v);
        return *this;
    }
    AtomData& F32(double v) {
        // The bit pattern of the single-precision value goes out as an integer, which gives it the
        // same byte order as the rest: 1.0 becomes 3F 80 00 00.
        m_out.U32(std::bit_cast<uint32_t>(float(v)));
        return *this;
    }
    AtomData& Zeros(size_t count) {
        m_out.Zeros(count);
        return *this;
    }
    AtomData& Bytes(const void* data, size_t count) {
        m_out.Bytes(data, count);
        return *this;
    }
    const std::vector<uint8_t>& Get() const { return m_bytes; }

private:
    // Must stay declared before m_out, which is constructed on it: members are initialised in the
    // order of their declaration.
    std::vector<uint8_t> m_bytes;
    BeWriter m_out{m_bytes};
};

// Null data makes an atom with no data of its own, as the parents need that get their children
// afterwards. The new atom is returned through `atom` when the caller has to insert below it.
OSErr Insert(QTAtomContainer container, QTAtom parent, QTAtomType type, QTAtomID id, int16_t index,
             const AtomData* data, QTAtom* atom = nullptr) {
    const int32_t size = data ? int32_t(data->Get().size()) : 0;
    return QTInsertChild(container, parent, type, id, index, size, data ? data->Get().data() : nullptr, atom);
}

// A container that disposes of itself.
class Container {
public:
    // A constructor can't return the error, so it is kept; the users ask Error() before they put
    // anything into the container.
    Container() { m_error = QTNewAtomContainer(&m_container); }
    ~Container() { QTDisposeAtomContainer(m_container); }
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    OSErr Error() const { return m_error; }
    QTAtomContainer Get() const { return m_container; }
    // The container's own handle, not a copy: it is for reading while this object lives and must
    // not be disposed of separately.
    Handle Bytes() const { return QTAtomContainerData(m_container); }

private:
    QTAtomContainer m_container = nullptr;
    OSErr m_error = kNoErr;
};

// A handle that disposes of itself.
class OwnedHandle {
public:
    // Takes over the handle, which may be null after a failed allocation; the users test Get()
    // before they touch the data.
    explicit OwnedHandle(Handle handle) : m_handle(handle) {}
    ~OwnedHandle() { DisposeHandle(m_handle); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    Handle Get() const { return m_handle; }

private:
    Handle m_handle;
};

// The movie being put together, in a temporary movie file of its own beside the final one; the
// file is closed and deleted, and the movie disposed of, with it.
class TemporaryMovie {
public:
    // The temporary name is built on the final path, so an empty path or one that names a folder
    // is refused here, with the file and the movie left null. For "/a/pan.mov" the first name
    // tried is "/a/pan.mov.MV~".
    explicit TemporaryMovie(const FSSpec& finalMovie) {
        m_error = finalMovie.path.empty() || finalMovie.path.back() == '/'
                      ? kErrParam
                      : QtvrCreateTemporaryMovieFile(finalMovie.path, ".MV~", &m_spec, &m_file, &m_movie);
    }
    // The file is closed before it is deleted. The object has to outlive the flattening, which
    // reads the movie that this file belongs to.
    ~TemporaryMovie() {
        if (m_file) {
            CloseMovieFile(m_file);
            DeleteMovieFile(m_spec);
        }
        DisposeMovie(m_movie);
    }
    TemporaryMovie(const TemporaryMovie&) = delete;
    TemporaryMovie& operator=(const TemporaryMovie&) = delete;
    OSErr Error() const { return m_error; }
    Movie Get() const { return m_movie; }

private:
    FSSpec m_spec;
    MovieFileRef m_file = nullptr;
    Movie m_movie = nullptr;
    OSErr m_error = kNoErr;
};

// --- the VR track ----------------------------------------------------------------------------

AtomData ImagingAtom(uint32_t mode, int32_t quality, bool directDraw) {
    // The last two arguments differ between motion and still pictures, while full correction is
    // asked for in both. Everything behind the direct draw field stays zero.
    AtomData impn;
    impn.U16(kVrMajorVersion).U16(kVrMinorVersion).U32(mode).U32(kImagingValidFlags).U32(kImagingFullCorrection);
    impn.U32(uint32_t(quality)).U32(directDraw ? 1 : 0).Zeros(6 * 4).U32(0).U32(0);
    return impn;
}

// Fills the world container with three top-level branches: the header, the imaging settings for
// moving and still views, and the node list with its one panorama node. A parent is inserted
// before its children, since they need the atom it returns.
OSErr MakeVrWorld(const QtvrBuildParameters& p, QTAtomContainer world) {
    AtomData header;
    // After the version come the name atom id, 0 for no name, and the id of the node to start
    // with.
    header.U16(kVrMajorVersion).U16(kVrMinorVersion).U32(0).U32(kNodeId).U32(0).U32(0).U32(0);
    OSErr error = Insert(world, kParentAtomIsContainer, FourCC("vrsc"), 1, 1, &header);
    QTAtom imagingParent = 0;
    if (error == kNoErr) error = Insert(world, kParentAtomIsContainer, FourCC("imgp"), 1, 1, nullptr, &imagingParent);
    // Id 0: the container numbers them; index 0: each after the last.
    const AtomData motion = ImagingAtom(kImagingModeMotion, p.motionRenderQuality, true);
    const AtomData still = ImagingAtom(kImagingModeStatic, p.staticRenderQuality, false);
    if (error == kNoErr) error = Insert(world, imagingParent, FourCC("impn"), 0, 0, &motion);
    if (error == kNoErr) error = Insert(world, imagingParent, FourCC("impn"), 0, 0, &still);
    QTAtom nodeParent = 0;
    QTAtom nodeIdAtom = 0;
    if (error == kNoErr) error = Insert(world, kParentAtomIsContainer, FourCC("vrnp"), 1, 1, nullptr, &nodeParent);
    // This atom's id is what carries the node id; the location atom below it says what kind of
    // node that is.
    if (error == kNoErr) error = Insert(world, nodeParent, FourCC("vrni"), kNodeId, 1, nullptr, &nodeIdAtom);
    AtomData location;
    location.U16(kVrMajorVersion).U16(kVrMinorVersion).U32(kNodeTypePanorama).U32(0).U32(0).U32(0).U32(0);
    if (error == kNoErr) error = Insert(world, nodeIdAtom, FourCC("nloc"), 1, 1, &location);
    return error;
}

// Makes one parent atom and below it one atom for each hot spot, whose atom id is the spot's own
// id. An empty list still gives the parent atom.
OSErr AddHotSpots(QTAtomContainer node, const std::vector<QtvrHotSpot>& hotSpots) {
    QTAtom parent = 0;
    OSErr error = Insert(node, kParentAtomIsContainer, FourCC("hspa"), 1, 1, nullptr, &parent);
    for (const QtvrHotSpot& spot : hotSpots) {
        if (error != kNoErr) break;
        // The name's length goes into a 16-bit field and Insert passes sizes on as 32-bit values.
        // A name of 65535 bytes is taken, one of 65536 ends the build with kErrParam; the
        // half-filled container is then dropped by the caller.
        if (spot.name.size() > 0xFFFF || spot.webLink.size() > INT32_MAX) return kErrParam;
        QTAtom hot = 0;
        error = Insert(node, parent, FourCC("hots"), spot.id, 0, nullptr, &hot);
        // The name first: its atom id, given by the container, goes into the information atom.
        AtomData name;
        // The length stands in front of the text, which therefore goes in without a terminating
        // zero.
        name.U16(1).U16(uint32_t(spot.name.size())).Bytes(spot.name.data(), spot.name.size());
        QTAtom nameAtom = 0;
        QTAtomID nameId = 0;
        QTAtomType nameType = 0;
        if (error == kNoErr) error = Insert(node, hot, FourCC("vrsg"), 0, 0, &name, &nameAtom);
        if (error == kNoErr) error = QTGetAtomTypeAndID(node, nameAtom, &nameType, &nameId);
        // Decides two things that must agree: the type written into the information atom, and
        // whether an atom with the address follows.
        const bool link = !spot.webLink.empty();
        AtomData info;
        info.U16(kVrMajorVersion).U16(kVrMinorVersion).U32(link ? FourCC("url ") : FourCC("undf"));
        info.U32(uint32_t(nameId)).U32(0).Zeros(3 * 4);  // comment atom id, cursor ids
        info.F32(0).F32(0).F32(0).F32(0).F32(0);         // best pan, tilt, field of view, view centre
        info.Zeros(8).U32(0).U32(0).U32(0);              // rectangle, flags, reserved
        if (error == kNoErr) error = Insert(node, hot, FourCC("hsin"), 1, 0, &info);
        if (error == kNoErr && link) {
            AtomData url;
            url.Bytes(spot.webLink.data(), spot.webLink.size());
            error = Insert(node, hot, FourCC("url "), 1, 0, &url);
        }
    }
    return error;
}

// Fills the container that becomes the VR track's sample; the world container goes into the sample
// description instead. A null hot spot pointer leaves the hot spot branch out altogether.
OSErr MakeNodeInformation(const QtvrBuildParameters& p, QTAtomContainer node) {
    AtomData header;
    header.U16(kVrMajorVersion).U16(kVrMinorVersion).U32(kNodeTypePanorama).U32(kNodeId).U32(0).U32(0);
    header.U32(0).U32(0);
    OSErr error = Insert(node, kParentAtomIsContainer, FourCC("ndhd"), 1, 1, &header);
    if (error == kNoErr && p.hotSpots) error = AddHotSpots(node, *p.hotSpots);
    return error;
}

// Adds the track that makes the movie a VR movie, with one sample lasting the whole duration. The
// track is handed back because AddPanoramaTrack must attach the panorama to it.
OSErr AddQtvrTrack(Movie movie, const QtvrBuildParameters& p, Track* qtvrTrack) {
    Track track = NewMovieTrack(movie, FixedFromInt(p.windowWidth), FixedFromInt(p.windowHeight), kTrackVolumeFull);
    Media media = track ? NewTrackMedia(track, kQtvrMediaType, kVrTimeScale, nullptr, 0) : nullptr;
    if (!media) return GetMoviesError();
    *qtvrTrack = track;
    // Set while nothing has been inserted into a track yet, so that the durations used below count
    // in the same units for movie and media.
    SetMovieTimeScale(movie, kVrTimeScale);

    Container world;
    Container node;
    OSErr error = world.Error() != kNoErr ? world.Error() : node.Error();
    if (error == kNoErr) error = MakeVrWorld(p, world.Get());
    if (error == kNoErr) error = MakeNodeInformation(p, node.Get());
    if (error != kNoErr) return error;

    // The sample description: its header, then the VR world container. Written big-endian like
    // every sample description of the file (the movie layer fills in the data reference).
    const int64_t worldSize = GetHandleSize(world.Bytes());
    // A world of 300 bytes needs a handle of 316, and the same 316 goes into the size field. The
    // handle starts cleared because only the first 8 header bytes are written here.
    OwnedHandle description(NewHandleClear(int64_t(kSampleDescriptionHeader) + worldSize));
    if (!description.Get()) return kErrMemFull;
    uint8_t* bytes = HandleData(description.Get());
    WriteBe32(bytes, uint32_t(kSampleDescriptionHeader + size_t(worldSize)));
    WriteBe32(bytes + 4, kQtvrMediaType);
    BlockMove(HandleData(world.Bytes()), bytes + kSampleDescriptionHeader, worldSize);

    // The sample is added between the begin and the end of the media edits. Until
    // InsertMediaIntoTrack runs, the sample is in the media but not on the track's time line.
    error = BeginMediaEdits(media);
    if (error == kNoErr)
        error = AddMediaSample(media, node.Bytes(), 0, GetHandleSize(node.Bytes()), p.duration, description.Get(), 1, 0,
                               nullptr);
    if (error == kNoErr) error = EndMediaEdits(media);
    if (error == kNoErr) error = InsertMediaIntoTrack(track, 0, 0, p.duration, kFixed1);
    return error;
}

// --- the panorama track ----------------------------------------------------------------------

OSType PanoramaTypeCode(int32_t type) {
    // Any type other than the two cylinders counts as a cube here; BuildPanoramaMovie refuses
    // unknown types beforehand.
    switch (type) {
        case kQtvrVerticalCylinder:
            return FourCC("vcyl");
        case kQtvrHorizontalCylinder:
            return FourCC("hcyl");
        default:
            return FourCC("cube");
    }
}

// A quaternion component; values this small are rounding noise of an exact 0.
double Clean(double v) { return std::fabs(v) < 1e-8 ? 0.0 : v; }

// Writes the panorama's description as atoms: the main record, the preview reference if there is
// one, two more atoms for a cube, and the three view ranges. It expects limits that
// QtvrNormalizeViewLimits has completed and a layout whose tile sizes and reference indices are
// already filled in.
OSErr MakePanoramaSample(const QtvrBuildParameters& n, const QtvrSteps::PanoramaLayout& layout,
                         QTAtomContainer sample) {
    const bool cube = layout.type == kQtvrCube;
    // In the main record a cube is described as the band of its four side faces. With 2 x 2 tiles
    // of 256 pixels per face that gives 2048 x 512 pixels in 8 columns and 2 rows; a cylinder with
    // the same tiles gives 512 x 512 in 2 columns and 2 rows.
    const int32_t across = cube ? 4 : 1;
    const int32_t columns = n.tileColumns;
    const int32_t rows = n.tileRows;
    // The cube's sample shows at most a band of +-45 degrees and a field of view of 90.
    const double minTilt = cube ? std::max<double>(n.minTilt, -45) : n.minTilt;
    const double maxTilt = cube ? std::min<double>(n.maxTilt, 45) : n.maxTilt;
    const double maxFov = cube ? std::min<double>(n.maxFieldOfView, 90) : n.maxFieldOfView;
    // A reference index of 0 stands for a track that isn't there, for the hot spots as for the
    // preview below.
    const bool hotSpots = layout.hotSpotRefIndex != 0;

    AtomData pdat;
    pdat.U16(kVrMajorVersion).U16(kVrMinorVersion);
    pdat.U32(uint32_t(layout.imageRefIndex)).U32(uint32_t(layout.hotSpotRefIndex));
    pdat.F32(n.minPan).F32(n.maxPan).F32(minTilt).F32(maxTilt).F32(n.minFieldOfView).F32(maxFov);
    pdat.F32(n.defaultPan).F32(n.defaultTilt).F32(n.defaultFieldOfView);
    pdat.U32(uint32_t(layout.imageTileWidth * columns * across)).U32(uint32_t(layout.imageTileHeight * rows));
    pdat.U16(uint32_t(columns * across)).U16(uint32_t(rows));
    pdat.U32(hotSpots ? uint32_t(layout.hotSpotTileWidth * columns * across) : 0);
    pdat.U32(hotSpots ? uint32_t(layout.hotSpotTileHeight * rows) : 0);
    // The hot spot picture has the same grid as the image; only the size of its tiles may differ.
    pdat.U16(uint32_t(columns * across)).U16(uint32_t(rows));
    // The flag is left clear for the vertical cylinder alone; the horizontal cylinder and the cube
    // both set it.
    pdat.U32(layout.type == kQtvrVerticalCylinder ? 0 : 1).U32(PanoramaTypeCode(layout.type)).U32(0);
    OSErr error = Insert(sample, kParentAtomIsContainer, FourCC("pdat"), 1, 1, &pdat);

    // The preview has the same reference type as the main image, so it is the index that tells the
    // two tracks apart.
    if (error == kNoErr && layout.previewRefIndex != 0) {
        AtomData reference;
        reference.U32(kImageTrackReference).U16(kPreviewResolution).U32(uint32_t(layout.previewRefIndex));
        error = Insert(sample, kParentAtomIsContainer, FourCC("tref"), 1, 1, &reference);
    }

    if (error == kNoErr && cube) {
        // The same nine values as in the main record, but without the narrowing: a tilt range of
        // -90 to 90 stays whole here, while the main record says -45 to 45.
        AtomData view;
        view.F32(n.minPan).F32(n.maxPan).F32(n.minTilt).F32(n.maxTilt).F32(n.minFieldOfView).F32(n.maxFieldOfView);
        view.F32(n.defaultPan).F32(n.defaultTilt).F32(n.defaultFieldOfView);
        error = Insert(sample, kParentAtomIsContainer, FourCC("cuvw"), 1, 1, &view);

        // Face orientations in face order: about the vertical axis, then about the horizontal one.
        struct Face {
            double angle, x, y, z;
        };
        static constexpr Face kFaces[] = {{0, 0, 1, 0},    {-90, 0, 1, 0}, {-180, 0, 1, 0},
                                          {-270, 0, 1, 0}, {90, 1, 0, 0},  {-90, 1, 0, 0}};
        // The length of the quaternion carries the scale of a tile: its square is the number of
        // rows. With one row the quaternion has length 1.
        const double scale = std::sqrt(double(rows));
        AtomData faces;
        for (const Face& face : kFaces) {
            // A quaternion takes half the rotation angle. For -90 degrees the cosine and sine of
            // -45 give 0.7071 and -0.7071; for -180 the cosine of -90 comes out as a tiny
            // remainder, which Clean turns into 0.
            const double half = face.angle / 2 / kDegrees;
            const double c = Clean(std::cos(half));
            const double s = Clean(std::sin(half));
            // One entry of eight floats for each tile: face by face, within a face row by row,
            // within a row column by column. With 2 x 2 tiles that makes 24 entries.
            for (int32_t row = 0; row < rows; ++row) {
                for (int32_t column = 0; column < columns; ++column) {
                    faces.F32(scale * c).F32(scale * face.x * s).F32(scale * face.y * s).F32(scale * face.z * s);
                    // The tile's centre on its face, counted from the middle of the face in half
                    // tile heights, upwards positive. With 2 x 2 tiles the columns give -1 and 1
                    // and the rows 1 and -1; a single tile gives 0 and 0.
                    faces.F32(double(rows) * (2 * column - columns + 1) / columns).F32(rows - 2 * row - 1);
                    faces.F32(1).F32(0);
                }
            }
        }
        if (error == kNoErr) error = Insert(sample, kParentAtomIsContainer, FourCC("cufa"), 1, 1, &faces);
    }

    // The ranges a viewer may pan, tilt and zoom in. For a cube too they hold the full limits, not
    // the narrowed ones of the main record.
    const struct {
        OSType type;
        double minimum, maximum;
    } constraints[] = {{FourCC("pcon"), n.minPan, n.maxPan},
                       {FourCC("tcon"), n.minTilt, n.maxTilt},
                       {FourCC("fcon"), n.minFieldOfView, n.maxFieldOfView}};
    for (const auto& c : constraints) {
        AtomData range;
        range.F32(c.minimum).F32(c.maximum);
        if (error == kNoErr) error = Insert(sample, kParentAtomIsContainer, c.type, 1, 1, &range);
    }
    return error;
}

// Adds the panorama track and the picture tracks it shows. The order is fixed: the callback fills
// in the tile sizes, the track references fill in the indices, the view limits are completed from
// the sizes, and only then can the sample be written.
OSErr AddPanoramaTrack(Movie movie, Track qtvrTrack, const QtvrBuildParameters& parameters, int32_t type,
                       const QtvrSteps::TrackMaker& makeTracks) {
    QtvrSteps::PanoramaLayout layout;
    layout.type = type;
    Track track = NewMovieTrack(movie, FixedFromInt(parameters.windowWidth), FixedFromInt(parameters.windowHeight), 0);
    Media media = track ? NewTrackMedia(track, kPanoramaMediaType, kVrTimeScale, nullptr, 0) : nullptr;
    if (!media) return GetMoviesError();

    QtvrSteps::PictureTracks pictures;
    OSErr error = makeTracks(movie, layout, pictures);
    // The callback may leave out the hot spots and the preview, but a panorama without its image
    // can't be built.
    if (error == kNoErr && !pictures.image) error = kErrParam;
    // AddTrackReference hands back an index here as well, but no atom needs the one of the
    // panorama itself.
    int32_t index = 0;
    if (error == kNoErr) error = AddTrackReference(qtvrTrack, track, kPanoramaMediaType, &index);
    if (error == kNoErr) error = AddTrackReference(track, pictures.image, kImageTrackReference, &layout.imageRefIndex);
    if (error == kNoErr && pictures.hotSpot)
        error = AddTrackReference(track, pictures.hotSpot, kHotSpotTrackReference, &layout.hotSpotRefIndex);
    if (error == kNoErr && pictures.preview)
        error = AddTrackReference(track, pictures.preview, kImageTrackReference, &layout.previewRefIndex);
    if (error != kNoErr) return error;

    // The size passed on is that of the whole picture for a cylinder, but of one face for a cube:
    // 2 rows of 256 pixels give a height of 512.
    const QtvrBuildParameters normal = QtvrNormalizeViewLimits(
        parameters, type, layout.imageTileWidth * parameters.tileColumns, layout.imageTileHeight * parameters.tileRows);
    Container sample;
    error = sample.Error();
    if (error == kNoErr) error = MakePanoramaSample(normal, layout, sample.Get());
    OwnedHandle description(NewHandleClear(kSampleDescriptionHeader));
    if (error == kNoErr && !description.Get()) error = kErrMemFull;
    if (error == kNoErr) error = BeginMediaEdits(media);
    if (error == kNoErr)
        error = AddMediaSample(media, sample.Bytes(), 0, GetHandleSize(sample.Bytes()), normal.duration,
                               description.Get(), 1, 0, nullptr);
    if (error == kNoErr) error = EndMediaEdits(media);
    if (error == kNoErr) error = InsertMediaIntoTrack(track, 0, 0, normal.duration, kFixed1);
    return error;
}

// --- movie-wide steps ------------------------------------------------------------------------

OSErr SetControllerType(Movie movie, OSType controller) {
    uint8_t value[4];
    // Converted by hand, because the user data takes plain bytes and the code must lie in the file
    // big-endian.
    WriteBe32(value, controller);
    return SetUserDataItem(GetMovieUserData(movie), value, 4, FourCC("ctyp"), 0);
}

void AddAnnotations(Movie movie, const QtvrBuildParameters& p) {
    // 0xA9 ("\251"), the copyright sign of the movie files' character set, then three letters.
    static constexpr OSType kTypes[QtvrBuildParameters::kAnnotationCount] = {
        FourCC("\251ART"), FourCC("\251aut"), FourCC("\251cpy"), FourCC("\251day"),
        FourCC("\251des"), FourCC("\251nam"), FourCC("\251swr"), FourCC("\251url")};
    // The texts are extras: a slot that is empty or can't be stored is passed over, and the movie
    // is made without it. The types above stand in the order of the slots in the build parameters,
    // so both lists must change together.
    UserData data = GetMovieUserData(movie);
    const int16_t region = int16_t(GetScriptManagerVariable(kSmRegionCode));
    for (int i = 0; i < QtvrBuildParameters::kAnnotationCount; ++i) {
        const auto& slot = p.annotations[size_t(i)];
        // A slot has a fixed size and its text may fill it to the end, with no terminating zero;
        // the search for one must stop at the slot's limit.
        const size_t length = strnlen(slot.data(), slot.size());
        if (length == 0) continue;
        OwnedHandle text(NewHandle(int64_t(length)));
        if (!text.Get()) continue;
        BlockMove(slot.data(), HandleData(text.Get()), int64_t(length));
        AddUserDataText(data, text.Get(), kTypes[i], 1, region);
    }
}

OSErr WriteFinal(Movie movie, const FSSpec& finalMovie);

// Hands the movie to a flattener component when there is one, else writes it into the final file.
OSErr Flatten(Movie movie, const FSSpec& finalMovie, int16_t previewFlags, int16_t previewResolution) {
    ComponentDescription flattenerDescription;
    flattenerDescription.componentType = kMovieExportType;
    flattenerDescription.componentSubType = FourCC("MooV");
    flattenerDescription.componentManufacturer = FourCC("vrwe");
    // The component takes the whole job: once it has opened, an error from it is returned, with no
    // second attempt through WriteFinal.
    if (ComponentInstance flattener = OpenComponent(FindNextComponent(nullptr, flattenerDescription))) {
        QTAtomContainer settings = nullptr;
        OSErr error = QtvrMakeFlattenerSettings(previewFlags, previewResolution, &settings);
        if (error == kNoErr) error = MovieExportSetSettingsFromAtomContainer(flattener, settings);
        // Runs on failure as well, before the error decides whether the export starts.
        QTDisposeAtomContainer(settings);
        // The exporter replaces the final file itself; deleting it first would lose it on failure.
        if (error == kNoErr) error = MovieExportToFile(flattener, finalMovie, movie, nullptr, 0, 0);
        CloseComponent(flattener);
        return error;
    }

    return WriteFinal(movie, finalMovie);
}

// Writes the movie self-contained into the final file, which it replaces only once complete.
OSErr WriteFinal(Movie movie, const FSSpec& finalMovie) {
    SetMovieProgressProc(movie, kDefaultMovieProgressProc, 0);
    Movie written = FlattenMovieData(movie, kFlattenFlags, finalMovie, kMovieCreator, kScriptSystem, kCreateFlags);
    // Read directly after the flattening, before another movie call can replace the error.
    OSErr error = GetMoviesError();
    // The flattening hands back the new file's movie, but only the file is wanted.
    DisposeMovie(written);
    // A movie together with any error but kErrFileNotOpen settles the matter, and that error is
    // returned. With no movie, or with kErrFileNotOpen, the flattening is tried again.
    if (written && error != kErrFileNotOpen) return error;
    // One more try. The flattening replaces the final file in one step, so the file is not
    // deleted first: a file that was there stays when this try fails too.
    written = FlattenMovieData(movie, kFlattenFlags, finalMovie, kMovieCreator, kScriptSystem, kCreateFlags);
    error = GetMoviesError();
    DisposeMovie(written);
    // For the second try a returned movie alone counts as success, whatever the error says.
    if (written) return kNoErr;
    // No movie and no error would look like success to the caller, so a write error is reported
    // instead.
    return error != kNoErr ? error : kErrWrite;
}

// Copies the given tile movies' tracks: preview, image, hot spot.
QtvrSteps::TrackMaker CopyTileMovies(int32_t duration, const FSSpec& tileMovie, const FSSpec& hotSpotMovie,
                                     const FSSpec& previewMovie) {
    // Captures by value, so that the callback keeps its own copies of the file specs and doesn't
    // depend on how long the arguments live. An empty path leaves out the preview or the hot
    // spots; the tile movie is always opened.
    return [=](Movie movie, QtvrSteps::PanoramaLayout& layout, QtvrSteps::PictureTracks& tracks) {
        OSErr error = kNoErr;
        if (!previewMovie.path.empty())
            error = QtvrSteps::CopyVideoTrack(movie, previewMovie, duration, &tracks.preview, &layout.previewTileWidth,
                                              &layout.previewTileHeight);
        if (error == kNoErr)
            error = QtvrSteps::CopyVideoTrack(movie, tileMovie, duration, &tracks.image, &layout.imageTileWidth,
                                              &layout.imageTileHeight);
        if (error == kNoErr && !hotSpotMovie.path.empty())
            error = QtvrSteps::CopyVideoTrack(movie, hotSpotMovie, duration, &tracks.hotSpot, &layout.hotSpotTileWidth,
                                              &layout.hotSpotTileHeight);
        return error;
    };
}

// A 16.16 value rounded to the nearest 1/65536, saturated at the field's limits.
uint32_t FixedFromDegrees(double value) {
    // 90 degrees give 5898240, which is 0x5A0000. 40000 degrees would give 2621440000, more than
    // 32 signed bits hold, and end at the upper limit.
    const double scaled = std::round(value * 65536.0);
    // Written as a negated comparison so that a value that is not a number lands here too, before
    // the conversion to an integer, which is undefined for it.
    if (!(scaled >= INT32_MIN)) return uint32_t(INT32_MIN);
    if (scaled > INT32_MAX) return uint32_t(INT32_MAX);
    return uint32_t(int32_t(scaled));
}

}  // namespace

// --- shared steps ------------------------------------------------------------------------------

namespace QtvrSteps {

// Copies the first video track of another movie file, sample by sample, into a new track of
// `movie` and reports its size in pixels. The tiles lose their own durations and share `total`
// evenly. There is no early return after the file has been opened, so the clean-up at the end is
// reached on every path.
OSErr CopyVideoTrack(Movie movie, const FSSpec& from, int32_t total, Track* track, int32_t* width, int32_t* height) {
    *track = nullptr;
    MovieFileRef file = nullptr;
    Movie source = nullptr;
    OSErr error = OpenMovieFile(from, &file, kFsRdPerm);
    if (error == kNoErr) error = NewMovieFromFile(&source, file, nullptr, 0);
    if (error == kNoErr) {
        SetMoviePlayHints(source, kHintsHighQuality, kHintsHighQuality);
        ClearMoviesStickyError();
        Track sourceTrack = GetMovieIndTrackType(source, 1, kVideoMediaType, kMovieTrackMediaType);
        Media sourceMedia = sourceTrack ? GetTrackMedia(sourceTrack) : nullptr;
        // The count of the tiles, straight from the media: each gets an even share of the total.
        const int32_t count = GetMediaSampleCount(sourceMedia);
        // Covers a movie without a video track as well as one whose video track is empty.
        if (!sourceMedia || count < 1) error = kErrParam;
        // A whole-number share: 24 tiles in 7200 units get 300 each; 7 tiles get 1028 each, 7196
        // together. The test guards the division when there are no tiles.
        const TimeValue duration = count > 0 ? total / count : 0;
        // More tiles than time units: no share would be a whole unit.
        if (error == kNoErr && duration < 1) error = kErrParam;

        Track copy = nullptr;
        Media media = nullptr;
        if (error == kNoErr) {
            Fixed w = 0;
            Fixed h = 0;
            GetTrackDimensions(sourceTrack, &w, &h);
            copy = NewMovieTrack(movie, w, h, GetTrackVolume(sourceTrack));
            *width = FixedToInt(w);
            *height = FixedToInt(h);
            *track = copy;
            // The new media takes over the source's media type, which the copied samples and their
            // descriptions belong to.
            OSType type = 0;
            GetMediaHandlerDescription(sourceMedia, &type, nullptr, nullptr);
            media = copy ? NewTrackMedia(copy, type, kVrTimeScale, nullptr, 0) : nullptr;
            if (!media) error = GetMoviesError();
        }
        // Both start empty and are filled anew by GetMediaSample in each round.
        OwnedHandle data(NewHandle(0));
        OwnedHandle description(NewHandle(0));
        if (error == kNoErr && (!data.Get() || !description.Get())) error = kErrMemFull;
        if (error == kNoErr) error = BeginMediaEdits(media);
        TimeValue time = 0;
        // Walks through the source one sample at a time. The position moves on by the sample's
        // length in the source, while the copy is added with the even share, so the two times
        // drift apart on purpose.
        for (int32_t i = 0; i < count && error == kNoErr; ++i) {
            int64_t size = 0;
            TimeValue sampleDuration = 0;
            error = GetMediaSample(sourceMedia, data.Get(), 0, &size, time, nullptr, &sampleDuration, description.Get(),
                                   nullptr, 1, nullptr, nullptr);
            if (error == kNoErr)
                error = AddMediaSample(media, data.Get(), 0, size, duration, description.Get(), 1, 0, nullptr);
            time += sampleDuration;
        }
        if (error == kNoErr) error = EndMediaEdits(media);
        // Uses the length the media really has after the copying, which is the number of tiles
        // times their share and can be a little under the total.
        if (error == kNoErr) error = InsertMediaIntoTrack(copy, 0, 0, GetMediaDuration(media), kFixed1);
        // The panorama track draws these pictures through its references; enabled, they would play
        // as ordinary video.
        if (error == kNoErr) SetTrackEnabled(copy, false);
    }
    // The movie goes before the file it was read from is closed.
    DisposeMovie(source);
    if (file) CloseMovieFile(file);
    return error;
}

// Runs the steps that the version 2 movies share; `makeTracks` is the part that differs between
// callers. The final path isn't written before the last step, so an earlier failure leaves
// whatever was there as it is, and the temporary file goes when the function returns.
OSErr BuildMovie(const QtvrBuildParameters& parameters, int32_t type, const TrackMaker& makeTracks, bool annotate,
                 const FSSpec& finalMovie) {
    TemporaryMovie temporary(finalMovie);
    const Movie movie = temporary.Get();
    OSErr error = temporary.Error();
    Track qtvrTrack = nullptr;
    if (error == kNoErr) error = AddQtvrTrack(movie, parameters, &qtvrTrack);
    if (error == kNoErr) error = AddPanoramaTrack(movie, qtvrTrack, parameters, type, makeTracks);
    if (error == kNoErr) error = SetControllerType(movie, kQtvrMediaType);
    // Returns no error: missing annotations never stop a movie.
    if (error == kNoErr && annotate) AddAnnotations(movie, parameters);
    if (error == kNoErr)
        error = Flatten(movie, finalMovie, parameters.flattenerPreviewFlags, parameters.flattenerPreviewResolution);
    return error;
}

}  // namespace QtvrSteps

// --- builders ----------------------------------------------------------------------------------

OSErr BuildPanoramaMovie(const QtvrBuildParameters& parameters, int32_t type, const FSSpec& tileMovie,
                         const FSSpec& hotSpotMovie, const FSSpec& previewMovie, const FSSpec& finalMovie) {
    // Checked up front because further down any unknown type would be written as a cube.
    if (type != kQtvrVerticalCylinder && type != kQtvrHorizontalCylinder && type != kQtvrCube) return kErrParam;
    return QtvrSteps::BuildMovie(
        parameters, type, CopyTileMovies(parameters.duration, tileMovie, hotSpotMovie, previewMovie), true, finalMovie);
}

// This and the next two builders only fix the panorama type.
OSErr BuildHorizontalCylinderMovie(const QtvrBuildParameters& parameters, const FSSpec& tileMovie,
                                   const FSSpec& hotSpotMovie, const FSSpec& previewMovie, const FSSpec& finalMovie) {
    return BuildPanoramaMovie(parameters, kQtvrHorizontalCylinder, tileMovie, hotSpotMovie, previewMovie, finalMovie);
}

OSErr BuildVerticalCylinderMovie(const QtvrBuildParameters& parameters, const FSSpec& tileMovie,
                                 const FSSpec& hotSpotMovie, const FSSpec& previewMovie, const FSSpec& finalMovie) {
    return BuildPanoramaMovie(parameters, kQtvrVerticalCylinder, tileMovie, hotSpotMovie, previewMovie, finalMovie);
}

OSErr BuildCubicMovie(const QtvrBuildParameters& parameters, const FSSpec& tileMovie, const FSSpec& hotSpotMovie,
                      const FSSpec& previewMovie, const FSSpec& finalMovie) {
    return BuildPanoramaMovie(parameters, kQtvrCube, tileMovie, hotSpotMovie, previewMovie, finalMovie);
}

// The older format: the pictures, one panorama track with a fixed header as its sample, and a
// fixed record as its sample description. The view limits go in as given, without
// QtvrNormalizeViewLimits; no annotations are added and the flattener component isn't asked.
OSErr BuildVersion1PanoramaMovie(const QtvrBuildParameters& p, const FSSpec& tileMovie, const FSSpec& hotSpotMovie,
                                 const FSSpec& finalMovie) {
    // Put together beside the final file and written into it in one step, like the other builders,
    // so that a failure never leaves the final file half made or a file that was there deleted.
    TemporaryMovie temporary(finalMovie);
    const Movie movie = temporary.Get();
    OSErr error = temporary.Error();
    Track image = nullptr;
    Track hotSpots = nullptr;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t hotWidth = 0;
    int32_t hotHeight = 0;
    if (error == kNoErr) SetMovieTimeScale(movie, kVrTimeScale);
    // The pictures are copied before the panorama track is described, because the description
    // names them by their track ids.
    if (error == kNoErr)
        error = QtvrSteps::CopyVideoTrack(movie, tileMovie, p.duration, &image, &tileWidth, &tileHeight);
    if (error == kNoErr && !hotSpotMovie.path.empty())
        error = QtvrSteps::CopyVideoTrack(movie, hotSpotMovie, p.duration, &hotSpots, &hotWidth, &hotHeight);
    Track track = nullptr;
    Media media = nullptr;
    if (error == kNoErr) {
        track = NewMovieTrack(movie, FixedFromInt(p.windowWidth), FixedFromInt(p.windowHeight), 0);
        media = track ? NewTrackMedia(track, kVersion1PanoramaMediaType, kVrTimeScale, nullptr, 0) : nullptr;
        if (!media) error = GetMoviesError();
    }
    if (error == kNoErr) {
        AtomData header;
        header.U32(kVersion1HeaderSize).U32(FourCC("pHdr")).U32(0);
        header.U32(FixedFromDegrees(p.defaultPan)).U32(FixedFromDegrees(p.defaultTilt));
        header.U32(FixedFromDegrees(p.defaultFieldOfView));
        // The six fields so far take 24 bytes; 40 zeros fill the header up to its 64.
        header.Zeros(kVersion1HeaderSize - header.Get().size());

        // The size of the whole picture: 24 columns of 96 pixels are 2304 pixels.
        const uint32_t sceneX = uint32_t(tileWidth * p.tileColumns);
        const uint32_t sceneY = uint32_t(tileHeight * p.tileRows);
        AtomData d;
        d.U32(kVersion1DescriptionSize).U32(kPanoramaMediaType).U32(0).U16(0).U16(0);
        d.U16(0).U16(0);                                         // version 0.0
        d.U32(uint32_t(GetTrackID(image))).U32(0).Zeros(6 * 4);  // scene, low-resolution scene tracks
        d.U32(uint32_t(GetTrackID(hotSpots))).Zeros(9 * 4);
        d.U32(FixedFromDegrees(p.minPan)).U32(FixedFromDegrees(p.maxPan));
        // The upper tilt limit comes first here, the other way round from the pan limits and from
        // the version 2 atoms.
        d.U32(FixedFromDegrees(p.maxTilt)).U32(FixedFromDegrees(p.minTilt));
        d.U32(FixedFromDegrees(p.minFieldOfView)).U32(FixedFromDegrees(p.maxFieldOfView));
        d.U32(sceneX).U32(sceneY).U32(uint32_t(p.tileRows));
        // This line ends the scene's part. The next one repeats the same layout for the hot spots,
        // with the scene's size and grid.
        d.U16(0).U16(uint32_t(p.tileColumns)).U16(uint32_t(p.tileRows)).U16(32);
        d.U32(sceneX).U32(sceneY).U16(0).U16(uint32_t(p.tileColumns)).U16(uint32_t(p.tileRows)).U16(8);

        OwnedHandle sample(NewHandle(int64_t(kVersion1HeaderSize)));
        OwnedHandle description(NewHandle(int64_t(kVersion1DescriptionSize)));
        if (!sample.Get() || !description.Get()) error = kErrMemFull;
        if (error == kNoErr) {
            BlockMove(header.Get().data(), HandleData(sample.Get()), int64_t(kVersion1HeaderSize));
            // Copies exactly the declared size, so the fields above must add up to it.
            BlockMove(d.Get().data(), HandleData(description.Get()), int64_t(kVersion1DescriptionSize));
            error = BeginMediaEdits(media);
        }
        if (error == kNoErr)
            error = AddMediaSample(media, sample.Get(), 0, int64_t(kVersion1HeaderSize), p.duration, description.Get(),
                                   1, 0, nullptr);
        if (error == kNoErr) error = EndMediaEdits(media);
        if (error == kNoErr) error = InsertMediaIntoTrack(track, 0, 0, p.duration, kFixed1);
    }
    // A version 1 movie asks for a controller type of its own, not the one of the VR track.
    if (error == kNoErr) error = SetControllerType(movie, kVersion1PanoramaMediaType);
    if (error == kNoErr) error = WriteFinal(movie, finalMovie);
    return error;
}

// --- shared pieces -----------------------------------------------------------------------------

QtvrBuildParameters QtvrNormalizeViewLimits(const QtvrBuildParameters& parameters, int32_t type, int32_t width,
                                            int32_t height) {
    // Works on a copy and returns it with the missing limits filled in. In the result the default
    // field of view lies between the minimum and the maximum, and the maximum is no wider than the
    // tilt range.
    QtvrBuildParameters p = parameters;
    // Two seconds in the time scale of the movies.
    if (p.duration < 1) p.duration = 7200;
    // Equal limits mean that no pan range was given, and the panorama then goes all the way round.
    // This must come before the cylinder's part, which divides by the pan range and looks at
    // fullWrap.
    if (p.minPan == p.maxPan) {
        p.minPan = 0;
        p.maxPan = 360;
        p.fullWrap = 1;
    }
    // The vertical field of view in which the window shows the panorama at a pixel zoom, for a
    // focal length of f pixels.
    auto fieldOfView = [&](double f, double zoom) {
        // For a window 480 pixels high and a focal length of 255.5 pixels, zoom 1 gives 2 *
        // atan(239.5 / 255.5), about 86 degrees; zoom 2 gives about 50.
        return 2 * std::atan(((p.windowHeight - 1) * 0.5) / (f * zoom)) * kDegrees;
    };
    double minFov = p.minFieldOfView;
    double maxFov = p.maxFieldOfView;
    double defFov = p.defaultFieldOfView;
    if (type == kQtvrCube) {
        if (p.minTilt == p.maxTilt) {
            p.minTilt = -90;
            p.maxTilt = 90;
        }
        // A face spans 90 degrees.
        const double f = (height - 1) * 0.5;
        // With no tilt limits given the range is 180 and is cut to 170.1. A missing maximum then
        // becomes 120, a maximum of 179 becomes 170.1. A tilt range of 60 with no maximum gives
        // 60.
        const double range = std::min<double>(p.maxTilt - p.minTilt, 170.1);
        maxFov = maxFov <= 0 ? std::min(range, 120.0) : std::min(maxFov, range);
        if (minFov <= 0) minFov = fieldOfView(f, p.minPixelZoom);
        // The maximum is settled first, the minimum is held below it, and the default is then
        // fitted between the two. In another order a default could end up outside the limits.
        minFov = std::min(minFov, maxFov);
        if (defFov <= 0) defFov = fieldOfView(f, p.defaultPixelZoom);
        defFov = std::max(std::min(defFov, maxFov), minFov);
    } else {
        // Along the pan (S) and across it (D): the width of a horizontal cylinder, the height of a
        // vertical one, and the other side.
        double along = type == kQtvrHorizontalCylinder ? width : height;
        const double across = type == kQtvrHorizontalCylinder ? height : width;
        // Without a full turn the first and the last pixel lie on the two limits: 1000 pixels have
        // 999 steps between them. In a full turn the last pixel is followed by the first, which
        // makes 1000 steps.
        if (p.fullWrap == 0) along -= 1;
        double f = 0;
        // No tilt limits given: the focal length follows from the pan. 3600 pixels over 360
        // degrees are 10 pixels a degree, or about 573 a radian. A picture 601 pixels across then
        // reaches atan(300 / 573), about 27.6 degrees, up and down.
        if (p.minTilt == p.maxTilt) {
            f = along / (double(p.maxPan) - p.minPan) * kDegrees;
            p.maxTilt = float(std::atan((across - 1) / (2 * f)) * kDegrees);
            p.minTilt = -p.maxTilt;
        } else {
            // With tilt limits given the focal length follows from the other side. For -45 to 45
            // degrees the tangents differ by 2, so 601 pixels give 300.
            f = (across - 1) / (std::tan(p.maxTilt / kDegrees) - std::tan(p.minTilt / kDegrees));
        }
        const double range = double(p.maxTilt) - p.minTilt;
        // The view can't be taller than the picture: a maximum that is missing or too large
        // becomes the tilt range.
        if (maxFov <= 0 || maxFov > range) maxFov = range;
        if (minFov <= 0) minFov = fieldOfView(f, p.minPixelZoom);
        minFov = std::min(minFov, maxFov);
        if (defFov == 0) defFov = fieldOfView(f, p.defaultPixelZoom);
        defFov = std::max(std::min(defFov, maxFov), minFov);
    }
    p.minFieldOfView = float(minFov);
    p.maxFieldOfView = float(maxFov);
    p.defaultFieldOfView = float(defFov);
    return p;
}

// Packs the preview options into the atom container the flattener component takes. On success the
// caller owns the container and must dispose of it; on failure it gets null.
OSErr QtvrMakeFlattenerSettings(int16_t previewFlags, int16_t previewResolution, QTAtomContainer* settings) {
    *settings = nullptr;
    QTAtomContainer container = nullptr;
    OSErr error = QTNewAtomContainer(&container);
    QTAtom parent = 0;
    if (error == kNoErr)
        error = QTInsertChild(container, kParentAtomIsContainer, FourCC("VRWe"), 1, 0, 0, nullptr, &parent);
    // Bit 0 of the flags asks for a preview, bit 1 for a blurred one. Flags of 3 write all three
    // settings. Flags of 2 write only a 0 for the preview, since resolution and blur are left out
    // without one.
    const uint8_t makePreview = previewFlags & 1;
    if (error == kNoErr) error = QTInsertChild(container, parent, FourCC("Prev"), 1, 0, 1, &makePreview, nullptr);
    if (error == kNoErr && makePreview) {
        uint8_t resolution[2];
        WriteBe16(resolution, uint16_t(previewResolution));
        const uint8_t blur = (previewFlags >> 1) & 1;
        error = QTInsertChild(container, parent, FourCC("PRes"), 1, 0, 2, resolution, nullptr);
        if (error == kNoErr) error = QTInsertChild(container, parent, FourCC("Blur"), 1, 0, 1, &blur, nullptr);
    }
    // A half-filled container is never handed out.
    if (error != kNoErr) {
        QTDisposeAtomContainer(container);
        return error;
    }
    *settings = container;
    return kNoErr;
}

// Creates a movie file under a name that is still free, in the folder of `stem`, and hands back
// its spec, its open file and its movie. The caller closes and deletes the file.
OSErr QtvrCreateTemporaryMovieFile(const std::string& stem, const std::string& suffix, FSSpec* created,
                                   MovieFileRef* ref, Movie* movie) {
    *ref = nullptr;
    *movie = nullptr;
    // The folder part keeps its slash. A stem without one has an empty folder part, and the file
    // is made relative to the current folder.
    const size_t slash = stem.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : stem.substr(0, slash + 1);
    const std::string name = stem.substr(folder.size());
    // For "/a/pan.mov" and ".MV~" the names are "/a/pan.mov.MV~", then "/a/pan.mov~1.MV~", up to
    // "~999".
    for (int n = 0; n < kTemporaryNameTries; ++n) {
        std::string tag;
        if (n > 0) tag.append("~").append(std::to_string(n));
        // Leaves at least one byte for the name and keeps the subtraction below from wrapping
        // round. With a suffix of 4 bytes and no tag, a name of 300 bytes is cut to 251, or a
        // little less to end on a whole character.
        if (suffix.size() + tag.size() >= kMaxFileNameBytes) return kErrParam;
        // Cut at a character boundary: never in the middle of a UTF-8 sequence.
        size_t keep = std::min(name.size(), kMaxFileNameBytes - suffix.size() - tag.size());
        while (keep > 0 && keep < name.size() && (uint8_t(name[keep]) & 0xC0) == 0x80) --keep;
        FSSpec spec;
        spec.path = folder + name.substr(0, keep) + tag + suffix;
        // Without the delete flag: a file of that name, whoever made it, is left alone.
        const OSErr error =
            CreateMovieFile(spec, kMovieCreator, kScriptCurrent, kCreateMovieFileDontCreateResFile, ref, movie);
        // Only a name already taken leads to the next one; any other error would come back with
        // every name and is returned at once.
        if (error == kErrFileExists) continue;
        if (error == kNoErr) {
            *created = spec;
            // Listed once it is ours (DeleteMovieFile takes it off the list), so that a program
            // ended by a signal removes it too.
            CqdRegisterTemporary(spec.path);
        }
        return error;
    }
    return kErrFileExists;
}
