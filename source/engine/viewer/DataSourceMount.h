#pragma once

#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "viewer/ViewerSettings.h"

namespace Bv {

namespace IO {
class Base;
} // namespace IO

// The driver a session reads its content through: a folder or an archive,
// mounted as a root driver for the session and unmounted after it. Also
// mounts the drivers the command line asks for, which stay for the run.
class DataSourceMount
{
public:
    DataSourceMount();
    ~DataSourceMount();
    DataSourceMount(const DataSourceMount&) = delete;
    DataSourceMount& operator=(const DataSourceMount&) = delete;

    // Replaces the mounted driver by a new one of this kind on path; nothing
    // for DataSourceNone. A folder that is not there is warned about.
    void Mount(ViewerSettings::DataSource kind, const nString& path);
    void Unmount();

    // Mounts a new driver under prefix (null: as a root driver). One the
    // file system refused goes with the maker's reference.
    static bool MountNew(const nSharedPtr<IO::Base>& driver, const char* prefix);

private:
    // One reference held while mounted.
    nSharedPtr<IO::Base> m_driver;
};

} // namespace Bv
