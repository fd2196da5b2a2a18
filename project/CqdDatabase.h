// One project in memory: every shot, stitch, camera device, scene entity, locator and
// mono-calibration manipulator, each registered under an element id (CqdElementId.h), with the
// per-type selections, the current frame and frame range, the marker database, the render
// settings, the name of the program that writes the project and a modified flag. The database
// owns every registered element: adding hands it over (a refused add leaves it with the caller),
// removing hands it back, emptying deletes it. Element names are kept unique through the name
// registry. The main kernel owns the one database of a run and sets its inherited name to the
// project file's path. Used from one thread at a time.
//
//     std::unique_ptr<CqdShot> shot = std::make_unique<CqdShot>();
//     const int32_t id = db.AddShot(shot);   // 0x01000001 in a new project; shot is now null
//     for (auto it = db.GetShotIterator(); !it.IsDone(); it.Next()) it.GetValue()->...
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/CqdCachedMap.h"
#include "core/CqdDequeIterator.h"
#include "core/CqdElement.h"
#include "core/CqdMapIterator.h"
#include "geometry/CqdMerivaneRenderParams.h"
#include "project/CqdCameraDevice.h"
#include "project/CqdElementId.h"
#include "project/CqdEntity.h"
#include "project/CqdLocator.h"
#include "project/CqdMarkerDatabase.h"
#include "project/CqdMeshFactory.h"
#include "project/CqdNameServer.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"

// The three callbacks the project reader makes while it reads a file; the main kernel is all
// three. Each is skipped when the database has none.
class CqdCreateShotHandler {
public:
    virtual ~CqdCreateShotHandler() = default;
    // A new shot for the reader to fill and register.
    virtual std::unique_ptr<CqdShot> CreateShot() = 0;
};

class CqdShotLoadedHandler {
public:
    virtual ~CqdShotLoadedHandler() = default;
    // A shot the reader has filled and registered, with the path of the project file being read,
    // the project path stored in the file and the image path stored for the shot; finds the
    // shot's image files and opens its source. True when an image was found.
    virtual bool ShotLoaded(CqdShot* shot, const CqdString& projectFile, const CqdString& storedProjectPath,
                            const CqdString& storedImagePath) = 0;
    // Asked before each shot's images are looked for; false stops looking (the load was
    // interrupted, and the loader discards what it read).
    virtual bool ContinueLoading() { return true; }
};

class CqdDisplayMessageHandler {
public:
    virtual ~CqdDisplayMessageHandler() = default;
    // 0: the file comes from a later version and may lose data; 1: it is unreadable.
    virtual void DisplayMessage(int code) = 0;
};

class CqdDatabase : public CqdElementNamed {
public:
    using Selection = std::deque<int32_t>;

    CqdDatabase();
    CqdDatabase(const CqdDatabase&) = delete;
    CqdDatabase& operator=(const CqdDatabase&) = delete;
    // Deletes every element, including entities that survive an emptying.
    ~CqdDatabase() override;

    // Registries, one family per element type. Iterators walk ascending ids. Find: null when
    // absent, -1 standing for the smallest id. Add: the new id, or -1 when the type's serials are
    // used up (the element stays with the caller). AddWithId: false, the element untouched and
    // still the caller's, when the id is taken or is not an id of that type. Remove: the element,
    // the caller's again, or null.
    CqdMapIterator<CqdShot*> GetShotIterator() { return CqdMapIterator<CqdShot*>(&m_shots); }
    CqdMapIterator<CqdShot*> GetShotIterator() const { return Iterate(m_shots); }
    CqdShot* FindShot(int32_t id) { return Find(m_shots, id); }
    // The same lookup without moving the lookup cache, for worker threads: FindShot on the
    // interface's thread (a view painting while a computation runs) moves it at the same time.
    CqdShot* PeekShot(int32_t id) const {
        CqdShot* const* shot = m_shots.Peek(id);
        return shot ? *shot : nullptr;
    }
    int32_t AddShot(std::unique_ptr<CqdShot>& shot) { return Add(m_shots, kShotElement, shot); }
    bool AddShotWithId(std::unique_ptr<CqdShot>& shot, int32_t id) {
        return AddWithId(m_shots, kShotElement, shot, id);
    }
    std::unique_ptr<CqdShot> RemoveShot(int32_t id) { return Remove(m_shots, id); }

