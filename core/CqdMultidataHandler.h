// Lets one widget follow several (data id, value) pairs: a dialog that shows three values of a
// kernel, a view that redraws when any of a set of ids changes. The handler enters its widget under
// every followed id in the widget server; when an id changes, the widget server's refresh asks once
// per followed value, in ascending order, and the handler hands each served value to OnDataValue.
// CqdMultidataWidget is the widget that carries it; command widgets of views mix it in themselves.
#pragma once

#include <cstdint>
#include <map>
#include <set>

class CqdDataControl;
class CqdWidget;
class CqdWidgetServer;

class CqdMultidataHandler {
public:
    CqdMultidataHandler() = default;
    CqdMultidataHandler(const CqdMultidataHandler&) = delete;
    CqdMultidataHandler& operator=(const CqdMultidataHandler&) = delete;
    virtual ~CqdMultidataHandler();

    virtual bool HasDataValue(int32_t dataId, int32_t value);
    // Crosses the value off this refresh's candidates; true when the id needs no further request.
    virtual bool RemoveCandidate(int32_t dataId, int32_t value);
    // The value to ask for next: the first candidate left, or the id's first value.
    virtual int32_t FirstCandidate(int32_t dataId);
    // The concrete class calls AddDataValue for every pair it follows.
    virtual void BindDataValues() = 0;
    // Passes the current control's data id and parameter to OnDataValue.
    virtual void OnValueUpdate();
    // Reads the served value of the pair from GetUpdateControl.
    virtual void OnDataValue(int32_t dataId, int32_t value) = 0;
    virtual CqdWidgetServer* GetWidgetServer() = 0;
    virtual CqdWidget* GetWidget() = 0;
    virtual CqdDataControl& GetUpdateControl() = 0;
    virtual void RefreshId(int32_t dataId);
    virtual void RefreshAll();

    // Follows the pair; a new id enters the widget under that id in the widget server, which must
    // be bound already.
    void AddDataValue(int32_t dataId, int32_t value);
    void RemoveDataId(int32_t dataId);
    // Takes the widget out of the widget server's sets of every followed id.
    void UnregisterAll();
    bool HasDataId(int32_t dataId) const;
    // The followed values of the id, or null.
    const std::set<int32_t>* GetValueSet(int32_t dataId) const;
    bool HasSeveralValues(int32_t dataId) const;

protected:
    void AddValue(std::set<int32_t>& values, int32_t value);

private:
    std::map<int32_t, std::set<int32_t>> m_values;
    std::set<int32_t> m_candidates;
};
