// The command widget of views: routes bound commands like every CqxCommandWidget and also follows
// several (data id, value) pairs through its multi-data handler, so a view hears of every change of
// the ids it shows. A derived view follows its pairs in BindDataValues and reads each served value
// in OnDataValue.
#pragma once

#include "core/CqdMultidataWidget.h"
#include "toolkit/CqxCommandWidget.h"

class CqxMultidataCommander : public CqdMultidataWidgetOf<CqxCommandWidget> {};
