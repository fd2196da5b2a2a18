// The component protocol of the Shockwave 3D writer. Every object of the writer is a component:
// created through IFXCreateComponent by class identifier, reference counted, and reached only
// through interfaces named by interface identifiers. Every interface begins with AddRef, Release
// and QueryInterface; an object with several interfaces keeps one count for all of them.
//
// IFXPtr holds one counted reference and is how code of this folder keeps what it owns; raw
// interface pointers are used for what is not owned (a parent node, the scene graph).
// CIFXComponentImpl gives a class its count; the class answers QueryInterface itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "w3d/IFXGUID.h"
#include "w3d/IFXResult.h"

struct IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("DEC1B7A0-3DC7-11D3-81F4-0004AC2EDBCD");
    // The interface this one extends; an interface that extends another than IFXComponent
    // names it here, so that a query can be answered with any interface of the chain.
    using Base = IFXComponent;

    // Returns the new count.
    virtual uint32_t AddRef() = 0;
    // Returns the new count; at 0 the object is destroyed and must not be touched again.
    virtual uint32_t Release() = 0;
    // On success *out holds the interface asked for, with one more reference; otherwise null and
    // IFX_E_UNSUPPORTED (IFX_E_INVALID_POINTER for a null out).
    virtual IFXResultCode QueryInterface(const IFXGUID& iid, void** out) = 0;

protected:
    ~IFXComponent() = default;
};

// A counted reference. Receive() hands a T** to an operation that stores an interface with its
// reference; ReceiveAny() does the same for a void** out (QueryInterface, factories).
template <class T>
class IFXPtr {
public:
    IFXPtr() = default;
    IFXPtr(std::nullptr_t) {}
    // Takes a reference of its own.
    explicit IFXPtr(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    IFXPtr(const IFXPtr& other) : IFXPtr(other.m_p) {}
    IFXPtr(IFXPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~IFXPtr() { Reset(); }

    IFXPtr& operator=(const IFXPtr& other) {
        Reset(other.m_p);
        return *this;
    }
    IFXPtr& operator=(IFXPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    IFXPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    // Takes over a reference the caller already owns.
    static IFXPtr Adopt(T* p) {
        IFXPtr r;
        r.m_p = p;
        return r;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }

    void Reset(T* p = nullptr) {
        if (p) p->AddRef();
        T* old = std::exchange(m_p, p);
        if (old) old->Release();
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    T** Receive() {
        Reset();
        return &m_p;
    }

    class AnyReceiver {
    public:
        explicit AnyReceiver(IFXPtr& owner) : m_owner(owner) {}
        ~AnyReceiver() { m_owner.m_p = static_cast<T*>(m_value); }
        operator void**() { return &m_value; }

    private:
        IFXPtr& m_owner;
        void* m_value = nullptr;
    };
    // The value stored through the void** must have been a T* (QueryInterface stores exactly the
    // interface asked for, and the helpers below ask for T::kIID).
    AnyReceiver ReceiveAny() {
        Reset();
        return AnyReceiver(*this);
    }

private:
    T* m_p = nullptr;
};

// Asks a component for the interface T.
template <class T>
IFXResultCode IFXQuery(IFXComponent* from, IFXPtr<T>& to) {
    if (!from) {
        to.Reset();
        return IFX_E_INVALID_POINTER;
    }
    return from->QueryInterface(T::kIID, to.ReceiveAny());
}

// Stores an interface in a void** out with one more reference (the tail of a QueryInterface).
template <class T>
IFXResultCode IFXGrant(T* itf, void** out) {
    *out = itf;
    itf->AddRef();
    return IFX_OK;
}

// The interface of the chain from T up to IFXComponent that iid names, or null.
template <class T>
void* IFXInterfaceOf(T* itf, const IFXGUID& iid) {
    if (iid == T::kIID) return itf;
    if constexpr (std::is_same_v<T, IFXComponent>) {
        return nullptr;
    } else {
        static_assert(std::is_base_of_v<typename T::Base, T>);
        return IFXInterfaceOf<typename T::Base>(static_cast<typename T::Base*>(itf), iid);
    }
}

// Answers a query with itf or one of the interfaces it extends; false when iid names none.
template <class T>
bool IFXAnswer(T* itf, const IFXGUID& iid, void** out) {
    void* answer = IFXInterfaceOf(itf, iid);
    if (!answer) return false;
    *out = answer;
    itf->AddRef();
    return true;
}

inline IFXResultCode IFXRefuse(void** out) {
    if (out) *out = nullptr;
    return IFX_E_UNSUPPORTED;
}

// The count of a component with any number of interfaces; AddRef and Release here are the final
// overriders of every interface's slots.
template <class... Interfaces>
class CIFXComponentImpl : public Interfaces... {
public:
    CIFXComponentImpl() = default;
    CIFXComponentImpl(const CIFXComponentImpl&) = delete;
    CIFXComponentImpl& operator=(const CIFXComponentImpl&) = delete;

    uint32_t AddRef() override { return ++m_refCount; }
    uint32_t Release() override {
        if (m_refCount <= 1) {
            m_refCount = 0;
            delete this;
            return 0;
        }
        return --m_refCount;
    }
    uint32_t GetRefCount() const { return m_refCount; }

protected:
    virtual ~CIFXComponentImpl() = default;

private:
    uint32_t m_refCount = 0;
};

// The common factory: build the object with its count at 0, take a reference, ask it for the
// interface and drop the reference again, so an object whose interface is refused is destroyed at
// once and the caller receives null.
template <class T>
IFXResultCode IFXMakeComponent(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = nullptr;
    T* object = nullptr;
    try {
        object = new T();
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    object->AddRef();
    const IFXResultCode rc = object->QueryInterface(iid, out);
    object->Release();
    return rc;
}

// The one creation function of the writer (C linkage, exported by both programs): looks the class
// identifier up in the component table and calls that class's factory.
extern "C" IFXResultCode IFXCreateComponent(const IFXGUID& classId, const IFXGUID& iid, void** out);

// How a component that builds others creates them: IFXCreateComponent unless a host (or a test)
// supplies its own, for example to hand in other tools or to make a creation fail.
using IFXComponentCreator = std::function<IFXResultCode(const IFXGUID& classId, const IFXGUID& iid, void** out)>;

// IFXCreateComponent asking for the interface T.
template <class T>
IFXResultCode IFXCreate(const IFXGUID& classId, IFXPtr<T>& out) {
    return IFXCreateComponent(classId, T::kIID, out.ReceiveAny());
}
