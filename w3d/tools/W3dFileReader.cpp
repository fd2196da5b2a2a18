/*
 * Takes a whole file held in memory apart into a W3dFile and refuses it at the first rule it
 * breaks. W3dReadFile empties the result and starts a Reader, whose Run walks the block frames,
 * checks each frame, and hands the payloads other than headers and priority changes to ReadBlock
 * through a fresh W3dBitReader. Each reading method appends its record to the W3dFile and notes
 * names and block indices in the Reader's own tables. Names that may refer forward wait there
 * until CrossCheck, after the last block, while texture data and model data need their declaration
 * first. A refusal travels as a W3dCheckFailure, gains the offset and type of its block in FailAt,
 * and ends as the error text of W3dReadFile. W3dDescribeFile turns the filled W3dFile into a text
 * listing.
 */
#include "w3d/tools/W3dFileReader.h"

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <set>
#include <sstream>

#include "w3d/tools/W3dBitReader.h"
#include "w3d/tools/W3dGeometryReplay.h"

namespace {

// The block types of the format.
enum : uint32_t {
    // The bytes stand in the file in the order of the text, so the little-endian word has the
    // first letter in its lowest byte: 0x49 is 'I', 0x46 'F', 0x58 'X'.
    kFileHeader = 0x00584649,  // "IFX\0"
    kPriorityChange = 0xFFFFFF01,
    kLanguage = 0xFFFFFF02,
    kMaterial = 0xFFFFFF10,
    kTextureDeclaration = 0xFFFFFF20,
    kTextureData = 0xFFFFFF21,
    kPainterShader = 0xFFFFFF32,
    kEngraverShader = 0xFFFFFF33,
    kNewsprintShader = 0xFFFFFF34,
    kParticleShader = 0xFFFFFF35,
    kLitTextureShader = 0xFFFFFF36,
    kInkerShader = 0xFFFFFF37,
    kModelDeclaration = 0xFFFFFF45,
    kResolutionMap = 0xFFFFFF47,
    kNeighbourUpdates = 0xFFFFFF48,
    kProgressiveGeometry = 0xFFFFFF49,
    kSkeleton = 0xFFFFFF4B,
    kLightResource = 0xFFFFFF50,
    kMotion = 0xFFFFFF67,
    kGroupNode = 0xFFFFFF70,
    kLightNode = 0xFFFFFF71,
    kModelNode = 0xFFFFFF72,
    kViewNode = 0xFFFFFF74,
    kMeshGenerator = 0xFFFFFF80,
    kPlaneGenerator = 0xFFFFFF81,
    kBoxGenerator = 0xFFFFFF82,
    kSphereGenerator = 0xFFFFFF83,
    kCylinderGenerator = 0xFFFFFF84,
    kSettingsGenerator = 0xFFFFFF85,
    kGlyphGenerator = 0xFFFFFF86,
    kGeneratorParameters = 0xFFFFFF94,
    kPhysicsParameters = 0xFFFFFF95,
    kSkeletonParameters = 0xFFFFFF96,
    kTextureCoordinateModifier = 0xFFFFFFA0,
    kSubdivisionModifier = 0xFFFFFFA1,
    kInkerModifier = 0xFFFFFFA3,
    kPhysicsModifier = 0xFFFFFFA4,
    kDeformModifier = 0xFFFFFFA5,
};

constexpr uint32_t kFileVersion = 17;
constexpr uint8_t kTextureDeclarationVersion = 7;
// The kind byte of a texture data block. Pixel format 1 takes zlib data alone, format 3 JPEG data
// alone, and format 4 both, the JPEG block first.
constexpr uint8_t kJpegData = 1;
constexpr uint8_t kZlibData = 3;
// A model resource whose meshes carry a face adjacency.
constexpr uint32_t kModelAdjacency = 0x2;
// Time step of motion keys: 1 / 333.3.
constexpr float kMotionTimeStep = 0.0030003001f;
// Texture pictures are decoded for the check only up to this many pixels.
constexpr uint64_t kMaxTexturePixels = uint64_t{1} << 27;
// The names the default entries of the palettes carry; no file holds their blocks.
constexpr const char* kWorld = "World";
constexpr const char* kDefaultLight = "DefaultLight";
constexpr const char* kDefaultShader = "DefaultShader";
constexpr const char* kDefaultMaterial = "DefaultMaterial";
constexpr const char* kDefaultTexture = "DefaultTexture";
constexpr const char* kDefaultModel = "DefaultModel";

// The longest text is "0x" and eight digits with its closing zero, 11 bytes, so the 16 of the
// buffer always hold it.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Builds the word from single bytes, so neither the alignment of p nor the byte order of the
// machine matters. The caller must have made sure that four bytes are there. Each byte is widened
// to unsigned first, so that the shift by 24 does not run into a sign bit.
uint32_t LittleU32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Run asks this before it looks at a payload, so the file header and the priority change are
// listed although Run handles them itself. A new block type needs an entry here and a case in
// ReadBlock: without the entry it is refused, and without the case it is read as a generator or
// modifier.
bool IsKnownType(uint32_t type) {
    switch (type) {
        case kFileHeader:
        case kPriorityChange:
        case kLanguage:
        case kMaterial:
        case kTextureDeclaration:
        case kTextureData:
        case kPainterShader:
        case kEngraverShader:
        case kNewsprintShader:
        case kParticleShader:
        case kLitTextureShader:
        case kInkerShader:
        case kModelDeclaration:
        case kResolutionMap:
        case kNeighbourUpdates:
        case kProgressiveGeometry:
        case kSkeleton:
        case kLightResource:
        case kMotion:
        case kGroupNode:
        case kLightNode:
        case kModelNode:
        case kViewNode:
        case kMeshGenerator:
        case kPlaneGenerator:
        case kBoxGenerator:
        case kSphereGenerator:
        case kCylinderGenerator:
        case kSettingsGenerator:
        case kGlyphGenerator:
        case kGeneratorParameters:
        case kPhysicsParameters:
        case kSkeletonParameters:
        case kTextureCoordinateModifier:
        case kSubdivisionModifier:
        case kInkerModifier:
        case kPhysicsModifier:
        case kDeformModifier:
            return true;
        default:
            return false;
    }
}

// Field readers for the plain parts of the layouts.
void F32s(W3dBitReader& r, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = r.F32();
}
void U32s(W3dBitReader& r, uint32_t* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = r.U32();
}
// The bytes are asked for first, so that a huge count from the payload is refused before the loop
// starts. The values are then read one by one rather than jumped over, because once the coder
// holds an interval the plain bytes have to be decoded to find where they end.
void Skip32(W3dBitReader& r, uint64_t n) {
    r.ExpectBytes(n * 4);
    for (uint64_t i = 0; i < n; ++i) r.U32();
}
// A count of list elements of plain values that each take at least `least` bytes.
uint32_t Count(W3dBitReader& r, uint64_t least) {
    // The product is taken in 64 bits and cannot wrap: with `least` at 24, a count of 1000 needs
    // 24000 bytes left in the payload. Callers size vectors and loops by the result, so `least`
    // must be no more than the smallest size an element can have, or valid blocks would be
    // refused.
    const uint32_t count = r.U32();
    r.ExpectBytes(uint64_t{count} * least);
    return count;
}

// The common beginning of the four node blocks, in the order the fields stand in the payload. The
// parent is not looked up here, since its node may come later in the file: the callers note it in
// m_parents for CrossCheck.
W3dDecodedNode ReadNodeHead(W3dBitReader& r) {
    W3dDecodedNode head;
    head.name = r.Text();
    head.parent = r.Text();
    head.properties = r.Text();
    F32s(r, head.matrix, 16);
    return head;
}

// The style list of a generator: every style with the shader name of every mesh.
void SkipStyles(W3dBitReader& r) {
    // Each declarator is finished before the next begins, so the two counts are read in the order
    // written. The methods below rely on the same rule where they read several fields in one
    // declaration.
    const uint32_t styles = Count(r, 2), meshes = r.U32();
    // Every text takes at least the two bytes of its length: 3 styles over 2 meshes are 3 * (2 +
    // 1) = 9 texts, at least 18 bytes. This also keeps the inner loop finite, as `m <= meshes`
    // would hold forever for a mesh count of 0xFFFFFFFF. Without styles the mesh count may be any
    // number, because no loop runs.
    r.ExpectBytes(uint64_t{styles} * (meshes + uint64_t{1}) * 2);
    for (uint32_t s = 0; s < styles; ++s)
        for (uint32_t m = 0; m <= meshes; ++m) r.Text();
}

void SkipAuthorMesh(W3dBitReader& r) {
    const uint64_t faces = r.U32(), positions = r.U32(), normals = r.U32(), colours = r.U32(), coordinates = r.U32();
    const uint64_t layers = r.U8();
    // Each of a face's three corners has two words, one more if there are colours, and one per
    // layer; the face adds one word of its own. Ten faces with colours and one layer take 10 * 3 *
    // (2 + 1 + 1) + 10 = 130 words. The counts are held in 64 bits, so these products do not wrap
    // even for counts near 2^32.
    Skip32(r, faces * 3 * (2 + (colours ? 1 : 0) + layers) + faces);
    Skip32(r, positions * 3 + normals * 3 + colours * 3 + layers * coordinates * 2);
    r.U8();
}

void SkipSettingsGenerator(W3dBitReader& r) {
    // The summands follow the single fields of the layout, 15 words together. The split has no
    // effect on the reading, only the sum does.
    Skip32(r, 3 + 1 + 3 + 1 + 1 + 3 + 1 + 1 + 1);
    const uint32_t mode = r.U32();
    Skip32(r, 2 + 3);
    r.U8();
    r.F32();
    Skip32(r, uint64_t{Count(r, 12)} * 3);
    // The mode read above sets the length of this part: 6 words for mode 1, 12 for mode 2 and 3
    // for every other value. It therefore has to be kept across the fields in between.
    Skip32(r, (mode == 1 ? 2 : mode == 2 ? 4 : 1) * 3);
    Skip32(r, 2 + 4 + 4 + 4);
}

void SkipGlyphGenerator(W3dBitReader& r) {
    Skip32(r, 1 + 1 + 1 + 1 + 4);
    const uint32_t commands = Count(r, 4);
    for (uint32_t c = 0; c < commands; ++c) {
        // The kind decides how many words follow: three for 3, two for 4 and 7, six for 5. Kinds
        // 0, 1, 2, 6 and 8 have nothing after the kind word. A kind above 8 is refused, because
        // without its length the start of the next command is unknown.
        const uint32_t kind = r.U32();
        if (kind == 3) {
            Skip32(r, 3);
        } else if (kind == 4 || kind == 7) {
            Skip32(r, 2);
        } else if (kind == 5) {
            Skip32(r, 6);
        } else if (kind > 8) {
            W3dRefuse("a glyph command of kind " + std::to_string(kind));
        }
    }
}

// libjpeg's error exit returns here through a jump: nothing of C++ lies between the jump and the
// library frames it leaves. Warnings of damaged data are errors too: a stream that ends early
// would otherwise decode as grey with a warning only.
struct JpegDecoder {
    // Must stay the first member: JpegErrorExit gets a pointer to this field from the library and
    // casts it to the whole JpegDecoder, which works because a standard-layout struct and its
    // first member share their address.
    jpeg_error_mgr errors;
    std::jmp_buf exit;
    jpeg_decompress_struct info;
};

// The library's own handler would end the process. The 1 makes setjmp in RunJpeg return a second
// time with a value other than zero, which takes its clean-up branch.
void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegDecoder*>(info->err)->exit, 1); }
// Replaces the library's printing to the standard error stream; the caller words the refusal
// itself.
void JpegMessage(j_common_ptr) {}
// The library passes warnings with level -1 and trace messages with 0 and up, so the trace
// messages are dropped here.
void JpegEmit(j_common_ptr info, int level) {
    if (level < 0) JpegErrorExit(info);
}