    CqdMapIterator<CqdStitch*> GetStitchIterator() { return CqdMapIterator<CqdStitch*>(&m_stitches); }
    CqdMapIterator<CqdStitch*> GetStitchIterator() const { return Iterate(m_stitches); }
    CqdStitch* FindStitch(int32_t id) { return Find(m_stitches, id); }
    int32_t AddStitch(std::unique_ptr<CqdStitch>& stitch) { return Add(m_stitches, kStitchElement, stitch); }
    bool AddStitchWithId(std::unique_ptr<CqdStitch>& stitch, int32_t id) {
        return AddWithId(m_stitches, kStitchElement, stitch, id);
    }
    std::unique_ptr<CqdStitch> RemoveStitch(int32_t id) { return Remove(m_stitches, id); }

    CqdMapIterator<CqdCameraDevice*> GetCameraDeviceIterator() { return CqdMapIterator<CqdCameraDevice*>(&m_devices); }
    CqdMapIterator<CqdCameraDevice*> GetCameraDeviceIterator() const { return Iterate(m_devices); }
    CqdCameraDevice* FindCameraDevice(int32_t id) { return Find(m_devices, id); }
    int32_t AddCameraDevice(std::unique_ptr<CqdCameraDevice>& device) {
        return Add(m_devices, kCameraDeviceElement, device);
    }
    bool AddCameraDeviceWithId(std::unique_ptr<CqdCameraDevice>& device, int32_t id) {
        return AddWithId(m_devices, kCameraDeviceElement, device, id);
    }
    std::unique_ptr<CqdCameraDevice> RemoveCameraDevice(int32_t id) { return Remove(m_devices, id); }

    CqdMapIterator<CqdEntity*> GetEntityIterator() { return CqdMapIterator<CqdEntity*>(&m_entities); }
    CqdMapIterator<CqdEntity*> GetEntityIterator() const { return Iterate(m_entities); }
    CqdEntity* FindEntity(int32_t id) { return Find(m_entities, id); }
    int32_t AddEntity(std::unique_ptr<CqdEntity>& entity) { return Add(m_entities, kEntityElement, entity); }
    bool AddEntityWithId(std::unique_ptr<CqdEntity>& entity, int32_t id) {
        return AddWithId(m_entities, kEntityElement, entity, id);
    }
    std::unique_ptr<CqdEntity> RemoveEntity(int32_t id) { return Remove(m_entities, id); }

    CqdMapIterator<CqdLocator*> GetLocatorIterator() { return CqdMapIterator<CqdLocator*>(&m_locators); }
    CqdMapIterator<CqdLocator*> GetLocatorIterator() const { return Iterate(m_locators); }
    CqdLocator* FindLocator(int32_t id) { return Find(m_locators, id); }
    int32_t AddLocator(std::unique_ptr<CqdLocator>& locator) { return Add(m_locators, kLocatorElement, locator); }
    bool AddLocatorWithId(std::unique_ptr<CqdLocator>& locator, int32_t id) {
        return AddWithId(m_locators, kLocatorElement, locator, id);
    }
    std::unique_ptr<CqdLocator> RemoveLocator(int32_t id) { return Remove(m_locators, id); }

    CqdMapIterator<CqdMonoCalibrationManip*> GetMonoCalibrationManipIterator() {
        return CqdMapIterator<CqdMonoCalibrationManip*>(&m_manipulators);
    }
    CqdMapIterator<CqdMonoCalibrationManip*> GetMonoCalibrationManipIterator() const { return Iterate(m_manipulators); }
    CqdMonoCalibrationManip* FindMonoCalibrationManip(int32_t id) { return Find(m_manipulators, id); }
    int32_t AddMonoCalibrationManip(std::unique_ptr<CqdMonoCalibrationManip>& manip) {
        return Add(m_manipulators, kMonoCalibrationManipElement, manip);
    }
    bool AddMonoCalibrationManipWithId(std::unique_ptr<CqdMonoCalibrationManip>& manip, int32_t id) {
        return AddWithId(m_manipulators, kMonoCalibrationManipElement, manip, id);
    }
    std::unique_ptr<CqdMonoCalibrationManip> RemoveMonoCalibrationManip(int32_t id) {
        return Remove(m_manipulators, id);
    }

