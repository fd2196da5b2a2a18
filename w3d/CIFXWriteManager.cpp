/*
 * Runs a save in two stages. First the selected palettes are walked and each marked entry goes to
 * a writer, which keeps the resulting blocks in a queue of its own. Then FillQueue moves the
 * blocks of all writers into one priority queue, from which WriteFile feeds the block writer.
 * Initialize must come before Write and SetQuality, because it creates the writers both rely on. A
 * failure at any step ends the save and is returned to the caller.
 */
#include "w3d/CIFXWriteManager.h"

#include <cfenv>

#include "w3d/IFXBitStream.h"
#include "w3d/IFXClassIds.h"
#include "w3d/IFXCoreServices.h"
#include "w3d/IFXLanguageTools.h"
#include "w3d/IFXPalette.h"
#include "w3d/IFXSceneGraph.h"
#include "w3d/W3dBlockType.h"

namespace {

// Quantised values in the file must not depend on a rounding mode a caller left behind.
class RoundToNearest {
public:
    // The rounding mode belongs to the calling thread's floating-point state, so the destructor
    // puts the caller's mode back on every return path.
    RoundToNearest() : m_saved(std::fegetround()) { std::fesetround(FE_TONEAREST); }
    ~RoundToNearest() { std::fesetround(m_saved); }
    // A copy would restore the saved mode a second time, possibly while another guard is still
    // active.
    RoundToNearest(const RoundToNearest&) = delete;
    RoundToNearest& operator=(const RoundToNearest&) = delete;

private:
    int m_saved;
};

}  // namespace

IFXResultCode CIFXWriteManager::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXWriteManager>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXWriteManager::Initialize(IFXCoreServices* coreServices) {
    RoundToNearest mode;
    if (!coreServices) return IFX_E_INVALID_POINTER;
    if (m_coreServices) return IFX_E_ALREADY_INITIALIZED;
    m_coreServices.Reset(coreServices);
    static constexpr struct {
        Writer writer;
        const IFXGUID* classId;
    } kOrder[] = {
        {kMotion, &CLSID_CIFXWriterMotion}, {kLight, &CLSID_CIFXWriterLight},   {kMaterial, &CLSID_CIFXWriterMaterial},
        {kMisc, &CLSID_CIFXWriterMisc},     {kModel, &CLSID_CIFXWriterModel},   {kNode, &CLSID_CIFXWriterNode},
        {kShader, &CLSID_CIFXWriterShader}, {kTexture, &CLSID_CIFXWriterTexture},
    };
    // Each entry pairs a slot of m_writers with the class that fills it, so the order of the table
    // is free but each Writer value needs an entry. A slot left empty would be dereferenced later
    // by the passes or by FillQueue.
    for (const auto& w : kOrder) {
        IFXResultCode rc = IFX_OK;
        if (!m_writers[w.writer]) rc = IFXCreate(*w.classId, m_writers[w.writer]);
        if (IFXSUCCESS(rc)) rc = m_writers[w.writer]->Initialize(coreServices);
        if (IFXFAILURE(rc)) return rc;
    }
    return IFX_OK;
}

IFXResultCode CIFXWriteManager::SetQuality(uint32_t quality, uint32_t flags) {
    IFXResultCode rc = IFX_OK;
    // Bit 1 of flags selects the motion writer and bit 2 the model writer, so 3 sets both. Without
    // either bit nothing changes and the result is IFX_OK.
    for (const auto& [flag, writer] : {std::pair{1u, kMotion}, std::pair{2u, kModel}}) {
        if (!(flags & flag)) continue;
        if (!m_writers[writer]) return IFX_E_NOT_INITIALIZED;
        IFXPtr<IFXQualitySetting> setting;
        // The quality is not part of IFXWriter, so the writer is asked for its separate settings
        // interface.
        rc = IFXQuery(m_writers[writer].Get(), setting);
        if (IFXSUCCESS(rc)) rc = setting->SetQuality(quality);
        if (IFXFAILURE(rc)) return rc;
    }
    return rc;
}

