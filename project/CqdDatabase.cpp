/*
 * Carries out the project's registry lookups, selections, marker numbering, emptying and binary
 * form. An element id holds its type above a 24-bit serial, so the lookups and most selection
 * methods pick their registry or list from the id itself. Read fills a second database through
 * ReadInto, then Absorb moves the result here, elements first through MoveElementsFrom, so a
 * failed read leaves this database as it was. Write and ReadInto must keep the same field order.
 * Registering an element sets the modified flag, which is why Empty calls ResetState last.
 */
#include "project/CqdDatabase.h"

#include <algorithm>
#include <vector>

#include "geometry/CqdBinaryIO.h"

namespace {
// ReadInto accepts this number alone, so a change to the record's layout needs a new number, and
// records with the old one are then refused.
constexpr int32_t kDatabaseVersion = 1;
}  // namespace

CqdDatabase::CqdDatabase() : m_writerName("Quandor"), m_meshFactory(CqdGetDefaultMeshFactory()) {
    ResetState();
    // ResetState leaves the entity counter alone, so it gets its starting value here.
    m_entities.SetSerial(0);
}

CqdDatabase::~CqdDatabase() {
    Empty();
    // Entities that survive an emptying are still the database's.
    DeleteAll(m_entities);
}

// ---- registries ----

template <class T>
void CqdDatabase::DeleteAll(CqdCachedMap<T*>& map) {
    // The name is released while the element still exists to supply it. The map holds dangling
    // pointers from the first delete until Clear, so nothing may look up an element in between.
    for (auto& [id, element] : map) {
        if (m_uniqueNames) m_names.Release(element->GetName());
        delete element;
    }
    map.Clear();
}

CqdElementNamed* CqdDatabase::FindElement(int32_t id) {
    // The type part of the id picks the registry: 0x03000002 is type 3, serial 2, and is looked up
    // among the camera devices. The lookup goes through Find and so moves that registry's cache,
    // which makes this unsuitable for worker threads.
    switch (ElementTypeOf(id)) {
        case kShotElement:
            return FindShot(id);
        case kStitchElement:
            return FindStitch(id);
        case kCameraDeviceElement:
            return FindCameraDevice(id);
        case kEntityElement:
            return FindEntity(id);
        case kLocatorElement:
            return FindLocator(id);
        case kMonoCalibrationManipElement:
            return FindMonoCalibrationManip(id);
        default:
            return nullptr;
    }
}

int32_t CqdDatabase::GetSerial(int32_t type) const {
    switch (type) {
        case kShotElement:
            return m_shots.GetSerial();
        case kStitchElement:
            return m_stitches.GetSerial();
        case kCameraDeviceElement:
            return m_devices.GetSerial();
        case kEntityElement:
            return m_entities.GetSerial();
        case kLocatorElement:
            return m_locators.GetSerial();
        case kMonoCalibrationManipElement:
            return m_manipulators.GetSerial();
        // An unknown type gives 0, the same answer as a registry whose counter has just been
        // reset.
        default:
            return 0;
    }
}

void CqdDatabase::SetFrameRange(int32_t a, int32_t b) {
    // SetFrameRange(20, 5) stores 5 to 20, while SetFrameRange(7, 7) only makes 7 the current
    // frame. Storing a range does not pull the current frame into it.
    if (a == b) {
        SetCurrentFrame(a);
        return;
    }
    m_frameFirst = std::min(a, b);
    m_frameLast = std::max(a, b);
}

// ---- selections ----
// A selection is not part of the project file: choosing shots changes nothing a save would keep,
// so it leaves the modified flag alone.

bool CqdDatabase::Contains(const Selection& list, int32_t elementId) {
    return std::find(list.begin(), list.end(), elementId) != list.end();
}

bool CqdDatabase::HasSelection(int32_t type) const {
    // Uses find because operator[] would insert an empty list, which a const method cannot do. A
    // list that exists but is empty counts as no selection.
    auto found = m_selections.find(type);
    return found != m_selections.end() && !found->second.empty();
}

bool CqdDatabase::IsInCurrentSelection(int32_t elementId) { return Contains(m_selections[m_selectionType], elementId); }

// Looks in the list of the id's own type, whichever type is current. The operator[] creates an
// empty list for a type that had none, so this query is not const.
bool CqdDatabase::IsSelected(int32_t elementId) { return Contains(m_selections[ElementTypeOf(elementId)], elementId); }

void CqdDatabase::SetSelection(int32_t elementId) {
    m_selectionType = ElementTypeOf(elementId);
    // Only this type's list is replaced; the lists of other types keep their ids and merely stop
    // being current.
    Selection& list = m_selections[m_selectionType];
    list.clear();
    list.push_back(elementId);
}

