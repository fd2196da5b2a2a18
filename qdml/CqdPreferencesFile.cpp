/*
 * Converts the preferences to a QDML document and back, with the key table from
 * CqdPreferences::GetKeys driving both directions. A key's kind selects the type of value element
 * and the type passed to Of, which gives access to the field itself; the two must agree in
 * WriteKey and ReadKey. Saving builds the tree and hands it to CxmlSaveDocument. Loading parses
 * the file, lets ReadKey fetch each key through FindLast, and only then corrects values that are
 * out of range.
 */
#include "qdml/CqdPreferencesFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/CqdPath.h"
#include "core/CxmlFormatter.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlParser.h"
#include "qdml/CqdmlPreferences.h"
#include "qdml/CqdmlProject.h"

namespace {

using Key = CqdPreferenceKey;

// Adds one element to the list of the key's kind. A new kind needs a case here and in ReadKey, as
// neither switch has a default: without one the key would silently not be stored.
void WriteKey(const Key& key, const CqdPreferences& preferences, CqdmlPreferences& values) {
    const char* name = key.GetName();
    switch (key.GetKind()) {
        case Key::Kind::Color: {
            const CqdColor color = key.Of<CqdColor>(preferences);
            CqdmlColorValue* value = values.NewColorValue();
            value->SetName(name);
            value->SetRed(color.r);
            value->SetGreen(color.g);
            value->SetBlue(color.b);
            return;
        }
        case Key::Kind::Integer: {
            CqdmlIntegerValue* value = values.NewIntegerValue();
            value->SetName(name);
            value->SetValue(key.Of<int32_t>(preferences));
            return;
        }
        case Key::Kind::Boolean: {
            CqdmlBooleanValue* value = values.NewBooleanValue();
            value->SetName(name);
            value->SetValue(key.Of<bool>(preferences));
            return;
        }
        case Key::Kind::Real: {
            CqdmlRealValue* value = values.NewRealValue();
            value->SetName(name);
            value->SetValue(key.Of<double>(preferences));
            return;
        }
        case Key::Kind::Text: {
            CqdmlStringValue* value = values.NewStringValue();
            value->SetName(name);
            value->SetValue(key.Of<CqdString>(preferences).GetMultiByte());
            return;
        }
        case Key::Kind::Bytes: {
            const CqtCodecSettings& settings = key.Of<CqtCodecSettings>(preferences);
            CqdmlBinaryObject* value = values.NewBinaryObject();
            value->SetName(name);
            // An empty block still gets its element, with size 0, so on loading it is found like
            // any other.
            value->SetData(settings.GetData(), static_cast<uint32_t>(settings.GetLength()));
            return;
        }
    }
}

// The last value element of a kind with the key's name: of two equal names the later counts.
template <class Value>
const Value* FindLast(const CqdmlPreferences& values, const char* name, std::size_t (CqdmlPreferences::*count)() const,
                      const Value* (CqdmlPreferences::*get)(std::size_t) const) {
    // Testing before the decrement lets an unsigned index count down to 0: with three elements it
    // visits 2, 1 and 0, and with none the loop is skipped and the result is null.
    for (std::size_t index = (values.*count)(); index-- > 0;) {
        const Value* value = (values.*get)(index);
        if (value->GetName() == name) return value;
    }
    return nullptr;
}

// Searches only the list of the key's own kind, so an element with the right name but another type
// is never seen. A key without an element leaves its field alone, except for Bytes.
void ReadKey(const Key& key, const CqdmlPreferences& values, CqdPreferences& preferences) {
    const char* name = key.GetName();
    switch (key.GetKind()) {
        case Key::Kind::Color:
            if (auto* value = FindLast<CqdmlColorValue>(values, name, &CqdmlPreferences::GetColorValueCount,
                                                        &CqdmlPreferences::GetColorValue))
                key.Of<CqdColor>(preferences) = CqdColor(value->GetRed(), value->GetGreen(), value->GetBlue());
            return;
        case Key::Kind::Integer:
            if (auto* value = FindLast<CqdmlIntegerValue>(values, name, &CqdmlPreferences::GetIntegerValueCount,
                                                          &CqdmlPreferences::GetIntegerValue))
                // A hand-edited size that the program would take the logarithm or a power of
                // must be one the program can use.
                key.Of<int32_t>(preferences) = key.Nearest(value->GetValue());
            return;
        case Key::Kind::Boolean:
            if (auto* value = FindLast<CqdmlBooleanValue>(values, name, &CqdmlPreferences::GetBooleanValueCount,
                                                          &CqdmlPreferences::GetBooleanValue))
                key.Of<bool>(preferences) = value->GetValue();
            return;
        case Key::Kind::Real:
            if (auto* value = FindLast<CqdmlRealValue>(values, name, &CqdmlPreferences::GetRealValueCount,
                                                       &CqdmlPreferences::GetRealValue))
                key.Of<double>(preferences) = value->GetValue();
            return;
        case Key::Kind::Text:
            if (auto* value = FindLast<CqdmlStringValue>(values, name, &CqdmlPreferences::GetStringValueCount,
                                                         &CqdmlPreferences::GetStringValue))
                key.Of<CqdString>(preferences) = CqdString(value->GetValue());
            return;
        case Key::Kind::Bytes: {
            CqtCodecSettings& settings = key.Of<CqtCodecSettings>(preferences);
            auto* value = FindLast<CqdmlBinaryObject>(values, name, &CqdmlPreferences::GetBinaryObjectCount,
                                                      &CqdmlPreferences::GetBinaryObject);
            if (value == nullptr) {
                // Unlike the other kinds, a missing block does not keep its old content. This also
                // applies when damage ended the file before the element.
                settings.Clear();
                return;
            }
            // "s" is only what the file claims: never copy more than the text decoded to.
            std::size_t length = std::min(std::size_t{value->GetSize()}, value->GetDataLength());
            // The smaller size also removes the zeros that filled the last group of three: 10
            // saved bytes decode to 12, and "s" brings them back to 10. The further limit keeps
            // the cast below from turning negative.
            length = std::min(length, static_cast<std::size_t>(INT32_MAX));
            settings.Set(value->GetData(), static_cast<int32_t>(length));
            return;
        }
    }
}

}  // namespace

