// The command widget of views: routes bound commands like every CqxCommandWidget and also follows
// several (data id, value) pairs through its multi-data handler, so a view hears of every change of
// the ids it shows. A derived view follows its pairs in BindDataValues and reads each served value
// in OnDataValue.
#pragma once

#include "core/CqdMultidataHandler.h"
#include "toolkit/CqxCommandWidget.h"

class CqxMultidataCommander : public CqxCommandWidget, public CqdMultidataHandler {
public:
    // Leaves the widget server's sets of the followed ids before the command part goes.
    ~CqxMultidataCommander() override;

    // For a followed id the request asks for each followed value in turn.
    int32_t GetParam(int32_t dataId) override;
    bool MatchesParam(int32_t dataId, int32_t param) override;
    bool IsUpdateDone(int32_t dataId, int32_t param) override;
    void OnValueUpdate() override;

    CqdWidgetServer* GetWidgetServer() override;
    CqdWidget* GetWidget() override;
    CqdDataControl& GetUpdateControl() override;
};
