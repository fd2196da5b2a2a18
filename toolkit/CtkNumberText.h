// Numbers typed by the user into edit fields. The leading number of the text counts, as the
// C library's atoi and atof read it: blanks first, then a sign and digits ("640px" is 640), and
// for reals a decimal point and an exponent ("1e3" is 1000); a text without a leading number is 0.
// Unlike atoi and atof, a number the type cannot hold, "nan" and "inf" are refused, so that they
// never reach a kernel as a value nobody typed.
#pragma once

#include <cstdint>

#include "core/CqdString.h"

// False, leaving value untouched, when the leading integer lies outside the 32-bit range.
bool CtkTextToInt(const CqdString& text, int32_t& value);
// False, leaving value untouched, when the leading number is not finite (overflow, "nan", "inf").
bool CtkTextToDouble(const CqdString& text, double& value);
