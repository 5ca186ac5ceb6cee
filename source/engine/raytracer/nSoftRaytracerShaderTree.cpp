// How the raytracer evaluates shader-tree materials: each output's nodes in
// order, inputs first, one value each on the stack.

#include <cmath>
#include <utility>
#include <vector>

#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "raytracer/HitBindings.h"
#include "raytracer/nSoftRaytracer.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "resources/nPicture.h"
#include "video/nShaderBlocks.h"

namespace {

// Divisions, normalisations and powers of content values may give NaN or
// infinities; such components become 0 before they spread.
void ZeroNonFinite(nShaderTreeValue& value)
{
    // The loop runs over Size() components only, so slots a smaller kind leaves unused are not
    // touched.
    const int size = value.Size();
    for (int i = 0; i < size; ++i)
        if (!std::isfinite(value.data[i]))
            value.data[i] = 0.0f;
}

// Component-wise for two vectors, a matrix applied to a vector (a 4 x 4
// one with its translation) in either order, or two matrices of one size.
bool Multiply(const nShaderTreeValue* a, const nShaderTreeValue* b, nShaderTreeValue& out)
{
    using Kind = nShaderTreeValue::Kind;
    // A missing input fails the Multiply node; EvaluateShaderTree then marks it as having no
    // value, and so every node that reads it.
    if (!a || !b)
        return false;
    // Two vectors multiply component by component, w included: (1, 2, 3, 1) times (2, 2, 2, 1)
    // gives (2, 4, 6, 1).
    if (a->IsVector() && b->IsVector())
    {
        const nVector x = a->GetVector(), y = b->GetVector();
        out.SetVector(nVector(x.x * y.x, x.y * y.y, x.z * y.z, x.w * y.w));
        return true;
    }
    // Swapping makes vector times matrix and matrix times vector the same case, so the order of
    // the two inputs does not matter here.
    if (a->IsVector() && b->IsMatrix())
        std::swap(a, b);
    if (a->IsMatrix() && b->IsVector())
    {
        const nVector v = b->GetVector();
        // A 3 x 3 matrix only turns the vector; a 4 x 4 one goes through TransformPoint, which
        // adds its translation.
        nVector r = a->kind == Kind::Matrix3 ? nMatrix3::Transform(a->GetMatrix3(), v)
                                             : nMatrix4::TransformPoint(a->GetMatrix4(), v);
        r.w = 1.0f;
        out.SetVector(r);
        return true;
    }
    if (a->kind == Kind::Matrix3 && b->kind == Kind::Matrix3)
    {
        out.SetMatrix(a->GetMatrix3() * b->GetMatrix3());
        return true;
    }
    if (a->kind == Kind::Matrix4 && b->kind == Kind::Matrix4)
    {
        out.SetMatrix(a->GetMatrix4() * b->GetMatrix4());
        return true;
    }
    // Matrices of different sizes, and any pairing that is neither of the above, fail the node.
    return false;
}

// Kinds 21 to 29: blends and arithmetic on vectors.
bool EvaluateArithmetic(const nShaderBlock& block, const nShaderTreeValue* const in[4], nShaderTreeValue& out)
{
    // An input counts as a vector only when it is connected and holds one; an unconnected slot
    // fails every case that needs it.
    const auto vector = [&](uint32_t k) { return in[k] && in[k]->IsVector(); };
    switch (block.GetType())
    {
    case BlockMix:
    {
        if (!vector(0) || !vector(1) || !vector(2))
            return false;
        // Only the blend input's first component is used: t = 1 gives in[0], t = 0 gives in[1];
        // with t = 0.25, a.x = 4 and b.x = 0 give 1.
        const float t = in[2]->data[0];
        const nVector a = in[0]->GetVector(), b = in[1]->GetVector();
        out.SetVector(nVector(b.x * (1.0f - t) + a.x * t, b.y * (1.0f - t) + a.y * t, b.z * (1.0f - t) + a.z * t,
                              b.w * (1.0f - t) + a.w * t));
        return true;
    }
    case BlockAdd:
    case BlockSubtract:
    case BlockDivide:
    {
        if (!vector(0) || !vector(1))
            return false;
        const nVector a = in[0]->GetVector(), b = in[1]->GetVector();
        // A zero divisor gives an infinity or NaN in that component, which EvaluateShaderTree
        // zeroes after the node returns.
        if (block.GetType() == BlockAdd)
            out.SetVector(nVector(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w));
        else if (block.GetType() == BlockSubtract)
            out.SetVector(nVector(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w));
        else
            out.SetVector(nVector(a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w));
        return true;
    }
    case BlockMultiply:
        return Multiply(in[0], in[1], out);
    case BlockDot:
        if (!vector(0) || !vector(1))
            return false;
        out.SetScalar(nVector::Dot(in[0]->GetVector(), in[1]->GetVector()));
        return true;
    case BlockCross:
        if (!vector(0) || !vector(1))
            return false;
        out.SetVector(nVector::Cross(in[0]->GetVector(), in[1]->GetVector()));
        return true;
    case BlockClamp:
    {
        if (!vector(0) || !vector(1) || !vector(2))
            return false;
        float c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = std::fmin(std::fmax(in[0]->data[k], in[1]->data[k]), in[2]->data[k]);
        out.SetVector(nVector(c[0], c[1], c[2], c[3]));
        return true;
    }
    case BlockNormalize:
    {
        if (!vector(0))
            return false;
        const nVector v = in[0]->GetVector();
        nVector n = v.Normalize();
        // w is set back to the input's own w after normalising.
        n.w = v.w;
        out.SetVector(n);
        return true;
    }
    default:
        return false;
    }
}

// Kinds 30 to 37: components picked, composed, mapped one by one.
bool EvaluateComponents(const nShaderBlock& block, const nShaderTreeValue* const in[4], nShaderTreeValue& out)
{
    const auto vector = [&](uint32_t k) { return in[k] && in[k]->IsVector(); };
    switch (block.GetType())
    {
    case BlockSwizzle:
    {
        if (!vector(0))
            return false;
        const auto& swizzle = static_cast<const nSwizzleShaderBlock&>(block);
        float c[4];
        for (uint32_t i = 0; i < 4; ++i)
        {
            const int32_t s = swizzle.GetSelector(i);
            // Selectors 1 to 4 pick x to w of the input, and any other value gives 0; selectors 3,
            // 2, 1, 4 swap x and z.
            c[i] = s >= 1 && s <= 4 ? in[0]->data[s - 1] : 0.0f;
        }
        out.SetVector(nVector(c[0], c[1], c[2], c[3]));
        return true;
    }
    case BlockBuild:
    {
        const auto& build = static_cast<const nBuildShaderBlock&>(block);
        float c[4];
        for (uint32_t i = 0; i < 4; ++i)
        {
            // Each output component reads its own input slot: selector 1 is the constant 1, 2 to 5
            // take x to w of input i, and anything else, or an unconnected slot, gives 0.
            const int32_t s = build.GetSelector(i);
            if (s == 1)
                c[i] = 1.0f;
            else if (s >= 2 && s <= 5 && in[i])
            {
                // A connected input that is not a vector fails the whole node rather than giving
                // 0.
                if (!in[i]->IsVector())
                    return false;
                c[i] = in[i]->data[s - 2];
            }
            else
                c[i] = 0.0f;
        }
        out.SetVector(nVector(c[0], c[1], c[2], c[3]));
        return true;
    }
    case BlockSinus:
    case BlockCosinus:
        if (!vector(0))
            return false;
        // Only the first component is read, in radians, and the result is a scalar.
        out.SetScalar(block.GetType() == BlockSinus ? std::sin(in[0]->data[0]) : std::cos(in[0]->data[0]));
        return true;
    case BlockPow:
        if (!vector(0) || !vector(1))
            return false;
        // A negative base with a fractional exponent gives NaN, zeroed after the node like any
        // other non-finite result.
        out.SetScalar(std::pow(in[0]->data[0], in[1]->data[0]));
        return true;
    case BlockAbs:
    {
        if (!vector(0))
            return false;
        const nVector v = in[0]->GetVector();
        out.SetVector(nVector(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), v.w));
        return true;
    }
    case BlockUnpackColorToVector:
    case BlockPackVectorToColor:
    {
        if (!vector(0))
            return false;
        nVector v = in[0]->GetVector();
        const bool unpack = block.GetType() == BlockUnpackColorToVector;
        // Only x and y are mapped, while z and w pass through: unpacking takes 0.75 to 0.5, and
        // packing takes 0.5 back to 0.75.
        v.x = unpack ? (v.x - 0.5f) * 2.0f : (v.x + 1.0f) * 0.5f;
        v.y = unpack ? (v.y - 0.5f) * 2.0f : (v.y + 1.0f) * 0.5f;
        out.SetVector(v);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Each step's value is stored at the step's own index, so inputs name earlier steps by index and
// the output is whatever the last step produced.
bool nSoftRaytracer::EvaluateShaderTree(const nRayHit& hit, const nRayShaderTree& tree, uint32_t output,
                                        nShaderTreeValue& out) const
{
    const std::vector<nRayShaderTree::Step>& steps = tree.GetSteps(output);
    if (steps.empty())
        return false;
    // Most trees are a handful of nodes: their values stay on the stack.
    constexpr size_t kLocal = 24;
    nShaderTreeValue local[kLocal];
    std::vector<nShaderTreeValue> spill;
    nShaderTreeValue* values = local;
    // Past 24 steps, all values move to the heap vector and the stack array goes unused.
    if (steps.size() > kLocal)
    {
        spill.resize(steps.size());
        values = spill.data();
    }
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const nRayShaderTree::Step& step = steps[i];
        const nShaderTreeValue* in[4] = {nullptr, nullptr, nullptr, nullptr};
        bool failed = false;
        for (uint32_t k = 0; k < 4; ++k)
        {
            // kUnconnected leaves the slot null and lets each node decide whether it needs that
            // input.
            const int32_t index = step.inputs[k];
            if (index == nRayShaderTree::kUnconnected)
                continue;
            // A cycle, or an input that produced nothing, fails its users.
            if (index < 0 || values[index].kind == nShaderTreeValue::Kind::None)
                failed = true;
            else
                in[k] = &values[index];
        }
        // Marking the slot empty before evaluation means a node that fails, or is never called,
        // leaves None behind for the steps that read it.
        values[i].kind = nShaderTreeValue::Kind::None;
        if (!failed && EvaluateNode(hit, step, in, values[i]))
            ZeroNonFinite(values[i]);
        else
            values[i].kind = nShaderTreeValue::Kind::None;
    }
    // The last step is the output: a failure anywhere upstream of it ends as None here, and the
    // call returns false.
    out = values[steps.size() - 1];
    return out.kind != nShaderTreeValue::Kind::None;
}

bool nSoftRaytracer::EvaluateNode(const nRayHit& hit, const nRayShaderTree::Step& step,
                                  const nShaderTreeValue* const in[4], nShaderTreeValue& out) const
{
    const nShaderBlock& block = *step.block;
    const auto vector = [&](uint32_t k) { return in[k] && in[k]->IsVector(); };
    // hit.volume indexes the camera tree's volumes, so this serves hits from that tree only.
    const nSceneBIH::Volume& volume = m_cameraTree.GetVolumes()[size_t(hit.volume)];
    switch (block.GetType())
    {
    case BlockGeometryVertex:
    {
        // The hit point in the volume's object space, through its inverse transform, as a point
        // with w at 1.
        nVector p = nMatrix4::TransformPoint(volume.inverse, hit.point);
        p.w = 1.0f;
        out.SetVector(p);
        return true;
    }
    case BlockGeometryNormal:
        out.SetVector(InterpolateHitNormal(hit));
        return true;
    case BlockGeometryUV:
    {
        float u = 0.0f, v = 0.0f;
        const int32_t set = static_cast<const nGeometryUVShaderBlock&>(block).GetChannel();
        if (set >= 0)
            InterpolateHitUV(hit, uint32_t(set), u, v);
        out.SetVector(nVector(u, v, 0.0f, 1.0f));
        return true;
    }
    case BlockGeometryRGB:
    {
        // The raytracer reads this stream as the binding tangent.
        nTangentFrame frame;
        out.SetVector(InterpolateHitTangentFrame(hit, frame) ? frame.tangent : nVector(1.0f, 0.0f, 0.0f));
        return true;
    }
    case BlockGeometryTangentFrame:
    {
        nTangentFrame frame;
        // A hit with no tangent frame gives a default-constructed matrix, which is still a value,
        // so its users do not fail.
        if (!InterpolateHitTangentFrame(hit, frame))
        {
            out.SetMatrix(nMatrix3());
            return true;
        }
        // Tangent, bitangent and the interpolated normal are each normalised before they form the
        // matrix.
        out.SetMatrix(nMatrix3::FromAxes(frame.tangent.Normalize(), frame.bitangent.Normalize(),
                                         InterpolateHitNormal(hit).Normalize()));
        return true;
    }
    case BlockTexture:
        // The texture node yields only its path as a name; the sampler reads the picture the step
        // already holds.
        out.SetName(static_cast<const nTextureShaderBlock&>(block).GetPath().GetText());
        return true;
    case BlockTextureSampler:
    {
        if (!vector(1))
            return false;
        // An empty or missing name, or a step without a loaded picture, gives transparent black
        // (0, 0, 0, 0) as a value rather than a failure; only a missing coordinate vector fails.
        const bool named = in[0] && in[0]->kind == nShaderTreeValue::Kind::TextureName && in[0]->name[0];
        if (!named || !step.picture || !step.picture->HasPixels())
        {
            out.SetVector(nVector(0.0f, 0.0f, 0.0f, 0.0f));
            return true;
        }
        float rgba[4];
        step.picture->GetPixelRGBA(WrapTextureCoordinate(in[1]->data[0]), WrapTextureCoordinate(in[1]->data[1]), rgba);
        out.SetVector(nVector(rgba[0], rgba[1], rgba[2], rgba[3]));
        return true;
    }
    case BlockConstant:
    {
        const float* c = static_cast<const nConstantShaderBlock&>(block).GetValue();
        out.SetVector(nVector(c[0], c[1], c[2], c[3]));
        return true;
    }
    case BlockColor:
    {
        const float* c = static_cast<const nColorShaderBlock&>(block).GetColor();
        out.SetVector(nVector(c[0], c[1], c[2], c[3]));
        return true;
    }
    case BlockMaterialParameter:
    {
        const nMaterial& m = *hit.material;
        const nColor* colours[4] = {&m.diffuse, &m.specular, &m.self, &m.ambient};
        const float scalars[3] = {m.glossiness, m.opacity, m.reflection};
        const int32_t param = static_cast<const nMaterialParamShaderBlock&>(block).GetParam();
        // Parameters 0 to 3 are the diffuse, specular, self and ambient colours, and 4 to 6 the
        // glossiness, opacity and reflection scalars; 5, for example, gives the opacity, and any
        // other number fails the node.
        if (param >= 0 && param < 4)
            out.SetVector(nVector(colours[param]->r, colours[param]->g, colours[param]->b, colours[param]->a));
        else if (param >= 4 && param < 7)
            out.SetScalar(scalars[param - 4]);
        else
            return false;
        return true;
    }
    case BlockScreenUV:
        out.SetVector(nVector(0.5f, 0.5f, 0.5f, 1.0f));
        return true;
    case BlockViewVector:
        out.SetVector(nVector(hit.direction.x, hit.direction.y, hit.direction.z));
        return true;
    case BlockNormalViewMatrix:
        // Object normals are turned by the volume's rotation, then into the ray's own frame, whose
        // +Z runs along the ray's direction.
        out.SetMatrix(nMatrix3::Transpose(nMatrix3::FromDirection(hit.direction)) * volume.rotation);
        return true;
    case BlockNormalMatrix:
        out.SetMatrix(volume.rotation);
        return true;
    case BlockModelViewMatrix:
    {
        // The ray's own view: its origin at 0, its direction along +Z. The
        // translation is minus the turned origin, so V x origin is 0; minus
        // the origin as it is would put the hit point off the ray's own axis
        // whenever the ray neither starts at the world origin nor runs
        // along +Z (every camera elsewhere, every reflection).
        const nMatrix3 axes = nMatrix3::Transpose(nMatrix3::FromDirection(hit.direction));
        // Worked: when the axes are the identity and the origin is (0, 0, -5), eye is (0, 0, -5),
        // and the translation (0, 0, 5) takes the origin to 0.
        const nVector eye = axes * hit.origin;
        nMatrix4 view = nMatrix4::FromMatrix3(axes);
        view(0, 3) = -eye.x;
        view(1, 3) = -eye.y;
        view(2, 3) = -eye.z;
        view(3, 3) = 1.0f;
        // This is applied after the volume's world matrix, so the product takes object space
        // straight into the ray's view.
        out.SetMatrix(view * volume.world);
        return true;
    }
    case BlockModelMatrix:
        out.SetMatrix(volume.world);
        return true;
    case BlockClock:
        out.SetScalar(m_sceneTime);
        return true;
    default:
        // These ranges rely on the block kinds being numbered in order: the arithmetic ones from
        // BlockMix to BlockNormalize, and the component ones from BlockSwizzle to
        // BlockPackVectorToColor.
        if (block.GetType() >= BlockMix && block.GetType() <= BlockNormalize)
            return EvaluateArithmetic(block, in, out);
        if (block.GetType() >= BlockSwizzle && block.GetType() <= BlockPackVectorToColor)
            return EvaluateComponents(block, in, out);
        // Skinning, render buffers, material textures, the viewport and
        // unknown kinds have no value here.
        return false;
    }
}
