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
    return DefaultFactory();
}
