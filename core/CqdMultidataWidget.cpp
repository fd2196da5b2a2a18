/*
 * Answers with no container and ignores enabling and showing.
 */
#include "core/CqdMultidataWidget.h"

CqdWidgetContainer* CqdMultidataWidget::GetContainer() { return nullptr; }
void CqdMultidataWidget::SetEnabled(bool) {}
void CqdMultidataWidget::SetVisible(bool) {}
