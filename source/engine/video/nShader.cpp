/*
 * Reads, builds and writes shader descriptions stored as meta tags. A static table maps each
 * semantic value to its name and info. FromMetaTag, ReadInputs and ReadVaryings fill the shader's
 * inputs, varyings, declarations and stage sources, and ToMetaTag writes tags that FromMetaTag
 * reads back. AddInput and AddVarying return an existing matching entry instead of adding a
 * duplicate, so AppendFromFile can layer a second file onto a shader already filled. Stage sources
 * come either inline or from files loaded whole by LoadStageFile.
 */
#include "video/nShader.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/FileAccess.h"
#include "core/Log.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"

namespace {

// Indexed directly by semantic value: FindShaderSemantic returns an entry's position and
// GetShaderSemanticInfo reads by position. Entries must therefore follow the Sem enumeration
// order, SemCount in all. The names are the exact texts that Semantic tags use when read and
// written.
const nShaderSemanticInfo kSemantics[SemCount] = {
    {"Position", 0, 16},
    {"Normal", 0, 16},
    {"UV0", 0, 8},
    {"UV1", 0, 8},
    {"UV2", 0, 8},
    {"VertexColor", 0, 32},
    {"Tangent", 0, 16},
    {"Bitangent", 0, 16},
    {"BoneIndex", 0, 32},
    {"BoneWeight", 0, 32},
    {"Constant", 1, 32},
    {"Texture2D", 2, 256},
    {"Texture3D", 2, 256},
    {"TextureCube", 2, 1024},
    {"Clock", 4, 4},
    {"TimeOfDay", 4, 4},
    {"ViewVector", 4, 16},
    {"Viewport", 4, 32},
    {"ZNear", 4, 4},
    {"ZFar", 4, 4},
    {"ZoomFactor", 4, 4},
    {"FxScale", 4, 4},
    {"InverseBufferSize", 4, 8},
    {"InverseViewportSize", 4, 8},
    {"DisplayBufferRatio", 4, 8},
    {"ViewportRatio", 4, 8},
    {"ViewDepthOffset", 4, 4},
    {"AmbientColor", 4, 16},
    {"FogColor", 4, 16},
    {"FogNear", 4, 4},
    {"FogFar", 4, 4},
    {"FogInverseRange", 4, 4},
    {"DepthBuffer", 4, 256},
    {"FrameBuffer", 4, 256},
    {"GBuffer0", 4, 256},
    {"GBuffer1", 4, 256},
    {"GBuffer2", 4, 256},
    {"GBuffer3", 4, 256},
    {"NoiseMap", 4, 256},
    {"NormalMatrix", 7, 64},
    {"NormalViewMatrix", 7, 64},
    {"ModelMatrix", 7, 128},
    {"ViewMatrix", 7, 128},
    {"ProjectionMatrix", 7, 128},
    {"ModelViewMatrix", 7, 128},
    {"ModelViewProjectionMatrix", 7, 128},
    {"PreviousModelViewMatrix", 8, 128},
    {"PreviousModelViewProjectionMatrix", 8, 128},
    {"MaterialOpacity", 5, 4},
    {"MaterialDiffuse", 6, 32},
    {"MaterialSpecular", 6, 32},
    {"MaterialSelf", 6, 32},
    {"MaterialAmbient", 6, 32},
    {"MaterialGlossiness", 6, 4},
    {"MaterialReflection", 6, 4},
    {"MaterialAlphaThreshold", 6, 4},
    {"MaterialDepthBias", 6, 4},
    {"MaterialTexture0", 6, 256},
    {"MaterialTexture1", 6, 256},
    {"MaterialTexture2", 6, 256},
    {"MaterialTexture3", 6, 256},
    {"MaterialTexture4", 6, 256},
    {"MaterialTexture5", 6, 256},
    {"MaterialTexture6", 6, 256},
    {"MaterialTexture7", 6, 256},
    {"LightRange", 9, 4},
    {"LightSpotEdge", 9, 4},
    {"LightSpotCone", 9, 4},
    {"LightShadowBias", 9, 4},
    {"LightDiffuseColor", 9, 16},
    {"LightSpecularColor", 9, 16},
    {"LightShadowColor", 9, 16},
    {"LightViewPosition", 9, 16},
    {"LightViewDirection", 9, 16},
    {"LightShadowMatrix0", 9, 128},
    {"LightShadowMatrix1", 9, 128},
    {"LightShadowMatrix2", 9, 128},
    {"LightShadowMatrix3", 9, 128},
    {"LightShadowMatrix4", 9, 128},
    {"LightShadowMatrix5", 9, 128},
    {"InverseShadowMapSize", 9, 4},
    {"LightShadowMap0", 9, 2048},
    {"LightShadowMap1", 9, 2048},
    {"LightShadowMap2", 9, 2048},
    {"LightShadowMap3", 9, 2048},
    {"LightShadowMap4", 9, 2048},
    {"LightShadowMap5", 9, 2048},
    {"LightPSSMSliceDistance0", 9, 4},
    {"LightPSSMSliceDistance1", 9, 4},
    {"LightPSSMSliceDistance2", 9, 4},
    {"LightPSSMSliceDistance3", 9, 4},
    {"ViewToLightMatrix", 9, 128},
    {"LightProjectionMap", 9, 256},
    {"BoneMatrix", 3, 128},
    {"PreviousBoneMatrix", 3, 128},
    {"User", 10, 1},
};

// Indexed by category value. GetShaderSemanticCategoryName bounds-checks against this array's own
// length.
const char* const kCategoryNames[] = {"VertexStream", "Program", "Texture", "Skin", "Renderer", "MaterialOpacity",
                                      "Material", "Transform", "PreviousTransform", "Light", "User"};

// The tag's text when it holds one; any other kind of value reads as empty.
const char* TextOf(const nMetaTag* tag)
{
    // Never returns null, so callers can pass the result straight to strcmp or to an nString. A
    // Name tag holding a number reads as "".
    if (!tag || tag->GetType() != nVariant::TypeString)
        return "";
    return tag->GetValue().GetText();
}

bool HoldsText(const nMetaTag* tag)
{
    return tag && tag->GetType() == nVariant::TypeString;
}

// Whole content of a stage file; false (and `out` emptied) when it cannot
// be loaded. Stage files are optional, so nothing is reported.
bool LoadStageFile(const char* path, nString& out)
{
    std::unique_ptr<char[]> data;
    int64_t size = 0;
    // The output is emptied before any check. In FromMetaTag a Vertex or Pixel file that fails to
    // load therefore wipes the stage source set earlier. AppendFromFile loads into a temporary
    // instead, so its existing source survives.
    out.Clear();
    if (!path || !*path || !Bv::FileAccess::LoadWholeFile(path, data, size, false))
        return false;
    // Negative sizes and sizes above INT32_MAX are refused before the copy.
    if (size < 0 || size > 0x7fffffff)
        return false;
    out.Assign(data.get(), data.get() + size);
    return true;
}

// Matching is exact and case-sensitive: "Vec3" is unknown, and known is set false.
uint32_t TypeFromText(const char* text, bool& known)
{
    static const struct
    {
        const char* name;
        uint32_t type;
    } kTypes[] = {{"float", ShaderTypeFloat}, {"vec2", ShaderTypeVec2}, {"vec3", ShaderTypeVec3},
                  {"vec4", ShaderTypeVec4},   {"mat3", ShaderTypeMat3}, {"mat4", ShaderTypeMat4}};
    for (const auto& entry : kTypes)
    {
        if (std::strcmp(entry.name, text) == 0)
        {
            known = true;
            return entry.type;
        }
    }
    known = false;
    return ShaderTypeNone;
}

// Does the reverse of TypeFromText. Any other type gives null, and ToMetaTag then writes no Type
// tag.
const char* TextFromType(uint32_t type)
{
    switch (type)
    {
    case ShaderTypeFloat: return "float";
    case ShaderTypeVec2: return "vec2";
    case ShaderTypeVec3: return "vec3";
    case ShaderTypeVec4: return "vec4";
    case ShaderTypeMat3: return "mat3";
    case ShaderTypeMat4: return "mat4";
    default: return nullptr;
    }
}

// Appends child to parent, freeing a child the parent refused.
void Attach(nMetaTag* parent, nMetaTag* child)
{
    // parent must not be null. A null child, such as a failed nothrow allocation in ToMetaTag, is
    // simply skipped.
    if (child && !parent->AddChild(child))
        delete child;
}

} // namespace

