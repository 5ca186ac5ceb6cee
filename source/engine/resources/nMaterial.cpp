/*
 * Converts a material to and from a "Material" tag. FromMetaTag resets the material, then offers
 * each child first to kParameterFields, which write into the nBasicMaterial part, and then to
 * kTags, whose readers work on the whole material and pass nested blocks to ReadRenderMask and
 * ReadTextureStage. ToMetaTag writes parameters only where they differ from a fresh
 * nBasicMaterial, then the physical properties, the set render flags, the blend op, the shader and
 * each stage that has a texture path. kChannelNames and kUVSourceNames are indexed by enum value,
 * so their order must follow the enums.
 */
#include "resources/nMaterial.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "core/Log.h"
#include "core/nMetaFieldDesc.h"
#include "core/nMetaTag.h"
#include "core/nVector.h"
#include "platform/io/nIEmbeddedResourceHandler.h"
#include "resources/nGeometry.h"

namespace {

// Slot 0 is None and slot 10 is BlendRGB; ParseTextureChannel and GetTextureChannelName both index
// by channel number.
const char* const kChannelNames[] = {"None",   "Diffuse",    "Decal",     "Opacity", "Specular", "Glossiness",
                                     "Normal", "Reflection", "SelfIllum", "Light",   "BlendRGB"};

struct FlagName
{
    const char* name;
    uint32_t bit;
};

// In the order the writer emits them.
const FlagName kFlagNames[] = {
    {"Unlit", nRenderFlagUnlit},
    {"Smoothing", nRenderFlagSmoothing},
    {"NormalMapTangent", nRenderFlagNormalMapTangent},
    {"NoFog", nRenderFlagNoFog},
    {"DoubleSided", nRenderFlagDoubleSided},
    {"Wireframe", nRenderFlagWireframe},
    {"VertexColor", nRenderFlagVertexColor},
    {"ParralaxDisp", nRenderFlagParralaxDisp},
    {"Toon", nRenderFlagToon},
    {"NoZWrite", nRenderFlagNoZWrite},
    {"NoZTest", nRenderFlagNoZTest},
    {"AlphaSoftZ", nRenderFlagAlphaSoftZ},
    {"AlphaInShadow", nRenderFlagAlphaInShadow},
    {"AlphaTest", nRenderFlagAlphaTest},
    {"UseFramebuffer", nRenderFlagUseFramebuffer},
    {"Skinned", nRenderFlagSkinned},
};

// Slot 0 is null because the enum starts at 1; the reader's loop starts at nUVSourceUVMap and the
// writer at nUVSourceLSNormal, so slot 0 is never read.
const char* const kUVSourceNames[] = {nullptr, "UVMap", "LSNormal", "FrontMap", "SphericalEnvironment"};

// Searches one level only, skips null entries and returns the first match, or null.
const nMetaTag* Child(const nMetaTag& tag, const char* name)
{
    for (const nMetaTag* c : tag.GetChildren())
        if (c && c->GetName() == name)
            return c;
    return nullptr;
}

// The offset is relative to nBasicMaterial, so these rows must be given a pointer to that base, as
// FromMetaTag does with static_cast.
#define MATERIAL_FIELD(kind, name, field) {nMetaFieldDesc::kind, name, uint32_t(offsetof(nBasicMaterial, field)), nullptr}

// The parameter block's tags. Colours keep the components a tag lacks;
// numbers are converted by the value's kind ("Opacity 1" written as an
// integer means 1.0, not the float whose bits are 1), and any other kind
// keeps the parameter, silently.
const nMetaFieldDesc kParameterFields[] = {
    MATERIAL_FIELD(KindColor, "Diffuse", diffuse),
    MATERIAL_FIELD(KindColor, "Specular", specular),
    MATERIAL_FIELD(KindColor, "Self", self),
    MATERIAL_FIELD(KindColor, "Ambient", ambient),
    MATERIAL_FIELD(KindFloat, "Glossiness", glossiness),
    MATERIAL_FIELD(KindFloat, "Reflection", reflection),
    MATERIAL_FIELD(KindFloat, "IOR", ior),
    MATERIAL_FIELD(KindFloat, "Opacity", opacity),
    MATERIAL_FIELD(KindFloat, "AlphaThreshold", alphaThreshold),
    MATERIAL_FIELD(KindFloat, "DepthBias", depthBias),
    {0, nullptr, 0, nullptr},
};

#undef MATERIAL_FIELD

constexpr nTagRead kParameterRead{nTagKind::Number, nTagMismatch::Quiet};

// The kTags readers get the record as void*; it is only valid because FromMetaTag passes the
// nMaterial itself for that table.
nMaterial& MaterialOf(void* record)
{
    return *static_cast<nMaterial*>(record);
}


// Alpha is compared too, with a tolerance of 1e-6 per component: a diffuse of 0.5000005 against
// 0.5 counts as equal and is not written.
bool Differs(const nColor& a, const nColor& b)
{
    return std::fabs(a.r - b.r) >= 1e-6f || std::fabs(a.g - b.g) >= 1e-6f || std::fabs(a.b - b.b) >= 1e-6f ||
           std::fabs(a.a - b.a) >= 1e-6f;
}

// When the parent refuses the child, the child is deleted here so it does not leak; a null child
// from a failed build is ignored.
void Attach(nMetaTag* parent, nMetaTag* child)
{
    if (child && !parent->AddChild(child))
        delete child;
}

} // namespace

