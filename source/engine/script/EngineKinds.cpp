/*
 * Deleters for the two kinds scripts may delete: raster fonts by plain delete, metafiles through
 * nMetaFile::Delete.
 */
#include "script/EngineKinds.h"

#include "core/nMetaFile.h"
#include "video/nRasterFont.h"

void NativeKind<objectTypeRasterFont>::Delete(void* stand)
{
    delete NativeObjectOf<objectTypeRasterFont>(stand);
}

void NativeKind<objectTypeMetafile>::Delete(void* stand)
{
    nMetaFile::Delete(NativeObjectOf<objectTypeMetafile>(stand));
}
