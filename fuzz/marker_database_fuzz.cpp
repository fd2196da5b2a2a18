// The marker database's binary form: header, markers, every order's keys and links, and the shots'
// id ranges. A reader that accepts forged links or counts would walk out of its arrays; what it
// accepts must write back to bytes that read as the same thing, and its walks must stay inside.
#include "fuzz/BinaryRoundTrip.h"
#include "project/CqdMarkerDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BinaryRoundTrip<CqdMarkerDatabase>(data, size);
    FuzzStream in(data, size);
    CqdMarkerDatabase db;
    if (!in || !db.Read(in.Get()) || db.GetCount() == 0) return 0;
    // Walk every order from the first value's keys, and take one value out.
    int32_t keys[4];
    db.GetKeysAt(0, keys);
    for (int free = 0; free < 4; ++free)
        for (CqdMarkerCursor c = db.GetCursorFree(free, keys); c.IsValid(); c.Next()) (void)c.GetValue();
    db.Remove(keys);
    return 0;
}