// Turns a failed allocation into a result, so that RunJpeg goes on to destroy its decompressor; an
// exception would pass that call by. After a failure the vector keeps its old size and contents.
bool Grow(std::vector<uint8_t>* bytes, size_t size) {
    try {
        bytes->resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Decodes a baseline stream of the declared size into red-green-blue rows, top row first, taking
// memory row by row as the rows decode (a stream that ends early stops at its first missing row).
// The stream must end with its end-of-image marker, and the library must find nothing to warn of.
// The decoder lives with the caller, so that what the library changed is still there when its
// error exit jumps back.
bool RunJpeg(JpegDecoder* d, const uint8_t* data, size_t size, uint32_t width, uint32_t height,
             std::vector<uint8_t>* rgb) {
    // The handlers and the jump target are set before the decompressor is created, since creating
    // it can already report an error.
    d->info.err = jpeg_std_error(&d->errors);
    d->errors.error_exit = JpegErrorExit;
    d->errors.output_message = JpegMessage;
    d->errors.emit_message = JpegEmit;
    if (setjmp(d->exit)) {
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    jpeg_create_decompress(&d->info);
    jpeg_mem_src(&d->info, data, static_cast<unsigned long>(size));
    // The header must match the declaration before any row is given memory. The progressive,
    // arithmetic and precision fields are filled in by jpeg_read_header, so they are tested to its
    // right, and only if it succeeded.
    bool ok = jpeg_read_header(&d->info, TRUE) == JPEG_HEADER_OK && d->info.image_width == width &&
              d->info.image_height == height && !d->info.progressive_mode && !d->info.arith_code &&
              d->info.data_precision == 8;
    if (ok) {
        // jpeg_read_header sets a default output colour space, so this choice has to come after it
        // and before jpeg_start_decompress, which fixes the output layout. The test for three
        // components backs the row size computed below.
        d->info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d->info);
        ok = d->info.output_components == 3;
    }
    const size_t row = size_t{width} * 3;
    while (ok && d->info.output_scanline < d->info.output_height) {
        // output_scanline is the number of rows already delivered. With a width of 100 a row has
        // 300 bytes; before the third row the scanline is 2, so the vector grows to 900 bytes and
        // the row begins at byte 600. The row pointer is taken after growing, because resize may
        // move the bytes.
        ok = Grow(rgb, row * (d->info.output_scanline + size_t{1}));
        JSAMPROW line = rgb->data() + row * d->info.output_scanline;
        if (ok) jpeg_read_scanlines(&d->info, &line, 1);
    }
    if (ok) {
        // Called only when all rows were read, as the library treats an earlier finish as an
        // error. It reads on to the end marker, so the count of bytes left in the buffer means
        // something only after it.
        jpeg_finish_decompress(&d->info);
        // The stream ends at its end-of-image marker: bytes after it are damage, as a missing
        // marker is (which the library's warning reports).
        ok = d->info.src->bytes_in_buffer == 0;
    }
    jpeg_destroy_decompress(&d->info);
    return ok;
}

// The place of a record's block, for the checks made once the whole file is read.
struct Named {
    size_t block;  // index into the file's blocks
    std::string node;
    std::string name;  // what the node names
};

// Serves one file: its tables fill up during Run and are not reset. It keeps the data pointer and
// a reference to the caller's W3dFile, so both must outlive it, and records land in that W3dFile
// as soon as their block is read, also when a later block is refused.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, W3dFile* out) : m_data(data), m_size(size), m_file(*out) {}

    void Run();

private:
    void ReadBlock(const W3dBlockInfo& block, W3dBitReader& r);
    void ReadLitTextureShader(W3dBitReader& r);
    void ReadOtherShader(W3dBitReader& r, uint32_t type);
    void ReadTextureDeclaration(W3dBitReader& r);
    void ReadTextureData(W3dBitReader& r);
    void ReadModelDeclaration(W3dBitReader& r);
    void ReadSkeleton(W3dBitReader& r, uint32_t type);
    void ReadMotion(W3dBitReader& r);
    void ReadChainBlock(W3dBitReader& r, uint32_t type);
    void ReadParameters(W3dBitReader& r, uint32_t type);
    W3dDecodedModel& ModelNamed(const std::string& name, const char* what);
    W3dGeometryReplay& ReplayOf(const std::string& name, const char* what);
    void CrossCheck();
    // Refuses with the message of the block the check is about.
    [[noreturn]] void FailAt(size_t block, const std::string& why) const;
    // The text is an ordinary argument and is put together even when the check passes, so it may
    // use only values that are valid in both cases.
    void Require(bool ok, size_t block, const std::string& why) const {
        if (!ok) FailAt(block, why);
    }

    const uint8_t* m_data;
    size_t m_size;
    W3dFile& m_file;
    size_t m_block = 0;  // the block being read
    // Has an entry for every model resource: ReadModelDeclaration fills both maps together, and
    // ReplayOf and CrossCheck look names up here without a test of their own.
    std::map<std::string, std::unique_ptr<W3dGeometryReplay>> m_replays;
    // Set by the declaration and moved on by ModelNamed with every later block that names the
    // resource. Faults that show only at the end of the file are reported at this block.
    std::map<std::string, size_t> m_lastModelBlock;  // of each model resource
    std::set<std::string> m_shaderNames;
    std::set<std::string> m_nodeNames;
    std::vector<Named> m_parents;         // nodes and the parent they name
    std::vector<Named> m_lightResources;  // light nodes and their resource
    // Runs parallel to the models of the W3dFile: entry i is the block of model i, so both must be
    // appended to together. m_shaderBlocks goes with the lit-texture shaders in the same way.
    std::vector<size_t> m_modelBlocks;    // of the model nodes, in order
    std::vector<size_t> m_shaderBlocks;   // of the lit-texture shaders, in order
    std::map<std::string, size_t> m_textureBlocks;
};

// Expects an index of a block already stored in the W3dFile. Run calls it from its catch handler,
// outside the try, so the message it throws is not caught there again and gets its prefix once.
void Reader::FailAt(size_t index, const std::string& why) const {
    const W3dBlockInfo& block = m_file.blocks[index];
    W3dRefuse("block at offset " + std::to_string(block.offset) + " (type " + Hex(block.type) + "): " + why);
}

W3dDecodedModel& Reader::ModelNamed(const std::string& name, const char* what) {
    const auto found = m_file.modelResources.find(name);
    if (found == m_file.modelResources.end())
        W3dRefuse(std::string(what) + " of " + Quoted(name) + " before its declaration");
    // Done after the lookup, so that a name without a declaration leaves no entry behind.
    m_lastModelBlock[name] = m_block;
    return found->second;
}

// Goes through ModelNamed for its two effects: it refuses an undeclared name, which makes the
// lookup below succeed, and it marks the current block as the resource's latest.
W3dGeometryReplay& Reader::ReplayOf(const std::string& name, const char* what) {
    ModelNamed(name, what);
    return *m_replays.at(name);
}

void Reader::Run() {
    // A header block is 8 bytes of frame, type and size, and 8 bytes of data, version and file
    // size.
    if (m_size < 16) W3dRefuse("the file is shorter than its header block");
    if (m_size > 0xFFFFFFFFull) W3dRefuse("the file is larger than its 32-bit size field can say");
    m_file.size = static_cast<uint32_t>(m_size);
    size_t offset = 0;
    bool priorityOpen = false;
    uint32_t priority = 0;
    while (offset < m_size) {
        // The loop condition keeps offset below m_size, so this subtraction cannot wrap. Passing
        // this test makes the subtraction of 8 further down valid too.
        if (m_size - offset < 8) W3dRefuse("a block frame is cut off at offset " + std::to_string(offset));
        W3dBlockInfo block;
        block.offset = static_cast<uint32_t>(offset);
        block.type = LittleU32(m_data + offset);
        block.size = LittleU32(m_data + offset + 4);
        // The block is stored before it is checked, because FailAt takes offset and type from the
        // stored entry.
        m_block = m_file.blocks.size();
        m_file.blocks.push_back(block);
        // Fills the data up to a multiple of four: a size of 10 gets 2 bytes of padding, and the
        // outer remainder turns the 4 that a size of 8 would give into 0.
        const uint32_t padding = (4 - block.size % 4) % 4;
        // Added in 64 bits, since a size near 2^32 would wrap with its padding and pass. Beyond
        // this test the data and its padding lie inside the file, which the padding loop and the
        // W3dBitReader depend on.
        if (uint64_t{block.size} + padding > m_size - offset - 8)
            FailAt(m_block, "its data runs past the end of the file");
        const uint8_t* data = m_data + offset + 8;
        for (uint32_t i = 0; i < padding; ++i)
            if (data[block.size + i] != 0) FailAt(m_block, "its padding is not zero");
        // Comes after the frame checks, so a damaged size is reported as such even when the type
        // is unknown as well.
        if (!IsKnownType(block.type)) FailAt(m_block, "not a block type of this format");
        if (offset == 0) {
            if (block.type != kFileHeader || block.size != 8)
                FailAt(m_block, "the file does not begin with its header");
            if (LittleU32(data) != kFileVersion)
                FailAt(m_block, "version " + std::to_string(LittleU32(data)) + ", not " + std::to_string(kFileVersion));
            if (LittleU32(data + 4) != m_size)
                FailAt(m_block, "the header gives the file size " + std::to_string(LittleU32(data + 4)) +
                                    ", but it has " + std::to_string(m_size) + " bytes");
        } else if (block.type == kFileHeader) {
            FailAt(m_block, "a second file header");
        } else if (block.type == kPriorityChange) {
            if (block.size != 4) FailAt(m_block, "a priority change holds 4 bytes");
            const uint32_t next = LittleU32(data);
            // Priorities must rise strictly: 0, 5, 5 is refused at the second 5. The flag lets the
            // first one have any value, 0 included, as there is nothing before it to compare with.
            if (priorityOpen && next <= priority)
                FailAt(m_block, "priority " + std::to_string(next) + " after " + std::to_string(priority));
            priority = next;
            priorityOpen = true;
            m_file.priorities.push_back(next);
        } else {
            if (!priorityOpen) FailAt(m_block, "a block before the first priority change");
            // Written to the stored entry, as the local block was copied into the list before.
            // ReadBlock gets that entry and passes its priority on to the progressive geometry.
            // The reference stays valid because the reading methods add no blocks.
            m_file.blocks[m_block].priority = priority;
            try {
                W3dBitReader r(data, block.size);
                ReadBlock(m_file.blocks[m_block], r);
            } catch (const W3dCheckFailure& e) {
                // Refusals from the W3dBitReader and the reading methods do not know where they
                // are in the file; the offset and type are added here.
                FailAt(m_block, e.what());
            }
        }
        // The frame is 8 bytes and the padded data a multiple of four, so every frame starts at a
        // multiple of four from the beginning of the file. The sum is at most m_size, which ends
        // the loop exactly at the end of the file.
        offset += 8 + size_t{block.size} + padding;
    }
    CrossCheck();
}

// Reads one payload with the position at its first byte. Fields must be read in the order of the
// cases below, even those that are then dropped, because each read moves the position and may
// change the state of the coder.
void Reader::ReadBlock(const W3dBlockInfo& block, W3dBitReader& r) {
    switch (block.type) {
        case kLanguage: {
            W3dDecodedLanguage language;
            language.kind = r.U8();
            language.value = r.U16();
            m_file.languages.push_back(language);
            break;
        }
        case kGroupNode: {
            W3dDecodedNode head = ReadNodeHead(r);
            // The names are noted before the head is moved into the W3dFile; afterwards its
            // strings no longer hold them. The other node cases keep the same order.
            m_nodeNames.insert(head.name);
            m_parents.push_back({m_block, head.name, head.parent});
            m_file.groups.push_back(std::move(head));
            break;
        }
        case kLightNode: {
            W3dDecodedLightNode light;
            light.head = ReadNodeHead(r);
            light.resource = r.Text();
            m_nodeNames.insert(light.head.name);
            m_parents.push_back({m_block, light.head.name, light.head.parent});
            m_lightResources.push_back({m_block, light.head.name, light.resource});
            m_file.lights.push_back(std::move(light));
            break;
        }
        case kModelNode: {
            W3dDecodedModelNode model;
            model.head = ReadNodeHead(r);
            model.resource = r.Text();
            model.style = r.Text();
            model.visibility = r.U32();
            model.shader = r.Text();
            m_nodeNames.insert(model.head.name);
            m_parents.push_back({m_block, model.head.name, model.head.parent});
            m_modelBlocks.push_back(m_block);
            m_file.models.push_back(std::move(model));
            break;
        }
        case kViewNode: {
            W3dDecodedViewNode v;
            v.head = ReadNodeHead(r);
            v.modeWord = r.U32();
            v.nearValue = r.F32();
            v.farValue = r.F32();
            v.value = r.U32();
            U32s(r, v.pair1, 2);
            U32s(r, v.pair2, 2);
            v.flagWord = r.U32();
            U32s(r, v.attribute4000, 4);
            U32s(r, v.attribute200, 4);
            v.attribute100 = r.U32();
            v.attribute400 = r.U32();
            for (std::string& node : v.nodes) node = r.Text();
            v.value2 = r.U32();
            U32s(r, v.quad, 4);
            U32s(r, v.last, 2);
            m_nodeNames.insert(v.head.name);
            m_parents.push_back({m_block, v.head.name, v.head.parent});
            m_file.views.push_back(std::move(v));
            break;
        }
        case kLightResource: {
            W3dDecodedLightResource l;
            l.name = r.Text();
            l.type = r.U8();
            l.flags = r.U8();
            F32s(r, l.colour, 3);
            F32s(r, l.attenuation, 3);
            l.spotAngle = r.F32();
            l.reserved = r.F32();
            m_file.lightResources.push_back(std::move(l));
            break;
        }
        case kMaterial: {
            W3dDecodedMaterial m;
            m.name = r.Text();
            m.attributes = r.U32();
            // Bits 0 to 3 of the attribute word say which colours follow, bits 4 to 7 which single
            // values. With 0x12, bits 1 and 4, the payload has the four diffuse numbers and then
            // the shininess, 20 bytes. A field whose bit is clear is not in the payload and is
            // left untouched here.
            float* colours[4] = {m.ambient, m.diffuse, m.specular, m.emissive};
            for (int i = 0; i < 4; ++i)
                if (m.attributes & (1u << i)) F32s(r, colours[i], 4);
            float* values[4] = {&m.shininess, &m.opacity, &m.zero, &m.extra};
            for (int i = 0; i < 4; ++i)
                if (m.attributes & (0x10u << i)) *values[i] = r.F32();
            m_file.materials.push_back(std::move(m));
            break;
        }
        case kLitTextureShader:
            ReadLitTextureShader(r);
            break;
        case kPainterShader:
        case kEngraverShader:
        case kNewsprintShader:
        case kParticleShader:
        case kInkerShader:
            ReadOtherShader(r, block.type);
            break;
        case kTextureDeclaration:
            ReadTextureDeclaration(r);
            break;
        case kTextureData:
            ReadTextureData(r);
            return;  // its payload ends in image bytes, consumed there
        case kModelDeclaration:
            ReadModelDeclaration(r);
            break;
        case kResolutionMap:
            // The name is read first, since ReplayOf must return before its method can be called;
            // the replay then finds the reader right behind the name.
            ReplayOf(r.Text(), "a resolution map").ReadResolutionMap(r);
            break;
        case kNeighbourUpdates:
            ReplayOf(r.Text(), "neighbour updates").ReadNeighbourUpdates(r);
            break;
        case kProgressiveGeometry:
            ReplayOf(r.Text(), "progressive geometry").ReadProgressiveBlock(r, block.priority);
            break;
        case kSkeleton:
            ReadSkeleton(r, block.type);
            break;
        case kMotion:
            ReadMotion(r);
            break;
        case kGeneratorParameters:
        case kPhysicsParameters:
        case kSkeletonParameters:
            ReadParameters(r, block.type);
            break;
        // Receives the generators and the modifiers; IsKnownType has already kept every type this
        // format does not have out.
        default:
            ReadChainBlock(r, block.type);
            break;
    }
    // Refuses a payload with anything left over, so a wrong field count in one of the skipping
    // functions shows up here even though the skipped values are not kept.
    r.Finish();
}

void Reader::ReadLitTextureShader(W3dBitReader& r) {
    W3dDecodedLitTextureShader s;
    s.name = r.Text();
    s.attributes = r.U32();
    s.second = r.U32();
    if (s.attributes & 1) s.material = r.Text();
    for (int i = 0; i < 8; ++i) {
        // Bits 16 to 23 say which of the eight layers are in the payload, and only those are
        // stored. With 0x50000, bits 16 and 18, layers[0] comes from i = 0 and layers[1] from i =
        // 2, so an index into the vector is not the number of the layer.
        if (!(s.attributes & (0x10000u << i))) continue;
        W3dDecodedShaderLayer layer;
        layer.texture = r.Text();
        layer.intensity = r.F32();
        layer.function = r.U8();
        layer.source = r.U8();
        layer.constant = r.F32();
        layer.mode = r.U8();
        F32s(r, layer.transform, 16);
        F32s(r, layer.wrap, 16);
        layer.repeat = r.U8();
        s.layers.push_back(std::move(layer));
    }
    m_shaderNames.insert(s.name);
    m_shaderBlocks.push_back(m_block);
    m_file.litTextureShaders.push_back(std::move(s));
}

void Reader::ReadOtherShader(W3dBitReader& r, uint32_t type) {
    // Braces evaluate their items from left to right, so the text is read before the word behind
    // it. A call with parentheses would not promise that order.
    W3dOtherBlock other{type, r.Text(), r.U32()};
    r.U32();  // the attribute word
    switch (type) {
        case kPainterShader:
            Skip32(r, 6);
            break;
        case kEngraverShader:
            Skip32(r, 3);
            break;
        case kNewsprintShader:
            Skip32(r, 2);
            break;
        case kInkerShader:
            r.U8();
            Skip32(r, 3 + 4);
            break;
        default:
            break;
    }
    // CrossCheck lets models and styles name shaders of these types as well as lit-texture
    // shaders. A particle shader has nothing after its attribute word, which is why it falls to
    // the default above.
    m_shaderNames.insert(other.name);
    m_file.others.push_back(std::move(other));
}

void Reader::ReadParameters(W3dBitReader& r, uint32_t type) {
    // These blocks have no chain index; the 0 fills the field of the record.
    W3dOtherBlock other{type, r.Text(), 0};
    if (type == kGeneratorParameters) {
        Skip32(r, 3);
    } else if (type == kPhysicsParameters) {
        Skip32(r, 2 + 16);
    } else {
        r.U8();
        r.U32();
        const uint32_t entries = Count(r, 2 + 1 + 8);  // name, switches, two values
        for (uint32_t e = 0; e < entries; ++e) {
            r.Text();
            r.U8();
            Skip32(r, 2);
        }
        Skip32(r, 3);
    }
    m_file.others.push_back(std::move(other));
}

void Reader::ReadChainBlock(W3dBitReader& r, uint32_t type) {
    W3dOtherBlock other{type, r.Text(), r.U32()};
    // Generators end in a style list, modifiers do not, so every modifier case clears this. A new
    // modifier that left it set would have its following bytes read as styles.
    bool styles = true;
    switch (type) {
        case kMeshGenerator:
            SkipAuthorMesh(r);
            break;
        case kPlaneGenerator:
            Skip32(r, 1 + 2 + 2);
            break;
        case kBoxGenerator:
            Skip32(r, 1 + 6 + 3 + 3);
            break;
        case kSphereGenerator:
            Skip32(r, 1 + 3 + 1);
            break;
        case kCylinderGenerator:
            r.U32();
            r.U8();
            r.U8();
            Skip32(r, 5 + 1);
            break;
        case kSettingsGenerator:
            SkipSettingsGenerator(r);
            break;
        case kGlyphGenerator:
            SkipGlyphGenerator(r);
            break;
        case kTextureCoordinateModifier:
            Skip32(r, 3);
            styles = false;
            break;
        case kInkerModifier:
            r.F32();
            styles = false;
            break;
        case kSubdivisionModifier:
            r.U8();
            Skip32(r, 3);
            r.U8();
            styles = false;
            break;
        default:  // physics and deform modifiers: name and chain index only
            styles = false;
            break;
    }
    if (styles) SkipStyles(r);
    m_file.others.push_back(std::move(other));
}

void Reader::ReadTextureDeclaration(W3dBitReader& r) {
    W3dDecodedTextureDeclaration d;
    d.name = r.Text();
    d.version = r.U8();
    d.width = r.U32();
    d.height = r.U32();
    d.format = r.U8();
    if (d.version != kTextureDeclarationVersion)
        W3dRefuse("texture declaration version is not " + std::to_string(kTextureDeclarationVersion));
    if (d.format != 1 && d.format != 3 && d.format != 4)
        W3dRefuse("pixel format " + std::to_string(d.format) + " is none of 1, 3 and 4");
    // Must come before the tables are filled: a second entry would replace the first declaration
    // while the order list named the texture twice.
    if (m_file.textures.count(d.name)) W3dRefuse("texture " + Quoted(d.name) + " declared twice");
    m_textureBlocks[d.name] = m_block;
    m_file.textureOrder.push_back(d.name);
    // std::move alone changes nothing, so the name is still whole when it serves as the key; the
    // contents move with the assignment, after the lookup. Anything that needs the name has to
    // stand above this line.
    m_file.textures[d.name].declaration = std::move(d);
}

void Reader::ReadTextureData(W3dBitReader& r) {
    const std::string name = r.Text();
    const uint8_t kind = r.U8();
    const auto found = m_file.textures.find(name);
    if (found == m_file.textures.end()) W3dRefuse("image data of texture " + Quoted(name) + " before its declaration");
    W3dDecodedTexture& texture = found->second;
    const W3dDecodedTextureDeclaration& d = texture.declaration;
    // Multiplied in 64 bits, as two 32-bit sizes can exceed 32. The limit below is tested before
    // either kind of data is decoded, so a declaration cannot ask for unlimited memory.
    const uint64_t pixels = uint64_t{d.width} * d.height;
    if (pixels > kMaxTexturePixels) W3dRefuse("texture " + Quoted(name) + " is too large to check");
    if (kind == kJpegData) {
        if (d.format == 1) W3dRefuse("a grey texture has no JPEG data");
        if (texture.hasColour) W3dRefuse("texture " + Quoted(name) + " has two JPEG blocks");
        if (texture.hasChannel) W3dRefuse("the JPEG block of " + Quoted(name) + " follows its zlib block");
        // The JPEG stream runs from the end of the plain header to the end of the block.
        const uint32_t start = r.ByteOffset();
        // Everything read up to here is plain, so the coder is clean and ByteOffset is the exact
        // start of the stream. The image bytes are taken straight from the payload without moving
        // the reader, so Finish is not called for this block and the decoder's own end test takes
        // its place.
        const uint32_t bytes = r.size() - start;
        if (!W3dDecodeJpeg(r.data() + start, bytes, d.width, d.height, &texture.colour)) {
            // The stream is the block's last field: it ends where the block does.
            const uint8_t* end = r.data() + r.size();
            // Serves the message alone: the picture is refused either way, and the marker bytes FF
            // D9 tell whether the stream was cut short. The length test keeps the look back inside
            // the stream.
            const bool marked = bytes >= 2 && end[-2] == 0xFF && end[-1] == 0xD9;
            W3dRefuse("the JPEG data of " + Quoted(name) + " does not decode to a " + std::to_string(d.width) + " x " +
                      std::to_string(d.height) + " colour picture" +
                      (marked ? "" : ": the block does not end with its end-of-image marker"));
        }
        texture.hasColour = true;
        texture.jpegBytes = bytes;
        return;
    }
    if (kind != kZlibData)
        W3dRefuse("texture data of kind " + std::to_string(kind) + ", which this format does not write");
    if (d.format == 3) W3dRefuse("an RGB texture has no zlib data");
    if (texture.hasChannel) W3dRefuse("texture " + Quoted(name) + " has two zlib blocks");
    if (d.format == 4 && !texture.hasColour)
        W3dRefuse("the zlib block of " + Quoted(name) + " comes before its JPEG block");
    // The three words are read in this order, and after them ByteOffset points at the first packed
    // byte.
    const uint32_t width = r.U32(), height = r.U32(), packed = r.U32();
    if (width != d.width || height != d.height) W3dRefuse("its size differs from the texture's declaration");
    const uint32_t start = r.ByteOffset();
    if (r.size() - start != packed) W3dRefuse("its packed byte count is not the bytes that follow");
    // zlib packs at most 1032 bytes into one: larger pictures cannot be in these bytes.
    if (pixels > uint64_t{packed} * 1032 + 1024)
        W3dRefuse("its zlib data of " + std::to_string(packed) + " bytes cannot unpack to " + std::to_string(pixels) +
                  " bytes");
    // The picture is now known to be in proportion to the block: 100 packed bytes allow at most
    // 100 * 1032 + 1024 = 104224 pixels, so a few bytes cannot claim a large buffer.
    texture.channel.assign(static_cast<size_t>(pixels), 0);
    // Both lengths go in as limits and come back as what was used. unpacked starts as the room in
    // the buffer, so a longer stream fails in zlib and a shorter one fails the comparison;
    // consumed comes back smaller than packed when bytes follow the stream.
    uLongf unpacked = static_cast<uLongf>(pixels);
    uLong consumed = packed;
    const int rc = uncompress2(texture.channel.data(), &unpacked, r.data() + start, &consumed);
    if (rc != Z_OK || unpacked != pixels)
        W3dRefuse("its zlib data does not unpack to " + std::to_string(pixels) + " bytes");
    if (consumed != packed) W3dRefuse(std::to_string(packed - consumed) + " bytes follow its zlib data");
    // The channel is packed bottom row first; the JPEG, and so the decoded pictures, top row first.
    for (uint32_t top = 0, bottom = d.height ? d.height - 1 : 0; top < bottom; ++top, --bottom)
        std::swap_ranges(texture.channel.begin() + size_t{top} * d.width,
                         texture.channel.begin() + size_t{top + 1} * d.width,
                         texture.channel.begin() + size_t{bottom} * d.width);
    // Set only after the data has been unpacked and turned over. Later blocks of the same texture
    // and CrossCheck go by these flags.
    texture.hasChannel = true;
    texture.packedBytes = packed;
}

void Reader::ReadModelDeclaration(W3dBitReader& r) {
    W3dDecodedModelDeclaration d;
    d.name = r.Text();
    d.attributes = r.U32();
    // Six words of four bytes for each mesh. The check inside Count limits the resize below to
    // what the payload can hold.
    const uint32_t meshes = Count(r, 6 * 4);
    d.meshes.resize(meshes);
    for (W3dDecodedMeshDeclaration& m : d.meshes) {
        m.vertexCapacity = r.U32();
        m.faceCapacity = r.U32();
        m.faceUpdates = r.U32();
        m.resolutionChanges = r.U32();
        m.volume = r.F32();
        m.attributes = r.U32();
        if (m.faceUpdates > 0 && m.resolutionChanges == 0)
            W3dRefuse("a mesh has face updates but no resolution change");
    }
    // With 3 meshes a style takes at least 2 + 2 * 3 = 8 bytes. This bounds the strings made below
    // to about one for every two bytes of payload, whatever the counts say.
    const uint32_t styles = Count(r, 2 + 2 * uint64_t{meshes});  // a name and a shader name per mesh
    d.styles.resize(styles);
    for (W3dDecodedStyle& s : d.styles) {
        s.name = r.Text();
        s.shaders.resize(meshes);
        for (std::string& shader : s.shaders) shader = r.Text();
    }
    F32s(r, d.sphere, 4);
    d.resourceValue = r.F32();
    d.steps.position = r.F32();
    d.steps.textureCoordinate = r.F32();
    d.steps.normal = r.F32();
    d.steps.normalAngle = r.F32();
    d.steps.weight = r.F32();
    d.resolutionSteps = r.U32();
    // Every position the geometry decodes to is checked against this sphere (W3dGeometryReplay).
    if (!std::isfinite(d.sphere[0]) || !std::isfinite(d.sphere[1]) || !std::isfinite(d.sphere[2]) ||
        !(d.sphere[3] >= 0 && std::isfinite(d.sphere[3])))
        W3dRefuse("its bounding sphere is not a sphere");
    // Stated as the negation of what is allowed, so that a NaN, for which every comparison is
    // false, is refused together with negative and infinite steps. A step of 0 passes.
    if (!(d.steps.position >= 0 && std::isfinite(d.steps.position))) W3dRefuse("its position step is not a step");
    if (m_file.modelResources.count(d.name)) W3dRefuse("model resource " + Quoted(d.name) + " declared twice");
    // Copied because the declaration is moved away below, while the name is still needed as the
    // key of two more tables.
    const std::string name = d.name;
    W3dDecodedModel& model = m_file.modelResources[name];
    // The declaration goes into the model before the replay is made from it, since the decoded
    // geometry is checked against values in that declaration.
    model.declaration = std::move(d);
    m_replays[name] = std::make_unique<W3dGeometryReplay>(model);
    m_lastModelBlock[name] = m_block;
}

void Reader::ReadSkeleton(W3dBitReader& r, uint32_t type) {
    const std::string name = r.Text();
    W3dDecodedModel& model = ModelNamed(name, "a skeleton");
    // The smallest bone has an empty name and no optional parts: 2 + 4 + 32 + 4 = 42 bytes.
    const uint32_t bones = Count(r, 2 + 4 + 8 * 4 + 4);  // name, length, eight values, flags
    for (uint32_t b = 0; b < bones; ++b) {
        r.Text();
        Skip32(r, 1 + 8);
        // Bits 6 and 7 add two and eight words. Each of three axes adds two words when both its
        // bits are set, bit 0 to 2 and the one three higher. With 0x49, bits 0, 3 and 6, four
        // words follow: two for bit 6 and two for the first axis.
        const uint32_t flags = r.U32();
        if (flags & 0x40) Skip32(r, 2);
        if (flags & 0x80) Skip32(r, 8);
        for (uint32_t axis = 0; axis < 3; ++axis)
            if ((flags & (1u << axis)) && (flags & (8u << axis))) Skip32(r, 2);
    }
    // One word for each mesh of the resource. The count is not in this block, which is why the
    // declaration must have been read before.
    Skip32(r, model.declaration.meshes.size());
    model.hasSkeleton = true;
    m_file.others.push_back({type, name, 0});
}

// A quaternion (scalar first) of unit length, in double precision.
void Normalised(const double q[4], float out[4]) {
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // A quaternion of length zero has no direction and becomes (1, 0, 0, 0), no turn, rather than
    // a division by zero.
    for (int k = 0; k < 4; ++k) out[k] = static_cast<float>(length > 0 ? q[k] / length : (k == 0 ? 1.0 : 0.0));
}

void Reader::ReadMotion(W3dBitReader& r) {
    W3dDecodedMotion motion;
    motion.name = r.Text();
    const uint32_t trackCount = Count(r, 2 + 4 + 4 + 4);  // name, key count, two steps
    // Compared exactly as a float. With any other step refused, the key times below can use the
    // constant instead of the value read.
    if (r.F32() != kMotionTimeStep) W3dRefuse("its time step is not 1/333.3");
    motion.rotationStep = r.F32();
    for (uint32_t t = 0; t < trackCount; ++t) {
        W3dDecodedTrack track;
        track.name = r.Text();
        // Keys after the first are coded and may cost less than a byte each; each is at least
        // 13 values (the last key's time is plain, the rest of it coded).
        const uint32_t keys = r.U32();
        // Expect compares and takes nothing from the budget; the reads below pay for themselves.
        // It keeps a huge key count from starting the loop.
        r.Expect(uint64_t{keys} * 13);
        const float displacementStep = r.F32(), scaleStep = r.F32();
        // Adds a signed number of steps to the previous value: from 2.0 with step 0.5, a coded 3
        // and the negative flag give 0.5. The sum is formed in double and rounded to float once,
        // and the next key starts from that rounded float, so a change of precision here would
        // shift all later keys. Each call reads one coded value, so the order of calls is the
        // order in the payload.
        const auto quantised = [&](float previous, bool negative, float step, uint32_t context) {
            const double offset = static_cast<double>(r.C32(context)) * double{step};
            return static_cast<float>(negative ? double{previous} - offset : double{previous} + offset);
        };
        W3dDecodedKey previous;
        for (uint32_t k = 0; k < keys; ++k) {
            W3dDecodedKey key;
            // The first and last times are plain differences, those between them coded.
            if (k == 0 || k == keys - 1) {
                // The last key's time can thus lie off the grid of time steps. A track of two keys
                // has no coded time at all, and in a track of one key the first key is also the
                // last. The loop runs only with keys above 0, so keys - 1 does not wrap.
                key.time = static_cast<float>(double{previous.time} + double{r.F32()});
            } else {
                const bool negative = r.C8(1) != 0;
                key.time = quantised(previous.time, negative, kMotionTimeStep, 2);
            }
            if (k == 0) {
                F32s(r, key.displacement, 3);
                F32s(r, key.rotation, 4);
                F32s(r, key.scale, 3);
            } else {
                // One byte holds the signs of the next three values, bit 0 for the first.
                // Displacement, rotation and scale each have their own contexts for signs and for
                // magnitudes, 3 to 8. The tables adapt with every value, so one read under the
                // wrong context would disturb the decoding of everything after it.
                uint8_t signs = r.C8(3);
                for (int i = 0; i < 3; ++i)
                    key.displacement[i] = quantised(previous.displacement[i], signs & (1u << i), displacementStep, 4);
                // The turn from the previous key: its vector part coded, its scalar part what a
                // unit length leaves, with its sign in bit 0.
                signs = r.C8(5);
                float turn[4];
                // The parts start from 0 and not from the previous key, because the turn is itself
                // the difference. Bits 1 to 3 belong to elements 1 to 3, which leaves bit 0 free
                // for the scalar.
                for (int i = 1; i < 4; ++i) turn[i] = quantised(0.0f, signs & (1u << i), motion.rotationStep, 6);
                const double rest =
                    1.0 - double{turn[1]} * turn[1] - double{turn[2]} * turn[2] - double{turn[3]} * turn[3];
                // Rounding to steps can make the vector part slightly longer than 1, and the rest
                // is then held at 0 to keep the root defined. A vector part of (0.6, 0, 0) leaves
                // 0.64, so the scalar is 0.8, or -0.8 with bit 0 set.
                const double w = rest > 0 ? std::sqrt(rest) : 0.0;
                turn[0] = static_cast<float>((signs & 1) ? -w : w);
                const double a[4] = {previous.rotation[0], previous.rotation[1], previous.rotation[2],
                                     previous.rotation[3]};
                const double b[4] = {turn[0], turn[1], turn[2], turn[3]};
                // The quaternion product with the previous rotation on the left and the turn on
                // the right. Quaternion products depend on their order, so swapping the two would
                // give other rotations.
                const double product[4] = {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
                                           a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
                                           a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
                                           a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
                // Every rotation is the base of the next one, so without this the rounding errors
                // in its length would build up along the track.
                Normalised(product, key.rotation);
                signs = r.C8(7);
                for (int i = 0; i < 3; ++i)
                    key.scale[i] = quantised(previous.scale[i], signs & (1u << i), scaleStep, 8);
            }
            track.keys.push_back(key);
            // Takes over the floats as stored, not the double values they came from, so each
            // difference applies to exactly what the track holds.
            previous = key;
        }
        motion.tracks.push_back(std::move(track));
    }
    if (r.U32() != 0) W3dRefuse("it does not end with 0");
    m_file.motions.push_back(std::move(motion));
}

// Runs after the last block, when all names are known, because a block may name something that
// comes later in the file. The first reference that fails ends the check.
void Reader::CrossCheck() {
    std::set<std::string> lights, materials;
    for (const W3dDecodedLightResource& l : m_file.lightResources) lights.insert(l.name);
    for (const W3dDecodedMaterial& m : m_file.materials) materials.insert(m.name);
    // The fallback is the name of a palette's default entry, which is accepted although no block
    // declares it. Parents may also be empty, which the check below allows before it asks here.
    const auto named = [](const std::set<std::string>& names, const std::string& name, const char* fallback) {
        return names.count(name) || name == fallback;
    };
    for (const Named& p : m_parents)
        Require(p.name.empty() || named(m_nodeNames, p.name, kWorld), p.block,
                "node " + Quoted(p.node) + " has the parent " + Quoted(p.name) + ", which is no node of the file");
    for (const Named& l : m_lightResources)
        Require(
            named(lights, l.name, kDefaultLight), l.block,
            "light " + Quoted(l.node) + " names the light resource " + Quoted(l.name) + ", which is not in the file");
    for (size_t i = 0; i < m_file.models.size(); ++i) {
        const W3dDecodedModelNode& m = m_file.models[i];
        const size_t block = m_modelBlocks[i];
        Require(
            named(m_shaderNames, m.shader, kDefaultShader), block,
            "model " + Quoted(m.head.name) + " names the shader " + Quoted(m.shader) + ", which is not in the file");
        // The default model and an empty name have no declaration in the file, so there is no
        // style list to compare with.
        if (m.resource.empty() || m.resource == kDefaultModel) continue;
        const auto resource = m_file.modelResources.find(m.resource);
        Require(resource != m_file.modelResources.end(), block,
                "model " + Quoted(m.head.name) + " names the resource " + Quoted(m.resource) +
                    ", which is not in the file");
        // Require throws when the resource was not found, so the iterator is valid from here on.
        const auto& styles = resource->second.declaration.styles;
        Require(std::any_of(styles.begin(), styles.end(), [&](const W3dDecodedStyle& s) { return s.name == m.style; }),
                block,
                "model " + Quoted(m.head.name) + " uses the style " + Quoted(m.style) +
                    ", which its resource does not have");
    }
    for (size_t i = 0; i < m_file.litTextureShaders.size(); ++i) {
        const W3dDecodedLitTextureShader& s = m_file.litTextureShaders[i];
        const size_t block = m_shaderBlocks[i];
        if (s.attributes & 1)
            Require(named(materials, s.material, kDefaultMaterial), block,
                    "shader " + Quoted(s.name) + " names the material " + Quoted(s.material) +
                        ", which is not in the file");
        for (const W3dDecodedShaderLayer& layer : s.layers)
            Require(m_file.textures.count(layer.texture) || layer.texture == kDefaultTexture, block,
                    "shader " + Quoted(s.name) + " names the texture " + Quoted(layer.texture) +
                        ", which is not in the file");
    }
    for (const auto& [name, texture] : m_file.textures) {
        // Colour is needed for every format but 1 and the channel for every format but 3, so
        // format 4 needs both. This has to wait for the end of the file, since the data blocks
        // come after the declaration.
        const uint8_t format = texture.declaration.format;
        Require(texture.hasColour == (format != 1) && texture.hasChannel == (format != 3), m_textureBlocks.at(name),
                "texture " + Quoted(name) + " lacks image data for its pixel format");
    }
    for (const auto& [name, model] : m_file.modelResources) {
        const size_t block = m_lastModelBlock.at(name);
        for (const W3dDecodedStyle& style : model.declaration.styles)
            for (const std::string& shader : style.shaders)
                Require(named(m_shaderNames, shader, kDefaultShader), block,
                        "model resource " + Quoted(name) + " uses the shader " + Quoted(shader) +
                            ", which is not in the file");
        // Whether a model's geometry is complete can be judged only when no further block can add
        // to it. A refusal from the replay has no place in the file yet, so it is given the last
        // block that named the resource.
        try {
            m_replays.at(name)->Finish();
        } catch (const W3dCheckFailure& e) {
            FailAt(block, e.what());
        }
    }
}

}  // namespace

// The output is emptied first and filled only by a complete picture, so after a false result it is
// empty and not partly decoded. Running out of memory for the rows also gives false.
bool W3dDecodeJpeg(const uint8_t* data, size_t size, uint32_t width, uint32_t height, std::vector<uint8_t>* rgb) {
    rgb->clear();
    // The library takes the length as an unsigned long, which has 32 bits on some platforms, so a
    // longer size would be cut off by the cast in RunJpeg.
    if (!data || size == 0 || size > ULONG_MAX || width == 0 || height == 0) return false;
    if (uint64_t{width} * height > kMaxTexturePixels) return false;
    std::vector<uint8_t> pixels;
    // make_unique clears the struct, so the library's pointers are null before its first call.
    // Held by a unique_ptr in this frame, the decoder is released on every path, as the jump ends
    // inside RunJpeg.
    const auto decoder = std::make_unique<JpegDecoder>();
    if (!RunJpeg(decoder.get(), data, size, width, height, &pixels)) return false;
    *rgb = std::move(pixels);
    return true;
}

// The error pointer may be null when the text is not wanted; `out` may not. After a false result
// `out` still holds the blocks and records read before the refusal, so its contents count only
// when the result is true.
bool W3dReadFile(const uint8_t* data, size_t size, W3dFile* out, std::string* error) {
    *out = W3dFile{};
    try {
        Reader reader(data, size, out);
        reader.Run();
    } catch (const W3dCheckFailure& e) {
        if (error) *error = e.what();
        return false;
    } catch (const std::bad_alloc&) {
        // Reached when memory for records, tables or an unpacked channel runs out. It is kept
        // apart from the refusals, since it says nothing about the file.
        if (error) *error = "out of memory";
        return false;
    }
    return true;
}

// Expects a W3dFile that W3dReadFile has filled. Blocks and records are listed in file order,
// apart from the model resources, which come in the order of their map.
std::string W3dDescribeFile(const W3dFile& file) {
    std::ostringstream out;
    out << "file of " << file.size << " bytes, " << file.blocks.size() << " blocks\n";
    for (const W3dBlockInfo& b : file.blocks)
        out << "  " << Hex(b.type) << " at " << b.offset << ", " << b.size << " bytes, priority " << b.priority << "\n";
    // The kind is a byte, which a stream would print as a character; int{} makes it a number. The
    // light type and the pixel format below need the same.
    for (const W3dDecodedLanguage& l : file.languages) out << "language " << int{l.kind} << " " << Hex(l.value) << "\n";
    for (const W3dDecodedNode& g : file.groups) out << "group " << Quoted(g.name) << " in " << Quoted(g.parent) << "\n";
    for (const W3dDecodedLightNode& l : file.lights)
        out << "light " << Quoted(l.head.name) << " in " << Quoted(l.head.parent) << ", resource " << Quoted(l.resource)
            << "\n";
    for (const W3dDecodedModelNode& m : file.models)
        out << "model " << Quoted(m.head.name) << " in " << Quoted(m.head.parent) << ", resource " << Quoted(m.resource)
            << ", style " << Quoted(m.style) << ", shader " << Quoted(m.shader) << "\n";
    for (const W3dDecodedViewNode& v : file.views) out << "view " << Quoted(v.head.name) << "\n";
    for (const W3dDecodedLightResource& l : file.lightResources)
        out << "light resource " << Quoted(l.name) << ", type " << int{l.type} << ", colour " << l.colour[0] << " "
            << l.colour[1] << " " << l.colour[2] << "\n";
    for (const W3dDecodedMaterial& m : file.materials)
        out << "material " << Quoted(m.name) << ", attributes " << Hex(m.attributes) << "\n";
    for (const W3dDecodedLitTextureShader& s : file.litTextureShaders) {
        out << "lit-texture shader " << Quoted(s.name) << ", material " << Quoted(s.material);
        for (const W3dDecodedShaderLayer& layer : s.layers) out << ", texture " << Quoted(layer.texture);
        out << "\n";
    }
    // Textures are listed in the order of their declarations, which the map does not keep. The
    // lookup succeeds because ReadTextureDeclaration fills the list and the map together.
    for (const std::string& name : file.textureOrder) {
        const W3dDecodedTexture& t = file.textures.at(name);
        out << "texture " << Quoted(name) << ", " << t.declaration.width << " x " << t.declaration.height << ", format "
            << int{t.declaration.format};
        if (t.hasColour) out << ", JPEG of " << t.jpegBytes << " bytes";
        if (t.hasChannel) out << ", zlib of " << t.packedBytes << " bytes";
        out << "\n";
    }
    for (const auto& [name, m] : file.modelResources) {
        uint64_t vertices = 0, faces = 0;
        for (const W3dDecodedMesh& mesh : m.meshes) {
            vertices += mesh.vertexCount;
            // The face list is flat, with three entries for each face, so 36 entries are 12 faces.
            faces += mesh.faces.size() / 3;
        }
        out << "model resource " << Quoted(name) << ", " << m.meshes.size() << " meshes, "
            << m.declaration.styles.size() << " styles, " << m.stepsDecoded << " steps in " << m.blockSteps.size()
            << " blocks, " << vertices << " vertices, " << faces << " faces";
        if (m.hasNeighbourUpdates) {
            // Adds up the lists of all steps, so the number printed is a total for the whole
            // resource and not for one mesh or step.
            size_t joins = 0;
            for (const auto& step : m.neighbourUpdates) joins += step.size();
            out << ", face adjacency with " << joins << " ring joins";
        }
        out << "\n";
    }
    for (const W3dDecodedMotion& m : file.motions)
        out << "motion " << Quoted(m.name) << ", " << m.tracks.size() << " tracks\n";
    for (const W3dOtherBlock& o : file.others)
        out << "block " << Hex(o.type) << " " << Quoted(o.name) << ", chain index " << o.chainIndex << "\n";
    return out.str();
}
