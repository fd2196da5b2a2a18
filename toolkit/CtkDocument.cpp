/*
 * Defines the toolkit's virtual destructors and a window default without a document.
 */
#include "toolkit/CtkDocument.h"

CtkDocument::~CtkDocument() = default;

CtkDocTemplate::~CtkDocTemplate() = default;

CtkMainWindow::~CtkMainWindow() = default;

CtkDocument* CtkMainWindow::GetActiveDocument() { return nullptr; }
