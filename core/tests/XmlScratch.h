// A scratch folder of the tests' own, removed with everything in it when the object ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

class XmlScratch {
public:
    XmlScratch() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // result is read back from it.
        std::string pattern = (std::filesystem::temp_directory_path() / "mvxml.XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create a scratch folder";
        m_folder = pattern;
    }
    ~XmlScratch() {
        std::error_code ignored;
        // Gives the owner full rights again first, because a folder a test has made read-only
        // could not be emptied. The error codes keep the destructor from throwing.
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string Path(const std::string& name) const { return (m_folder / name).string(); }
    const std::filesystem::path& Folder() const { return m_folder; }

    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }

private:
    std::filesystem::path m_folder;
};
