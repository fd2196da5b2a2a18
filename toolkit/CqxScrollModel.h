// The scroll state of a document view with scroll bars (CqxView): the total size of the content,
// a page of a tenth of it and a line of a tenth of a page (per axis, integer division), and the
// scroll position. A bar exists along an axis only while the total exceeds the client size there;
// the position stays within 0 ... total - client size along axes with a bar and is 0 along the
// others. The window shows the bars from it and hands it the bars' scroll actions.
#pragma once

#include "core/CqdPoint.h"
#include "core/CqdSize.h"

class CqxScrollModel {
public:
    enum class Action { LineUp, LineDown, PageUp, PageDown, Track, Top, Bottom };

    void SetTotalSize(const CqdSize& total);
    CqdSize GetTotalSize() const { return m_total; }
    CqdSize GetPageSize() const { return m_page; }
    CqdSize GetLineSize() const { return m_line; }

    bool HasBar(int axis, const CqdSize& client) const;
    // The largest position along the axis: 0 without a bar.
    int GetLimit(int axis, const CqdSize& client) const;
    CqdPoint Clamp(const CqdPoint& position, const CqdSize& client) const;

    CqdPoint GetPosition() const { return m_position; }
    // Clamps, stores and returns the position.
    CqdPoint SetPosition(const CqdPoint& position, const CqdSize& client);
    // Moves along the axes that have a bar; the other coordinate keeps its value.
    CqdPoint ScrollBy(const CqdPoint& delta, const CqdSize& client);
    // A scroll action of the axis's bar (Track takes trackPosition); returns the new position.
    CqdPoint Scroll(int axis, Action action, int trackPosition, const CqdSize& client);

private:
    CqdSize m_total;
    CqdSize m_page;
    CqdSize m_line;
    CqdPoint m_position;
};
