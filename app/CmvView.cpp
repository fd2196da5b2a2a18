/*
 * Registers both view classes with wxWidgets; only CmvView can be created by name.
 */
#include "app/CmvView.h"

wxIMPLEMENT_CLASS(Cmv3DView, wxWindow);
wxIMPLEMENT_DYNAMIC_CLASS(CmvView, Cmv3DView);

CmvView::~CmvView() = default;
