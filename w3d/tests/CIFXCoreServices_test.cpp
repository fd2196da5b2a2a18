/*
 * Checks how the core services object creates its services, hands them out and goes away.
 * Initialize makes eight components in a fixed order, and until it has succeeded the getters
 * answer IFX_E_NOT_INITIALIZED. Others reach the root through a forwarding reference, which does
 * not keep it alive and answers the same error once it is gone. A fake creator records the class
 * ids asked for and can fail at a chosen one, while one test uses the regular component table.
 */
#include "w3d/CIFXCoreServices.h"

#include <gtest/gtest.h>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXPalette.h"
#include "w3d/tests/W3dFakes.h"

namespace {

IFXPtr<IFXCoreServices> MakeCoreServices(FakeCreator* creator) {
    IFXPtr<IFXCoreServices> services;
    EXPECT_EQ(IFXCreate(CLSID_CIFXCoreServices, services), IFX_OK);
    // The creator can be set only on the concrete class, hence the cast, and it must be set before
    // Initialize asks for components. Without one, the regular component table is used. The tests
    // declare the creator before the services, so it is destroyed after them.
    if (creator) static_cast<CIFXCoreServices*>(services.Get())->SetComponentCreator(creator->Function());
    return services;
}

TEST(CIFXCoreServicesTest, NothingIsServedBeforeInitialize) {
    IFXPtr<IFXCoreServices> services = MakeCoreServices(nullptr);
    IFXPtr<IFXSceneGraph> sceneGraph;
    EXPECT_EQ(services->GetSceneGraph(IFXSceneGraph::kIID, sceneGraph.ReceiveAny()), IFX_E_NOT_INITIALIZED);
    IFXPtr<IFXCoreServices> reference;
    EXPECT_EQ(services->GetReference(reference.Receive()), IFX_E_NOT_INITIALIZED);
    uint32_t setting = 0;
    EXPECT_EQ(services->GetSetting(&setting), IFX_E_NOT_INITIALIZED);
    EXPECT_EQ(services->SetSetting(2), IFX_E_NOT_INITIALIZED);
}

TEST(CIFXCoreServicesTest, InitializeMakesEveryService) {
    FakeCreator creator;
    IFXPtr<IFXCoreServices> services = MakeCoreServices(&creator);
    ASSERT_EQ(services->Initialize(), IFX_OK);
    // The forwarding reference comes first, so it exists by the time the scene graph, which holds
    // it, is made.
    const IFXGUID order[] = {CLSID_CIFXCoreServicesRef,  CLSID_CIFXScheduler,       CLSID_CIFXSceneGraph,
                             CLSID_CIFXTextureManager,   CLSID_CIFXDataBlockQueue,  CLSID_CIFXMoaImageTools,
                             CLSID_CIFXMoaLanguageTools, CLSID_CIFXTextureIdManager};
    // The sizes must match before the loop indexes asked, and a component created twice would show
    // here.
    ASSERT_EQ(creator.asked.size(), std::size(order));
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_TRUE(creator.asked[i] == order[i]) << i;

    IFXPtr<IFXSceneGraph> sceneGraph;
    ASSERT_EQ(services->GetSceneGraph(IFXSceneGraph::kIID, sceneGraph.ReceiveAny()), IFX_OK);
    IFXPtr<IFXPalette> palette;
    EXPECT_EQ(sceneGraph->GetPalette(IFX_PALETTE_NODE, palette.Receive()), IFX_OK);
    IFXPtr<IFXPalette> notAnswered;
    // The requested interface id is passed on to the service, so an existing scene graph still
    // refuses an interface it lacks and leaves the pointer empty.
    EXPECT_EQ(services->GetSceneGraph(IFXPalette::kIID, notAnswered.ReceiveAny()), IFX_E_UNSUPPORTED);
    EXPECT_FALSE(notAnswered);
    IFXPtr<IFXImageTools> tools;
    EXPECT_EQ(services->GetImageTools(IFXImageTools::kIID, tools.ReceiveAny()), IFX_OK);
    IFXPtr<IFXLanguageTools> language;
    EXPECT_EQ(services->GetLanguageTools(IFXLanguageTools::kIID, language.ReceiveAny()), IFX_OK);
    IFXPtr<IFXDataBlockQueue> queue;
    EXPECT_EQ(services->GetDataBlockQueue(IFXDataBlockQueue::kIID, queue.ReceiveAny()), IFX_OK);
    IFXPtr<IFXScheduler> scheduler;
    EXPECT_EQ(services->GetScheduler(IFXScheduler::kIID, scheduler.ReceiveAny()), IFX_OK);
    EXPECT_EQ(services->GetSceneGraph(IFXSceneGraph::kIID, nullptr), IFX_E_INVALID_POINTER);
    uint32_t setting = 0;
    EXPECT_EQ(services->GetSetting(&setting), IFX_OK);
    // The setting starts at 1 after Initialize. It is changed to 5 next, so that the read through
    // the reference below cannot pass on the default.
    EXPECT_EQ(setting, 1u);
    EXPECT_EQ(services->SetSetting(5), IFX_OK);
    // The scene graph holds the forwarding reference, which answers for the root.
    IFXPtr<IFXCoreServices> held;
    ASSERT_EQ(sceneGraph->GetCoreServices(held.Receive()), IFX_OK);
    EXPECT_NE(held.Get(), services.Get());
    EXPECT_EQ(held->GetSetting(&setting), IFX_OK);
    EXPECT_EQ(setting, 5u);
}

TEST(CIFXCoreServicesTest, AServiceThatCannotBeMadeLeavesNothingServed) {
    const IFXGUID* failing[] = {&CLSID_CIFXCoreServicesRef,  &CLSID_CIFXScheduler,       &CLSID_CIFXSceneGraph,
                                &CLSID_CIFXTextureManager,   &CLSID_CIFXDataBlockQueue,  &CLSID_CIFXMoaImageTools,
                                &CLSID_CIFXMoaLanguageTools, &CLSID_CIFXTextureIdManager};
    // Each of the eight classes fails once, so a stop is tested at each point of the creation
    // order.
    for (const IFXGUID* classId : failing) {
        FakeCreator creator;
        creator.failing = classId;
        IFXPtr<IFXCoreServices> services = MakeCoreServices(&creator);
        // Initialize returns IFX_OK even when a component could not be made, so a caller learns of
        // the failure only from the getters.
        EXPECT_EQ(services->Initialize(), IFX_OK);
        // Creation stops at the failing class.
        ASSERT_FALSE(creator.asked.empty());
        EXPECT_TRUE(creator.asked.back() == *classId);
        IFXPtr<IFXSceneGraph> sceneGraph;
        EXPECT_EQ(services->GetSceneGraph(IFXSceneGraph::kIID, sceneGraph.ReceiveAny()), IFX_E_NOT_INITIALIZED);
        IFXPtr<IFXCoreServices> reference;
        // The reference may already have been made before the failing class, but it is not handed
        // out either.
        EXPECT_EQ(services->GetReference(reference.Receive()), IFX_E_NOT_INITIALIZED);
    }
}

TEST(CIFXCoreServicesTest, TheComponentTableMakesEveryServiceItNeeds) {
    // With no creator set, the real components are made, so this also shows that their classes are
    // in the table.
    IFXPtr<IFXCoreServices> services = MakeCoreServices(nullptr);
    EXPECT_EQ(services->Initialize(), IFX_OK);
    IFXPtr<IFXSceneGraph> sceneGraph;
    EXPECT_EQ(services->GetSceneGraph(IFXSceneGraph::kIID, sceneGraph.ReceiveAny()), IFX_OK);
    IFXPtr<IFXLanguageTools> language;
    ASSERT_EQ(services->GetLanguageTools(IFXLanguageTools::kIID, language.ReceiveAny()), IFX_OK);
    W3dLanguageRecord record;
    // The language tools must be usable straight after Initialize, without further setup by the
    // caller.
    EXPECT_EQ(language->GetLanguage(&record), IFX_OK);
    IFXPtr<IFXImageTools> tools;
    EXPECT_EQ(services->GetImageTools(IFXImageTools::kIID, tools.ReceiveAny()), IFX_OK);
    IFXPtr<IFXDataBlockQueue> queue;
    EXPECT_EQ(services->GetDataBlockQueue(IFXDataBlockQueue::kIID, queue.ReceiveAny()), IFX_OK);
}

TEST(CIFXCoreServicesTest, TheReferenceAnswersNotInitializedOnceTheRootIsGone) {
    FakeCreator creator;
    IFXPtr<IFXCoreServices> services = MakeCoreServices(&creator);
    ASSERT_EQ(services->Initialize(), IFX_OK);
    IFXPtr<IFXCoreServices> reference;
    ASSERT_EQ(services->GetReference(reference.Receive()), IFX_OK);
    IFXPtr<IFXSceneGraph> sceneGraph;
    ASSERT_EQ(reference->GetSceneGraph(IFXSceneGraph::kIID, sceneGraph.ReceiveAny()), IFX_OK);
    // This drops the only counting reference to the root. The reference and the scene graph are
    // still held, so if either of them counted the root, it would live on and the next calls would
    // succeed.
    services = nullptr;
    uint32_t setting = 0;
    EXPECT_EQ(reference->GetSetting(&setting), IFX_E_NOT_INITIALIZED);
    IFXPtr<IFXSceneGraph> again;
    EXPECT_EQ(reference->GetSceneGraph(IFXSceneGraph::kIID, again.ReceiveAny()), IFX_E_NOT_INITIALIZED);
    // The scene graph outlives the root; its services are gone with the root.
    IFXPtr<IFXCoreServices> fromScene;
    // The scene graph still hands out its core services, because that object is the forwarding
    // reference and not the root.
    ASSERT_EQ(sceneGraph->GetCoreServices(fromScene.Receive()), IFX_OK);
    IFXPtr<IFXImageTools> tools;
    EXPECT_EQ(fromScene->GetImageTools(IFXImageTools::kIID, tools.ReceiveAny()), IFX_E_NOT_INITIALIZED);
}

TEST(CIFXCoreServicesRefTest, ForwardsNothingWithoutARootAndNeverInitializes) {
    IFXPtr<IFXCoreServicesRef> link;
    ASSERT_EQ(IFXCreate(CLSID_CIFXCoreServicesRef, link), IFX_OK);
    IFXPtr<IFXCoreServices> forwarding;
    ASSERT_EQ(IFXQuery(link.Get(), forwarding), IFX_OK);
    // Initialize belongs to the root. The reference refuses it with a different error from the one
    // for a missing root.
    EXPECT_EQ(forwarding->Initialize(), IFX_E_UNDEFINED);
    uint32_t setting = 0;
    EXPECT_EQ(forwarding->GetSetting(&setting), IFX_E_NOT_INITIALIZED);
    IFXPtr<IFXComponent> identity;
    ASSERT_EQ(IFXQuery(forwarding.Get(), identity), IFX_OK);
    // By the COM identity rule, asking any interface of an object for its base interface gives the
    // same pointer. Both sides are converted to IFXComponent before void, since pointers to
    // different bases of one object may differ in address.
    EXPECT_EQ(static_cast<void*>(identity.Get()), static_cast<void*>(static_cast<IFXComponent*>(link.Get())));
}

}  // namespace
