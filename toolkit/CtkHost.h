// What the application object needs of the window system it runs on: the message loop and the busy
// cursor. The interactive program runs on the wx host (toolkit/wx/CtkWxApp); a program without
// windows sets no host, and then the loop ends at once and the busy cursor shows nothing.
#pragma once

class CtkHost {
public:
    virtual ~CtkHost();

    // Runs the message loop until the program ends; returns the loop's exit status. Failures that
    // leave an event handler come out of here.
    virtual int RunMessageLoop() = 0;
    // Shows or removes the busy cursor on every window of the program.
    virtual void ShowWaitCursor(bool busy) = 0;
};
