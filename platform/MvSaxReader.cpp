#include "platform/MvSaxReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "platform/MvParserMemory.h"
#include "platform/MvRegularFile.h"
#include "platform/MvUtf8.h"

using namespace xercesc;

namespace {

// Enough for any file the system writes (it declares no entities at all), small enough that a
// nested-entity file cannot blow up memory.
constexpr XMLSize_t kEntityExpansionLimit = 1000;

// A count of expansions does not bound their size: one entity of a megabyte referenced 999 times
// asks for a gigabyte. Without entities (and without attribute values a document type adds by
// default) a document's text is never longer than its file, so the text handed over, and what the
// parser holds while it reads a start tag (a long attribute value grows in a buffer of two bytes a
// character, with room to spare), are bounded by multiples of the file's size; the slack leaves
// room for small hand-made documents with a few entities. Beyond either the read stops at once.
constexpr uint64_t kTextPerFileByte = 2;
constexpr uint64_t kTextSlack = uint64_t{16} << 20;
constexpr uint64_t kParserBytesPerFileByte = 8;
constexpr uint64_t kParserSlack = uint64_t{32} << 20;

std::string ExpansionRefusal(uint64_t fileBytes) {
    return "the document's entities or default attribute values expand it beyond what a file of " +
           std::to_string(fileBytes) + " bytes may hold";
}

static_assert(sizeof(XMLCh) == sizeof(char16_t));

std::string ToUtf8(const XMLCh* text) {
    if (!text) return {};
    return MvUtf16ToUtf8(reinterpret_cast<const char16_t*>(text), XMLString::stringLen(text));
}

// The library is initialised once per process and terminated at exit, after every parser of
// ours is gone (parsers live only inside MvReadXmlFile).
class XercesPlatform {
public:
    XercesPlatform() {
        try {
            XMLPlatformUtils::Initialize();
            m_ok = true;
        } catch (const XMLException& e) {
            m_error = ToUtf8(e.getMessage());
        }
    }
    ~XercesPlatform() {
        if (m_ok) XMLPlatformUtils::Terminate();
    }
    bool IsReady() const { return m_ok; }
    const std::string& GetError() const { return m_error; }

private:
    bool m_ok = false;
    std::string m_error;
};

XercesPlatform& Platform() {
    static XercesPlatform platform;
    return platform;
}

// The library's storage comes from the parser's own MvParserMemory, which gives everything back
// when the parser is gone.
class ParserMemory final : public MemoryManager {
public:
    explicit ParserMemory(std::size_t limit) { m_memory.SetLimit(limit); }
    bool PassedLimit() const { return m_memory.PassedLimit(); }

    MemoryManager* getExceptionMemoryManager() override { return XMLPlatformUtils::fgMemoryManager; }

    void* allocate(XMLSize_t size) override {
        try {
            return m_memory.Allocate(size);
        } catch (const std::bad_alloc&) {
            throw OutOfMemoryException();
        }
    }
    void deallocate(void* p) override { m_memory.Release(p); }

private:
    MvParserMemory m_memory;
};

// Raised from a handler to abandon the parse; caught around parse().
struct StopParsing {};

// The bytes of a file we opened ourselves, so that only a regular file is ever read. A failed
// read ends the input like the end of the file and is remembered, to be reported as what it is:
// nothing is thrown through the library, which does not release everything it holds when a read
// of its own throws.
class DescriptorStream : public BinInputStream {
public:
    DescriptorStream(int fd, int& error) : m_fd(fd), m_error(error) {}

    XMLFilePos curPos() const override { return m_position; }
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override {
        while (m_error == 0) {
            const ssize_t got = ::read(m_fd, toFill, maxToRead);
            if (got >= 0) {
                m_position += XMLFilePos(got);
                return XMLSize_t(got);
            }
            if (errno != EINTR) m_error = errno;
        }
        return 0;
    }
    const XMLCh* getContentType() const override { return nullptr; }

private:
    const int m_fd;
    int& m_error;
    XMLFilePos m_position = 0;
};

class DescriptorSource : public InputSource {
public:
    DescriptorSource(int fd, const XMLCh* path, int& error) : InputSource(path), m_fd(fd), m_error(error) {}
    BinInputStream* makeStream() const override { return new DescriptorStream(m_fd, m_error); }

private:
    const int m_fd;
    int& m_error;
};

class Bridge : public HandlerBase {
public:
    Bridge(MvSaxHandler& target, const int& readError, uint64_t fileBytes)
        : m_target(target),
          m_readError(readError),
          m_fileBytes(fileBytes),
          m_textLeft(kTextSlack + kTextPerFileByte * fileBytes) {}

    // A failed read is the cause of whatever the parser then finds wrong, so it is told first.
    void ReportReadError() {
        if (m_readError == 0 || m_readErrorReported) return;
        m_readErrorReported = true;
        m_target.Exception(std::string("The file could not be read: ") + std::strerror(m_readError));
    }

    // Every external entity and DTD resolves to nothing: a file must never make us read
    // another file or the network.
    InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override {
        static const XMLByte kNothing[1] = {0};
        return new MemBufInputSource(kNothing, 0, "", false);
    }

