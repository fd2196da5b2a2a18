// Scenes drawn in a GL view of the GUI test harness: a camera looking at the origin from a point,
// a draw context on it with the view as its port, and the view's picture of the last paint.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "scene/CsgMaterial.h"
#include "scene/gl/CsgCamera.h"
#include "scene/gl/CsgDrawContext.h"
#include "toolkit/wx/tests/GLTest.h"

namespace scenetest {

// Places the camera at position looking at the origin (no roll).
inline void LookAtOrigin(CsgCamera& camera, const CqdVect3<double>& position) {
    const double distance = std::sqrt(position.Dot(position));
    const double pitch = -std::asin(position.y / distance);
    const double yaw = std::atan2(position.x, position.z);
    camera.GetTransform().SetRotation({pitch, yaw, 0.0});
    camera.GetTransform().SetTranslation(position);
}

class SceneView : public ::testing::Test {
protected:
    explicit SceneView(int size = 128) {
        view = new guitest::GLTestView(frame.panel, 0, 0, size, size);
        context.SetViewportSize(size, size);
        context.SetPickRadius(5);
        context.SetPort(view);
        LookAtOrigin(camera, {0.0, 0.0, 10.0});
    }
    // The start of a picture: black, no depth, the camera's matrices.
    void BeginFrame() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera.LoadMatrices();
    }
    // The node drawn with the material in white.
    void DrawWith(CsgTransformed& node, CsgMaterial& material) {
        material.Apply(context);
        glColor3ub(255, 255, 255);
        node.Draw(context, &material);
        material.Restore(context);
    }
    // The view's context is current with the camera's matrices loaded.
    bool Current() {
        if (!view->Attached() || !view->MakeCurrent()) return false;
        camera.LoadMatrices();
        return true;
    }

    guitest::Frame frame;
    guitest::GLTestView* view;
    CsgCamera camera;
    CsgDrawContext context{&camera};
};

}  // namespace scenetest