// The material's other tags, read on the whole material (offset 0); a row
// without a reader is known and skipped.
const nMetaFieldDesc nMaterial::kTags[] = {
    {nMetaFieldDesc::KindCustom, "MaxSmoothingAngle", 0, nullptr},
    {nMetaFieldDesc::KindCustom, "Shader", 0, nullptr,
     [](const nMetaTag& c, void* m) { MaterialOf(m).shaderPath = c.GetValue().GetText(); }},
    {nMetaFieldDesc::KindCustom, "PhysicMaterial", 0, nullptr,
     [](const nMetaTag& c, void* m) { MaterialOf(m).nPhysicMaterial::FromMetaTag(c); }},
    {nMetaFieldDesc::KindCustom, "RenderMask", 0, nullptr,
     [](const nMetaTag& c, void* m) { MaterialOf(m).ReadRenderMask(c); }},
    {nMetaFieldDesc::KindCustom, "BlendOp", 0, nullptr,
     [](const nMetaTag& c, void* m) {
         // Any text other than Add or Alpha leaves blendOp unchanged.
         const char* op = c.GetValue().GetText();
         if (std::strcmp(op, "Add") == 0)
             MaterialOf(m).blendOp = nBlendOpAdd;
         else if (std::strcmp(op, "Alpha") == 0)
             MaterialOf(m).blendOp = nBlendOpAlpha;
     }},
    {nMetaFieldDesc::KindCustom, "ShaderMap", 0, nullptr,
     [](const nMetaTag& c, void* m) {
         // By child order, a later Shader or ShaderMap overwrites shaderPath; a failed extraction
         // keeps the earlier value.
         nMaterial& material = MaterialOf(m);
         nString path;
         // The extractor roots the tag in a document of its own while it
         // writes it, then gives it back: the tree is the caller's, unchanged.
         if (nIEmbeddedResourceHandler::GetInstance()->ExtractShaderTree(
                 path, const_cast<nMetaTag*>(&c), material.name.GetText() ? material.name.GetText() : ""))
             material.shaderPath = path;
     }},
    {nMetaFieldDesc::KindCustom, "TextureStage", 0, nullptr,
     [](const nMetaTag& c, void* m) { MaterialOf(m).ReadTextureStage(c); }},
    {nMetaFieldDesc::KindCustom, "Id", 0, nullptr},
    {0, nullptr, 0, nullptr},
};

