/*
 * Runs the colour dialog modally, starting from the caller's colour, and overwrites that colour
 * only after OK with a valid result.
 */
#include "toolkit/wx/CqdWxColorChooser.h"

#include <wx/app.h>
#include <wx/colordlg.h>

bool CqdWxColorChooser::Choose(CqdColor& color) {
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(wxColour(color.r, color.g, color.b));
    // Over the dialog the button sits in, which is the active window.
    wxWindow* parent = wxGetActiveWindow();
    // Without an active window the top window serves; the parent stays null if there is no
    // application object.
    if (parent == nullptr && wxTheApp) parent = wxTheApp->GetTopWindow();
    wxColourDialog dialog(parent, &data);
    if (dialog.ShowModal() != wxID_OK) return false;
    const wxColour chosen = dialog.GetColourData().GetColour();
    if (!chosen.IsOk()) return false;
    color = CqdColor(chosen.Red(), chosen.Green(), chosen.Blue());
    return true;
}
