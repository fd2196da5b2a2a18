/*
 * The view base is built first, so its drawing object exists when the strip receives it.
 */
#include "toolkit/wx/CqdImageStripView.h"

CqdImageStripView::CqdImageStripView() : CqdImageStrip(*this, GetDraw()) {}
