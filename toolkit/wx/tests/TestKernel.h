// A kernel for the GUI tests of dialogs and controls: it serves values of several kinds by data
// id, takes what the widgets send, refreshes the widgets of an id it changed (as the real kernels
// do), can refuse a value with a data-rejected notifier, and logs every send, validation, apply
// and reset of a group.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/CqdDataControl.h"
#include "core/CqdDataRejectedNotifier.h"
#include "core/CqdDataServer.h"
#include "core/CqdDataServerPart.h"
#include "core/CqdPublisher.h"
#include "core/CqdWidgetServer.h"

namespace guitest {

class Kernel : public CqdDataServerPart {
public:
    enum class Kind { Int, Double, String, Color, Bool, Choice, Selected };

    struct Value {
        Kind kind = Kind::Int;
        int32_t integer = 0;
        double real = 0.0;
        CqdString text;
        CqdColor color;
        bool limits = false;
        int32_t minimum = 0;
        int32_t maximum = 0;
        bool readOnly = false;
        // Served as the item list of the id.
        std::map<int32_t, CqdString> items;
    };

    // Installs a data server and makes it the running application's.
    explicit Kernel(CqdWidgetServer& widgets) : m_widgets(widgets) {
        widgets.SetDataServer(&m_server);
        m_server.AttachHandler(this);
    }
    ~Kernel() override { m_widgets.SetDataServer(nullptr); }

    void RegisterIds() override {}
    // Serves an id from now on with a fresh value of the kind (registering the id on first use).
    Value& Serve(int32_t id, Kind kind = Kind::Int, int32_t integer = 0) {
        if (!m_values.count(id)) RegisterData(id);
        Value& value = m_values[id] = Value();
        value.kind = kind;
        value.integer = integer;
        return value;
    }
    // The value an id is served with.
    Value& At(int32_t id) { return m_values.at(id); }
    void AddGroup(int32_t group) { RegisterGroup(group); }

    void GetData(CqdDataControl& control) override {
        auto it = m_values.find(control.GetDataId());
        if (it == m_values.end()) return;
        const Value& v = it->second;
        switch (v.kind) {
            case Kind::Int:
                control.SetInt(v.integer);
                break;
            case Kind::Double:
                control.SetDouble(v.real);
                break;
            case Kind::String:
                control.SetString(v.text);
                break;
            case Kind::Color:
                control.SetColor(v.color);
                break;
            case Kind::Bool:
                control.SetBool(v.integer != 0);
                break;
            case Kind::Choice:
                control.SetChoice(v.integer);
                break;
            case Kind::Selected:
                control.SetSelectedItem(v.integer);
                break;
        }
        if (v.limits) control.SetIntRange(v.minimum, v.maximum);
        if (v.readOnly) control.SetReadOnly(true);
        for (const auto& [key, text] : v.items) control.AddItem(key, text);
    }

    void SetData(CqdDataControl& control) override {
        const int32_t id = control.GetDataId();
        Value& v = m_values[id];
        std::string shown;
        switch (v.kind) {
            case Kind::Int:
            case Kind::Choice:
                shown = std::to_string(control.GetInt());
                break;
            case Kind::Selected:
                shown = std::to_string(control.GetSelectedItem());
                break;
            case Kind::Double: {
                char text[64];
                std::snprintf(text, sizeof text, "%g", control.GetDouble());
                shown = text;
                break;
            }
            case Kind::String:
                shown = control.GetString().GetMultiByte();
                break;
            case Kind::Color: {
                char text[16];
                const CqdColor c = control.GetColor();
                std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
                shown = text;
                break;
            }
            case Kind::Bool:
                shown = control.GetBool() ? "true" : "false";
                break;
        }
        log.push_back("set " + std::to_string(id) + " " + shown + " param " + std::to_string(control.GetParam()));
        if (reject && reject(control)) {
            CqdDataRejectedNotifier rejected(control);
            rejected.SetMessage(CqdString(rejectMessage));
            CqdPublisher::Publish(rejected);
            return;
        }
        v.integer = v.kind == Kind::Bool ? control.GetBool() : control.GetInt();
        v.real = control.GetDouble();
        v.text = control.GetString();
        v.color = control.GetColor();
        RefreshData(id, kRefreshStandard);
    }

    bool CanApplyGroup(int32_t group) override {
        log.push_back("validate " + std::to_string(group));
        return !invalid.count(group);
    }
    void ApplyGroup(int32_t group) override { log.push_back("apply " + std::to_string(group)); }
    void ResetGroup(int32_t group) override { log.push_back("reset " + std::to_string(group)); }

    // The log entries that begin with the prefix.
    std::vector<std::string> Log(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& entry : log)
            if (entry.compare(0, prefix.size(), prefix) == 0) out.push_back(entry);
        return out;
    }

    std::vector<std::string> log;
    std::set<int32_t> invalid;
    std::function<bool(const CqdDataControl&)> reject;
    std::string rejectMessage = "refused";

private:
    CqdWidgetServer& m_widgets;
    CqdDataServer m_server;
    std::map<int32_t, Value> m_values;
};

}  // namespace guitest
