// A widget without a user-interface element of its own that follows several (data id, value) pairs
// through its CqdMultidataHandler: dialogs and views derive from it, follow their pairs in
// BindDataValues after the widget server has adopted them, and read each served value in OnDataValue.
#pragma once

#include "core/CqdMultidataHandler.h"
#include "core/CqdWidget.h"

class CqdMultidataWidget : public CqdWidget, public CqdMultidataHandler {
public:
    // Leaves the widget server's sets of the followed ids before the widget is unbound.
    ~CqdMultidataWidget() override;

    CqdWidgetContainer* GetContainer() override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    // For a followed id the request asks for each followed value in turn.
    int32_t GetParam(int32_t dataId) override;
    bool MatchesParam(int32_t dataId, int32_t param) override;
    bool IsUpdateDone(int32_t dataId, int32_t param) override;
    void OnValueUpdate() override;

    CqdWidgetServer* GetWidgetServer() override;
    CqdWidget* GetWidget() override;
    CqdDataControl& GetUpdateControl() override;
};