void CqdDatabase::AddToSelection(int32_t elementId) {
    m_selectionType = ElementTypeOf(elementId);
    m_selections[m_selectionType].push_front(elementId);
}

void CqdDatabase::ToggleSelection(int32_t elementId) {
    // An id that was added twice is still selected after one toggle, because each removal takes
    // out a single occurrence.
    if (IsSelected(elementId))
        RemoveFromSelection(elementId);
    else
        AddToSelection(elementId);
}

void CqdDatabase::RemoveFromSelection(int32_t elementId) {
    Selection& list = m_selections[ElementTypeOf(elementId)];
    auto found = std::find(list.begin(), list.end(), elementId);
    if (found != list.end()) list.erase(found);
}

void CqdDatabase::ClearSelection(int32_t type) {
    auto found = m_selections.find(type);
    // The list is emptied in place and stays in the map, so an iterator made on it still refers to
    // a living deque.
    if (found != m_selections.end()) found->second.clear();
    if (type == m_selectionType) m_selectionType = kNoElementType;
}

void CqdDatabase::ClearAllSelections() {
    // Destroys the lists themselves, which ends the validity of iterators over them.
    m_selections.clear();
    m_selectionType = kNoElementType;
}

// ---- markers, settings, handlers ----

int32_t CqdDatabase::AddMarker(const CqdMarker& marker, int32_t set, int32_t frame, int32_t shotId) {
    // Marker ids share the locators' serials and must stay within the 24 bits a project file
    // keeps of them.
    if (m_locators.GetSerial() < 0 || m_locators.GetSerial() >= kMaxElementSerial) return -1;
    // The serial is used up even if the marker database then refuses the marker. The id is the
    // bare serial, with no type bits.
    const int32_t id = m_locators.NextSerial();
    const int32_t keys[4] = {set, frame, shotId, id};
    return m_markers.Add(marker, keys) ? id : -1;
}

bool CqdDatabase::AddMarkerWithId(const CqdMarker& marker, int32_t set, int32_t frame, int32_t shotId, int32_t id) {
    // Only the serial part is compared, so type bits in the id cannot inflate the counter. The
    // counter is raised before the marker is stored and stays raised if it is refused; the key
    // keeps the id as given.
    if (m_locators.GetSerial() < ElementSerialOf(id)) m_locators.SetSerial(ElementSerialOf(id));
    const int32_t keys[4] = {set, frame, shotId, id};
    return m_markers.Add(marker, keys);
}

void CqdDatabase::SetWriterVersion(const CqdString& name, int32_t major, int32_t minor, int32_t release,
                                   int32_t build) {
    m_writerName = name;
    m_writerVersion[0] = major;
    m_writerVersion[1] = minor;
    m_writerVersion[2] = release;
    m_writerVersion[3] = build;
}

void CqdDatabase::GetWriterVersion(int32_t& major, int32_t& minor, int32_t& release, int32_t& build) const {
    major = m_writerVersion[0];
    minor = m_writerVersion[1];
    release = m_writerVersion[2];
    build = m_writerVersion[3];
}

std::unique_ptr<CqdEntity> CqdDatabase::CreateMesh(const CqdmlMesh& element, int32_t entityOffset,
                                                   std::string* error) const {
    // Without a factory the result is null and error is left untouched; it is written only when a
    // factory returned no mesh.
    if (!m_meshFactory) return nullptr;
    std::string reason;
    std::unique_ptr<CqdEntity> mesh = m_meshFactory(element, entityOffset, reason);
    if (!mesh && error) *error = std::move(reason);
    return mesh;
}

// ---- emptying ----

void CqdDatabase::Empty() {
    DeleteAll(m_shots);
    DeleteAll(m_stitches);
    DeleteAll(m_devices);
    DeleteAll(m_locators);
    DeleteAll(m_manipulators);

    // The entities are copied out and the map cleared first, because AddEntity below inserts into
    // that same map and would disturb a loop over it.
    std::vector<CqdEntity*> entities;
    for (auto& [id, entity] : m_entities) entities.push_back(entity);
    m_entities.Clear();
    for (CqdEntity* raw : entities) {
        std::unique_ptr<CqdEntity> entity(raw);
        // A kept entity is registered again under a new id; its own name is released first so
        // that it keeps it.
        if (m_uniqueNames) m_names.Release(entity->GetName());
        // AddEntity takes the pointer over when it succeeds. An entity still held here, because it
        // belongs to the project or was refused, is deleted at the end of the pass. With the
        // counter at 5, two kept entities become serials 6 and 7.
        if (!entity->TestFlag(kEntityBelongsToProject)) AddEntity(entity);
    }

    m_selections.clear();
    m_markers.Clear();
    m_renderParams.SetDefaults();
    // Must follow the entity loop, since registering a kept entity sets the modified flag that
    // this clears.
    ResetState();
}

