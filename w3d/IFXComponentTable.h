// The table of the writer's 130 components behind IFXCreateComponent, and the index that finds a
// class identifier in it. Entries of components this writer does not build have a factory that
// creates nothing and answers IFX_E_UNSUPPORTED.
#pragma once

#include <cstdint>
#include <span>

#include "w3d/IFXComponent.h"

using IFXComponentFactory = IFXResultCode (*)(const IFXGUID& iid, void** out);

struct IFXComponentEntry {
    const char* name;
    IFXGUID classId;
    uint32_t reserved;  // always 0
    IFXComponentFactory factory;
};

std::span<const IFXComponentEntry> IFXComponentTable();

// The index bucket of a class identifier: the sum of its four little-endian words, modulo 2^32,
// then modulo the 127 buckets.
constexpr uint32_t kIFXComponentBuckets = 127;
constexpr uint32_t IFXComponentBucket(const IFXGUID& id) {
    return (id.Word(0) + id.Word(1) + id.Word(2) + id.Word(3)) % kIFXComponentBuckets;
}

// The factory of every entry the writer does not build.
IFXResultCode IFXRefuseComponent(const IFXGUID& iid, void** out);
