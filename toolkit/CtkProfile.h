// The program's profile: the settings it keeps for the user between runs (the preferences-file
// path, window placement, bar layouts, recent files) as named values in sections. It is a text file
// "profile.ini" in the user's configuration folder, $XDG_CONFIG_HOME/<key>/<profile name>/ (with
// ~/.config when the variable is unset), where the application chose key and name as it would a
// registry key ("Quandor", "Merivane\1.0"). Every write is saved at once, through a temporary and a
// rename, so a crash never leaves a half-written profile.
//
// File form: "[section]" lines, then "name=value" lines; values of the empty section stand before
// the first section line. Names are matched without regard to ASCII case. "\" escapes "\", line
// breaks ("\n", "\r"), "=" in names and "]" in section names.
#pragma once

#include <string>
#include <vector>

class CtkProfile {
public:
    // The folder of the profile of a key and profile name, with a final "/"; "\" in the name
    // separates folders. A relative XDG_CONFIG_HOME counts as unset. Empty when neither
    // XDG_CONFIG_HOME nor HOME is set.
    static std::string GetDirectory(const std::string& key, const std::string& profileName);

    CtkProfile() = default;
    // Reads the file when it exists; a missing file is an empty profile. Lines that are neither a
    // section nor a value are skipped.
    explicit CtkProfile(std::string path);

    const std::string& GetPath() const { return m_path; }
    std::string GetString(const std::string& section, const std::string& name, const std::string& fallback) const;
    // Integers read as a whole decimal number; anything else gives the fallback.
    int GetInt(const std::string& section, const std::string& name, int fallback) const;
    bool Has(const std::string& section, const std::string& name) const;
    // False when the file could not be written (the value is kept in memory all the same) and for
    // an empty name.
    bool WriteString(const std::string& section, const std::string& name, const std::string& value);
    bool WriteInt(const std::string& section, const std::string& name, int value);

private:
    struct Value {
        std::string name;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Value> values;
    };

    void Read();
    bool Save() const;
    const Value* Find(const std::string& section, const std::string& name) const;

    std::string m_path;
    std::vector<Section> m_sections;
};
