// Small value types of the writer's scene model.
#pragma once

struct IFXColor {
    float r = 0, g = 0, b = 0, a = 1.0f;
};

struct IFXVector3 {
    float x = 0, y = 0, z = 0;
};

// A bounding sphere: centre and radius.
struct IFXSphere {
    float x = 0, y = 0, z = 0, radius = 0;
};