void CqdDatabase::ResetState() {
    m_selectionType = kNoElementType;
    m_modified = false;
    m_currentFrame = 0;
    m_frameFirst = m_frameLast = 0;
    // The handlers go too, so a caller that empties the database and then loads a project must set
    // them again first.
    m_createShotHandler = nullptr;
    m_shotLoadedHandler = nullptr;
    m_displayMessageHandler = nullptr;
    m_shots.SetSerial(0);
    m_stitches.SetSerial(0);
    m_devices.SetSerial(0);
    m_locators.SetSerial(0);
    m_manipulators.SetSerial(0);
}

// ---- binary form ----

bool CqdDatabase::Write(std::FILE* file) const {
    using namespace CqdBinaryIO;
    // The entity counter is stored although the entities are not, so that ReadInto can carry the
    // numbering on.
    if (!WriteInt32(file, kDatabaseVersion) || !WriteInt32(file, m_shots.GetSerial()) ||
        !WriteInt32(file, m_stitches.GetSerial()) || !WriteInt32(file, m_devices.GetSerial()) ||
        !WriteInt32(file, m_entities.GetSerial()) || !WriteInt32(file, m_currentFrame) ||
        !WriteInt32(file, m_frameFirst) || !WriteInt32(file, m_frameLast))
        return false;
    // Writes a count, then an id and the element's own form for each entry, the layout readAll
    // expects. A failure leaves what was already written in the stream.
    auto writeAll = [file](const auto& map) {
        if (!WriteInt32(file, int32_t(map.GetCount()))) return false;
        for (const auto& [id, element] : map)
            if (!WriteInt32(file, id) || !element->Write(file)) return false;
        return true;
    };
    if (!writeAll(m_devices) || !writeAll(m_shots) || !writeAll(m_stitches) || !m_markers.Write(file)) return false;
    if (!WriteInt32(file, int32_t(m_selections.size()))) return false;
    for (const auto& [type, list] : m_selections) {
        if (!WriteInt32(file, type) || !WriteInt32(file, int32_t(list.size()))) return false;
        for (int32_t id : list)
            if (!WriteInt32(file, id)) return false;
    }
    // The locator and manipulator counters stand directly before their lists, not with the others
    // at the head of the record.
    return m_renderParams.Write(file) && WriteInt32(file, m_locators.GetSerial()) && writeAll(m_locators) &&
           WriteInt32(file, m_manipulators.GetSerial()) && writeAll(m_manipulators);
}

