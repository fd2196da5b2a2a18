#include "platform/MvSaxReader.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "platform/MvUtf8.h"

using namespace xercesc;

namespace {

// Enough for any file the system writes (it declares no entities at all), small enough that a
// nested-entity file cannot blow up memory.
constexpr XMLSize_t kEntityExpansionLimit = 1000;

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

// Raised from a handler to abandon the parse; caught around parse().
struct StopParsing {};

class Bridge : public HandlerBase {
public:
    explicit Bridge(MvSaxHandler& target) : m_target(target) {}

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
        m_characters.clear();
        MvAppendUtf16AsUtf8(reinterpret_cast<const char16_t*>(chars), length, m_characters);
        m_target.Characters(m_characters);
    }

    void warning(const SAXParseException& e) override { m_target.Warning(e.getLineNumber(), ToUtf8(e.getMessage())); }
    void error(const SAXParseException& e) override { m_target.Error(e.getLineNumber(), ToUtf8(e.getMessage())); }
    void fatalError(const SAXParseException& e) override {
        m_target.FatalError(e.getLineNumber(), ToUtf8(e.getMessage()));
    }
    void resetErrors() override {}

private:
    void AddText(const XMLCh* text) {
        if (text) MvAppendUtf16AsUtf8(reinterpret_cast<const char16_t*>(text), XMLString::stringLen(text), m_texts);
        m_ends.push_back(m_texts.size());
    }
    static std::string_view Between(std::string_view texts, std::size_t begin, std::size_t end) {
        return texts.substr(begin, end - begin);
    }

    MvSaxHandler& m_target;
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
    try {
        SecurityManager security;
        security.setEntityExpansionLimit(kEntityExpansionLimit);

        SAXParser parser;
        parser.setValidationScheme(SAXParser::Val_Never);
        parser.setDoNamespaces(false);
        parser.setDoSchema(false);
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        parser.setSecurityManager(&security);
        parser.setExitOnFirstFatalError(true);

        Bridge bridge(handler);
        parser.setDocumentHandler(&bridge);
        parser.setErrorHandler(&bridge);
        parser.setEntityResolver(&bridge);

        // The path is opened as a local file, never resolved as a URL.
        TranscodeFromStr wide(reinterpret_cast<const XMLByte*>(path.data()), path.size(), "UTF-8");
        try {
            std::unique_ptr<LocalFileInputSource> source;
            source = std::make_unique<LocalFileInputSource>(wide.str());
            parser.parse(*source);
        } catch (const StopParsing&) {
        }
    } catch (const OutOfMemoryException&) {
        handler.Exception("Out of memory while reading the XML file.");
    } catch (const XMLException& e) {
        handler.Exception(ToUtf8(e.getMessage()));
    } catch (const SAXParseException& e) {
        handler.FatalError(e.getLineNumber(), ToUtf8(e.getMessage()));
    } catch (const SAXException& e) {
        handler.Exception(ToUtf8(e.getMessage()));
    }
}