    // The element of any type by its id (through the type's registry), as its common base; null
    // for types outside 1 to 6 and for absent ids.
    CqdElementNamed* FindElement(int32_t id);

    // The serial most recently handed out by a type's registry (locators also number markers).
    int32_t GetSerial(int32_t type) const;

    // Frames.
    int32_t GetCurrentFrame() const { return m_currentFrame; }
    void SetCurrentFrame(int32_t frame) { m_currentFrame = frame; }
    void GetFrameRange(int32_t& first, int32_t& last) const {
        first = m_frameFirst;
        last = m_frameLast;
    }
    std::pair<int32_t, int32_t> GetFrameRange() const { return {m_frameFirst, m_frameLast}; }
    // Stored in ascending order; equal bounds make that frame current and keep the range.
    void SetFrameRange(int32_t a, int32_t b);

    void SetModified(bool modified) { m_modified = modified; }
    bool IsModified() const { return m_modified; }

    // Selections: one list of ids per element type, newest addition first. They are not saved,
    // so a change leaves the modified flag as it is. An iterator stays valid until
    // ClearAllSelections.
    bool HasSelection(int32_t type) const;
    bool IsCurrentSelectionType(int32_t type) const { return type == m_selectionType; }
    int32_t GetSelectionType() const { return m_selectionType; }
    CqdDequeIterator<int32_t> GetCurrentSelection() { return GetSelection(m_selectionType); }
    // A type without a list gets an empty one.
    CqdDequeIterator<int32_t> GetSelection(int32_t type) { return CqdDequeIterator<int32_t>(m_selections[type]); }
    bool IsInCurrentSelection(int32_t elementId);
    bool IsSelected(int32_t elementId);
    // The id becomes the whole selection of its type, and that type the current one.
    void SetSelection(int32_t elementId);
    // Puts the id at the front of its type's list (no duplicate test) and makes the type current.
    void AddToSelection(int32_t elementId);
    void ToggleSelection(int32_t elementId);
    // Removes the first occurrence of the id; the current type stays.
    void RemoveFromSelection(int32_t elementId);
    void ClearSelection(int32_t type);
    void ClearAllSelections();

    // Markers are numbered by the locator registry's serial counter. AddMarker stores a copy
    // under (set, frame, shot, next serial) and returns that serial, or -1 when the marker
    // database refuses it or the serials are used up. AddMarkerWithId stores it under the given
    // id (raising the counter to it) and returns whether it was stored. Both append unsorted.
    CqdMarkerDatabase& GetMarkerDatabase() { return m_markers; }
    const CqdMarkerDatabase& GetMarkerDatabase() const { return m_markers; }
    int32_t AddMarker(const CqdMarker& marker, int32_t set, int32_t frame, int32_t shotId);
    bool AddMarkerWithId(const CqdMarker& marker, int32_t set, int32_t frame, int32_t shotId, int32_t id);

    CqdMerivaneRenderParams& GetRenderParams() { return m_renderParams; }
    CqdMerivaneRenderParams GetRenderParamsCopy() const { return m_renderParams; }

    CqdNameServer& GetNameServer() { return m_names; }
    bool HasUniqueNames() const { return m_uniqueNames; }
    void DisableUniqueNames() { m_uniqueNames = false; }

    // The writing program's name and version, recorded in the project files written.
    void SetWriterVersion(const CqdString& name, int32_t major, int32_t minor, int32_t release, int32_t build);
    const CqdString& GetWriterName() const { return m_writerName; }
    void GetWriterVersion(int32_t& major, int32_t& minor, int32_t& release, int32_t& build) const;
    // The writer's name and its version as project files record it: "name 3.1", "name 3.1.2",
    // "name 3.1.0.7"; the name alone when every number is 0.
    CqdString GetWriterText() const;

