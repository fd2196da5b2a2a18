// A widget without a user-interface element of its own that follows several (data id, value) pairs
// through its CqdMultidataHandler: dialogs and views derive from it, follow their pairs in
// BindDataValues after the widget server has adopted them, and read each served value in OnDataValue.
#pragma once

#include "core/CqdMultidataHandler.h"
#include "core/CqdWidget.h"

// The handler mixed into a widget class: the parameter of a request for a followed id is the value
// being asked for, and the served value goes to the handler. The toolkit mixes it into its command
// widget for the views.
template <class Widget>
class CqdMultidataWidgetOf : public Widget, public CqdMultidataHandler {
public:
    // Leaves the widget server's sets of the followed ids before the widget is unbound.
    ~CqdMultidataWidgetOf() override { this->UnregisterAll(); }

    // For a followed id the request asks for each followed value in turn.
    int32_t GetParam(int32_t dataId) override {
        return this->HasDataId(dataId) ? this->FirstCandidate(dataId) : Widget::GetParam(dataId);
    }
    bool MatchesParam(int32_t dataId, int32_t param) override { return this->HasDataValue(dataId, param); }
    bool IsUpdateDone(int32_t dataId, int32_t param) override { return this->RemoveCandidate(dataId, param); }
    void OnValueUpdate() override { CqdMultidataHandler::OnValueUpdate(); }

    CqdWidgetServer* GetWidgetServer() override { return Widget::GetWidgetServer(); }
    CqdWidget* GetWidget() override { return this; }
    CqdDataControl& GetUpdateControl() override { return Widget::GetUpdateControl(); }
};

class CqdMultidataWidget : public CqdMultidataWidgetOf<CqdWidget> {
public:
    CqdWidgetContainer* GetContainer() override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
};
