/*
 * Forwards the texture calls to the list space of the port's context, looked up afresh on each
 * call, so nothing is cached when the port's context changes. None of them makes the context
 * current; the caller does that first with MakeCurrent.
 */
#include "toolkit/CoglPort.h"

#include "toolkit/CoglListSpace.h"

CoglListSpace* CoglPort::GetListSpace() {
    CoglContext* context = GetContext();
    return context ? context->GetListSpace() : nullptr;
}

std::uint32_t CoglPort::GetTexture(std::uint32_t key) {
    CoglListSpace* space = GetListSpace();
    return space ? space->GetTexture(key) : 0;
}

std::uint32_t CoglPort::LoadTexture(std::uint32_t key, const CqdImage& image) {
    CoglListSpace* space = GetListSpace();
    return space ? space->LoadTexture(key, image) : 0;
}

std::uint32_t CoglPort::BindTexture(std::uint32_t key, int wrap, int filter) {
    CoglListSpace* space = GetListSpace();
    return space ? space->BindTexture(key, wrap, filter) : 0;
}

bool CoglPort::ReleaseTexture(std::uint32_t key) {
    CoglListSpace* space = GetListSpace();
    return space && space->ReleaseTexture(key);
}