    // Every text of a start tag is converted into one buffer, kept from tag to tag, and handed
    // over as views into it: a tag costs no allocation once the buffer has grown.
    void startElement(const XMLCh* const name, AttributeList& attributes) override {
        const XMLSize_t count = attributes.getLength();
        m_texts.clear();
        m_ends.clear();
        AddText(name);
        for (XMLSize_t i = 0; i < count; ++i) {
            AddText(attributes.getName(i));
            AddText(attributes.getValue(i));
        }
        Spend(m_texts.size());
        // Views are taken only now that the buffer no longer moves.
        const std::string_view texts(m_texts);
        m_attributes.resize(count);
        for (XMLSize_t i = 0; i < count; ++i) {
            m_attributes[i].name = Between(texts, m_ends[2 * i], m_ends[2 * i + 1]);
            m_attributes[i].value = Between(texts, m_ends[2 * i + 1], m_ends[2 * i + 2]);
        }
        if (!m_target.StartElement(Between(texts, 0, m_ends[0]), m_attributes)) throw StopParsing{};
    }
    void endElement(const XMLCh* const) override { m_target.EndElement(); }
    void characters(const XMLCh* const chars, const XMLSize_t length) override {
        if (length == 0) return;
        Spend(length);
        m_characters.clear();
        MvAppendUtf16AsUtf8(reinterpret_cast<const char16_t*>(chars), length, m_characters);
        m_target.Characters(m_characters);
    }

    void warning(const SAXParseException& e) override {
        ReportReadError();
        m_target.Warning(e.getLineNumber(), ToUtf8(e.getMessage()));
    }
    void error(const SAXParseException& e) override {
        ReportReadError();
        m_target.Error(e.getLineNumber(), ToUtf8(e.getMessage()));
    }
    void fatalError(const SAXParseException& e) override {
        ReportReadError();
        m_target.FatalError(e.getLineNumber(), ToUtf8(e.getMessage()));
    }
    void resetErrors() override {}

private:
    // Counts text handed over; past the document's allowance the read stops.
    void Spend(uint64_t units) {
        if (units <= m_textLeft) {
            m_textLeft -= units;
            return;
        }
        m_target.FatalError(0, ExpansionRefusal(m_fileBytes));
        throw StopParsing{};
    }
    void AddText(const XMLCh* text) {
        if (text) MvAppendUtf16AsUtf8(reinterpret_cast<const char16_t*>(text), XMLString::stringLen(text), m_texts);
        m_ends.push_back(m_texts.size());
    }
    static std::string_view Between(std::string_view texts, std::size_t begin, std::size_t end) {
        return texts.substr(begin, end - begin);
    }

    MvSaxHandler& m_target;
    const int& m_readError;
    const uint64_t m_fileBytes;
    uint64_t m_textLeft;
    bool m_readErrorReported = false;
    std::string m_texts;              // the tag's name, then each attribute's name and value
    std::vector<std::size_t> m_ends;  // where each of those texts ends in m_texts
    std::vector<MvSaxAttribute> m_attributes;
    std::string m_characters;
};

}  // namespace

void MvReadXmlFile(const std::string& path, MvSaxHandler& handler) {
    XercesPlatform& platform = Platform();
    if (!platform.IsReady()) {
        handler.Exception("The XML parser could not be initialised: " + platform.GetError());
        return;
    }
    std::string why;
    const int fd = MvOpenRegularFile(path, &why);
    if (fd < 0) {
        handler.Exception("Cannot open " + path + ": " + why);
        return;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    const uint64_t fileBytes = ::fstat(fd, &info) == 0 ? uint64_t(info.st_size) : 0;
    int readError = 0;
    // Outlives the parser, which gives back what it holds when it goes.
    ParserMemory memory(std::size_t(std::min<uint64_t>(kParserSlack + kParserBytesPerFileByte * fileBytes, SIZE_MAX)));
    try {
        SecurityManager security;
        security.setEntityExpansionLimit(kEntityExpansionLimit);

        SAXParser parser(nullptr, &memory);
        parser.setValidationScheme(SAXParser::Val_Never);
        parser.setDoNamespaces(false);
        parser.setDoSchema(false);
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        parser.setSecurityManager(&security);
        parser.setExitOnFirstFatalError(true);

        Bridge bridge(handler, readError, fileBytes);
        parser.setDocumentHandler(&bridge);
        parser.setErrorHandler(&bridge);
        parser.setEntityResolver(&bridge);

        // The file is read through our own descriptor; the path only names it in messages.
        TranscodeFromStr wide(reinterpret_cast<const XMLByte*>(path.data()), path.size(), "UTF-8");
        DescriptorSource source(fd, wide.str(), readError);
        try {
            parser.parse(source);
        } catch (const StopParsing&) {
        }
        bridge.ReportReadError();
    } catch (const OutOfMemoryException&) {
        handler.Exception(memory.PassedLimit() ? ExpansionRefusal(fileBytes)
                                               : "Out of memory while reading the XML file.");
    } catch (const XMLException& e) {
        handler.Exception(ToUtf8(e.getMessage()));
    } catch (const SAXParseException& e) {
        handler.FatalError(e.getLineNumber(), ToUtf8(e.getMessage()));
    } catch (const SAXException& e) {
        handler.Exception(ToUtf8(e.getMessage()));
    }
}