bool CqdDatabase::ReadInto(std::FILE* file) {
    using namespace CqdBinaryIO;
    int32_t version = 0, shotSerial = 0, stitchSerial = 0, deviceSerial = 0, entitySerial = 0;
    // The frames go straight into the members, which is harmless because Read runs this on a
    // temporary database.
    if (!ReadInt32(file, version) || version != kDatabaseVersion || !ReadInt32(file, shotSerial) ||
        !ReadInt32(file, stitchSerial) || !ReadInt32(file, deviceSerial) || !ReadInt32(file, entitySerial) ||
        !ReadInt32(file, m_currentFrame) || !ReadInt32(file, m_frameFirst) || !ReadInt32(file, m_frameLast))
        return false;

    // Each element is made, reads its own form and is registered under its id; a count is only
    // believed as far as the stream really holds elements.
    auto readAll = [&](auto& map, int32_t type, auto&& read) {
        using Element = std::remove_pointer_t<typename std::remove_reference_t<decltype(map)>::Map::mapped_type>;
        int32_t count = 0;
        if (!ReadInt32(file, count) || count < 0) return false;
        for (int32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            auto element = std::make_unique<Element>();
            // The element is read before it is registered, since registration works with the name
            // it has at that point. A duplicate id, one of another type or one with serial 0 fails
            // the whole read, and the unique_ptr frees the element.
            if (!ReadInt32(file, id) || !read(*element) || !AddWithId(map, type, element, id)) return false;
        }
        return true;
    };
    auto plain = [file](auto& element) { return element.Read(file); };
    // Stitches receive the database as they are read, and by then the devices and shots are
    // registered in it.
    if (!readAll(m_devices, kCameraDeviceElement, plain) || !readAll(m_shots, kShotElement, plain) ||
        !readAll(m_stitches, kStitchElement, [&](CqdStitch& stitch) { return stitch.Read(file, *this); }) ||
        !m_markers.Read(file))
        return false;

    int32_t lists = 0;
    if (!ReadInt32(file, lists) || lists < 0) return false;
    for (int32_t i = 0; i < lists; ++i) {
        int32_t type = 0, count = 0;
        if (!ReadInt32(file, type) || !ReadInt32(file, count) || count < 0) return false;
        Selection list;
        for (int32_t k = 0; k < count; ++k) {
            int32_t id = 0;
            if (!ReadInt32(file, id)) return false;
            list.push_back(id);
        }
        // Ids were appended in stored order, so newest first is preserved. A type that occurs
        // twice keeps its later list.
        m_selections[type] = std::move(list);
    }
    int32_t locatorSerial = 0, manipulatorSerial = 0;
    if (!m_renderParams.Read(file) || !ReadInt32(file, locatorSerial) || !readAll(m_locators, kLocatorElement, plain) ||
        !ReadInt32(file, manipulatorSerial) || !readAll(m_manipulators, kMonoCalibrationManipElement, plain))
        return false;

    // The counters read, unless the ids registered went further.
    auto raise = [](auto& map, int32_t serial) { map.SetSerial(std::max(map.GetSerial(), serial)); };
    // With a stored counter of 9 and 5 as the highest serial registered, the counter becomes 9, so
    // the serials of removed shots are not handed out again.
    raise(m_shots, shotSerial);
    raise(m_stitches, stitchSerial);
    raise(m_devices, deviceSerial);
    raise(m_entities, entitySerial);
    raise(m_locators, locatorSerial);
    raise(m_manipulators, manipulatorSerial);
    return true;
}

bool CqdDatabase::Absorb(CqdDatabase& staged) {
    // The only step that can refuse, so it comes before anything else here is overwritten.
    if (!MoveElementsFrom(staged)) return false;
    m_currentFrame = staged.m_currentFrame;
    m_frameFirst = staged.m_frameFirst;
    m_frameLast = staged.m_frameLast;
    m_markers = std::move(staged.m_markers);
    // Replaces the lists of the types present in the staged database; lists of other types stay as
    // they are.
    for (auto& [type, list] : staged.m_selections) m_selections[type] = std::move(list);
    m_renderParams = staged.m_renderParams;
    return true;
}

bool CqdDatabase::MoveElementsFrom(CqdDatabase& staged) {
    auto taken = [](const auto& mine, const auto& theirs) {
        for (const auto& [id, element] : theirs)
            if (mine.Contains(id)) return true;
        return false;
    };
    // All six registries are checked before the first element moves, which is what makes the move
    // all or nothing.
    if (taken(m_shots, staged.m_shots) || taken(m_stitches, staged.m_stitches) || taken(m_devices, staged.m_devices) ||
        taken(m_entities, staged.m_entities) || taken(m_locators, staged.m_locators) ||
        taken(m_manipulators, staged.m_manipulators))
        return false;

    auto move = [this, &staged](auto& mine, auto& theirs, int32_t type) {
        using Element = std::remove_pointer_t<typename std::remove_reference_t<decltype(mine)>::Map::mapped_type>;
        std::vector<std::pair<int32_t, Element*>> elements(theirs.begin(), theirs.end());
        // Emptying the staged map gives up its ownership; otherwise its destructor would delete
        // elements that now live here.
        theirs.Clear();
        for (auto& [id, raw] : elements) {
            if (staged.m_uniqueNames) staged.m_names.Release(raw->GetName());
            std::unique_ptr<Element> element(raw);
            // The result can be ignored: the id was found free above, and the staged registry had
            // already accepted it as one of this type. Registration may change the name if it is
            // already in use here.
            AddWithId(mine, type, element, id);
        }
        mine.SetSerial(std::max(mine.GetSerial(), theirs.GetSerial()));
    };
    move(m_shots, staged.m_shots, kShotElement);
    move(m_stitches, staged.m_stitches, kStitchElement);
    move(m_devices, staged.m_devices, kCameraDeviceElement);
    move(m_entities, staged.m_entities, kEntityElement);
    move(m_locators, staged.m_locators, kLocatorElement);
    move(m_manipulators, staged.m_manipulators, kMonoCalibrationManipElement);
    return true;
}

bool CqdDatabase::Read(std::FILE* file) {
    CqdDatabase staged;
    // If either step fails, the staged database's destructor deletes whatever it still holds.
    return staged.ReadInto(file) && Absorb(staged);
}
