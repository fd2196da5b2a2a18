// The author update record group component (see W3dInterchangeMesh.h).
#pragma once

#include <vector>

#include "w3d/W3dInterchangeMesh.h"

// Declares the group that keeps update records and a shared pool of their entries, and replays
// them to change a mesh's resolution. Records point into the pool, so both are allocated and
// dropped together.
class CIFXAuthorUpdateRecordGroup final : public CIFXComponentImpl<IFXAuthorUpdateRecordGroup> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Allocate(uint32_t records, uint32_t entries) override;
    IFXResultCode Deallocate() override;
    uint32_t GetNumRecords() override { return static_cast<uint32_t>(m_records.size()); }
    W3dAuthorUpdateRecord* GetRecord(uint32_t index) override;
    IFXResultCode SetupRecordEntries(uint32_t index) override;
    uint32_t SetResolution(IFXAuthorMeshGroup* group, uint32_t positions) override;

private:
    std::vector<W3dAuthorUpdateRecord> m_records;
    std::vector<W3dAuthorUpdateEntry> m_entries;
    // Pool entries already assigned to records; the next run starts here.
    uint32_t m_handedOut = 0;
};
