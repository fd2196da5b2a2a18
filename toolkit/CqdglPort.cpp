/*
 * Connects window surfaces to reference-counted GL contexts, using the named classes and share
 * groups of a registry. Attach finds or makes the class, settles its pixel format, then joins the
 * class's context or creates one; Detach undoes this and unlists a context about to lose its last
 * reference. The contexts sets of classes and groups hold bare pointers, so that unlisting has to
 * come before the release. Font and icon calls go on to the list space of the attached context.
 */
#include "toolkit/CqdglPort.h"

#include "toolkit/CqdglContext.h"

// ---- Context classes and the registry

CqdglPort::ContextClass::ContextClass(const ContextClassAttributes& attributes)
    : shared(attributes.shared),
      hasShareGroup(attributes.shareGroupName && *attributes.shareGroupName),
      keepContext(attributes.keepContext),
      shareGroupName(attributes.shareGroupName ? attributes.shareGroupName : ""),
      pixelFormat(attributes.pixelFormat) {
    if (attributes.descriptor && attributes.descriptor->IsSet()) descriptor = *attributes.descriptor;
}

CqdglPort::ContextClass::~ContextClass() {
    // Gives back the extra reference that Attach took for the class.
    if (keptContext) keptContext->Release();
}

CqdglRegistry::~CqdglRegistry() {
    for (auto& [name, contextClass] : m_classes) contextClass->Release();
}

CqdglRegistry& CqdglRegistry::Process() {
    static CqdglRegistry registry;
    return registry;
}

bool CqdglRegistry::RegisterContextClass(const CqdString& name, const ContextClassAttributes& attributes) {
    if (name.IsEmpty()) return false;
    // For a new name operator[] inserts a null pointer, which the next line replaces. Each
    // registration adds one reference, so a name registered twice outlives its first
    // UnregisterContextClass.
    CqdglPort::ContextClass*& entry = m_classes[name];
    if (!entry) entry = new CqdglPort::ContextClass(attributes);
    entry->AddRef();
    return true;
}

bool CqdglRegistry::UnregisterContextClass(const CqdString& name) {
    auto it = m_classes.find(name);
    if (it == m_classes.end()) return false;
    // Reports success though nothing is dropped: the entry has to stay for later ports to find the
    // kept context by name.
    if (it->second->keepContext) return true;
    CqdglPort::ContextClass* contextClass = it->second;
    // The last release destroys the class, so its map entry goes first; otherwise the registry
    // would be left with a dangling pointer. The pointer was copied above because erase
    // invalidates the iterator.
    if (contextClass->GetRefCount() <= 1) m_classes.erase(it);
    contextClass->Release();
    return true;
}

bool CqdglRegistry::CreateShareGroup(const CqdString& name) {
    if (name.IsEmpty()) return false;
    // An existing group keeps its contexts and pixel format, which lets Attach call this each time
    // without checking first.
    m_groups.try_emplace(name);
    return true;
}

bool CqdglRegistry::RemoveShareGroup(const CqdString& name) { return m_groups.erase(name) != 0; }

CqdglPort::ContextClass* CqdglRegistry::FindContextClass(const CqdString& name) const {
    auto it = m_classes.find(name);
    return it == m_classes.end() ? nullptr : it->second;
}

CqdglPort::ShareGroup* CqdglRegistry::FindShareGroup(const CqdString& name) {
    auto it = m_groups.find(name);
    // Points into the map's own node: it stays valid while other groups come and go, but not past
    // the removal of this one.
    return it == m_groups.end() ? nullptr : &it->second;
}

bool RegisterContextClass(const char* name, const ContextClassAttributes& attributes) {
    return CqdglRegistry::Process().RegisterContextClass(CqdString(name), attributes);
}

bool UnregisterContextClass(const char* name) {
    return CqdglRegistry::Process().UnregisterContextClass(CqdString(name));
}

bool CreateShareGroup(const char* name) { return CqdglRegistry::Process().CreateShareGroup(CqdString(name)); }

bool RemoveShareGroup(const char* name) { return CqdglRegistry::Process().RemoveShareGroup(CqdString(name)); }

// ---- The port

CqdglPort::CqdglPort(CqdglPlatform& platform, CqdglRegistry* registry)
    : m_platform(platform), m_registry(registry ? *registry : CqdglRegistry::Process()) {}

CqdglPort::~CqdglPort() { Detach(); }

bool CqdglPort::MakeCurrent() { return m_context && m_surface && m_context->MakeCurrent(*m_surface); }

