/*
 * Storage for the one focus-moving flag that all widgets share.
 */
#include "toolkit/wx/CqxWidget.h"

bool CqxWidgetPart::s_focusMoving = false;
