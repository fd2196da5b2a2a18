// Message files come from beside the executable and may be edited by hand: any bytes must load
// without overrunning, and every text read must be a valid string.
#include "core/CqdMessageServer.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file(".strings");
    if (!file.Write(data, size)) return 0;
    CqdMessageServer& server = CqdMessageServer::GetInstance();
    server.Load(CqdString(file.Path()));
    // Read a spread of ids back so a damaged entry shows under the sanitizers.
    for (int id = 0; id < 64; ++id) (void)server.GetMessage(id).GetMultiByte();
    server.Clear();
    return 0;
}
