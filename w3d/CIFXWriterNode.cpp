/*
 * Writes one block for each node it is given, and for a model also the parameter blocks of its
 * modifiers. The interfaces the entry answers decide whether it becomes a light, model, view or
 * group block; all four start with the head that ComposeHead fills. References to other objects
 * are stored as palette names, so a failed name lookup fails the node. CIFXWriterNode passes a
 * model's modifiers to a temporary CIFXWriterModifierParam and moves the resulting blocks into its
 * own queue, behind the model's block.
 */
#include "w3d/CIFXWriterNode.h"

#include "w3d/IFXLight.h"
#include "w3d/IFXModel.h"
#include "w3d/IFXNode.h"
#include "w3d/IFXUserPropertyList.h"
#include "w3d/W3dBlockType.h"
#include "w3d/W3dModifierRecords.h"

namespace {

IFXResultCode ComposeHead(IFXNode* node, IFXSceneGraph* sceneGraph, const CIFXStringBuffer* name, W3dNodeHead* head) {
    head->name = name->ToString();
    IFXNode* parent = nullptr;
    IFXResultCode rc = node->GetParent(&parent);
    if (IFXFAILURE(rc)) return rc;
    // A node without a parent is no error; the parent name in the head simply stays unset.
    if (parent) {
        // The palette looks entries up by component, so the parent is first asked for its
        // IFXComponent interface.
        IFXPtr<IFXComponent> identity;
        rc = IFXQuery(parent, identity);
        if (IFXSUCCESS(rc)) rc = W3dPaletteNameOf(sceneGraph, IFX_PALETTE_NODE, identity.Get(), &head->parent);
        if (IFXFAILURE(rc)) return rc;
    }
    IFXPtr<IFXUserPropertyList> properties;
    rc = node->GetUserPropertyList(properties.Receive());
    CIFXStringBuffer text;
    if (IFXSUCCESS(rc)) rc = properties->GetText(&text);
    if (IFXFAILURE(rc)) return rc;
    head->properties = text.ToString();
    return node->GetLocalMatrix(head->matrix);
}

// A model's resource, style and shader by name.
IFXResultCode ComposeModel(IFXModel* model, IFXSceneGraph* sceneGraph, W3dModelNodeRecord* record) {
    uint32_t resource = 0, shader = 0;
    IFXResultCode rc = model->GetResourceId(&resource);
    // A model may lack a resource, in which case the record's resource name stays unset. The
    // shader has no such exception: its id must lead to a name.
    if (IFXSUCCESS(rc) && resource != IFXModel::kNone)
        rc = W3dPaletteName(sceneGraph, IFX_PALETTE_MODEL, resource, &record->resource);
    CIFXStringBuffer style;
    if (IFXSUCCESS(rc)) rc = model->GetStyleName(&style);
    if (IFXSUCCESS(rc)) rc = model->GetVisibility(&record->visibility);
    if (IFXSUCCESS(rc)) rc = model->GetShaderId(&shader);
    if (IFXSUCCESS(rc)) rc = W3dPaletteName(sceneGraph, IFX_PALETTE_SHADER, shader, &record->shader);
    record->style = style.ToString();
    return rc;
}

IFXResultCode ComposeView(const W3dViewSettings& view, IFXSceneGraph* sceneGraph, W3dViewNodeRecord* record) {
    // Bits 0 and 1 hold projectionMode, bit 2 tells whether thirdMode is positive, and bits 3 and
    // 4 hold fourthMode. The values 1, 2 and 2 give 1 + 4 + 16 = 21. The masks stop an oversized
    // mode from spilling into its neighbours.
    record->modeWord = (view.projectionMode & 3) | (view.thirdMode > 0 ? 4u : 0u) | ((view.fourthMode & 3) << 3);
    record->nearValue = view.nearValue;
    record->farValue = view.farValue;
    record->value = view.value;
    std::copy(view.pair1, view.pair1 + 2, record->pair1);
    std::copy(view.pair2, view.pair2 + 2, record->pair2);
    // Each optional attribute has a bit of its own, named in hexadecimal by its field: has4000
    // together with has100 gives 0x4100.
    record->flagWord = (view.has4000 ? 0x4000u : 0) | (view.has200 ? 0x200u : 0) | (view.has100 ? 0x100u : 0) |
                       (view.has400 ? 0x400u : 0);
    static constexpr uint32_t kDefault4000[4] = {0, 0, 0, 0x3F800000};
    // Without the attribute the record gets these fixed words and not whatever the settings hold.
    const uint32_t* values4000 = view.has4000 ? view.attribute4000 : kDefault4000;
    std::copy(values4000, values4000 + 4, record->attribute4000);
    std::copy(view.attribute200, view.attribute200 + 4, record->attribute200);
    record->attribute100 = view.attribute100;
    record->attribute400 = view.attribute400;
    for (int i = 0; i < 3; ++i) {
        // An empty slot keeps its position with an unset name, so the index of the remaining nodes
        // does not shift.
        if (!view.nodes[i]) continue;
        const IFXResultCode rc = W3dPaletteNameOf(sceneGraph, IFX_PALETTE_NODE, view.nodes[i], &record->nodes[i]);
        if (IFXFAILURE(rc)) return rc;
    }
    record->value2 = view.value2;
    std::copy(view.quad, view.quad + 4, record->quad);
    std::copy(view.last, view.last + 2, record->last);
    return IFX_OK;
}

}  // namespace

