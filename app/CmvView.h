// The main view of the program: the 3D stitching view under the class name the document's frame
// makes its client view by ("CmvView", made through the toolkit's dynamic creation). It adds
// nothing to the 3D view's behaviour.
#pragma once

#include <wx/object.h>

#include "app/Cmv3DView.h"

class CmvView : public Cmv3DView {
public:
    CmvView() = default;
    ~CmvView() override;

private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CmvView);
};
