/*
 * Ties a platform rendering context to the counted list space it draws from. Create sets up both,
 * MakeCurrent has to succeed before a frame can be ended, and the destructor takes both down in a
 * fixed order.
 */
#include "toolkit/CqdglContext.h"

#include "toolkit/CqdglPlatform.h"

CqdglContext::~CqdglContext() {
    if (m_listSpace) m_listSpace->Release();
}

CqxglContext::~CqxglContext() {
    // The list space goes first (it makes no OpenGL call), as the base class would let it go.
    if (m_listSpace) {
        m_listSpace->Release();
        // Cleared so that the base destructor, which runs next, does not release the same
        // reference again.
        m_listSpace = nullptr;
    }
    if (m_native) {
        if (m_platform.IsCurrentContext(*m_native)) m_platform.MakeCurrent(nullptr, nullptr);
        m_native.reset();
    }
}

bool CqxglContext::Create(CqdglSurface& surface, CqxglContext* partner) {
    if (m_native || m_listSpace) return false;
    if (partner && !partner->m_native) return false;
    // Nothing has been stored in the list space yet, so after a refusal here Create can be called
    // again.
    m_native = m_platform.CreateContext(surface, partner ? partner->m_native.get() : nullptr);
    if (!m_native) return false;
    m_listSpace = partner ? partner->m_listSpace : new CqdglListSpace(m_platform.GetDriver());
    // This context's own reference, whether the space is new or the partner's.
    m_listSpace->AddRef();
    CqxPixelFormatDescriptor descriptor;
    // If the format cannot be described, the context counts as single-buffered and SwapOrFlush
    // flushes.
    m_doubleBuffered = m_platform.DescribePixelFormat(surface, m_platform.GetPixelFormat(surface), descriptor) &&
                       descriptor.IsDoubleBuffered();
    return true;
}

bool CqxglContext::IsCurrent() const { return m_native && m_platform.IsCurrentContext(*m_native); }

bool CqxglContext::MakeCurrent(CqdglSurface& surface) {
    if (!m_native) return false;
    if (IsCurrent() && m_platform.IsCurrentSurface(surface)) return true;
    return m_platform.MakeCurrent(&surface, m_native.get());
}

bool CqxglContext::SwapOrFlush(CqdglSurface& surface) {
    if (!MakeCurrent(surface)) return false;
    if (m_doubleBuffered) return m_platform.SwapBuffers(surface);
    m_platform.Flush();
    return true;
}
