// Small scenes for the tests: a scene graph made and initialised on its own, and helpers to
// create components and put them into its palettes.
#pragma once

#include <gtest/gtest.h>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXNode.h"
#include "w3d/IFXPalette.h"
#include "w3d/IFXSceneGraph.h"

inline IFXPtr<IFXSceneGraph> MakeSceneGraph() {
    IFXPtr<IFXSceneGraph> sceneGraph;
    EXPECT_EQ(IFXCreate(CLSID_CIFXSceneGraph, sceneGraph), IFX_OK);
    EXPECT_EQ(sceneGraph->Initialize(nullptr), IFX_OK);
    return sceneGraph;
}

inline IFXPtr<IFXPalette> PaletteOf(IFXSceneGraph* sceneGraph, uint32_t number) {
    IFXPtr<IFXPalette> palette;
    EXPECT_EQ(sceneGraph->GetPalette(number, palette.Receive()), IFX_OK);
    return palette;
}

// Creates a component of the class, gives it the scene graph and stores it under the name.
template <class T>
IFXPtr<T> AddToScene(IFXSceneGraph* sceneGraph, uint32_t palette, const IFXGUID& classId, const char* name,
                     uint32_t* id = nullptr) {
    IFXPtr<T> made;
    EXPECT_EQ(IFXCreate(classId, made), IFX_OK);
    IFXPtr<IFXMarkable> markable;
    EXPECT_EQ(IFXQuery(made.Get(), markable), IFX_OK);
    markable->SetSceneGraph(sceneGraph);
    IFXPtr<IFXPalette> entries = PaletteOf(sceneGraph, palette);
    uint32_t entry = 0;
    EXPECT_EQ(entries->AddName(name, &entry), IFX_OK);
    EXPECT_EQ(entries->SetResource(entry, made.Get()), IFX_OK);
    if (id) *id = entry;
    return made;
}

inline IFXPtr<IFXNode> WorldOf(IFXSceneGraph* sceneGraph) {
    IFXPtr<IFXNode> world;
    EXPECT_EQ(IFXGetResourceAs(PaletteOf(sceneGraph, IFX_PALETTE_NODE).Get(), 0, world), IFX_OK);
    return world;
}

inline uint32_t IsMarked(IFXComponent* component) {
    IFXPtr<IFXMarkable> markable;
    EXPECT_EQ(IFXQuery(component, markable), IFX_OK);
    uint32_t marked = 7;
    EXPECT_EQ(markable->IsMarked(&marked), IFX_OK);
    return marked;
}