const nShaderSemanticInfo* GetShaderSemanticInfo(int32_t semantic)
{
    // Out-of-range values give null, and ToMetaTag then writes no Semantic tag.
    return (semantic >= 0 && semantic < SemCount) ? &kSemantics[semantic] : nullptr;
}

int32_t FindShaderSemantic(const char* name)
{
    if (!name)
        return SemNone;
    // Linear and case-sensitive; the first entry whose name matches wins.
    for (int32_t i = 0; i < SemCount; ++i)
        if (std::strcmp(kSemantics[i].name, name) == 0)
            return i;
    return SemNone;
}

const char* GetShaderSemanticCategoryName(int32_t category)
{
    if (category < 0 || category >= int32_t(sizeof(kCategoryNames) / sizeof(kCategoryNames[0])))
        return nullptr;
    return kCategoryNames[category];
}

bool nShader::FromMetaTag(const nMetaTag& tag)
{
    // A wrong root returns false before anything in the shader is touched.
    if (tag.GetName() != "Shader")
    {
        Bv::Log::Error() << "Could not parse shader, incorrect root tag (" << tag.GetName() << ").\n";
        return false;
    }
    // Only the inputs and the vertex and pixel sources are emptied. The name, both declarations,
    // the geometry source and the varyings keep their earlier values unless a tag replaces them,
    // and AddVarying merges repeats into the kept varyings.
    m_inputs.Clear();
    m_vertexSource.Clear();
    m_pixelSource.Clear();
    for (const nMetaTag* child : tag.GetChildren())
    {
        if (!child)
            continue;
        const nString& name = child->GetName();
        // Children are applied in order, so a later tag for the same stage wins. VertexSource
        // followed by Vertex leaves the file's text, or nothing if the file fails.
        if (name == "Name")
            m_name = TextOf(child);
        else if (name == "VertexDeclaration")
            m_vertexDeclaration = TextOf(child);
        else if (name == "PixelDeclaration")
            m_pixelDeclaration = TextOf(child);
        else if (name == "VertexSource")
            m_vertexSource = TextOf(child);
        else if (name == "PixelSource" || name == "FragmentSource")
            m_pixelSource = TextOf(child);
        else if (name == "GeometrySource")
            m_geometrySource = TextOf(child);
        else if (name == "Vertex")
            LoadStageFile(TextOf(child), m_vertexSource);
        else if (name == "Pixel" || name == "Fragment")
            LoadStageFile(TextOf(child), m_pixelSource);
        else if (name == "Input")
            ReadInputs(child);
        else if (name == "Varying")
            ReadVaryings(child);
        else
            Bv::Log::Warning() << "Unknown tag '" << name << "' in <Shader>.\n";
    }
    return true;
}

