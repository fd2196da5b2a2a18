/*
 * Joins a window to an OpenGL context and runs each frame in a fixed order: context made current,
 * viewport, scene, tool overlay, buffer swap. Every step that issues OpenGL calls follows a
 * successful MakeCurrent. The owner's hooks bracket the attachment, so its OpenGL objects can be
 * made and released while the context is current.
 */
#include "toolkit/wx/CqdglArea.h"

#include <GL/gl.h>

#include "core/CqdTool.h"
#include "toolkit/wx/CqxglPlatform.h"

CqdglArea::~CqdglArea() { CqxglDisplay::Detach(); }

// Tries the context class's explicit format, then its descriptor, then the default descriptor. An
// index of 0 from the descriptor counts as no match and falls through.
int CqdglArea::ChooseSurfaceFormat() const {
    const CqdglPort::ContextClass* contextClass = GetRegistry().FindContextClass(m_contextClassName);
    if (contextClass && contextClass->pixelFormat.IsValid()) return contextClass->pixelFormat.GetIndex();
    if (contextClass && contextClass->descriptor.IsSet())
        if (const int index = CqxglPlatform::ChooseConfig(contextClass->descriptor)) return index;
    return CqxglPlatform::ChooseConfig(CqxPixelFormatDescriptor::Default());
}

bool CqdglArea::Attach(wxWindow* window) {
    OnBeforeAttach();
    if (!CqxglDisplay::Attach(window, m_contextClassName.IsEmpty() ? nullptr : m_contextClassName.GetMultiByte()))
        return false;
    // A context that cannot be made current is detached again, so a failed attach leaves no
    // half-joined area.
    if (!MakeCurrent()) {
        CqxglDisplay::Detach();
        return false;
    }
    // That vendor's driver forgets the viewport between frames.
    m_fixViewport = GetVendor().find("NVIDIA") != std::string::npos;
    OnAttached();
    return true;
}

void CqdglArea::Resize(int width, int height) {
    if (width < 1 || height < 1) return;
    if (MakeCurrent()) SetViewport(width, height);
}

void CqdglArea::Paint(CqdPane*, CqdTool* tool) {
    if (!MakeCurrent()) return;
    if (m_fixViewport) {
        // Writes back the values just read, which keeps a viewport that an owner's SetViewport
        // chose.
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    if (!tool || tool->PaintsUnder()) {
        Clear();
        Draw();
    }
    if (tool) tool->DrawOverlay();
    SwapBuffers();
}

void CqdglArea::Detach() {
    if (!IsAttached()) return;
    // If the context cannot be made current the hook is skipped, but the display is still
    // detached.
    if (MakeCurrent()) OnBeforeDetach();
    CqxglDisplay::Detach();
}

void CqdglArea::SetViewport(int width, int height) { glViewport(0, 0, width, height); }

void CqdglArea::Clear() { glClear(GL_COLOR_BUFFER_BIT); }

std::string CqdglArea::GetVendor() const {
    const auto* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    return vendor ? vendor : "";
}