    // The reader's callbacks; not owned.
    void SetCreateShotHandler(CqdCreateShotHandler* handler) { m_createShotHandler = handler; }
    void SetShotLoadedHandler(CqdShotLoadedHandler* handler) { m_shotLoadedHandler = handler; }
    void SetDisplayMessageHandler(CqdDisplayMessageHandler* handler) { m_displayMessageHandler = handler; }
    CqdCreateShotHandler* GetCreateShotHandler() const { return m_createShotHandler; }
    CqdShotLoadedHandler* GetShotLoadedHandler() const { return m_shotLoadedHandler; }
    CqdDisplayMessageHandler* GetDisplayMessageHandler() const { return m_displayMessageHandler; }

    // Meshes read from project files are made by the factory; a new database takes the one the
    // scene library registered (none until it does). CreateMesh answers null without a factory;
    // when the factory refuses the element, error (if given) receives its reason.
    void SetMeshFactory(CqdMeshFactory factory) { m_meshFactory = std::move(factory); }
    bool HasMeshFactory() const { return static_cast<bool>(m_meshFactory); }
    std::unique_ptr<CqdEntity> CreateMesh(const CqdmlMesh& element, int32_t entityOffset,
                                          std::string* error = nullptr) const;

    // Project files (project/CqdProjectFile*.cpp). Read adds a project or template file to the
    // database (mode -1 reads everything; parent would receive the top-level scene objects) and
    // then announces each shot read to the shot-loaded handler; a file it cannot take whole
    // changes nothing. Write saves the database as a project file without touching an existing
    // file unless the whole new file could be written. On failure GetFileError tells why: an errno
    // value (EACCES, EROFS ... for a file that may not be written) and a text to show.
    virtual bool ReadProjectFile(const CqdString& path, int32_t mode = -1, CqdEntity* parent = nullptr);
    virtual bool WriteProjectFile(const CqdString& path);
    int GetFileErrorCode() const { return m_fileErrorCode; }
    const CqdString& GetFileError() const { return m_fileError; }

    // Deletes every element (entities whose project flag is clear are kept and registered again
    // under new ids), empties selections and markers, resets the render settings, then
    // ResetState. The project name, writer and remaining registered names stay.
    void Empty();
    // Zeroes the current selection type, the modified flag, the frames, the handlers and every
    // serial counter but the entities', which counts on for the life of the database so that a
    // kept entity never shares an id with a later one.
    void ResetState();

    // The binary form: serial counters, frames, camera devices, shots and stitches with their
    // ids, markers, selections, render settings, locators and manipulators (entities, the writer
    // and the modified flag are not part of it). Write fails at the first element or word that
    // cannot be written, so a database holding a locator cannot be written. Read takes a whole
    // record or nothing: the stream is read completely into a database of its own first, and its
    // elements join this one only when every id is free here.
    bool Write(std::FILE* file) const;
    bool Read(std::FILE* file);

protected:
    void SetFileError(int code, const CqdString& text) {
        m_fileErrorCode = code;
        m_fileError = text;
    }

private:
    template <class T>
    static CqdMapIterator<T*> Iterate(const CqdCachedMap<T*>& map) {
        return CqdMapIterator<T*>(const_cast<CqdCachedMap<T*>*>(&map));
    }
    template <class T>
    static T* Find(CqdCachedMap<T*>& map, int32_t id) {
        return map.Find(id) ? map.GetCached()->second : nullptr;
    }
    template <class T>
    int32_t Add(CqdCachedMap<T*>& map, int32_t type, std::unique_ptr<T>& element);
    template <class T>
    bool AddWithId(CqdCachedMap<T*>& map, int32_t type, std::unique_ptr<T>& element, int32_t id);
    template <class T>
    std::unique_ptr<T> Remove(CqdCachedMap<T*>& map, int32_t id);
    template <class T>
    void Register(CqdCachedMap<T*>& map, std::unique_ptr<T>& element, int32_t id);
    template <class T>
    void DeleteAll(CqdCachedMap<T*>& map);
    static bool Contains(const Selection& list, int32_t elementId);
    // The stream into a fresh database (this one), registering as it goes.
    bool ReadInto(std::FILE* file);
    // Moves every element of a database read by ReadInto into this one, with its markers,
    // selections, frames and render settings; false, nothing moved, when any of its ids is taken
    // here.
    bool Absorb(CqdDatabase& staged);
    // Moves only the registered elements, under their ids, raising each serial counter to the
    // staged one's; false, nothing moved, when any of the ids is taken here.
    bool MoveElementsFrom(CqdDatabase& staged);

