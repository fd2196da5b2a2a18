/*
 * Gives containers an empty resize hook, so overriding it is optional.
 */
#include "toolkit/wx/CqxContainer.h"

void CqxContainerPart::OnResize(int, int) {}