IFXResultCode CIFXWriteManager::Write(IFXWriteBuffer* buffer, uint32_t flags) {
    RoundToNearest mode;
    if (!buffer) return IFX_E_INVALID_POINTER;
    if (!m_coreServices) return IFX_E_NOT_INITIALIZED;
    return WriteFile(buffer, flags);
}

IFXResultCode CIFXWriteManager::WriteFile(IFXWriteBuffer* buffer, uint32_t flags) {
    IFXPtr<IFXSceneGraph> sceneGraph;
    IFXResultCode rc = m_coreServices->GetSceneGraph(IFXSceneGraph::kIID, sceneGraph.ReceiveAny());
    IFXPtr<IFXBlockWriter> blocks;
    if (IFXSUCCESS(rc)) rc = IFXCreate(CLSID_CIFXBlockWriter, blocks);
    if (IFXSUCCESS(rc)) rc = blocks->Initialize(buffer);
    IFXPtr<IFXDataBlockQueue> queue;
    if (IFXSUCCESS(rc)) rc = IFXCreate(CLSID_CIFXBlockPriorityQueue, queue);
    if (IFXFAILURE(rc)) return rc;

    static constexpr struct {
        uint32_t flag;
        uint32_t palette;
        Writer writer;
    } kPasses[] = {
        {IFX_WRITE_MATERIALS, IFX_PALETTE_MATERIAL, kMaterial}, {IFX_WRITE_TEXTURES, IFX_PALETTE_TEXTURE, kTexture},
        {IFX_WRITE_SHADERS, IFX_PALETTE_SHADER, kShader},       {IFX_WRITE_MOTIONS, IFX_PALETTE_MOTION, kMotion},
        {IFX_WRITE_LIGHT_RESOURCES, IFX_PALETTE_LIGHT, kLight}, {IFX_WRITE_MODEL_RESOURCES, IFX_PALETTE_MODEL, kModel},
        {IFX_WRITE_NODES, IFX_PALETTE_NODE, kNode},
    };
    // Every pass reports its failure, the model resources' too: a resource the model writer
    // refuses would otherwise be missing from a file reported as written.
    for (const auto& pass : kPasses) {
        // A pass that is not selected leaves its writer without new blocks. FillQueue still drains
        // that writer, and the language block is queued whatever the flags say.
        if (!(flags & pass.flag)) continue;
        rc = PalettePass(sceneGraph.Get(), pass.palette, m_writers[pass.writer].Get());
        if (IFXFAILURE(rc)) return rc;
    }
    // This has to wait until the passes are over, since the writers hold their blocks back until
    // they are asked for them.
    rc = FillQueue(queue.Get());
    if (IFXFAILURE(rc)) return rc;

    for (;;) {
        IFXPtr<IFXDataBlock> block;
        const IFXResultCode taken = queue->GetNext(block.Receive());
        if (taken == IFX_E_QUEUE_EMPTY) return IFX_OK;
        if (IFXFAILURE(taken)) return taken;
        // The last block arrives together with IFX_W_LAST_BLOCK, so it is written before that code
        // is looked at. An empty queue is the other regular end.
        if (block) {
            rc = blocks->WriteBlock(block.Get());
            if (IFXFAILURE(rc)) return rc;
        }
        if (taken == IFX_W_LAST_BLOCK) return IFX_OK;
    }
}

IFXResultCode CIFXWriteManager::PalettePass(IFXSceneGraph* sceneGraph, uint32_t number, IFXWriter* writer) {
    IFXPtr<IFXPalette> palette;
    IFXResultCode rc = sceneGraph->GetPalette(number, palette.Receive());
    if (IFXFAILURE(rc)) return rc;
    uint32_t id = 0;
    // The loop variable rc is reused inside the body. That is harmless for a continue, because
    // Next overwrites it, and a failure in the body returns before Next is called.
    for (rc = palette->First(&id); IFXSUCCESS(rc); rc = palette->Next(&id)) {
        // Entry 0 is the palette's default, which no file carries.
        if (id == 0) continue;
        CIFXStringBuffer name;
        IFXPtr<IFXComponent> resource;
        rc = palette->GetName(id, &name);
        if (IFXSUCCESS(rc)) rc = palette->GetResource(id, resource.Receive());
        // An entry that has a name but no resource is skipped and does not fail the save.
        if (rc == IFX_E_PALETTE_NO_RESOURCE) continue;
        IFXPtr<IFXMarkable> markable;
        if (IFXSUCCESS(rc)) rc = IFXQuery(resource.Get(), markable);
        uint32_t marked = 0;
        if (IFXSUCCESS(rc)) rc = markable->IsMarked(&marked);
        if (IFXSUCCESS(rc) && marked == 1) rc = writer->Write(resource.Get(), &name);
        if (IFXFAILURE(rc)) return rc;
    }
    // Running off the end of the palette is the normal way out of the loop, so that one failure
    // code becomes success.
    return rc == IFX_E_PALETTE_END ? IFX_OK : rc;
}

