// The base of the program's tools: a numbered table of input bindings (CqdEventDescription),
// filled once by each tool's constructor, and the binding that matched the last event the tool
// accepted. The document's tool controller (CmvToolController) offers each event to its tools;
// a tool accepts it when one of its bindings matches, and its handlers then act on
// GetMatchedBinding(). Tools reach the document's kernels, its 3D view and the frame's commands
// through their controller.
#pragma once

#include <cstdint>
#include <map>

#include "app/CqdEventDescription.h"
#include "core/CqdTool.h"

class Cmv3DView;
class CmvGLView;
class CmvToolController;
class CmvkKernel;
class CqdCameraParameters;
class CqdPane;

class CmvTool : public CqdTool {
public:
    // The bindings are tried in ascending id order; the first that matches is remembered.
    bool Accepts(const CqdToolEvent& event) override;

    // The id of the binding that matched the last accepted event, -1 when none did.
    std::int32_t GetMatchedBinding() const { return m_matchedBinding; }
    const std::map<std::int32_t, CqdEventDescription>& GetBindings() const { return m_bindings; }

    // The owning controller as the program's, and what it leads to; null when there is none.
    CmvToolController* GetToolController() const;
    CmvkKernel* GetKernel() const;
    Cmv3DView* Get3DView() const;

    // The camera a GL view looks through, when it has one to change: a 3D view only while
    // exactly one stitch is selected.
    static CqdCameraParameters* ViewingCameraOf(CqdPane* pane);

protected:
    void AddBinding(std::int32_t id, const CqdEventDescription& description) { m_bindings[id] = description; }

private:
    std::map<std::int32_t, CqdEventDescription> m_bindings;
    std::int32_t m_matchedBinding = -1;
};
