/*
 * Builds the vertex and pixel GLSL texts of an nShader in one pass. It copies the stage sources,
 * replaces the %...% placeholders with GLSL names and wraps each stage in main. It then puts a
 * header in front of each stage, built from the shared helpers, the uniform and attribute
 * declarations picked by each input's stage bits, and the varyings. Inputs whose type has no GLSL
 * name are logged and left out, and generation always returns true.
 */
#include "video/GLSLSource.h"

#include <string>
#include <unordered_set>

#include "core/Log.h"
#include "video/nShader.h"

namespace {

// Both stage headers begin with these three texts, in this order, before any declaration.
const char* const kHelpers[] = {
    "#define\tn_mtx_mul(A, B)\t((A)*(B))\n",
    "mat3 _mat4_to_mat3(mat4 m) { return mat3(m[0].xyz, m[1].xyz, m[2].xyz); }\n",
    "\nmat3 _build_mat3(vec3 a, vec3 b, vec3 c) { return mat3(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z); }\n",
};

// Each From table is paired index by index with its To table and ends with nullptr, so the two
// must keep the same length and order.
const char* const kVertexFrom[] = {"%out.position%", nullptr};
const char* const kVertexTo[] = {"gl_Position", nullptr};

const char* const kPixelFrom[] = {"%in.fragcoord%", "%out.color%",  "%out.color0%", "%out.color1%",
                                  "%out.color2%",   "%out.color3%", "%out.depth%",  nullptr};
const char* const kPixelTo[] = {"gl_FragCoord",   "gl_FragColor",   "gl_FragData[0]", "gl_FragData[1]",
                                "gl_FragData[2]", "gl_FragData[3]", "gl_FragDepth",   nullptr};

// An out placeholder becomes a declaration with its type, so %out.normal% becomes vec3 _o_normal.
// The matching in placeholder becomes only the bare name, so one stage declares the value and the
// other refers to it.
const char* const kOutFrom[] = {"%out.vertex%",     "%out.normal%",   "%out.diffuse%", "%out.specular%",
                                "%out.glossiness%", "%out.constant%", "%out.opacity%", nullptr};
const char* const kOutTo[] = {"vec4 _o_vertex",     "vec3 _o_normal",   "vec4 _o_diffuse", "vec4 _o_specular",
                              "float _o_glossiness", "vec4 _o_constant", "float _o_opacity", nullptr};

const char* const kInFrom[] = {"%in.vertex%",     "%in.normal%",   "%in.diffuse%", "%in.specular%",
                               "%in.glossiness%", "%in.constant%", "%in.opacity%", nullptr};
const char* const kInTo[] = {"_o_vertex",     "_o_normal",   "_o_diffuse", "_o_specular",
                             "_o_glossiness", "_o_constant", "_o_opacity", nullptr};

void WrapMain(nString& text)
{
    // When a %main% marker is present, only its first occurrence becomes the signature and the
    // stage code supplies the braces. Without one, the whole stage text becomes the body: x = 1;
    // becomes void main(), an opening brace line, x = 1; and a closing brace.
    if (!text.ReplaceFirst("%main%", "void main()"))
        text = nString("void main()\n{\n") + text + "}";
}

} // namespace

bool GLSLTypeName(nString& out, uint32_t type)
{
    const char* name = nullptr;
    switch (type)
    {
    case ShaderTypeFloat: name = "float"; break;
    case ShaderTypeVec2: name = "vec2"; break;
    case ShaderTypeVec3: name = "vec3"; break;
    case ShaderTypeVec4: name = "vec4"; break;
    case ShaderTypeMat3: name = "mat3"; break;
    case ShaderTypeMat4: name = "mat4"; break;
    case ShaderTypeSampler2D: name = "sampler2D"; break;
    case ShaderTypeSampler3D: name = "sampler3D"; break;
    case ShaderTypeSamplerCube: name = "samplerCube"; break;
    case ShaderTypeSampler2DShadow: name = "sampler2DShadow"; break;
    default: return false;
    }
    out = name;
    return true;
}

bool GenerateGLSLSource(const nShader& shader, nString& vertexText, nString& pixelText)
{
    vertexText = shader.GetVertexSource();
    pixelText = shader.GetPixelSource();

    nString vertexHeader;
    for (const char* helper : kHelpers)
        vertexHeader += helper;
    // The copy is taken before any declaration is added, so the pixel header starts with the
    // helpers alone.
    nString pixelHeader = vertexHeader;

    vertexText.ReplaceAll(kVertexFrom, kVertexTo, true);
    pixelText.ReplaceAll(kPixelFrom, kPixelTo, true);
    vertexText.ReplaceAll(kOutFrom, kOutTo, true);
    pixelText.ReplaceAll(kOutFrom, kOutTo, true);
    vertexText.ReplaceAll(kInFrom, kInTo, true);
    pixelText.ReplaceAll(kInFrom, kInTo, true);

    WrapMain(vertexText);
    WrapMain(pixelText);

    for (const nShaderInput* input : shader.GetInputs())
    {
        if (!input)
            continue;
        nString typeName;
        if (!GLSLTypeName(typeName, input->type))
        {
            Bv::Log::Error() << "Unsupported input '" << input->name << "' type (" << input->type << ").\n";
            continue;
        }
        // An input with a count above 1 is declared as an array, so name bones with count 4 gives
        // bones[4]; a count of 0 or 1 keeps the plain name.
        const nString name = input->count > 1
                                 ? nString::Format("%s[%d]", input->name.GetText() ? input->name.GetText() : "",
                                                   int(input->count))
                                 : input->name;
        if (input->kind == ShaderInputUniform)
        {
            const nString line = nString::Format("uniform %s %s;\n", typeName.GetText(), name.GetText() ? name.GetText() : "");
            // The stage bits are tested separately, so a uniform in both scopes is declared in
            // both headers and one in neither scope is declared nowhere.
            if (input->scope & ShaderStageVertex)
                vertexHeader += line;
            if (input->scope & ShaderStagePixel)
                pixelHeader += line;
        }
        else if (input->kind == ShaderInputAttribute && (input->scope & ShaderStageVertex))
        {
            // Attributes exist in the vertex stage only; the pixel stage
            // receives their values through varyings.
            vertexHeader += nString::Format("attribute %s %s;\n", typeName.GetText(), name.GetText() ? name.GetText() : "");
        }
    }

    // A varying is declared once per name and type, however many times the
    // program lists it.
    std::unordered_set<std::string> declared;
    for (const nShaderVarying* varying : shader.GetVaryings())
    {
        if (!varying)
            continue;
        const nString line = nString::Format("varying %s %s;\n", varying->type.GetText() ? varying->type.GetText() : "",
                                             varying->name.GetText() ? varying->name.GetText() : "");
        // The set compares whole lines, so one name with two different types still yields two
        // declarations.
        if (!declared.insert(line.GetText()).second)
            continue;
        vertexHeader += line;
        pixelHeader += line;
    }

    // The final order is the header, then the shader's own declaration text, then the stage code.
    vertexText = vertexHeader + shader.GetVertexDeclaration() + vertexText;
    pixelText = pixelHeader + shader.GetPixelDeclaration() + pixelText;
    return true;
}
