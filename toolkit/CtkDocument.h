// The application's document as the toolkit's application and command routing see it, and the
// template that makes documents of one kind. The interactive program's document derives from it
// through CqxDocument; the document template of a single-document program holds its one document.
#pragma once

#include "toolkit/CtkCmdTarget.h"

class CtkDocument : public CtkCmdTarget {
public:
    CtkDocument() = default;
    CtkDocument(const CtkDocument&) = delete;
    CtkDocument& operator=(const CtkDocument&) = delete;
    ~CtkDocument() override;
};

class CtkDocTemplate {
public:
    virtual ~CtkDocTemplate();

    // The first document the template holds, or null.
    virtual CtkDocument* GetFirstDocument() = 0;
};

// What the application knows of its main window without knowing the window system: a frame
// answers its active document.
class CtkMainWindow {
public:
    virtual ~CtkMainWindow();

    // The active document of a frame; null for a window that is no frame or has none.
    virtual CtkDocument* GetActiveDocument();
};
