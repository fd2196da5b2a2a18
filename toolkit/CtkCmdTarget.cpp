/*
 * Supplies the default "not handled" answer and the out-of-line destructors.
 */
#include "toolkit/CtkCmdTarget.h"

#include "toolkit/CtkHost.h"

CtkCmdTarget::~CtkCmdTarget() = default;

bool CtkCmdTarget::OnCmdMsg(int, int, void*, void*) { return false; }

CtkHost::~CtkHost() = default;