    // The project file reader fills a staged database under this one's counters before anything
    // joins this one.
    friend class CqdProjectFileReader;

    CqdCachedMap<CqdShot*> m_shots;
    CqdCachedMap<CqdStitch*> m_stitches;
    CqdCachedMap<CqdCameraDevice*> m_devices;
    CqdCachedMap<CqdEntity*> m_entities;
    CqdCachedMap<CqdLocator*> m_locators;
    CqdCachedMap<CqdMonoCalibrationManip*> m_manipulators;
    CqdString m_writerName;
    int32_t m_writerVersion[4] = {0, 0, 0, 0};
    int32_t m_currentFrame = 0;
    int32_t m_frameFirst = 0;
    int32_t m_frameLast = 0;
    std::map<int32_t, Selection> m_selections;
    int32_t m_selectionType = kNoElementType;
    bool m_modified = false;
    CqdMarkerDatabase m_markers;
    CqdMerivaneRenderParams m_renderParams;
    CqdCreateShotHandler* m_createShotHandler = nullptr;
    CqdShotLoadedHandler* m_shotLoadedHandler = nullptr;
    CqdDisplayMessageHandler* m_displayMessageHandler = nullptr;
    CqdMeshFactory m_meshFactory;
    CqdNameServer m_names;
    bool m_uniqueNames = true;
    int m_fileErrorCode = 0;
    CqdString m_fileError;
};

// The registry operations every element type shares; defined here because the per-type members
// above are inline.

template <class T>
void CqdDatabase::Register(CqdCachedMap<T*>& map, std::unique_ptr<T>& element, int32_t id) {
    element->SetElementId(id);
    if (m_uniqueNames) element->SetName(m_names.Register(element->GetName()));
    auto [entry, inserted] = map.Insert(id, element.release());
    map.SetCached(entry);
    m_modified = true;
}

template <class T>
int32_t CqdDatabase::Add(CqdCachedMap<T*>& map, int32_t type, std::unique_ptr<T>& element) {
    if (!element) return -1;
    // A serial past 24 bits would wrap onto the ids of live elements.
    if (map.GetSerial() < 0 || map.GetSerial() >= kMaxElementSerial) return -1;
    const int32_t id = MakeElementId(type, map.GetSerial() + 1);
    if (map.Contains(id)) return -1;
    map.NextSerial();
    Register(map, element, id);
    return id;
}

template <class T>
bool CqdDatabase::AddWithId(CqdCachedMap<T*>& map, int32_t type, std::unique_ptr<T>& element, int32_t id) {
    if (!element) return false;
    if (!map.IsEmpty() && map.Find(id)) return false;
    // Only an id of the registry's own type with a serial can be registered: -1 or an id of
    // another type would break every lookup that reads the type from the id.
    if (ElementTypeOf(id) != type || ElementSerialOf(id) == 0) return false;
    if (map.GetSerial() < ElementSerialOf(id)) map.SetSerial(ElementSerialOf(id));
    Register(map, element, id);
    return true;
}

template <class T>
std::unique_ptr<T> CqdDatabase::Remove(CqdCachedMap<T*>& map, int32_t id) {
    if (id == -1 && !map.IsEmpty()) id = map.begin()->first;
    RemoveFromSelection(id);
    if (!map.Find(id)) return nullptr;
    std::unique_ptr<T> element(map.GetCached()->second);
    map.Erase(id);
    if (m_uniqueNames) m_names.Release(element->GetName());
    m_modified = true;
    return element;
}
