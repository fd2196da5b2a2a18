/*
 * Checks message texts against built-in ones by the arguments their printf conversions would
 * consume, and repairs the process-wide message server accordingly. Signature turns a text into a
 * string of argument kinds and CqdSamePlaceholders compares two of these; CqdValidateMessages
 * applies that to a whole table, CqdGetMessageFormat to one message about to be used. Validation
 * looks only at what the server holds, so the message file must be loaded before it.
 * CqdWriteMessageFile works from the table alone, without the server.
 */
#include "core/CqdMessageTable.h"

#include <cstdio>
#include <string>

#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPublisher.h"

const char* const kCqdInvalidMessageFileText =
    "Invalid message file. The application will revert to default language settings (English).";

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// One letter per conversion, naming the argument it takes: 'i' int, 'l' long, 'q' long long or
// intmax_t, 'z' size_t or ptrdiff_t, 'd' double, 'D' long double, 's' narrow text, 'S' wide text,
// 'p' pointer, 'n' the writing conversion, '?' anything else. A '*' width or precision takes an
// int of its own.
std::string Signature(const CqdString& text) {
    // "%*.*f of %s" gives "iids" and "100%% %ld" gives "l". "50% done" gives "i", because the
    // blank is a flag and the d then completes a conversion.
    std::string kinds;
    const int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        if (text.GetAt(i) != u'%') continue;
        int k = i + 1;
        if (k < length && text.GetAt(k) == u'%') {
            i = k;
            continue;
        }
        // Kept apart until the conversion is recognised, so that an unknown one leaves a single
        // '?' and no argument letters.
        std::string stars;
        while (k < length && (text.GetAt(k) == u'-' || text.GetAt(k) == u'+' || text.GetAt(k) == u' ' ||
                              text.GetAt(k) == u'#' || text.GetAt(k) == u'0' || text.GetAt(k) == u'\''))
            ++k;
        // A width or a precision is digits, or a '*' that takes an int argument of its own.
        const auto skipCount = [&] {
            if (k < length && text.GetAt(k) == u'*') {
                stars += 'i';
                ++k;
            } else {
                while (k < length && IsDigit(text.GetAt(k))) ++k;
            }
        };
        skipCount();
        if (k < length && text.GetAt(k) == u'.') {
            ++k;
            skipCount();
        }
        // No modifier is longer than two letters (hh, ll); a third is taken as the conversion
        // itself, so "%llld" ends as '?'.
        std::string size;
        while (k < length && size.size() < 2 &&
               (text.GetAt(k) == u'h' || text.GetAt(k) == u'l' || text.GetAt(k) == u'L' || text.GetAt(k) == u'q' ||
                text.GetAt(k) == u'j' || text.GetAt(k) == u'z' || text.GetAt(k) == u't'))
            size += static_cast<char>(text.GetAt(k++));
        // A text that ends inside a conversion, such as "5%", gets a null character here and so
        // the '?' marker.
        const char16_t conv = k < length ? text.GetAt(k) : u'\0';
        char kind = '?';
        switch (conv) {
            case u'd':
            case u'i':
            case u'o':
            case u'u':
            case u'x':
            case u'X':
                // Narrow integers are promoted to int when passed as variable arguments, so h and
                // hh read the same argument as no modifier. Signedness is not told apart: "%u" and
                // "%d" agree.
                if (size.empty() || size == "h" || size == "hh")
                    kind = 'i';
                else if (size == "l")
                    kind = 'l';
                else if (size == "ll" || size == "q" || size == "j")
                    kind = 'q';
                else if (size == "z" || size == "t")
                    kind = 'z';
                break;
            case u'c':
                if (size.empty()) kind = 'i';
                break;
            case u'e':
            case u'E':
            case u'f':
            case u'F':
            case u'g':
            case u'G':
            case u'a':
            case u'A':
                // An l changes nothing for floating conversions: "%lf" and "%f" both read a
                // double.
                if (size.empty() || size == "l")
                    kind = 'd';
                else if (size == "L")
                    kind = 'D';
                break;
            case u's':
                if (size.empty())
                    kind = 's';
                else if (size == "l")
                    kind = 'S';
                break;
            case u'p':
                if (size.empty()) kind = 'p';
                break;
            // Marked whatever its size modifier, so that CqdSamePlaceholders can refuse it in each
            // form.
            case u'n':
                kind = 'n';
                break;
            default:
                break;
        }
        if (kind == '?') {
            // Not a conversion we understand ("50%)"): keep it as a marker and read on after the
            // '%', so that what follows is still checked.
            kinds += '?';
            continue;
        }
        kinds += stars;
        kinds += kind;
        i = k;
    }
    return kinds;
}

}  // namespace