IFXResultCode CIFXWriterNode::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXWriter>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXWriterNode::Write(IFXComponent* entry, const CIFXStringBuffer* name) {
    if (!IsInitialized() || !entry || !name) return IFX_E_UNSUPPORTED;
    IFXPtr<IFXLight> light;
    IFXPtr<IFXModel> model;
    IFXPtr<IFXRecordSource<W3dViewSettings>> view;
    IFXPtr<IFXNode> node;
    // The specific interfaces are tried before the plain node, because the last case accepts
    // anything that is a node and would turn lights and models into groups. At most one of light,
    // model and view ends up set, and the code below branches on that.
    if (IFXSUCCESS(IFXQuery(entry, light))) {
        node.Reset(light.Get());
    } else if (IFXSUCCESS(IFXQuery(entry, model))) {
        node.Reset(model.Get());
    } else if (IFXSUCCESS(IFXQuery(entry, view))) {
        // The view settings interface is no node itself, unlike those of lights and models, so the
        // node has to be queried separately.
        if (IFXFAILURE(IFXQuery(entry, node))) return IFX_E_UNSUPPORTED;
    } else if (IFXFAILURE(IFXQuery(entry, node))) {
        return IFX_E_UNSUPPORTED;
    }
    IFXPtr<IFXSceneGraph> sceneGraph;
    IFXResultCode rc = node->GetSceneGraph(sceneGraph.Receive());
    if (IFXFAILURE(rc)) return rc;
    W3dNodeHead head;
    rc = ComposeHead(node.Get(), sceneGraph.Get(), name, &head);
    if (IFXFAILURE(rc)) return rc;

    if (light) {
        W3dLightNodeRecord record{head, {}};
        uint32_t resource = 0;
        rc = light->GetLightResourceId(&resource);
        if (IFXSUCCESS(rc)) rc = W3dPaletteName(sceneGraph.Get(), IFX_PALETTE_LIGHT, resource, &record.resource);
        return IFXFAILURE(rc) ? rc : QueueRecord(record, W3D_BLOCK_LIGHT_NODE);
    }
    if (model) {
        W3dModelNodeRecord record;
        record.head = head;
        rc = ComposeModel(model.Get(), sceneGraph.Get(), &record);
        if (IFXSUCCESS(rc)) rc = QueueRecord(record, W3D_BLOCK_MODEL_NODE);
        if (IFXFAILURE(rc)) return rc;
        // The model's own block is already queued here, so the parameter blocks come after it.
        return WriteModifierParameters(node.Get(), name);
    }
    if (view) {
        W3dViewSettings settings;
        W3dViewNodeRecord record;
        record.head = head;
        rc = view->GetRecord(&settings);
        if (IFXSUCCESS(rc)) rc = ComposeView(settings, sceneGraph.Get(), &record);
        return IFXFAILURE(rc) ? rc : QueueRecord(record, W3D_BLOCK_VIEW_NODE);
    }
    // Neither light, model nor view: the head alone is the whole record of a group.
    return QueueRecord(head, W3D_BLOCK_GROUP_NODE);
}

