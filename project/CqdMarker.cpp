/*
 * Packs a marker into a fixed 24-byte record and back; the file functions wrap Encode and Decode
 * around one whole-record transfer.
 */
#include "project/CqdMarker.h"

#include "geometry/CqdBinaryIO.h"

void CqdMarker::Encode(unsigned char* out) const {
    using namespace CqdBinaryIO;
    PutDouble(out, x);
    PutDouble(out + 8, y);
    PutInt32(out + 16, data0);
    PutInt32(out + 20, data1);
}

// The offsets must mirror Encode, and the caller must supply kBinarySize readable bytes, since no
// length is passed.
void CqdMarker::Decode(const unsigned char* in) {
    using namespace CqdBinaryIO;
    x = GetDouble(in);
    y = GetDouble(in + 8);
    data0 = GetInt32(in + 16);
    data1 = GetInt32(in + 20);
}

bool CqdMarker::Write(std::FILE* file) const {
    unsigned char b[kBinarySize];
    Encode(b);
    return CqdBinaryIO::WriteBytes(file, b, sizeof b);
}

bool CqdMarker::Read(std::FILE* file) {
    unsigned char b[kBinarySize];
    if (!CqdBinaryIO::ReadBytes(file, b, sizeof b)) return false;
    Decode(b);
    return true;
}