bool CqdSamePlaceholders(const CqdString& reference, const CqdString& candidate) {
    const std::string a = Signature(reference);
    // Testing the reference is enough, as an 'n' in the candidate alone makes the signatures
    // differ.
    if (a.find('n') != std::string::npos) return false;
    return a == Signature(candidate);
}

void CqdRegisterMessages(std::span<const CqdMessageTableEntry> table) {
    CqdMessageServer& server = CqdMessageServer::GetInstance();
    // For a repeated id the last entry wins.
    for (const CqdMessageTableEntry& entry : table) server.SetMessage(entry.id, CqdString(entry.text));
}

bool CqdHasAllMessages(std::span<const CqdMessageTableEntry> table) {
    const CqdMessageServer& server = CqdMessageServer::GetInstance();
    CqdString text;
    for (const CqdMessageTableEntry& entry : table) {
        // An id stored with an empty text still counts as present.
        if (!entry.optional && !server.Lookup(entry.id, text)) return false;
    }
    return true;
}

bool CqdValidateMessages(std::span<const CqdMessageTableEntry> table) {
    CqdMessageServer& server = CqdMessageServer::GetInstance();
    if (CqdHasAllMessages(table)) {
        CqdString text;
        for (const CqdMessageTableEntry& entry : table) {
            const CqdString builtIn(entry.text);
            // Lookup can fail here only for optional ids, since the required ones were just found.
            // Ids the table does not list stay as loaded.
            if (!server.Lookup(entry.id, text) || !CqdSamePlaceholders(builtIn, text))
                server.SetMessage(entry.id, builtIn);
        }
        return true;
    }
    // Clearing first also drops ids the table lacks, so no text of the incomplete file survives.
    // The notice is published last, when the built-in texts are already in place.
    server.Clear();
    CqdRegisterMessages(table);
    CqdMessagePromptNotifier notice;
    notice.SetText(CqdString(kCqdInvalidMessageFileText));
    CqdPublisher::Publish(notice);
    return false;
}

CqdString CqdGetMessageFormat(int messageId, const char* placeholders) {
    const CqdString text = CqdMessageServer::GetInstance().GetMessage(messageId);
    // An unknown id gives an empty text with an empty signature, so it falls through whenever the
    // placeholders name a value.
    if (CqdSamePlaceholders(CqdString(placeholders), text)) return text;
    // The first conversion alone: a fixed "%s" would read a number given first as a text.
    const std::string given = placeholders ? placeholders : "";
    // The search starts at 1 to pass the first '%': "%s%d" is cut at index 2 to "%s", while a lone
    // "%5d" finds no second one and stays whole.
    return CqdString(given.substr(0, given.find('%', 1)));
}

bool CqdWriteMessageFile(const char* path, std::span<const CqdMessageTableEntry> table, const char* comment) {
    std::string text = std::string("// ") + comment + "\n";
    for (const CqdMessageTableEntry& entry : table) {
        text += std::to_string(entry.id) + " ";
        // A real line break would end the message early in the file; CqdMessageServer::ReadLine
        // turns the two characters back into one.
        for (const char* c = entry.text; *c; ++c) text += *c == '\n' ? std::string("\\n") : std::string(1, *c);
        text += "\n";
    }
    // Placed beside the target, so that the rename stays within one directory.
    const std::string temporary = std::string(path) + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose is tested first so that the file is closed even after a short write; its result
    // counts because buffered bytes may fail only then. Only the rename touches the path, so an
    // earlier file there outlasts a failed write.
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
