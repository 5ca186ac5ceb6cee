#pragma once

#include <squirrel.h>

#include "script/NativeBinding.h"

// The script class "GeometryTemplate": a mesh built polygon by polygon
// (nGeometryTemplate) and instantiated as a renderer geometry.
extern const NativeClassDescriptor g_geometryTemplateClass;

void DeclareGeometryTemplateClass(HSQUIRRELVM vm);
