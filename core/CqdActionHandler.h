// The one thing every kernel is to the undo machinery: the owner that an action works on.
// Kernels inherit it as a virtual base, so a class combining several kernels is one owner;
// an action reaches the kernel it needs with dynamic_cast.
#pragma once

class CqdActionHandler {
public:
    virtual ~CqdActionHandler() = default;
};