// Names are case-sensitive. The aliases Detail (Decal) and VertexColor or Color (Light) are
// accepted. Null, "None" or unknown text gives None; for example "Normal" returns 6.
uint32_t ParseTextureChannel(const char* text)
{
    if (!text)
        return nTextureChannelNone;
    for (uint32_t i = 1; i <= nTextureChannelBlendRGB; ++i)
        if (std::strcmp(text, kChannelNames[i]) == 0)
            return i;
    if (std::strcmp(text, "Detail") == 0)
        return nTextureChannelDecal;
    if (std::strcmp(text, "VertexColor") == 0 || std::strcmp(text, "Color") == 0)
        return nTextureChannelLight;
    return nTextureChannelNone;
}

// An out-of-range channel such as 11 gives "None" instead of reading past the table.
const char* GetTextureChannelName(uint32_t channel)
{
    return channel <= nTextureChannelBlendRGB ? kChannelNames[channel] : kChannelNames[0];
}

// A stage whose channel is None is the free slot that NewTextureStage claims.
void nTextureStage::Reset()
{
    channel = nTextureChannelNone;
    op = 0;
    path.Clear();
    uvSource = nUVSourceUVMap;
    matrix = nMatrix4();
    uvChannel = 0;
}

// Starts from the same defaults FromMetaTag restores, so an unread material and a freshly read
// empty one match.
nMaterial::nMaterial()
{
    Reset();
}

nMaterial::~nMaterial() = default;

// The name and the nPhysicMaterial part are not touched here, so FromMetaTag keeps both from
// before.
void nMaterial::Reset()
{
    static_cast<nBasicMaterial&>(*this) = nBasicMaterial();
    shaderPath.Clear();
    for (nTextureStage& s : stages)
        s.Reset();
    textureStageCount = 0;
}

// Passing nTextureChannelNone finds the first free slot.
nTextureStage* nMaterial::GetTextureStage(uint32_t channel)
{
    for (nTextureStage& s : stages)
        if (s.channel == channel)
            return &s;
    return nullptr;
}

// If a stage already has this channel, it is returned unchanged, with no new path or UV settings.
// Otherwise the first free slot is claimed; its op and matrix keep whatever it held, and
// textureStageCount is not changed. Returns null when all six stages are in use.
nTextureStage* nMaterial::NewTextureStage(uint32_t channel, const char* path, uint32_t uvSource, uint8_t uvChannel)
{
    if (nTextureStage* existing = GetTextureStage(channel))
        return existing;
    nTextureStage* free = GetTextureStage(nTextureChannelNone);
    if (!free)
    {
        Bv::Log::Warning() << "No more free texture stage, cannot create new stage.\n";
        return nullptr;
    }
    free->channel = channel;
    free->path = path ? path : "";
    free->uvSource = uvSource;
    free->uvChannel = uvChannel;
    return free;
}

bool nMaterial::FromMetaTag(const nMetaTag& tag)
{
    // A wrong root fails before Reset, so the material keeps its previous contents.
    if (!(tag.GetName() == "Material"))
    {
        Bv::Log::Error() << "Could not parse material, incorrect root tag (" << tag.GetName() << ").\n";
        return false;
    }
    // Anything the tags leave out falls back to defaults, and textureStageCount restarts at 0
    // before the TextureStage tags count up.
    Reset();
    for (nMetaTag* c : tag.GetChildren())
    {
        if (!c)
            continue;
        if (FieldFromMetaTag(*c, static_cast<nBasicMaterial*>(this), kParameterFields, kParameterRead))
        {
            // Only values read here are clamped, into [kMinGlossiness, kMaxGlossiness]: 0 or NaN
            // becomes 0.01, and 20 becomes 16.
            if (c->GetName() == "Glossiness")
                glossiness = glossiness >= kMinGlossiness ? (glossiness <= kMaxGlossiness ? glossiness : kMaxGlossiness)
                                                          : kMinGlossiness;
            continue;
        }
        // A name found in neither table only warns; no child ever makes the read return false.
        if (!FieldFromMetaTag(*c, this, kTags, kParameterRead))
            Bv::Log::Warning() << "Unknown tag '" << c->GetName() << "' in <Material>.\n";
    }
    return true;
}

