// The quantisation of the values that the file carries as rounded multiples of a step: the
// geometry of model resources (positions, normals, texture coordinates) and the key frames of
// motions. A writer codes a value as a magnitude and sign bits against a prediction and then keeps
// the value a reader decodes; the reader decodes with the same functions, so both sides hold the
// same floats bit for bit.
#pragma once

#include <cstdint>

#include "w3d/W3dBlockRecords.h"

// The geometry steps of a quality (at most 1000) for a model of the given bounding radius; a
// radius that is not a positive number counts as 1.
W3dQuantisation W3dGeometrySteps(uint32_t quality, float radius);

// round(|difference| / step): add 0.5 and truncate; 0 for a value that is not a number, and at
// most 0xFFFFFFFF.
uint32_t W3dQuantiseMagnitude(double difference, double step);
// prediction + or - magnitude x step.
float W3dDequantise(float prediction, bool negative, uint32_t magnitude, float step);

// Codes n values (at most 3) against a prediction: C8 sign bits (bit k set when value k is below its
// prediction) in the sign context, then each rounded magnitude as a C32 in the value context.
// `decoded` receives what a reader decodes.
IFXResultCode W3dWriteQuantised(IFXBitStream* stream, uint32_t signContext, uint32_t valueContext, const float* value,
                                const float* prediction, int n, float step, float* decoded);

// A normal coded against a predicted normal: sign bits (x, y, z), a cosine count and an angle
// count in the frame around the prediction.
struct W3dNormalCode {
    uint8_t signs = 0;
    uint32_t cosine = 0;
    uint32_t angle = 0;
};
W3dNormalCode W3dEncodeNormal(const float prediction[3], const float normal[3], const W3dQuantisation& steps);
// The static context the angle count is coded in; it depends on the cosine count only.
uint32_t W3dNormalAngleContext(uint32_t cosine, const W3dQuantisation& steps);
void W3dDecodeNormal(const float prediction[3], const W3dNormalCode& code, const W3dQuantisation& steps,
                     float out[3]);

// Motion: the rotation that turns `from` into `to` (quaternions, scalar first), and its inverse.
void W3dRotationBetween(const float from[4], const float to[4], float delta[4]);
// from x delta, normalised.
void W3dApplyRotation(const float from[4], const float delta[4], float to[4]);
// The scalar part of a unit quaternion whose vector part is known, with the given sign.
float W3dQuaternionScalar(float x, float y, float z, bool negative);