void nShader::ReadInputs(const nMetaTag* inputTag)
{
    if (!inputTag || inputTag->GetName() != "Input")
        return;
    for (const nMetaTag* child : inputTag->GetChildren())
    {
        if (!child)
            continue;
        int32_t kind;
        uint32_t scope;
        // Default scopes: attributes feed the vertex stage and uniforms the pixel stage, until a
        // Scope tag says otherwise.
        if (child->GetName() == "Attribute")
        {
            kind = ShaderInputAttribute;
            scope = ShaderStageVertex;
        }
        else if (child->GetName() == "Uniform")
        {
            kind = ShaderInputUniform;
            scope = ShaderStagePixel;
        }
        else
            continue;

        const nString name = TextOf(child->GetTag("Name;"));
        uint32_t type = ShaderTypeNone;
        // Without a Semantic tag the input is a user input, with no type unless a Type tag gives
        // one.
        int32_t semantic = SemUser;
        const nMetaTag* semanticTag = child->GetTag("Semantic;");
        if (HoldsText(semanticTag))
        {
            const char* text = TextOf(semanticTag);
            // Texture and NativeTexture are aliases of Texture2D, and CubeTexture of TextureCube.
            // Texture3D has no alias.
            if (std::strcmp(text, "Texture") == 0 || std::strcmp(text, "NativeTexture") == 0)
                text = "Texture2D";
            else if (std::strcmp(text, "CubeTexture") == 0)
                text = "TextureCube";
            semantic = FindShaderSemantic(text);
            // A known semantic supplies the default type from its table entry.
            if (semantic != SemNone)
                type = kSemantics[semantic].type;
            else
                Bv::Log::Error() << "Unknown shader input semantic '" << text << "'.\n";
        }
        // A Type tag overrides the semantic's type. An unknown type name logs an error and keeps
        // the type set so far.
        if (const nMetaTag* typeTag = child->GetTag("Type;"))
        {
            bool known = false;
            const uint32_t parsed = TypeFromText(TextOf(typeTag), known);
            if (known)
                type = parsed;
            else
                Bv::Log::Error() << "Unknown type '" << TextOf(typeTag) << "' for input '" << name << "'.\n";
        }
        if (const nMetaTag* scopeTag = child->GetTag("Scope;"))
        {
            // A Scope tag replaces the default entirely: an empty Scope gives scope 0. Pixel and
            // Fragment both set the pixel bit.
            scope = 0;
            if (scopeTag->GetTag("Vertex;"))
                scope |= ShaderStageVertex;
            if (scopeTag->GetTag("Pixel;") || scopeTag->GetTag("Fragment;"))
                scope |= ShaderStagePixel;
        }
        // An unknown semantic was already reported above; the input is then dropped with a second
        // warning.
        if (semantic == SemNone)
        {
            Bv::Log::Warning() << "Unknown shader input semantic in shader '" << m_name << "'.\n";
            continue;
        }
        nShaderInput* input = AddInput(name.GetText() ? name.GetText() : "", type, semantic, kind, scope, 1);
        // Only 2D and cube texture inputs read a Texture name; Texture3D inputs do not.
        if (input && (input->semantic == SemTexture2D || input->semantic == SemTextureCube))
        {
            const nMetaTag* textureTag = child->GetTag("Texture;");
            if (HoldsText(textureTag))
                input->texture = TextOf(textureTag);
        }
    }
}

