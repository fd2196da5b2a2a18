// The views the main frame makes: the main 3D view (its client), the image strip of the "2D View"
// bar, and the views of the two "Preview" windows. Each maker gives a window that is a view of
// the document; the frame and the commands reach them through the toolkit's view classes.
#pragma once

class CmvDoc;
class CmvGLView;
class CqdImage2DView;
class CqdImageStripView;
class wxWindow;

CmvGLView* CmvMakeMainView(wxWindow* parent, CmvDoc* document);
CqdImageStripView* CmvMake2DView(wxWindow* parent, CmvDoc* document);
CmvGLView* CmvMakeCubicView(wxWindow* parent);
CqdImage2DView* CmvMakePlaneView(wxWindow* parent);