bool CqdSavePreferencesFile(const CqdPreferences& preferences, const CqdString& path) {
    if (path.IsEmpty()) return false;
    CqdmlDocument document;
    CqdmlProject* project = document.NewProject();
    project->SetApplication("QUANDOR");
    // The document records its own location, as the normalized directory followed by the file
    // name.
    project->SetPath((CqdGetNormalizedDirectory(path, true) + CqdGetFileName(path)).GetMultiByte());
    CqdmlPreferences* values = project->NewPreferences();
    // Aliases are not skipped, so a field with an old name is written under both names.
    for (const Key& key : CqdPreferences::GetKeys()) WriteKey(key, preferences, *values);
    return CxmlSaveDocument(path.GetMultiByte(), document, false);
}

// A false result does not mean that nothing changed: once a "PREFS" was read, its values are
// applied even if the parse failed later. Callers that need the old values then have to keep a
// copy.
bool CqdLoadPreferencesFile(CqdPreferences& preferences, const CqdString& path) {
    CqdmlDocument document;
    CqdmlParser parser;
    // A damaged file keeps the elements read before the damage; every value element arrives
    // whole, so those values are taken and the rest keep theirs.
    const bool parsed = !path.IsEmpty() && parser.Parse(path.GetMultiByte(), document);
    // An empty path skips the parser, so the document has no project and the load ends here with
    // the preferences untouched.
    const CqdmlProject* project = document.GetProject();
    if (project == nullptr) return false;
    const CqdmlPreferences* values = project->GetPreferences();
    // A well-formed document without preferences counts as a success and changes nothing, not even
    // the codec settings blocks.
    if (values == nullptr) return parsed;
    // When the file holds both an old name and its key, both write the same field and the one
    // later in the key table wins. The correction of integers has to follow this loop, as it works
    // on the final field values.
    for (const Key& key : CqdPreferences::GetKeys()) ReadKey(key, *values, preferences);
    // An old name shares its field with a key but not that key's allowed values; bring what it
    // read to the nearest allowed one, as the key's own name would have been.
    for (const Key& key : CqdPreferences::GetKeys())
        if (!key.IsAlias() && key.GetKind() == Key::Kind::Integer)
            key.Of<int32_t>(preferences) = key.Nearest(key.Of<int32_t>(preferences));
    // Tests the field and not the file, so an unusable method that was there before the load is
    // replaced by 0 too.
    if (preferences.GetRenderMethod() != 0 && preferences.GetRenderMethod() != 1) preferences.SetRenderMethod(0);
    return parsed;
}