bool CqdglPort::IsCurrent() {
    // Both checks are needed: ports of a shared class have the same context, which may be current
    // on another port's window.
    return m_context && m_surface && m_context->IsCurrent() && m_platform.IsCurrentSurface(*m_surface);
}

bool CqdglPort::IsValid() { return m_surface && m_context && m_context->IsValid(); }

const CoglContext* CqdglPort::GetContext() const { return m_context; }

CoglContext* CqdglPort::GetContext() { return m_context; }

CqdglListSpace* CqdglPort::GetGLListSpace() const { return m_context ? m_context->GetGLListSpace() : nullptr; }

bool CqdglPort::SwapBuffers() { return m_context && m_surface && m_context->SwapOrFlush(*m_surface); }

namespace {

// Holds a context class for the length of one attach; a temporary class dies with it.
class ClassHold {
public:
    // For a temporary class this is the first reference, and the destructor's Release deletes it
    // on whichever path Attach returns. For a registered class the pair cancels out.
    explicit ClassHold(CqdglPort::ContextClass* contextClass) : m_class(contextClass) { m_class->AddRef(); }
    ~ClassHold() { m_class->Release(); }
    ClassHold(const ClassHold&) = delete;
    ClassHold& operator=(const ClassHold&) = delete;
    CqdglPort::ContextClass& operator*() const { return *m_class; }
    CqdglPort::ContextClass* operator->() const { return m_class; }

private:
    CqdglPort::ContextClass* m_class;
};

}  // namespace

bool CqdglPort::Attach(CqdglSurface* surface, const char* className) {
    if (m_surface || m_context || !surface) return false;
    m_className = CqdString(className ? className : "");
    m_shareGroupName = CqdString();

    CqdglPort::ContextClass* registered = m_registry.FindContextClass(m_className);
    // A temporary class is gone when Attach returns, while the context made under it lives on
    // through the port's own reference.
    ClassHold contextClass(registered ? registered : new ContextClass(ContextClassAttributes()));

    if (contextClass->shared && !contextClass->contexts.empty()) {
        // Every window of a shared class draws with its first context.
        if (!m_platform.SetPixelFormat(*surface, contextClass->pixelFormat.GetIndex(), contextClass->descriptor))
            return false;
        // No format has to be chosen here: the attach that made this context already stored it in
        // the class.
        m_context = *contextClass->contexts.begin();
        m_context->AddRef();
    } else {
        // The class's own format wins, then the best match for its description, then the port's
        // default. If ChoosePixelFormat gives 0 and the default gives 3, the class gets format 3;
        // if both give 0, the attach fails.
        if (!contextClass->pixelFormat.IsValid()) {
            int index = 0;
            if (contextClass->descriptor.IsSet())
                index = m_platform.ChoosePixelFormat(*surface, contextClass->descriptor);
            if (index <= 0) index = ChooseDefaultPixelFormat(*surface);
            if (index <= 0) return false;
            // Stored in the class, so later ports of a registered class skip the choice and get
            // the same format.
            contextClass->pixelFormat = CqxPixelFormat(index);
        }
        const int index = contextClass->pixelFormat.GetIndex();
        // The class keeps the format's actual description.
        m_platform.DescribePixelFormat(*surface, index, contextClass->descriptor);
        // Has to precede Create below, since the platform makes a context for the format the
        // surface already has.
        if (!m_platform.SetPixelFormat(*surface, index, contextClass->descriptor)) return false;

        ShareGroup* group = nullptr;
        CqxglContext* partner = nullptr;
        if (contextClass->hasShareGroup) {
            // Makes sure the group exists, so the lookup that follows finds it: hasShareGroup is
            // set only for a non-empty name, the one kind CreateShareGroup refuses.
            m_registry.CreateShareGroup(contextClass->shareGroupName);
            group = m_registry.FindShareGroup(contextClass->shareGroupName);
            // Contexts share lists only within one pixel format.
            if (group->pixelFormat.IsValid() && !(group->pixelFormat == contextClass->pixelFormat)) return false;
            // One partner is enough to name the whole group, as each earlier context was itself
            // created with a member as partner, unless it was the first.
            if (!group->contexts.empty()) partner = *group->contexts.begin();
        }
        auto* context = new CqxglContext(m_platform);
        // A failed context is deleted directly because no reference to it has been taken and no
        // set lists it yet.
        if (!context->Create(*surface, partner)) {
            delete context;
            return false;
        }
        m_context = context;
        m_context->AddRef();
        if (group) {
            // The first context to join fixes the group's format. With format 5 stored here, a
            // class using format 7 is turned away by the check above.
            group->pixelFormat = contextClass->pixelFormat;
            group->contexts.insert(m_context);
            m_shareGroupName = contextClass->shareGroupName;
        }
    }
    // Inserting a shared context that is already listed changes nothing, so the set holds each
    // context once however many ports use it.
    contextClass->contexts.insert(m_context);
    if (contextClass->keepContext && contextClass->shared && !contextClass->keptContext) {
        // Taken once per class. With this extra reference the count stays above 1 when the last
        // port detaches, so the context remains listed and the next attach picks it up.
        m_context->AddRef();
        contextClass->keptContext = m_context;
    }
    // Every failing return comes before m_context is set, so a failed attach leaves both pointers
    // null and the port can try again.
    m_surface = surface;
    return true;
}

