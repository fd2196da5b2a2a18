/*
 * Answers for each data id from one of two sources: an id the multi-data handler follows is served
 * from its values and candidates, any other id falls through to CqxCommandWidget.
 */
#include "toolkit/CqxMultidataCommander.h"

// Unregistering belongs here, because once the base destructors run, virtual calls no longer reach
// this class's overrides.
CqxMultidataCommander::~CqxMultidataCommander() { UnregisterAll(); }

int32_t CqxMultidataCommander::GetParam(int32_t dataId) {
    return HasDataId(dataId) ? FirstCandidate(dataId) : CqxCommandWidget::GetParam(dataId);
}

bool CqxMultidataCommander::MatchesParam(int32_t dataId, int32_t param) {
    return HasDataId(dataId) ? HasDataValue(dataId, param) : CqxCommandWidget::MatchesParam(dataId, param);
}

bool CqxMultidataCommander::IsUpdateDone(int32_t dataId, int32_t param) {
    return HasDataId(dataId) ? RemoveCandidate(dataId, param) : CqxCommandWidget::IsUpdateDone(dataId, param);
}

void CqxMultidataCommander::OnValueUpdate() { CqdMultidataHandler::OnValueUpdate(); }

CqdWidgetServer* CqxMultidataCommander::GetWidgetServer() { return CqxCommandWidget::GetWidgetServer(); }

CqdWidget* CqxMultidataCommander::GetWidget() { return this; }

CqdDataControl& CqxMultidataCommander::GetUpdateControl() { return CqxCommandWidget::GetUpdateControl(); }
