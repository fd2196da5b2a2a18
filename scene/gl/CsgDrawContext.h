// What drawing and picking a scene needs besides its nodes: the viewing camera, the window size,
// the pick radius, the display options (shade mode, display mode, components of front faces
// only, the selection, blending), the GL port whose texture registry holds the textures, and the
// buffer OpenGL's selection mode fills. It converts between world points, normalised device
// coordinates and window pixels through the camera (window origin at the bottom left; FlipY
// turns a top-left origin into it), and draws two cached wire shapes.
//
//     CsgDrawContext context(&camera);
//     context.SetViewportSize(width, height);
//     context.SetPickRadius(5);
//     context.SetPort(port);
//     camera.LoadMatrices();
//     material.Apply(context); node.Draw(context, &material); material.Restore(context);
//
// Colours, line widths and point sizes are settings of the class, shared by every context.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/CqdColor.h"
#include "core/CqdPoint.h"
#include "geometry/CqdVect3.h"
#include "scene/CsgMatrix44.h"

class CoglPort;
class CsgCamera;

class CsgDrawContext {
public:
    enum ShadeMode : int { kWire = 0, kFlat = 1, kSmooth = 2 };
    // Which components of selected meshes are shown (4: the outline of selected nodes); other
    // values show none.
    enum DisplayMode : int { kPlain = 0, kVertices = 1, kEdges = 2, kFaces = 3, kOutline = 4, kPivots = 5 };
    static constexpr int kSelectBufferSize = 10240;

    explicit CsgDrawContext(CsgCamera* camera);
    virtual ~CsgDrawContext();
    CsgDrawContext(const CsgDrawContext&) = delete;
    CsgDrawContext& operator=(const CsgDrawContext&) = delete;

    CsgCamera* GetCamera() const { return m_camera; }
    void SetCamera(CsgCamera* camera) { m_camera = camera; }
    void SetViewportSize(int width, int height) {
        m_viewportWidth = width;
        m_viewportHeight = height;
    }
    int GetViewportWidth() const { return m_viewportWidth; }
    int GetViewportHeight() const { return m_viewportHeight; }
    int GetPickRadius() const { return m_pickRadius; }
    void SetPickRadius(int radius) { m_pickRadius = radius; }
    int GetShadeMode() const { return m_shadeMode; }
    void SetShadeMode(int mode) { m_shadeMode = mode; }
    int GetDisplayMode() const { return m_displayMode; }
    void SetDisplayMode(int mode) { m_displayMode = mode; }
    bool GetFrontFacesOnly() const { return m_frontFacesOnly; }
    void SetFrontFacesOnly(bool on) { m_frontFacesOnly = on; }
    bool GetDrawSelection() const { return m_drawSelection; }
    void SetDrawSelection(bool on) { m_drawSelection = on; }
    bool GetBlending() const { return m_blending; }
    void SetBlending(bool on) { m_blending = on; }
    CoglPort* GetPort() const { return m_port; }
    void SetPort(CoglPort* port) { m_port = port; }

    // Further switches and a value that callers may keep here; nothing in the drawing reads them.
    bool GetFlag() const { return m_flag; }
    void SetFlag(bool on) { m_flag = on; }
    int GetValue() const { return m_value; }
    void SetValue(int value) { m_value = value; }
    bool GetFurtherFlag(int index) const { return m_furtherFlags[index & 3]; }
    void SetFurtherFlag(int index, bool on) { m_furtherFlags[index & 3] = on; }

    // Settings of the class.
    static CqdColor GetComponentColor() { return s_settings.componentColor; }
    static void SetComponentColor(const CqdColor& c) { s_settings.componentColor = c; }
    static CqdColor GetSelectionColor() { return s_settings.selectionColor; }
    static void SetSelectionColor(const CqdColor& c) { s_settings.selectionColor = c; }
    // Three further colours (0 to 2) with no reader in the drawing.
    static CqdColor GetFurtherColor(int index) { return s_settings.furtherColors[index % 3]; }
    static void SetFurtherColor(int index, const CqdColor& c) { s_settings.furtherColors[index % 3] = c; }
    static float GetLineWidth() { return s_settings.lineWidth; }
    static void SetLineWidth(const float& w) { s_settings.lineWidth = w; }
    static float GetSelectedLineWidth() { return s_settings.selectedLineWidth; }
    static void SetSelectedLineWidth(const float& w) { s_settings.selectedLineWidth = w; }
    static float GetPointSize() { return s_settings.pointSize; }
    static void SetPointSize(const float& s) { s_settings.pointSize = s; }
    static float GetSelectedPointSize() { return s_settings.selectedPointSize; }
    static void SetSelectedPointSize(const float& s) { s_settings.selectedPointSize = s; }

    // The window position of a world point, origin at the bottom left.
    void ProjectToWindow(const CsgVect4& point, double& x, double& y) const;
    // The same, rounded down to whole pixels.
    CqdPoint ProjectToPixel(const CsgVect4& point) const;
    // The ray under a window position: its point on the near plane (all four components) and its
    // unit direction.
    void UnprojectRay(double x, double y, CsgVect4& nearPoint, CqdVect3<double>& direction) const;
    void UnprojectRay(const CqdPoint& point, CsgVect4& nearPoint, CqdVect3<double>& direction) const;
    // (x, height - y): between top-left and bottom-left window origins.
    CqdPoint FlipY(const CqdPoint& point) const { return CqdPoint(point.x, m_viewportHeight - point.y); }
    void FlipY(double& /*x*/, double& y) const { y = m_viewportHeight - y; }
    // The world distance that n pixels make at the depth of the point.
    double PixelSizeAt(const CqdVect3<double>& point, int n) const;

    int GetSelectBufferSize() const { return kSelectBufferSize; }
    // Allocated on first use; lives as long as the context.
    std::uint32_t* GetSelectBuffer();
    // The first and last name of the nearest of count hit records (smallest depth; of equal depths
    // the first). Always true.
    bool GetNearestHit(int count, std::int32_t& firstName, std::int32_t& lastName);
    // The first and last name of each of count hit records, in order. False for a negative count.
    bool GetHits(int count, std::vector<std::pair<std::int32_t, std::int32_t>>& out);

    // The wire cube from -1 to 1 on each axis, and the unit circle in the z = 0 plane, in the
    // current model-view space; each is compiled into a display list of the current context once.
    void DrawUnitBox();
    void DrawUnitCircle();

private:
    struct Settings {
        CqdColor componentColor{200, 200, 200};
        CqdColor selectionColor{255, 128, 64};
        CqdColor furtherColors[3] = {{200, 200, 200}, {0, 255, 128}, {150, 255, 150}};
        float lineWidth = 1.2f;
        float selectedLineWidth = 2.4f;
        float pointSize = 4.0f;
        float selectedPointSize = 8.0f;
    };
    static Settings s_settings;

    // The records of the buffer, walked without reading past it: (offset of the names, count).
    template <typename Visit>
    void ForEachHit(int count, Visit visit);

    int m_viewportWidth = 0;
    int m_viewportHeight = 0;
    std::uint32_t m_circleList = 0;
    std::uint32_t m_boxList = 0;
    int m_pickRadius = 0;
    CsgCamera* m_camera;
    std::unique_ptr<std::uint32_t[]> m_selectBuffer;
    int m_shadeMode = kSmooth;
    int m_displayMode = kPlain;
    bool m_flag = true;
    bool m_frontFacesOnly = true;
    bool m_drawSelection = false;
    bool m_blending = false;
    int m_value = 200;
    CoglPort* m_port = nullptr;
    bool m_furtherFlags[4] = {true, true, true, true};
};
