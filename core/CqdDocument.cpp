/*
 * Gives the document interface its destructor and an empty default save.
 */
#include "core/CqdDocument.h"

CqdDocument::~CqdDocument() = default;

void CqdDocument::SaveTo(const CqdString&) {}