// Flag bits are only ORed in, never cleared, so the starting value comes from Reset. "Lit" is
// accepted and sets nothing. Additive, Alpha and FixedFunction set blendOp instead of a flag and
// override an earlier BlendOp tag.
void nMaterial::ReadRenderMask(const nMetaTag& tag)
{
    for (const nMetaTag* c : tag.GetChildren())
    {
        if (!c)
            continue;
        const nString& n = c->GetName();
        bool known = false;
        for (const FlagName& f : kFlagNames)
            if (n == f.name)
            {
                renderFlags |= f.bit;
                known = true;
                break;
            }
        if (known || n == "Lit")
            continue;
        if (n == "Additive")
            blendOp = nBlendOpAdd;
        else if (n == "Alpha" || n == "FixedFunction")
            blendOp = nBlendOpAlpha;
        else
            Bv::Log::Warning() << "Unknown tag '" << n << "' in material '" << name << "'.\n";
    }
}

void nMaterial::ReadTextureStage(const nMetaTag& tag)
{
    // A missing, non-integer or out-of-range Index (outside 0..5) skips the whole stage and leaves
    // textureStageCount unchanged.
    const nMetaTag* indexTag = Child(tag, "Index");
    if (!indexTag || indexTag->GetType() != nVariant::TypeInt)
    {
        Bv::Log::Warning() << "Illegal index tag type in material '" << name << "'.\n";
        return;
    }
    int index = 0;
    indexTag->GetValue().GetInt(index);
    if (index < 0 || index >= int(nTextureStageCount))
    {
        Bv::Log::Warning() << "Illegal texture stage index " << index << " in material '" << name << "'.\n";
        return;
    }
    // Stages are addressed by Index, so two tags with the same Index share one slot; the count
    // goes up once per tag.
    nTextureStage& stage = stages[index];
    // The path, uvSource and matrix keep what the slot held unless this tag sets them.
    stage.op = 0;
    stage.uvChannel = 0;
    const nMetaTag* channel = Child(tag, "Channel");
    // With no Channel child the stage is Diffuse. Unrecognised Channel text gives None, so
    // NewTextureStage treats the slot as free.
    stage.channel = channel ? ParseTextureChannel(channel->GetValue().GetText()) : nTextureChannelDiffuse;
    for (const nMetaTag* c : tag.GetChildren())
    {
        if (!c)
            continue;
        const nString& n = c->GetName();
        if (n == "Texture")
            stage.path = c->GetValue().GetText();
        else if (n == "UV")
        {
            int uv = 0;
            // A UV child that is not an integer is ignored with no warning; -1 or nUVMapCount
            // warns and keeps channel 0.
            if (c->GetType() == nVariant::TypeInt && c->GetValue().GetInt(uv))
            {
                // Consumers pick the geometry's UV array by this number.
                if (uv >= 0 && uint32_t(uv) < nUVMapCount)
                    stage.uvChannel = uint8_t(uv);
                else
                    Bv::Log::Warning() << "Illegal UV channel " << uv << " for texture stage " << index
                                       << " of material '" << name << "', using channel 0.\n";
            }
        }
        else if (n == "Operator")
        {
            const char* op = c->GetValue().GetText();
            // Operator text other than Multiply or Add leaves op at 0.
            if (std::strcmp(op, "Multiply") == 0)
                stage.op = 1;
            else if (std::strcmp(op, "Add") == 0)
                stage.op = 2;
        }
        else if (n == "UVSource")
        {
            const char* source = c->GetValue().GetText();
            bool found = false;
            // Only names 1..4 are compared, skipping the null slot; unknown text warns and keeps
            // the previous uvSource.
            for (uint32_t s = nUVSourceUVMap; s <= nUVSourceSphericalEnvironment; ++s)
                if (std::strcmp(source, kUVSourceNames[s]) == 0)
                {
                    stage.uvSource = s;
                    found = true;
                }
            if (!found)
                Bv::Log::Warning() << "Unknown UV source for texture stage " << index << " of material '" << name
                                   << "'.\n";
        }
    }
    ++textureStageCount;
}

