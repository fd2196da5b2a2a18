/*
 * Keeps the values followed under each data id in ordered sets and turns one refresh of an id into
 * a series of requests. FirstCandidate names the value to ask for, OnValueUpdate passes the served
 * value on, and RemoveCandidate crosses it off. One candidate set serves the whole handler and is
 * filled at the first crossing-off. The widget is entered in the widget server once per id,
 * however many values the id has.
 */
#include "core/CqdMultidataHandler.h"

#include "core/CqdDataControl.h"
#include "core/CqdWidgetServer.h"

CqdMultidataHandler::~CqdMultidataHandler() = default;

bool CqdMultidataHandler::HasDataValue(int32_t dataId, int32_t value) {
    const std::set<int32_t>* values = GetValueSet(dataId);
    return values && values->count(value) != 0;
}

bool CqdMultidataHandler::RemoveCandidate(int32_t dataId, int32_t value) {
    const std::set<int32_t>* values = GetValueSet(dataId);
    // An id with one value, or an id not followed, is done after a single request.
    if (!values || values->size() <= 1) return true;
    // With {3, 5, 9} followed, crossing off 3 leaves {5, 9}; once 5 and 9 have gone too, the empty
    // set answers true and FirstCandidate starts at 3 again.
    if (m_candidates.empty()) m_candidates = *values;
    m_candidates.erase(value);
    return m_candidates.empty();
}

int32_t CqdMultidataHandler::FirstCandidate(int32_t dataId) {
    const std::set<int32_t>* values = GetValueSet(dataId);
    if (!values || values->empty()) return -1;
    return m_candidates.empty() ? *values->begin() : *m_candidates.begin();
}

void CqdMultidataHandler::OnValueUpdate() {
    const CqdDataControl& control = GetUpdateControl();
    OnDataValue(control.GetDataId(), control.GetParam());
}

void CqdMultidataHandler::RefreshId(int32_t dataId) {
    CqdWidgetServer* server = GetWidgetServer();
    if (server && HasDataId(dataId)) server->RefreshValues(dataId);
}

void CqdMultidataHandler::RefreshAll() {
    for (const auto& [dataId, values] : m_values) RefreshId(dataId);
}

void CqdMultidataHandler::AddDataValue(int32_t dataId, int32_t value) {
    auto it = m_values.find(dataId);
    if (it != m_values.end()) {
        AddValue(it->second, value);
        return;
    }
    m_values[dataId] = {value};
    if (CqdWidgetServer* server = GetWidgetServer()) server->AddDataId(GetWidget(), dataId);
}

void CqdMultidataHandler::AddValue(std::set<int32_t>& values, int32_t value) { values.insert(value); }

void CqdMultidataHandler::RemoveDataId(int32_t dataId) {
    if (m_values.erase(dataId) == 0) return;
    if (CqdWidgetServer* server = GetWidgetServer()) server->RemoveDataId(GetWidget(), dataId);
}

void CqdMultidataHandler::UnregisterAll() {
    CqdWidgetServer* server = GetWidgetServer();
    if (!server) return;
    // The server's RemoveDataId is called, not the handler's own, which would erase from the map
    // during the walk; m_values keeps its entries.
    for (const auto& [dataId, values] : m_values) server->RemoveDataId(GetWidget(), dataId);
}

bool CqdMultidataHandler::HasDataId(int32_t dataId) const { return m_values.count(dataId) != 0; }

const std::set<int32_t>* CqdMultidataHandler::GetValueSet(int32_t dataId) const {
    auto it = m_values.find(dataId);
    return it == m_values.end() ? nullptr : &it->second;
}

bool CqdMultidataHandler::HasSeveralValues(int32_t dataId) const {
    const std::set<int32_t>* values = GetValueSet(dataId);
    return values && values->size() > 1;
}
