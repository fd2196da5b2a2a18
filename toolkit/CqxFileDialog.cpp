/*
 * Collects filters and settings, turns them into a CqdFileRequest, and has the current
 * CqdFileChooser carry it out. Filters are stored raw, with keywords in place of some patterns,
 * and are resolved only when a request or filter string is built, so the order of adding them does
 * not limit what the all-known entry covers.
 */
#include "toolkit/CqxFileDialog.h"

#include "core/CqdMessageServer.h"

namespace {

const char kAllKnown[] = "all_known";
const char kSpecific[] = "specific";
const char kAllFiles[] = "*.*";

}  // namespace

CqxFileDialog::CqxFileDialog() = default;

CqxFileDialog::~CqxFileDialog() = default;

void CqxFileDialog::AddFilter(const CqdString& description, const CqdString& pattern) {
    m_filters.push_back({description, pattern});
}

void CqxFileDialog::AddAllFilesFilter() {
    AddFilter(CqdMessageServer::GetInstance().GetMessage(kAllFilesMessage), CqdString(kAllFiles));
}

void CqxFileDialog::AddAllKnownFilter(const CqdString& description) { AddFilter(description, CqdString(kAllKnown)); }

void CqxFileDialog::AddSpecificFilter(const CqdString& fileName) { AddFilter(fileName, CqdString(kSpecific)); }

std::vector<CqdFileFilter> CqxFileDialog::GetFilterEntries() const {
    std::vector<CqdFileFilter> entries;
    for (const CqxFileFilter& filter : m_filters) {
        if (filter.pattern == kAllKnown) {
            CqdString patterns;
            // The keywords are no patterns: a file named "specific" is not a known image.
            for (const CqxFileFilter& other : m_filters)
                if (other.pattern != kAllFiles && other.pattern != kAllKnown && other.pattern != kSpecific)
                    patterns += other.pattern + CqdString(";");
            entries.push_back({filter.description, patterns});
        } else if (filter.pattern == kSpecific) {
            // The description of such a filter is the file name itself, so it serves as label and
            // pattern alike.
            entries.push_back({filter.description, filter.description});
        } else {
            entries.push_back({filter.description + CqdString(" (") + filter.pattern + CqdString(")"), filter.pattern});
        }
    }
    return entries;
}

CqdString CqxFileDialog::GetFilterString() const {
    CqdString text;
    // A filter "Images" with "*.png" gives "Images (*.png)|*.png|"; the bar also follows the last
    // entry.
    for (const CqdFileFilter& entry : GetFilterEntries())
        text += entry.description + CqdString("|") + entry.pattern + CqdString("|");
    return text;
}

void CqxFileDialog::PrepareRequest(CqdFileRequest&) {}

bool CqxFileDialog::Run(bool open) {
    if (m_filters.empty()) AddAllFilesFilter();
    // Cleared before asking, so a cancelled run does not leave the previous run's names behind.
    m_chosen.clear();

    CqdFileRequest request;
    request.kind = open ? CqdFileRequest::Kind::Open : CqdFileRequest::Kind::Save;
    request.title = m_title;
    request.filters = GetFilterEntries();
    request.fileName = m_initialFileName;
    // A "specific" entry names the file to start on.
    for (const CqxFileFilter& filter : m_filters)
        if (filter.pattern == kSpecific) {
            // Overrides m_initialFileName; with several such filters the first one added wins.
            request.fileName = filter.description;
            break;
        }
    request.multiple = m_multipleSelection;
    request.defaultExtension = m_defaultExtension;
    // Called once the request is filled in, so an override sees the final values and can change
    // any of them.
    PrepareRequest(request);

    CqdFileChooser* chooser = CqdFileChooser::GetCurrent();
    std::vector<CqdString> chosen;
    if (chooser == nullptr || !chooser->Choose(request, chosen)) return false;
    for (const CqdString& path : chosen) {
        // Empty paths are skipped before the single-selection test, so {"", "a.png"} still yields
        // "a.png".
        if (path.IsEmpty()) continue;
        m_chosen.push_back(path);
        if (!m_multipleSelection) break;
    }
    return !m_chosen.empty();
}

CqdString CqxFileDialog::GetFileName(unsigned index) const {
    return index < m_chosen.size() ? m_chosen[index] : CqdString();
}

void CqxFileDialog::GetFileNames(std::vector<CqdString>& names) const { names = m_chosen; }
