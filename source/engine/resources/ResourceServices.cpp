/*
 * Sets the picture file system before registering codecs, and skips registration when it is null.
 */
#include "resources/ResourceServices.h"

#include "resources/PictureCodec.h"

void InstallResourceServices(Bv::IO::FileSystem* files)
{
    SetPictureFileSystem(files);
    if (files)
        RegisterPictureCodecs();
}
