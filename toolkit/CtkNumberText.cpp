#include "toolkit/CtkNumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

bool CtkTextToInt(const CqdString& text, int32_t& value) {
    const std::string narrow = text.GetMultiByte();
    errno = 0;
    // strtoll reads atoi's prefix; a number beyond its own range saturates with ERANGE, which
    // lies outside 32 bits all the same.
    const long long number = std::strtoll(narrow.c_str(), nullptr, 10);
    if (errno == ERANGE || number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

bool CtkTextToDouble(const CqdString& text, double& value) {
    // In the "C" locale: the decimal point is always ".".
    const double number = text.ToDouble();
    if (!std::isfinite(number)) return false;
    value = number;
    return true;
}