IFXResultCode CIFXWriteManager::Drain(IFXWriter* writer, IFXDataBlockQueue* queue) {
    for (;;) {
        IFXPtr<IFXDataBlock> block;
        const IFXResultCode rc = writer->GetNextBlock(block.Receive());
        if (IFXFAILURE(rc)) return rc;
        if (!block) return IFX_OK;
        // The block is queued before the code is checked, since IFX_W_WRITER_DONE may come with a
        // last block. A writer that has nothing at all returns no block and ends the loop above.
        const IFXResultCode added = queue->Append(block.Get());
        if (IFXFAILURE(added)) return added;
        if (rc == IFX_W_WRITER_DONE) return IFX_OK;
    }
}

IFXResultCode CIFXWriteManager::FillQueue(IFXDataBlockQueue* queue) {
    IFXPtr<IFXLanguageTools> language;
    IFXResultCode rc = m_coreServices->GetLanguageTools(IFXLanguageTools::kIID, language.ReceiveAny());
    W3dLanguageRecord record;
    if (IFXSUCCESS(rc)) rc = language->GetLanguage(&record);
    IFXPtr<IFXBitStream> stream;
    if (IFXSUCCESS(rc)) rc = IFXCreate(CLSID_CIFXBitStream, stream);
    // The language record becomes the first block in the queue: its kind as one byte, then its
    // value as two.
    if (IFXSUCCESS(rc)) rc = stream->WriteU8(record.kind);
    if (IFXSUCCESS(rc)) rc = stream->WriteU16(record.value);
    IFXPtr<IFXDataBlock> block;
    if (IFXSUCCESS(rc)) rc = stream->GetDataBlock(block.Receive());
    if (IFXFAILURE(rc)) return rc;
    block->SetBlockType(W3D_BLOCK_LANGUAGE);
    block->SetPriority(0);
    rc = queue->Append(block.Get());

    // These four writers are emptied one after the other. A failed append of the language block
    // carries over in rc and skips them all.
    for (Writer w : {kNode, kLight, kMaterial, kShader})
        if (IFXSUCCESS(rc)) rc = Drain(m_writers[w].Get(), queue);
    if (IFXFAILURE(rc)) return rc;

    // Geometry, textures and motions take turns, one block each, so that the blocks of one
    // priority interleave.
    bool finished[3] = {};
    const Writer rounds[3] = {kModel, kTexture, kMotion};
    // If the model writer has blocks M1 and M2 and the other two have T1 and A1, the order of
    // appending is M1, T1, A1, M2. A writer that is done is passed over while the rest go on.
    while (!(finished[0] && finished[1] && finished[2])) {
        for (int i = 0; i < 3; ++i) {
            if (finished[i]) continue;
            IFXPtr<IFXDataBlock> next;
            const IFXResultCode taken = m_writers[rounds[i]]->GetNextBlock(next.Receive());
            if (IFXFAILURE(taken)) return taken;
            if (next) rc = queue->Append(next.Get());
            if (IFXFAILURE(rc)) return rc;
            // Checked after the append, because the final block can arrive together with
            // IFX_W_WRITER_DONE.
            if (taken == IFX_W_WRITER_DONE || !next) finished[i] = true;
        }
    }
    // No palette pass feeds this writer; its blocks are collected here, after those of the others.
    return Drain(m_writers[kMisc].Get(), queue);
}
