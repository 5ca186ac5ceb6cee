#include "viewer/DataSourceMount.h"

#include <sys/stat.h>

#include "core/Log.h"
#include "core/nMakeShared.h"
#include "platform/Platform.h"
#include "platform/io/Archive.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"

namespace Bv {

DataSourceMount::DataSourceMount() = default;

DataSourceMount::~DataSourceMount()
{
    Unmount();
}

bool DataSourceMount::MountNew(const nSharedPtr<IO::Base>& driver, const char* prefix)
{
    return driver && Platform::Get()->GetFileSystem()->Mount(driver.Get(), prefix);
}

void DataSourceMount::Mount(ViewerSettings::DataSource kind, const nString& path)
{
    // A driver left by an earlier session must not keep serving files.
    Unmount();
    nSharedPtr<IO::Base> driver;
    if (kind == ViewerSettings::DataSourceFolder)
    {
        // The folder driver serves whatever is there, so a wrong path would
        // only show as every file missing.
        struct stat info = {};
        if (stat(path.GetText() ? path.GetText() : "", &info) != 0 || !S_ISDIR(info.st_mode))
            Log::Warning() << "Data source '" << path << "' was not found.\n";
        driver = nMakeShared<IO::CFile>(path.GetText()).Get();
    }
    else if (kind == ViewerSettings::DataSourceArchive)
        driver = nMakeShared<IO::Archive>(path.GetText()).Get();
    if (MountNew(driver, nullptr))
        m_driver = std::move(driver);
}

void DataSourceMount::Unmount()
{
    if (!m_driver)
        return;
    Platform::Get()->GetFileSystem()->Unmount(m_driver.Get());
    m_driver = nullptr;
}

} // namespace Bv
