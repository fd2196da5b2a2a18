// The one kernel that owns the preferences of the running program: the current record that
// everything reads, a working copy that the preference pages edit, and the option values of the
// image-format option dialogs. It serves them by data id (2000009 to 2000092, groups 2000001 to
// 2000006, Default commands 2000095 to 2000099), rejects out-of-bounds values with a
// data-rejected notifier, commits a confirmed dialog in one step with change notifiers, and loads
// and saves the preferences file through the store the program gives it (SetStore). The
// application makes one instance and attaches it like every kernel; other kernels read the current
// record through CqdSubKernel::GetPreferences.
#pragma once

#include <cstdint>

#include "core/CqdPreferences.h"
#include "core/CqdString.h"
#include "core/CqdSubKernel.h"

class CqdPreferencesStore_Itf;

class CqdPreferencesKernel : public CqdSubKernel {
public:
    // Groups: the preference pages, then the option dialogs of JPEG, PNG, TGA, TIFF and SW3D.
    enum Group : int32_t {
        kPagesGroup = 2000001,
        kJpegGroup = 2000002,
        kPngGroup = 2000003,
        kTgaGroup = 2000004,
        kTiffGroup = 2000005,
        kSw3dGroup = 2000006,
    };
    // The Default command of an option dialog is its group id plus this offset.
    static constexpr int32_t kDefaultCommandOffset = 93;
    // Data ids that are no key of the record.
    enum DataId : int32_t {
        kFileNameId = 2000009,
        kLoadModeId = 2000010,
        kSelectedAnnotationId = 2000081,
        kAnnotationListId = 2000082,
        kAnnotationId = 2000083,
        kFirstAnnotationId = 2000084,
    };

    CqdPreferencesKernel();
    ~CqdPreferencesKernel() override;

    void RegisterIds() override;
    void SetData(CqdDataControl& control) override;
    void GetData(CqdDataControl& control) override;
    void RunCommand(CqdDataControl& control) override;
    void UpdateCommand(CqdDataControl& control) override;
    void ApplyGroup(int32_t groupId) override;
    void ResetGroup(int32_t groupId) override;

    // The current record; the pointer stays valid for the kernel's life.
    CqdPreferences* GetPreferences() { return &m_current; }
    const CqdPreferences* GetPreferences() const { return &m_current; }
    // The record the preference pages edit (for tests and the annotations dialog).
    const CqdPreferences& GetWorkingCopy() const { return m_working; }
    CqdString GetFileName() const { return m_fileName; }
    int32_t GetLoadMode() const { return m_loadMode; }

    // The store that Load and Save use (not owned; it must outlive its use here). Null, as at
    // construction: loads read nothing and saves fail.
    void SetStore(CqdPreferencesStore_Itf* store) { m_store = store; }
    CqdPreferencesStore_Itf* GetStore() const { return m_store; }

    // Loads with the kernel's load mode.
    void Load(const CqdString& path);
    // Mode 0 takes the file's values; 1 keeps the application's own group from before the load;
    // 2 keeps every current value and writes it to the new file. Loading the file already loaded
    // does nothing.
    void LoadWithMode(const CqdString& path, int32_t mode);
    // Writes the current record to the file name. When that fails, subscribers of the
    // save-impossible notifier may name another file, which is then used; a path handed back
    // unchanged (or empty) ends the attempt and the name stays.
    void Save();
    // Takes path as the file name, saves to it and announces it.
    void SetFileName(const CqdString& path);
    void SetApplicationKind(int32_t kind) { m_applicationKind = kind; }
    // Current record := working copy, without notifiers or a save.
    void CommitWorkingCopy();

    // One-line summaries of the format options of the current record.
    CqdString DescribeJpegOptions() const;
    CqdString DescribePngOptions() const;
    CqdString DescribeTgaOptions() const;
    CqdString DescribeTiffOptions() const;
    CqdString DescribeSw3dOptions() const;

    // Inverts "MV-DisplayGrid" of the current record and tells the views; writes no file.
    void ToggleDisplayGrid();
    // Inverts "MV-LookAtAfterStitch" of the current record; publishes and saves nothing.
    void ToggleLookAtAfterStitch();
    void SetAnnotationSoftware(CqdString text);

private:
    void CommitPages();
    // Takes a value for a key's data id into record; false when it was rejected.
    bool TakeValue(const CqdPreferenceKey& key, CqdDataControl& control, CqdPreferences& record);
    void GiveValue(const CqdPreferenceKey& key, CqdDataControl& control, const CqdPreferences& record) const;
    bool FillItemList(CqdDataControl& control) const;
    // The record a key's data id edits: the option values or the working copy.
    CqdPreferences& Target(const CqdPreferenceKey& key) { return key.GetOptionGroup() ? m_options : m_working; }
    const CqdPreferences& Target(const CqdPreferenceKey& key) const {
        return key.GetOptionGroup() ? m_options : m_working;
    }

    int32_t m_loadMode = 0;
    int32_t m_applicationKind = 0;
    CqdPreferences m_working;
    // The option values of the option dialogs: only the keys of an option group are used.
    CqdPreferences m_options;
    CqdPreferences m_current;
    CqdString m_fileName;
    int32_t m_selectedAnnotation = 0;
    CqdPreferencesStore_Itf* m_store = nullptr;
};
