/*
 * Holds the process-wide mesh factory and scene form behind one mutex. Both live in function-local
 * statics, so they are constructed on first use, even when a registration runs during static
 * initialisation.
 */
#include "project/CqdMeshFactory.h"

#include <mutex>

namespace {
std::mutex& FactoryMutex() {
    static std::mutex mutex;
    return mutex;
}
CqdMeshFactory& DefaultFactory() {
    static CqdMeshFactory factory;
    return factory;
}
}  // namespace

void CqdSetDefaultMeshFactory(CqdMeshFactory factory) {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    DefaultFactory() = std::move(factory);
}

CqdMeshFactory CqdGetDefaultMeshFactory() {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    // The copy is made while the lock is held; the caller then runs it without the lock.
    return DefaultFactory();
}

namespace {
// Callers must hold FactoryMutex while they use the returned reference.
std::shared_ptr<const CqdSceneFileForm>& DefaultSceneForm() {
    static std::shared_ptr<const CqdSceneFileForm> form;
    return form;
}
}  // namespace

void CqdSetSceneFileForm(std::shared_ptr<const CqdSceneFileForm> form) {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    DefaultSceneForm() = std::move(form);
}

std::shared_ptr<const CqdSceneFileForm> CqdGetSceneFileForm() {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    return DefaultSceneForm();
}
