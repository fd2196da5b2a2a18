// The number of decimals of a real-number edit field, and the printf format the field prints its
// value with ("%.3lf" by default).
#pragma once

#include "core/CqdString.h"

class CqdEditableMantissa {
public:
    CqdEditableMantissa() = default;
    virtual ~CqdEditableMantissa();

    int GetPrecision() const { return m_precision; }
    // A negative precision is ignored.
    void SetPrecision(int precision);
    CqdString GetFormat() const;

private:
    int m_precision = 3;
};
