/*
 * Holds a decimal count that stays non-negative and turns it into a printf format.
 */
#include "core/CqdEditableMantissa.h"

CqdEditableMantissa::~CqdEditableMantissa() = default;

void CqdEditableMantissa::SetPrecision(int precision) {
    if (precision >= 0) m_precision = precision;
}

CqdString CqdEditableMantissa::GetFormat() const {
    CqdString format;
    // The doubled percent sign yields a literal one: precision 2 gives "%.2lf".
    format.Format("%%.%dlf", m_precision);
    return format;
}
