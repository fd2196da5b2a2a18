#include "core/CqdMultidataWidget.h"

#include "core/CqdWidgetServer.h"

CqdMultidataWidget::~CqdMultidataWidget() { UnregisterAll(); }

CqdWidgetContainer* CqdMultidataWidget::GetContainer() { return nullptr; }
void CqdMultidataWidget::SetEnabled(bool) {}
void CqdMultidataWidget::SetVisible(bool) {}

int32_t CqdMultidataWidget::GetParam(int32_t dataId) {
    return HasDataId(dataId) ? FirstCandidate(dataId) : CqdWidget::GetParam(dataId);
}

bool CqdMultidataWidget::MatchesParam(int32_t dataId, int32_t param) { return HasDataValue(dataId, param); }

bool CqdMultidataWidget::IsUpdateDone(int32_t dataId, int32_t param) { return RemoveCandidate(dataId, param); }

void CqdMultidataWidget::OnValueUpdate() { CqdMultidataHandler::OnValueUpdate(); }

CqdWidgetServer* CqdMultidataWidget::GetWidgetServer() { return CqdWidget::GetWidgetServer(); }

CqdWidget* CqdMultidataWidget::GetWidget() { return this; }

CqdDataControl& CqdMultidataWidget::GetUpdateControl() { return CqdWidget::GetUpdateControl(); }
