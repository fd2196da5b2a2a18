// Interface of objects that can be copied through a base pointer: images and image
// savers. Clone yields a new object of the same class, owned by the caller.
#pragma once

#include <memory>

class CqdClonable {
public:
    virtual ~CqdClonable() = default;
    virtual std::unique_ptr<CqdClonable> Clone() const = 0;

protected:
    CqdClonable() = default;
    CqdClonable(const CqdClonable&) = default;
    CqdClonable& operator=(const CqdClonable&) = default;
};
