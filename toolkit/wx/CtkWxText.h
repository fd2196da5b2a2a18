// Text between the toolkit's strings (CqdString, UTF-16) and wx's: through UTF-8, which both read
// and write without loss.
#pragma once

#include <wx/string.h>

#include "core/CqdString.h"

inline wxString CtkWxString(const CqdString& text) { return wxString::FromUTF8(text.GetMultiByte()); }
inline CqdString CtkQdString(const wxString& text) { return CqdString(text.utf8_string()); }
