/*
 * Computes scroll positions for two axes, 0 for x and 1 for y, without touching a window. The
 * client size is passed with each call and not stored, so after a resize the position is brought
 * into range only by the next call that sets it. Changes of position go through SetPosition, which
 * clamps them.
 */
#include "toolkit/CqxScrollModel.h"

#include <algorithm>

namespace {

int Along(const CqdSize& size, int axis) { return axis == 0 ? size.cx : size.cy; }

}  // namespace

void CqxScrollModel::SetTotalSize(const CqdSize& total) {
    m_total = CqdSize(std::max(0, total.cx), std::max(0, total.cy));
    // A total of 1000 gives a page of 100 and a line of 10. Small totals round down to 0, which
    // Scroll raises to 1 so that a step still moves.
    m_page = CqdSize(m_total.cx / 10, m_total.cy / 10);
    m_line = CqdSize(m_page.cx / 10, m_page.cy / 10);
}

bool CqxScrollModel::HasBar(int axis, const CqdSize& client) const {
    return (axis == 0 || axis == 1) && Along(m_total, axis) > Along(client, axis);
}

int CqxScrollModel::GetLimit(int axis, const CqdSize& client) const {
    // A total of 1000 in a client of 300 can scroll to 700; an axis that fits has limit 0, so
    // Clamp returns it to the start.
    return HasBar(axis, client) ? Along(m_total, axis) - Along(client, axis) : 0;
}

CqdPoint CqxScrollModel::Clamp(const CqdPoint& position, const CqdSize& client) const {
    return CqdPoint(std::clamp(position.x, 0, GetLimit(0, client)), std::clamp(position.y, 0, GetLimit(1, client)));
}

CqdPoint CqxScrollModel::SetPosition(const CqdPoint& position, const CqdSize& client) {
    m_position = Clamp(position, client);
    return m_position;
}

CqdPoint CqxScrollModel::ScrollBy(const CqdPoint& delta, const CqdSize& client) {
    CqdPoint target = m_position;
    if (HasBar(0, client)) target.x += delta.x;
    if (HasBar(1, client)) target.y += delta.y;
    return SetPosition(target, client);
}

CqdPoint CqxScrollModel::Scroll(int axis, Action action, int trackPosition, const CqdSize& client) {
    if (axis != 0 && axis != 1) return m_position;
    const int current = axis == 0 ? m_position.x : m_position.y;
    const int line = std::max(1, Along(m_line, axis));
    const int page = std::max(1, Along(m_page, axis));
    int target = current;
    switch (action) {
        case Action::LineUp:
            target = current - line;
            break;
        case Action::LineDown:
            target = current + line;
            break;
        case Action::PageUp:
            target = current - page;
            break;
        case Action::PageDown:
            target = current + page;
            break;
        case Action::Track:
            target = trackPosition;
            break;
        case Action::Top:
            target = 0;
            break;
        case Action::Bottom:
            target = GetLimit(axis, client);
            break;
    }
    // The target may lie out of range until SetPosition clamps it: with limit 700, a page of 100
    // down from 650 gives 750 and ends at 700.
    CqdPoint position = m_position;
    (axis == 0 ? position.x : position.y) = target;
    return SetPosition(position, client);
}
