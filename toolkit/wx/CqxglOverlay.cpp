/*
 * Draws the rubber band outline in window pixels on top of the scene. DrawBand loads its own
 * projection and model-view matrices, sets the line state, draws the old band if there is one and
 * then the new, and pops what it pushed. The matrix mode is read first, because the pops change it
 * as well.
 */
#include "toolkit/wx/CqxglOverlay.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace {

void Outline(const CqdRect& r) {
    glBegin(GL_LINE_LOOP);
    glVertex2i(r.left, r.top);
    glVertex2i(r.right, r.top);
    glVertex2i(r.right, r.bottom);
    glVertex2i(r.left, r.bottom);
    glEnd();
}

}  // namespace

void CqxglOverlay::DrawBand(const CqdRect& client, const CqdRect* erased, const CqdRect& band, bool exclusiveOr) {
    GLint matrixMode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Client coordinates as they are, y down, whatever the scene's projection was.
    gluOrtho2D(client.left, client.right, client.bottom, client.top);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Lines fall on pixel centres.
    glTranslated(0.375, 0.375, 0);

    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_LINE_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT);
    if (exclusiveOr) {
        glEnable(GL_COLOR_LOGIC_OP);
        glLogicOp(GL_XOR);
    }
    glColor3ub(255, 255, 255);
    glDisable(GL_LIGHTING);
    glLineWidth(1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x5555);
    // Under exclusive-or, drawing the old outline a second time brings back the pixels below it.
    if (erased) Outline(*erased);
    Outline(band);
    glPopAttrib();

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(matrixMode));
}
