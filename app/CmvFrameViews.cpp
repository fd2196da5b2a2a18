// Plain views standing for the stitching views until those are part of the program: the main view
// and the cubic preview look through the selected stitch's viewing camera (or a camera of their
// own without one) and show the stitching window's background; the image strip shows the
// project's shots; the planar preview shows an image.
#include "app/CmvFrameViews.h"

#include <GL/gl.h>

#include "app/CmvApp.h"
#include "app/CmvDoc.h"
#include "core/CqdPreferences.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdStitch.h"
#include "toolkit/CqdApplication.h"
#include "toolkit/wx/CmvGLView.h"
#include "toolkit/wx/CqdImage2DView.h"
#include "toolkit/wx/CqdImageStripView.h"

namespace {

class StitchGLView : public CmvGLView {
public:
    explicit StitchGLView(bool followStitch) : m_followStitch(followStitch) {}

    CqdCameraParameters& GetViewingCamera() override {
        if (m_followStitch)
            if (CmvkKernel* kernel = CmvGetKernel())
                if (CqdStitch* stitch = kernel->CmvkMerivaneKernel::GetSelectedStitch())
                    return stitch->GetViewingCamera();
        return m_camera;
    }

protected:
    void Draw() override {
        CqdColor background(0, 0, 0);
        if (const CqdPreferences* preferences = CqdApplication::GetPreferences())
            background = preferences->Get3DBkColor();
        glClearColor(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

private:
    bool m_followStitch;
    CqdCameraParameters m_camera;
};

class StripView : public CqdImageStripView {
public:
    CqdKernel* GetKernel() override { return CmvGetKernel(); }
    CqdPreferencesKernel* GetPreferencesKernel() override { return CqdApplication::GetPreferencesKernel(); }
};

}  // namespace

CmvGLView* CmvMakeMainView(wxWindow* parent, CmvDoc* document) {
    auto* view = new StitchGLView(true);
    view->SetDocument(document);
    if (!view->Create(parent)) {
        view->Destroy();
        return nullptr;
    }
    return view;
}

CqdImageStripView* CmvMake2DView(wxWindow* parent, CmvDoc* document) {
    auto* view = new StripView;
    view->SetDocument(document);
    view->Create(parent);
    view->AddAllShots();
    return view;
}

CmvGLView* CmvMakeCubicView(wxWindow* parent) {
    auto* view = new StitchGLView(false);
    if (!view->Create(parent)) {
        view->Destroy();
        return nullptr;
    }
    return view;
}

CqdImage2DView* CmvMakePlaneView(wxWindow* parent) {
    auto* view = new CqdImage2DView;
    view->Create(parent);
    return view;
}
