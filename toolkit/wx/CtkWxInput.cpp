#include "toolkit/wx/CtkWxInput.h"

#include "toolkit/CtkKeyboardState.h"

CtkInputState& CtkWxInputState() {
    static CtkInputState state;
    return state;
}