void nShader::ReadVaryings(const nMetaTag* varyingTag)
{
    if (!varyingTag || varyingTag->GetName() != "Varying")
        return;
    for (const nMetaTag* child : varyingTag->GetChildren())
    {
        // Variables whose Name or Type is not text are skipped silently.
        if (!child || child->GetName() != "Variable")
            continue;
        const nMetaTag* name = child->GetTag("Name;");
        const nMetaTag* type = child->GetTag("Type;");
        if (HoldsText(name) && HoldsText(type))
            AddVarying(TextOf(name), TextOf(type));
    }
}

nShaderInput* nShader::AddInput(const char* name, uint32_t type, int32_t semantic, int32_t kind, uint32_t scope,
                                int32_t count)
{
    // The vertex streams other than the colour exist once per program,
    // whatever the name a file gives them.
    const bool bySemanticOnly = (semantic >= SemPosition && semantic <= SemUV2) ||
                                (semantic >= SemTangent && semantic <= SemBoneWeight);
    // Example: two Constant inputs named "a" and "b" stay separate, while a second Position input
    // under any name returns the first.
    for (nShaderInput* input : m_inputs)
    {
        if (!input || input->semantic != semantic)
            continue;
        bool match;
        if (bySemanticOnly)
            match = true;
        else if (name == nullptr)
            match = input->name.IsTextEmpty();
        else if (*name == 0)
            match = false; // stored names never hold an empty buffer
        else
            match = input->name == name;
        // On a match only the scope bits are merged. The stored type, kind and count stay those of
        // the first entry.
        if (match)
        {
            input->scope |= scope;
            return input;
        }
    }
    // Allocation failure returns null; ReadInputs checks for it before using the input.
    nShaderInput* input = new (std::nothrow) nShaderInput();
    if (!input)
        return nullptr;
    // An empty or null name leaves the stored name empty, which the null-name match above relies
    // on.
    if (name && *name)
        input->name = name;
    input->type = type;
    input->semantic = semantic;
    input->kind = kind;
    input->scope = scope;
    input->count = count;
    if (!m_inputs.InsertAfter(input, nullptr))
    {
        delete input;
        return nullptr;
    }
    return input;
}