IFXResultCode CIFXWriterNode::WriteModifierParameters(IFXNode* node, const CIFXStringBuffer* name) {
    IFXPtr<IFXModifier> modifier;
    IFXResultCode rc = node->GetModifierChain(modifier.Receive());
    // A model without modifiers ends here with success and no further blocks.
    if (IFXFAILURE(rc) || !modifier) return rc;
    // This writer lives only for the one call and gathers its blocks in its own queue, which is
    // emptied below before it goes away.
    IFXPtr<IFXWriter> parameters;
    rc = IFXCreate(CLSID_CIFXWriterModifierParam, parameters);
    if (IFXSUCCESS(rc)) rc = parameters->Initialize(m_coreServices.Get());
    if (IFXFAILURE(rc)) return rc;
    while (modifier && IFXSUCCESS(rc)) {
        // Each modifier is written under the model's name. One with no known settings returns
        // IFX_E_UNSUPPORTED, which ends the walk and reaches the caller through rc.
        rc = parameters->Write(modifier.Get(), name);
        if (IFXFAILURE(rc)) break;
        IFXPtr<IFXModifier> next;
        rc = modifier->GetNextModifier(next.Receive());
        modifier = std::move(next);
    }
    // The blocks written before a failure still follow the model's block.
    for (;;) {
        IFXPtr<IFXDataBlock> block;
        const IFXResultCode taken = parameters->GetNextBlock(block.Receive());
        if (IFXFAILURE(taken)) return taken;
        if (block) {
            const IFXResultCode added = m_queue->Append(block.Get());
            if (IFXFAILURE(added)) return added;
        }
        // The block was appended above, as the last one can come together with IFX_W_WRITER_DONE.
        if (taken == IFX_W_WRITER_DONE || !block) break;
    }
    return rc;
}

IFXResultCode CIFXWriterModifierParam::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXWriter>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

namespace {

// Tells two outcomes apart: answered stays false, with IFX_OK, when the entry lacks the interface,
// and is true when it has it, with the result of reading the settings. The iid must belong to
// Settings, since the cast from the untyped pointer cannot check it.
template <class Settings>
IFXResultCode ParameterRecord(IFXComponent* entry, const IFXGUID& iid, const CIFXStringBuffer* name,
                              W3dModifierParamRecord<Settings>* record, bool* answered) {
    void* out = nullptr;
    *answered = false;
    if (IFXFAILURE(entry->QueryInterface(iid, &out))) return IFX_OK;
    // The successful query already counted a reference; Adopt takes that one over, so it is
    // released exactly once.
    IFXPtr<IFXRecordSource<Settings>> source = IFXPtr<IFXRecordSource<Settings>>::Adopt(
        static_cast<IFXRecordSource<Settings>*>(out));
    *answered = true;
    record->name = name->ToString();
    return source->GetRecord(&record->settings);
}

}  // namespace

IFXResultCode CIFXWriterModifierParam::Write(IFXComponent* entry, const CIFXStringBuffer* name) {
    if (!IsInitialized() || !entry || !name) return IFX_E_UNSUPPORTED;
    bool answered = false;
    W3dModifierParamRecord<W3dGeneratorParamSettings> generator;
    IFXResultCode rc = ParameterRecord(entry, W3dGeneratorParamSettings::kIID, name, &generator, &answered);
    // The first kind of settings that the entry answers decides the block. A failure to read them
    // is returned and does not lead on to the next kind.
    if (answered) return IFXFAILURE(rc) ? rc : QueueRecord(generator, W3D_BLOCK_MODIFIER_PARAM_GENERATOR);

    W3dModifierParamRecord<W3dSkeletonParamSettings> skeleton;
    // The skeleton settings can be reached under two ids. The second is tried only if the first is
    // not answered, so a modifier that knows both still yields one block.
    for (const IFXGUID* iid : {&W3dSkeletonParamSettings::kIID, &W3dSkeletonParamSettings::kIIDAlt}) {
        rc = ParameterRecord(entry, *iid, name, &skeleton, &answered);
        if (!answered) continue;
        if (IFXFAILURE(rc)) return rc;
        // The entries go into the file last first.
        std::reverse(skeleton.settings.entries.begin(), skeleton.settings.entries.end());
        return QueueRecord(skeleton, W3D_BLOCK_MODIFIER_PARAM_SKELETON);
    }

    W3dModifierParamRecord<W3dPhysicsParamSettings> physics;
    rc = ParameterRecord(entry, W3dPhysicsParamSettings::kIID, name, &physics, &answered);
    if (answered) return IFXFAILURE(rc) ? rc : QueueRecord(physics, W3D_BLOCK_MODIFIER_PARAM_PHYSICS);
    return IFX_E_UNSUPPORTED;
}
