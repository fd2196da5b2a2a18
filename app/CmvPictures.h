// Merivane's own pictures, drawn here as XPM text so that they are part of the source: the 16 by 16
// toolbar buttons, the Tech Center menu picture, the product picture of the splash window and
// the About box, and the cursors of the tools. Each picture is made on first use and kept for the
// whole run.
#pragma once

class CtkResources;

// The button picture of a toolbar command; null for a command without one.
const char* const* CmvToolBarPicture(int commandId);
const char* const* CmvTechCenterPicture();
// The product picture: 420 by 340 pixels, with room for the version line at (20, 320).
const char* const* CmvSplashPicture();
// Every cursor the tools name (pan, roll, zoom, the default tool's, roll and zoom over the image
// strip, dragging and rolling shots) into the resources.
void CmvAddCursors(CtkResources& resources);
