// Records the geometry compiler hands over to a model resource and its model data, and which they
// then own: the compiled record of the meshes' resolution updates, the resolution controller that
// moves the meshes between resolutions, and the update record of the face adjacency. Their
// contents belong to the compiler; the model data and resource only keep them and free them.
#pragma once

#include <cstdint>

class IFXCompiledRecord {
public:
    virtual ~IFXCompiledRecord() = default;
};

class IFXResolutionController {
public:
    virtual ~IFXResolutionController() = default;
    // Moves the meshes to a resolution (clamped to the highest) and answers the one reached.
    virtual uint32_t SetResolution(uint32_t resolution) = 0;
    virtual uint32_t GetResolution() const = 0;
    virtual uint32_t GetMaxResolution() const = 0;
};

class IFXUpdateRecord {
public:
    virtual ~IFXUpdateRecord() = default;
};