nMetaTag* nMaterial::ToMetaTag() const
{
    nMetaTag* root = new (std::nothrow) nMetaTag("Material");
    if (!root)
    {
        Bv::Log::Error() << "Could not serialize material '" << name << "'. Failed to create root tag.\n";
        return nullptr;
    }
    // Every value equal to a fresh nBasicMaterial's is left out, because a reader's Reset restores
    // it.
    const nBasicMaterial defaults;
    auto color = [&](const char* tagName, const nColor& c, const nColor& d, bool withW) {
        if (Differs(c, d))
            Attach(root, nVector::ToMetaTag(tagName, nVector(c.r, c.g, c.b, c.a), withW));
    };
    // Only Diffuse is written with its fourth component.
    color("Diffuse", diffuse, defaults.diffuse, true);
    color("Specular", specular, defaults.specular, false);
    color("Self", self, defaults.self, false);
    color("Ambient", ambient, defaults.ambient, false);
    auto scalar = [&](const char* tagName, float value, float d) {
        // The comparison is exact, unlike the colour tolerance, so any change at all is written.
        if (value != d)
            root->AddChild(tagName, value);
    };
    scalar("Glossiness", glossiness, defaults.glossiness);
    scalar("Opacity", opacity, defaults.opacity);
    scalar("Reflection", reflection, defaults.reflection);
    scalar("IOR", ior, defaults.ior);
    scalar("AlphaThreshold", alphaThreshold, defaults.alphaThreshold);
    scalar("DepthBias", depthBias, defaults.depthBias);
    // The physical properties are attached whatever their values.
    Attach(root, nPhysicMaterial::ToMetaTag());
    if (renderFlags)
    {
        // Names are written in kFlagNames order; a set bit with no row in that table is not
        // written.
        nMetaTag* mask = root->AddChild("RenderMask");
        if (!mask)
            Bv::Log::Warning() << "Could not serialize material '" << name << "' render word.\n";
        else
            for (const FlagName& f : kFlagNames)
                if (renderFlags & f.bit)
                    mask->AddChild(f.name);
    }
    // Blend ops other than Alpha and Add produce no tag.
    if (blendOp == nBlendOpAlpha)
        root->AddChild("BlendOp", "Alpha");
    else if (blendOp == nBlendOpAdd)
        root->AddChild("BlendOp", "Add");
    if (!shaderPath.IsEmpty())
        root->AddChild("Shader", shaderPath.GetText());
    // A stage without a path is left out even if it has a channel; Index records the slot so the
    // reader puts each stage back in place.
    for (uint32_t i = 0; i < nTextureStageCount; ++i)
    {
        const nTextureStage& s = stages[i];
        if (s.path.IsEmpty())
            continue;
        nMetaTag* stage = root->AddChild("TextureStage");
        if (!stage)
        {
            Bv::Log::Warning() << "Could not serialize a texture stage in material '" << name << "'.\n";
            continue;
        }
        stage->AddChild("Index", int(i));
        stage->AddChild("Texture", s.path.GetText());
        stage->AddChild("UV", int(s.uvChannel));
        if (s.op == 1)
            stage->AddChild("Operator", "Multiply");
        else if (s.op == 2)
            stage->AddChild("Operator", "Add");
        // Diffuse is omitted because the reader assumes it when Channel is absent.
        if (s.channel != nTextureChannelDiffuse)
            stage->AddChild("Channel", GetTextureChannelName(s.channel));
        // UVMap is not written because the reader's Reset already gives it; values outside 1..4
        // are reported and left out.
        if (s.uvSource >= nUVSourceLSNormal && s.uvSource <= nUVSourceSphericalEnvironment)
            stage->AddChild("UVSource", kUVSourceNames[s.uvSource]);
        else if (s.uvSource != nUVSourceUVMap)
            Bv::Log::Warning() << "Bogus channel in texture stage " << i << " material '" << name << "'.\n";
    }
    return root;
}
