// The look and feel that draws none of the widget parts, for windows that paint every part
// themselves: labels, bevels, dotted lines and the label regions keep the shared behaviour, the
// expander claims no particular area (an unbounded region), everything else draws nothing.
#pragma once

#include "toolkit/ClfLookAndFeel.h"

class ClfQuandorLAF : public ClfLookAndFeel {};
