// The one way code shows a message box: text, icon code, button-set code, default button and help
// id in, the answer code out. The codes are CqdMessagePromptNotifier's: icons 0 error, 1 warning,
// 2 information, 3 question; button sets 0 OK, 1 OK/Cancel, 2 Yes/No, 3 Yes/No/Cancel,
// 4 Retry/Cancel, 5 Abort/Retry/Ignore; answers 1 OK, 2 Cancel, 3 Yes, 4 No, 5 Abort, 6 Retry,
// 7 Ignore, 0 none.
#pragma once

#include "core/CqdString.h"

class CqdMessagePrompter {
public:
    virtual ~CqdMessagePrompter();

    // defaultButton: 2 or 3 makes the second or third button the default, any other the first.
    virtual int Prompt(const CqdString& text, int icon, int buttons, int defaultButton, int helpId) = 0;
};
