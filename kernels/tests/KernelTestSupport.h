// Helpers of the kernel tests: a recorder of published notifiers, a shot that counts its own
// deletions (to check that actions own unregistered shots exactly once), and requests through a
// data server the way widgets make them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/CqdDataControl.h"
#include "core/CqdDataServer.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdNotifier.h"
#include "core/CqdSubscriber.h"
#include "image/CqdImage.h"
#include "image/TIFFLoader.h"
#include "project/CqdShot.h"

// Keeps a copy of what it needs of every notifier of the types it was made for, in order.
class KernelNotifierLog : public CqdSubscriber {
public:
    struct Entry {
        int type;
        int sub;
        std::string text;                     // prompts and data rejections
        std::vector<int32_t> ids;             // shot notifiers and load-aborted notifiers
        std::map<int32_t, int32_t> previous;  // transformation changes
        bool final = false;                   // camera changes
    };

    explicit KernelNotifierLog(std::initializer_list<int> types) {
        for (int type : types) SubscribeType(type);
    }
    void OnNotify(CqdNotifier& notifier) override;

    std::vector<Entry> entries;
    // Called after an entry was logged (to answer questions, cancel, ...).
    std::function<void(CqdNotifier&)> answer;

    int Count(int type, int sub = -1) const {
        int n = 0;
        for (const Entry& e : entries) n += e.type == type && (sub == -1 || e.sub == sub);
        return n;
    }
    const Entry* Last(int type, int sub = -1) const {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->type == type && (sub == -1 || it->sub == sub)) return &*it;
        return nullptr;
    }
    std::vector<std::string> Texts(int type, int sub = -1) const {
        std::vector<std::string> texts;
        for (const Entry& e : entries)
            if (e.type == type && (sub == -1 || e.sub == sub)) texts.push_back(e.text);
        return texts;
    }
};

// A shot whose destruction is counted.
class CountedShot : public CqdShot {
public:
    explicit CountedShot(int& deletions) : m_deletions(deletions) {}
    ~CountedShot() override { ++m_deletions; }

private:
    int& m_deletions;
};

// What a widget gets back for a data id.
// "<prefix><number><suffix>", appended piece by piece (g++ 12 warns of false overlaps in the
// optimised build of a chain of string additions).
inline std::string NumberedName(const char* prefix, int number, const char* suffix) {
    std::string name(prefix);
    name += std::to_string(number);
    name += suffix;
    return name;
}

inline CqdDataControl Fill(CqdDataServer& server, int32_t id, int32_t param = -1) {
    CqdDataControl control;
    control.Prepare(id, -1, param);
    server.ServeData(control);
    return control;
}

inline void SendDouble(CqdDataServer& server, int32_t id, double value, int32_t param = -1) {
    CqdDataControl control;
    control.Prepare(id, -1, param);
    control.SetDouble(value);
    server.SendData(control);
}

inline void SendInt(CqdDataServer& server, int32_t id, int32_t value, int32_t param = -1) {
    CqdDataControl control;
    control.Prepare(id, -1, param);
    control.SetInt(value);
    server.SendData(control);
}

inline void SendItem(CqdDataServer& server, int32_t id, int32_t key, int32_t param = -1) {
    CqdDataControl control;
    control.Prepare(id, -1, param);
    control.SetSelectedItem(key);
    server.SendData(control);
}

inline void SendString(CqdDataServer& server, int32_t id, const CqdString& text, int32_t param = -1) {
    CqdDataControl control;
    control.Prepare(id, -1, param);
    control.SetString(text);
    server.SendData(control);
}

inline void SendBool(CqdDataServer& server, int32_t id, bool value, int32_t param = -1) {
    CqdDataControl control;
    control.Prepare(id, -1, param);
    control.SetBool(value);
    server.SendData(control);
}

// A w x h picture of one grey level, as an LZW-compressed TIFF (small on disk even when large),
// 16 bits per channel when deep.
inline bool WriteImage(const std::string& path, int w, int h, bool deep = false, uint8_t level = 128) {
    CqdTIFFSaver saver;
    saver.compression = 1;
    if (deep) {
        CqdImageRGB16 image(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.At(x, y) = CqdColor16(level * 257, level * 257, level * 257);
        return saver.Save(image, path);
    }
    CqdImageRGB8 image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.At(x, y) = CqdColor(level, level, level);
    return saver.Save(image, path);
}
