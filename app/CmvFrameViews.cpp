// The stitching views of the program, each given the document's tool controller (through which
// it reaches the document's kernels); the preview windows have no document of their own and use
// the running document's.
#include "app/CmvFrameViews.h"

#include "app/Cmv2DView.h"
#include "app/CmvApp.h"
#include "app/CmvCubicView.h"
#include "app/CmvDoc.h"
#include "app/CmvPlaneView.h"
#include "app/CmvView.h"

namespace {

CmvToolController* ControllerOf(CmvDoc* document) {
    return document ? &document->GetToolController() : CmvGetToolController();
}

}  // namespace

CmvGLView* CmvMakeMainView(wxWindow* parent, CmvDoc* document) {
    auto* view = new CmvView;
    view->SetDocument(document);
    view->SetToolController(ControllerOf(document));
    if (!view->Create(parent)) {
        view->Destroy();
        return nullptr;
    }
    return view;
}

CqdImageStripView* CmvMake2DView(wxWindow* parent, CmvDoc* document) {
    auto* view = new Cmv2DView;
    view->SetDocument(document);
    view->SetToolController(ControllerOf(document));
    view->Create(parent);
    view->AddAllShots();
    return view;
}

CmvGLView* CmvMakeCubicView(wxWindow* parent) {
    auto* view = new CmvCubicView;
    view->SetToolController(CmvGetToolController());
    if (!view->Create(parent)) {
        view->Destroy();
        return nullptr;
    }
    return view;
}

CqdImage2DView* CmvMakePlaneView(wxWindow* parent) {
    auto* view = new CmvPlaneView;
    view->SetToolController(CmvGetToolController());
    view->Create(parent);
    return view;
}
