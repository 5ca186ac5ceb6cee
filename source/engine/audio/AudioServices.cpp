/*
 * Passes the given file system, or null, to the OpenAL worker thread.
 */
#include "audio/AudioServices.h"

#include "audio/nALThread.h"

void InstallAudioServices(Bv::IO::FileSystem* files)
{
    nALThread::SetFileSystem(files);
}