nShaderVarying* nShader::AddVarying(const char* name, const char* type)
{
    // An existing entry counts only when both name and type match: the same name with another type
    // adds a second varying.
    for (nShaderVarying* varying : m_varyings)
    {
        if (varying && varying->name.Equals(name ? name : "") && varying->type.Equals(type ? type : ""))
            return varying;
    }
    nShaderVarying* varying = new (std::nothrow) nShaderVarying();
    if (!varying)
        return nullptr;
    varying->type = type;
    varying->name = name;
    if (!m_varyings.InsertAfter(varying, nullptr))
    {
        delete varying;
        return nullptr;
    }
    return varying;
}

void nShader::AddDefine(const char* text, uint32_t stages)
{
    // Each define is put in front of the declaration, so later calls end up above earlier ones.
    // AddDefine("A") then AddDefine("B") gives "#define B\n#define A\n". With neither stage bit
    // set, nothing changes.
    const nString line = nString::Format("#define %s\n", text ? text : "");
    if (stages & ShaderStageVertex)
        m_vertexDeclaration = line + m_vertexDeclaration;
    if (stages & ShaderStagePixel)
        m_pixelDeclaration = line + m_pixelDeclaration;
}

nMetaTag* nShader::ToMetaTag() const
{
    nMetaTag* root = new (std::nothrow) nMetaTag("Shader");
    if (!root)
    {
        Bv::Log::Error() << "Could not serialize shader. Failed to create root tag.\n";
        return nullptr;
    }
    if (!m_inputs.IsEmpty())
    {
        nMetaTag* inputs = root->AddChild("Input");
        for (const nShaderInput* input : m_inputs)
        {
            if (!inputs || !input)
                break;
            // Inputs of any other kind are not written.
            const char* kindName = input->kind == ShaderInputUniform     ? "Uniform"
                                   : input->kind == ShaderInputAttribute ? "Attribute"
                                                                         : nullptr;
            if (!kindName)
                continue;
            nMetaTag* entry = inputs->AddChild(kindName);
            if (!entry)
                continue;
            entry->AddChild("Name", input->name.GetText() ? input->name.GetText() : "");
            const nShaderSemanticInfo* info = GetShaderSemanticInfo(input->semantic);
            if (info)
                entry->AddChild("Semantic", info->name);
            if (nMetaTag* scope = entry->AddChild("Scope"))
            {
                if (input->scope & ShaderStageVertex)
                    scope->AddChild("Vertex");
                // The pixel bit is written as "Fragment", which ReadInputs accepts as an alias of
                // Pixel.
                if (input->scope & ShaderStagePixel)
                    scope->AddChild("Fragment");
            }
            // Type is written only for constants. For other semantics ReadInputs takes the type
            // from the semantic table when reading back.
            if (input->semantic == SemConstant)
                if (const char* typeName = TextFromType(input->type))
                    entry->AddChild("Type", typeName);
            if (!input->texture.IsTextEmpty())
                entry->AddChild("Texture", input->texture.GetText());
        }
    }
    if (!m_varyings.IsEmpty())
    {
        nMetaTag* varyings = root->AddChild("Varying");
        for (const nShaderVarying* varying : m_varyings)
        {
            if (!varyings || !varying)
                break;
            nMetaTag* variable = varyings->AddChild("Variable");
            if (!variable)
                continue;
            variable->AddChild("Name", varying->name.GetText() ? varying->name.GetText() : "");
            variable->AddChild("Type", varying->type.GetText() ? varying->type.GetText() : "");
        }
    }
    // Defines live in the declarations: a copy made through this form keeps
    // them, as FromMetaTag reads them back.
    if (!m_vertexDeclaration.IsTextEmpty())
        Attach(root, new (std::nothrow) nMetaTag("VertexDeclaration", m_vertexDeclaration.GetText()));
    if (!m_pixelDeclaration.IsTextEmpty())
        Attach(root, new (std::nothrow) nMetaTag("PixelDeclaration", m_pixelDeclaration.GetText()));
    if (!m_geometrySource.IsTextEmpty())
        Attach(root, new (std::nothrow) nMetaTag("GeometrySource", m_geometrySource.GetText()));
    if (!m_vertexSource.IsTextEmpty())
        Attach(root, new (std::nothrow) nMetaTag("VertexSource", m_vertexSource.GetText()));
    if (!m_pixelSource.IsTextEmpty())
        Attach(root, new (std::nothrow) nMetaTag("PixelSource", m_pixelSource.GetText()));
    return root;
}