void CqdglPort::Detach() {
    // Comes before the release so that a context destroyed below can go while it is current. The
    // result is ignored: detaching goes on regardless.
    if (IsValid()) MakeCurrent();
    if (m_context) {
        CqxglContext* context = m_context;
        // Tested before Release, after which the pointer may be dangling. Two ports on one context
        // make a count of 2: the first to detach only drops its reference, the second finds 1 and
        // unlists the context.
        if (context->GetRefCount() <= 1) {
            // The context dies with this reference: it leaves its class and its group.
            if (ContextClass* contextClass = m_registry.FindContextClass(m_className))
                contextClass->contexts.erase(context);
            if (ShareGroup* group = m_registry.FindShareGroup(m_shareGroupName)) {
                group->contexts.erase(context);
                // The group's pixel format goes with it, so the next attach under this name may
                // start the group with a different format.
                if (group->contexts.empty()) m_registry.RemoveShareGroup(m_shareGroupName);
            }
        }
        context->Release();
    }
    // With both pointers null a second Detach does nothing, which lets the destructor follow an
    // explicit call, and Attach accepts the port again.
    m_context = nullptr;
    m_surface = nullptr;
}

// ---- Fonts and icons of the list space

namespace {

// Result is deduced from none alone, so the literal passed sets the return type: 0u keeps a list
// base unsigned, while false would squeeze it into a bool.
template <typename Result, typename Call>
Result WithSpace(CqdglListSpace* space, Result none, Call call) {
    return space ? call(*space) : none;
}

}  // namespace

std::uint32_t CqdglPort::CreateBitmapFont(int pointSize, const char* faceName) {
    return WithSpace(GetGLListSpace(), 0u, [&](auto& s) { return s.CreateBitmapFont(pointSize, faceName); });
}

std::uint32_t CqdglPort::FindBitmapFont(int pointSize, const char* faceName) {
    return WithSpace(GetGLListSpace(), 0u, [&](auto& s) { return s.FindBitmapFont(pointSize, faceName); });
}

bool CqdglPort::ReleaseBitmapFont(std::uint32_t listBase) {
    return WithSpace(GetGLListSpace(), false, [&](auto& s) { return s.ReleaseBitmapFont(listBase); });
}

bool CqdglPort::HasBitmapFont(std::uint32_t listBase) {
    return WithSpace(GetGLListSpace(), false, [&](auto& s) { return s.HasBitmapFont(listBase); });
}

int CqdglPort::GetBitmapFontSize(std::uint32_t listBase) {
    return WithSpace(GetGLListSpace(), 0, [&](auto& s) { return s.GetBitmapFontSize(listBase); });
}

int CqdglPort::CreateGLIcon(int resourceId, int width, int height) {
    return WithSpace(GetGLListSpace(), 0, [&](auto& s) { return s.CreateGLIcon(resourceId, width, height); });
}

int CqdglPort::FindGLIcon(int resourceId, int width, int height) {
    return WithSpace(GetGLListSpace(), 0, [&](auto& s) { return s.FindGLIcon(resourceId, width, height); });
}

bool CqdglPort::ReleaseGLIcon(int id) {
    return WithSpace(GetGLListSpace(), false, [&](auto& s) { return s.ReleaseGLIcon(id); });
}

bool CqdglPort::HasGLIcon(int id) {
    return WithSpace(GetGLListSpace(), false, [&](auto& s) { return s.HasGLIcon(id); });
}

void CqdglPort::DrawGLIcon(int id) {
    // Returns nothing, so there is no fallback value to hand to WithSpace.
    if (CqdglListSpace* space = GetGLListSpace()) space->DrawGLIcon(id);
}
