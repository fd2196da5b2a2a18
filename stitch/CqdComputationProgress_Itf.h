// How a long computation reports progress and learns that the user wants it to stop. The
// composite kernel implements it once; warpers, renderers and the stitching computation inherit
// it as a virtual base, so that every part of one computation reaches the same implementation.
#pragma once

#include <cstdint>

class CqdComputationProgress_Itf {
public:
    virtual ~CqdComputationProgress_Itf() = default;
    // False once the user asked to stop.
    virtual bool CheckContinue() = 0;
    // n more steps done; 64-bit because a large render counts billions of pixel steps.
    virtual void Advance(int64_t n) = 0;
    virtual void NextStage(int64_t n) = 0;
    virtual void EndStage() = 0;
};