bool nShader::CopyFrom(const nShader& other)
{
    // Copying onto itself succeeds at once, before the Clear calls below could empty the source.
    if (&other == this)
        return true;
    m_name = other.m_name;
    m_vertexDeclaration = other.m_vertexDeclaration;
    m_vertexSource = other.m_vertexSource;
    m_pixelDeclaration = other.m_pixelDeclaration;
    m_pixelSource = other.m_pixelSource;
    m_geometrySource = other.m_geometrySource;
    // The lists are emptied and refilled with copies made by each entry's copy constructor.
    m_inputs.Clear();
    m_varyings.Clear();
    bool complete = true;
    for (const nShaderInput* input : other.m_inputs)
    {
        if (!input)
            continue;
        nShaderInput* copy = new (std::nothrow) nShaderInput(*input);
        if (!copy || !m_inputs.InsertAfter(copy, nullptr))
        {
            delete copy;
            complete = false;
            break;
        }
    }
    // Once an input copy fails, the varyings loop stops before copying anything.
    for (const nShaderVarying* varying : other.m_varyings)
    {
        if (!complete || !varying)
            break;
        nShaderVarying* copy = new (std::nothrow) nShaderVarying(*varying);
        if (!copy || !m_varyings.InsertAfter(copy, nullptr))
        {
            delete copy;
            complete = false;
        }
    }
    // On failure both lists are emptied, but the name, declarations and sources already copied
    // stay. The call then returns false.
    if (!complete)
    {
        Bv::Log::Error() << "Could not copy shader '" << other.m_name << "', out of memory.\n";
        m_inputs.Clear();
        m_varyings.Clear();
    }
    return complete;
}

bool nShader::AppendFromFile(const char* path)
{
    nMetaFile file;
    // A null path or a file that does not load changes nothing.
    if (!path || !nMetaFile::Load(path, file, false))
        return false;
    // Inputs and varyings merge into the existing ones through AddInput and AddVarying.
    ReadInputs(file.GetTag("Shader:Input;"));
    ReadVaryings(file.GetTag("Shader:Varying;"));
    bool complete = true;
    // Only the Vertex and Fragment keys are read here, and their text is appended, not assigned. A
    // missing tag is not a failure. A stage file that cannot be loaded makes the result false, but
    // whatever else was read stays applied.
    const nMetaTag* vertex = file.GetTag("Shader:Vertex;");
    if (HoldsText(vertex))
    {
        nString text;
        if (LoadStageFile(TextOf(vertex), text))
            m_vertexSource += text;
        else
            complete = false;
    }
    const nMetaTag* fragment = file.GetTag("Shader:Fragment;");
    if (HoldsText(fragment))
    {
        nString text;
        if (LoadStageFile(TextOf(fragment), text))
            m_pixelSource += text;
        else
            complete = false;
    }
    return complete;
}

const nShaderInput* nShader::FindInput(int32_t semantic, const char* name) const
{
    // A null name matches any name; the first match in list order is returned.
    for (const nShaderInput* input : m_inputs)
        if (input && input->semantic == semantic && (!name || input->name == name))
            return input;
    return nullptr;
}
