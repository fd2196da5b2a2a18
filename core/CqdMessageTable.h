// Built-in message tables and the start-up check of the message file against them. A program
// declares its English texts once as an array of CqdMessageTableEntry; CqdValidateMessages, run
// right after the message file has been loaded, keeps the file's texts when it defines every
// required id of the table, and otherwise replaces the whole server table by the built-in one and
// publishes a CqdMessagePromptNotifier telling the user that the message file is invalid.
//
// Texts added to a table after translations of it exist are optional: a file without them is
// still complete, and they keep their built-in English text, so that the translations stay valid.
//
// Texts of the file are format texts for CqdString::Format and the like, so a file text is only
// kept when its printf placeholders agree in number, order and argument type with the built-in
// text of its id; otherwise that id gets the built-in text back.
#pragma once

#include <span>

#include "core/CqdString.h"

struct CqdMessageTableEntry {
    int id;
    const char* text;  // UTF-8
    // A message file may leave it out; the built-in text then stands.
    bool optional = false;
};

// The fixed English notice; it is not a message id, so it never depends on the file it reports.
extern const char* const kCqdInvalidMessageFileText;

// SetMessage of every entry, in table order.
void CqdRegisterMessages(std::span<const CqdMessageTableEntry> table);
// True when the server has a text for every required id of the table.
bool CqdHasAllMessages(std::span<const CqdMessageTableEntry> table);
// True when the file was complete (optional ids it lacks, and ids with disagreeing placeholders,
// then get the built-in text); false after replacing the table by the built-in one and publishing
// the notice.
bool CqdValidateMessages(std::span<const CqdMessageTableEntry> table);

// True when both texts hold the same sequence of printf conversions by argument type: "%d" and
// "%5x" agree, "%d" and "%ld" or "%s" do not. "%%" is literal text. A '%' that does not begin a
// conversion this check understands must stand alike in both texts, and "%n" never agrees.
bool CqdSamePlaceholders(const CqdString& reference, const CqdString& candidate);

// The text of a message id for use as the format of values whose conversions are given by
// placeholders ("%s%d"): the message itself when its conversions are exactly those, else the
// first of the placeholders ("%s"), which shows the first value alone. A text that would read
// values that are not there, or read them as another type, is never used as a format.
CqdString CqdGetMessageFormat(int messageId, const char* placeholders);

// Writes the table as a message file at the path: the comment line, then one "id text" line per
// message in table order, a line break in a text as "\n". Through a temporary renamed over the
// path; false (and no file) when it cannot be written. The programs' message files are made so.
bool CqdWriteMessageFile(const char* path, std::span<const CqdMessageTableEntry> table, const char* comment);
