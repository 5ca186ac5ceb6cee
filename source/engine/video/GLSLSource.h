#pragma once
// Turns a finished program into the two GLSL texts the GPU compiles: the
// helpers every program may use, the declarations of its inputs and
// varyings, the placeholders replaced by GLSL names and the stage code
// wrapped in its main function. The dialect has no version line: the one
// with "attribute", "varying", texture2D and gl_FragColor.

#include <cstdint>

#include "core/nString.h"

class nShader;

bool GenerateGLSLSource(const nShader& shader, nString& vertexText, nString& pixelText);
// False, with `out` untouched, for a type without a GLSL name.
bool GLSLTypeName(nString& out, uint32_t type);
