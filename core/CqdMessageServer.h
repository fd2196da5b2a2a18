// The one message table of the process: every text shown to a user is looked up here by message
// id, placeholders being filled after the lookup. At start-up the table is loaded from a message
// file beside the executable and then checked against the program's built-in table
// (CqdMessageTable.h), which replaces it when the file is missing or incomplete.
//
// Message file: UTF-8 text, one message a line ("12 Hello"), LF or CRLF line ends; lines are
// trimmed of blanks, tabs and line feeds; "//" lines and lines shorter than two characters are
// skipped; the id ends at the first blank (at the first tab when the line has no blank); "\n" in
// a text is a line break. Lines over 1022 bytes, and lines that are not valid UTF-8, are skipped.
#pragma once

#include <map>

#include "core/CqdString.h"

class CqdMessageServer {
public:
    static CqdMessageServer& GetInstance();

    CqdMessageServer(const CqdMessageServer&) = delete;
    CqdMessageServer& operator=(const CqdMessageServer&) = delete;
    virtual ~CqdMessageServer() = default;

    // Inserts or replaces, then strips blanks, tabs and line feeds from the start of the text.
    void SetMessage(int id, const CqdString& text);
    // Empty when the id has no text.
    CqdString GetMessage(int id) const;
    // False, with text unchanged, when the id has no text.
    bool Lookup(int id, CqdString& text) const;
    void Clear();
    // Clear, then Read with replacing allowed.
    bool Load(const CqdString& path);
    // False when the file cannot be opened (table unchanged); true once the file has been read.
    // Without replace, only ids still absent from the table are added.
    bool Read(const CqdString& path, bool replace);

private:
    CqdMessageServer() = default;
    void ReadLine(const std::string& bytes, bool replace);

    std::map<int, CqdString> m_messages;
};
