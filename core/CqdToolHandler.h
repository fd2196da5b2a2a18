// Gives a pane its tool. A window overrides one of the two operations: the document's views return
// the document's tool controller from GetToolController, a window with a tool of its own returns
// it from GetTool; the other operation follows from it.
#pragma once

class CqdTool;
class CqdToolController;

class CqdToolHandler {
public:
    virtual ~CqdToolHandler();

    // The tool that receives the pane's events, or null.
    virtual CqdTool* GetTool();
    // The tool controller the pane's events go to, or null.
    virtual CqdToolController* GetToolController();

private:
    // Set while one default answers through the other, so that a handler overriding neither
    // answers null instead of recursing forever.
    bool m_resolving = false;
};
