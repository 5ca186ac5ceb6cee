/*
 * Test helpers for the file system driver tests. Put writes a whole file through a Bv::IO driver
 * and checks the byte count with gtest assertions; these stop only Put, not the calling test.
 * TempFolder makes a unique folder with mkdtemp and then writes, reads, checks and counts files
 * there directly through std::filesystem, bypassing the driver, so a test can set up or inspect
 * what the driver sees. If mkdtemp fails, the path stays empty and the destructor removes nothing.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Log.h"
#include "platform/io/FileSystem.h"
#include "../support/CapturedLog.h"

namespace zztest {

// Writes a whole file through a driver, failing the test when it cannot.
inline void Put(Bv::IO::Base* driver, const char* name, const std::string& content)
{
    // The unique_ptr deletes the handle when Put returns, including after a failed assertion.
    std::unique_ptr<Bv::IO::Handle> handle(driver->Open(name, Bv::IO::OpenWrite));
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->Write(content.data(), int32_t(content.size())), int32_t(content.size()));
}

// A fresh folder under the system temp folder, removed with its content.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zz-fs-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated copy of
        // the pattern.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (mkdtemp(buffer.data()))
            m_path = buffer.data();
    }
    ~TempFolder()
    {
        // The error_code overload reports failures instead of throwing, so a destructor never
        // throws.
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

    void Write(const std::string& relative, const std::string& content) const
    {
        std::filesystem::path full = m_path + "/" + relative;
        // Creating the parent folders lets a relative name like "a/b/c.txt" be written in one
        // call.
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
    }
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(m_path + "/" + relative, std::ios::binary);
        // A missing file opens as a failed stream, and the result is then an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(m_path + "/" + relative); }
    size_t CountEntries(const std::string& relative = "") const
    {
        size_t count = 0;
        // Counts direct children only, not recursively; the default "" counts the folder's top
        // level.
        for (auto& entry : std::filesystem::directory_iterator(m_path + "/" + relative))
        {
            (void)entry;
            ++count;
        }
        return count;
    }

private:
    std::string m_path;
};

} // namespace zztest
