#pragma once
// Helpers shared by the shader suites: a log that keeps its lines, NML text
// in and out, and the channel defaults a program needs before the GPU
// compiler will take it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "video/nShader.h"

#include "../support/CapturedLog.h"

namespace shadertest {

using ::CapturedLog;

// The first root of an NML text; the file keeps ownership.
inline const nMetaTag* ParseRoot(nMetaFile& file, const std::string& body)
{
    const std::string text = "<Version=1.0>\n" + body;
    if (!nMetaFile::Parse(text.c_str(), int(text.size()), file) || file.GetRoots().IsEmpty())
        return nullptr;
    return file.GetRoots().GetHead()->value;
}

// The NML text of a tag tree, through the real writer (which leaves out
// unnamed tags), read back as a new document.
inline std::string WriteText(const nMetaTag& tag)
{
    std::string out;
    nMetaTag::Write(out, tag, nMetaFile::EncodingEscaped, 0);
    return out;
}

inline std::string Text(const nString& s)
{
    return s.GetText() ? s.GetText() : "";
}

// What the variant builder adds to a compiled tree: a value for every
// channel the tree left out and the stage outputs, so the program is whole.
inline void AddChannelDefaults(nShader& shader)
{
    nString& vertex = shader.GetVertexSource();
    if (!vertex.Contains("%out.vertex%"))
        vertex += "%out.vertex% = vec4(0.0, 0.0, 0.0, 1.0);\n";
    vertex += "%out.position% = %in.vertex%;\n";
    struct Default
    {
        const char* placeholder;
        const char* value;
    };
    static const Default kDefaults[] = {
        {"%out.normal%", "vec3(0.0, 0.0, 1.0)"},   {"%out.diffuse%", "vec4(1.0)"},
        {"%out.specular%", "vec4(0.0)"},           {"%out.glossiness%", "0.5"},
        {"%out.constant%", "vec4(0.0)"},           {"%out.opacity%", "1.0"},
    };
    nString& pixel = shader.GetPixelSource();
    for (const Default& d : kDefaults)
        if (!pixel.Contains(d.placeholder))
            pixel += nString::Format("%s = %s;\n", d.placeholder, d.value);
    pixel += "%out.color% = vec4(%in.normal%, 0.0) + %in.diffuse% + %in.specular% * %in.glossiness% + "
             "%in.constant% * %in.opacity%;\n";
}

} // namespace shadertest
