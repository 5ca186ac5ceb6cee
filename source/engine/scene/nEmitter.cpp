#include "scene/nEmitter.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string_view>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "core/nRandom.h"
#include "resources/nGraphicResourceFactory.h"
#include "scene/nItemForm.h"
#include "video/nIViewItem.h"
#include "video/nResourceFactories.h"

namespace {

// Not from core/nMath.h: its rotation-order enum clashes with the item's.
constexpr float kPi = 3.14159265358979323846f;

// One shape curve as the particle loop reads it: a short curve of linear or
// stepped segments is copied side by side once per update and evaluated
// here with the same arithmetic as nCurve, held over its whole range; any
// other curve is evaluated by nCurve itself. Ages differ from particle to
// particle, so the curve's own last-segment hint rarely helps here, and the
// copy spares the loop a pointer per knot read.
class ShapeCurve
{
public:
    explicit ShapeCurve(const nCurve& curve) : m_curve(curve)
    {
        const uint32_t count = curve.GetKnotCount();
        m_count = count;
        m_copied = count <= kMaxKnots;
        for (uint32_t i = 0; m_copied && i < count; ++i)
        {
            const nCurvePoint& knot = *curve.GetKnot(i);
            m_times[i] = knot.time;
            m_values[i] = knot.value;
            m_stepped[i] = knot.type == nKnotType::Stepped;
            // The segment's type is its first knot's; the last knot starts none.
            if (i + 1 < count && knot.type != nKnotType::Linear && knot.type != nKnotType::Stepped)
                m_copied = false;
        }
        if (count == 0)
        {
            m_copied = true;
            m_values[0] = curve.GetDefaultValue();
        }
    }

    float operator()(float time) const
    {
        if (!m_copied)
            return m_curve.Evaluate(time);
        if (m_count < 2)
            return m_values[0];
        const uint32_t last = m_count - 1;
        const float t = time >= m_times[last] ? m_times[last] : (time > m_times[0] ? time : m_times[0]);
        // The first knot from index 1 whose time is not before t.
        uint32_t i = 1;
        while (i < last && m_times[i] < t)
            ++i;
        const float t0 = m_times[i - 1];
        const float t1 = m_times[i];
        if (t == t0)
            return m_values[i - 1];
        if (t == t1)
            return m_values[i];
        if (m_stepped[i - 1])
            return m_values[i - 1];
        const float u = (t - t0) / (t1 - t0);
        return m_values[i - 1] + u * (m_values[i] - m_values[i - 1]);
    }

private:
    static constexpr uint32_t kMaxKnots = 16;
    const nCurve& m_curve;
    uint32_t m_count = 0;
    bool m_copied = false;
    float m_times[kMaxKnots] = {};
    float m_values[kMaxKnots] = {};
    bool m_stepped[kMaxKnots] = {};
};

} // namespace

nEmitter::nEmitter() : sprayAngle(kPi / 4.0f) {}

nEmitter::~nEmitter() = default;

void nEmitter::SetPoolSize(int64_t size)
{
    const int64_t clamped = std::clamp<int64_t>(size, 0, kMaxPoolSize);
    if (clamped != size)
        Bv::Log::Out() << "[*] Emitter pool size " << (long long)size << " clamped.\n";
    m_poolSize = uint32_t(clamped);
}

void nEmitter::RenderSetup(nResourceFactories* factories)
{
    m_model = nullptr;
    nGraphicResourceFactory* graphic = factories ? factories->GetGraphicFactory() : nullptr;
    // An empty path would reach the factory as "" and load its fallback.
    if (!graphic || m_modelPath.IsEmpty())
        return;
    m_model = graphic->LoadParticleModel(m_modelPath.GetText());
    if (m_model)
        m_model->RenderSetup(factories);
}

bool nEmitter::AllocatePool()
{
    m_liveCount = 0;
    if (!m_pool.Resize(m_poolSize) || !m_drawOrder.Resize(m_poolSize))
    {
        m_pool.Resize(0);
        m_drawOrder.Resize(0);
        Bv::Log::Out() << "[!] Failed to allocate emitter particle pool (size " << m_poolSize << ").\n";
        return false;
    }
    for (nParticle& particle : m_pool)
        particle = nParticle{};
    m_searchCursor = 0;
    m_runningTime = 0.0f;
    m_birthAccumulator = 0.0f;
    m_visible = true;
    return true;
}

int64_t nEmitter::FindFreeRecord()
{
    const uint32_t count = m_pool.GetCount();
    for (uint32_t step = 0; step < count; ++step)
    {
        const uint32_t index = (m_searchCursor + step) % count;
        if (m_pool[index].age < 0.0f)
        {
            m_searchCursor = (index + 1) % count;
            return index;
        }
    }
    return -1;
}

void nEmitter::Spawn(nParticle& particle)
{
    const nMatrix4& world = GetMatrix();
    particle.position = world.GetPosition();
    particle.velocity = nVector(0.0f, 0.0f, 0.0f, 1.0f);
    if (type == Type::Spray)
    {
        const float u1 = RandomFloat(1.0f);
        const float u2 = RandomFloat(1.0f);
        const float u3 = RandomFloat(1.0f);
        const float theta = (2.0f * u1 - 1.0f) * sprayAngle;
        const float phi = 2.0f * kPi * u2;
        const nVector direction(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta));
        const float speed = (speedMin + (speedMax - speedMin) * u3) * birthSpeedScale;
        const nVector v = nMatrix4::TransformDirection(world, direction * speed);
        particle.velocity = nVector(v.x, v.y, v.z, 1.0f);
    }
    particle.sizeScale = birthSizeScale;
    particle.opacityScale = birthOpacityScale;
}

void nEmitter::Live(float dt)
{
    const nParticleModel& model = *m_model;
    const float k = std::pow(model.damping, dt);
    const float ttl = model.timeToLive;
    const float fallX = model.gravity.x * dt;
    const float fallY = model.gravity.y * dt;
    const float fallZ = model.gravity.z * dt;
    const ShapeCurve size(model.GetCurve(nParticleModel::SizeCurve));
    const ShapeCurve angle(model.GetCurve(nParticleModel::AngleCurve));
    const ShapeCurve red(model.GetCurve(nParticleModel::RedCurve));
    const ShapeCurve green(model.GetCurve(nParticleModel::GreenCurve));
    const ShapeCurve blue(model.GetCurve(nParticleModel::BlueCurve));
    const ShapeCurve opacity(model.GetCurve(nParticleModel::OpacityCurve));
    nParticle* const pool = m_pool.GetData();
    const uint32_t count = m_pool.GetCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        nParticle& p = pool[i];
        if (p.age < 0.0f)
            continue;
        const float age = p.age + dt;
        if (age >= ttl)
        {
            p.age = -1.0f;
            continue;
        }
        p.age = age;
        p.position.x += p.velocity.x * dt;
        p.position.y += p.velocity.y * dt;
        p.position.z += p.velocity.z * dt;
        p.velocity.x = (p.velocity.x + fallX) * k;
        p.velocity.y = (p.velocity.y + fallY) * k;
        p.velocity.z = (p.velocity.z + fallZ) * k;
        p.size = size(age) * p.sizeScale;
        p.angle = angle(age);
        p.red = red(age);
        p.green = green(age);
        p.blue = blue(age);
        p.opacity = opacity(age) * p.opacityScale;
    }
}

void nEmitter::Update(float dt)
{
    if (m_pool.GetCount() == 0 || !m_visible)
        return;
    // A NaN or negative step from a script clock would poison the
    // accumulator and every particle for good.
    if (!std::isfinite(dt) || dt < 0.0f)
        dt = 0.0f;
    const float rate = birthRate * birthRateScale;
    m_birthAccumulator += rate * dt;
    // A negative rate would run the debt up for as long as it lasts, and
    // the emitter would stay dark as long again once the rate turns.
    if (!std::isfinite(m_birthAccumulator) || m_birthAccumulator < 0.0f)
        m_birthAccumulator = 0.0f;
    while (m_birthAccumulator > 1.0f)
    {
        const int64_t free = FindFreeRecord();
        if (free < 0)
        {
            // Births owed to a full pool would all be older than their
            // lifetime by the time records free up: keep the fraction only.
            m_birthAccumulator -= std::floor(m_birthAccumulator);
            break;
        }
        nParticle& particle = m_pool[uint32_t(free)];
        // The age of a birth owed since earlier in the step, at the scaled
        // rate the accumulator grew by.
        particle.age = rate > 0.0f ? m_birthAccumulator / rate : 0.0f;
        particle.size = particle.angle = 0.0f;
        particle.red = particle.green = particle.blue = particle.opacity = 0.0f;
        Spawn(particle);
        m_birthAccumulator -= 1.0f;
    }
    if (m_model)
        Live(dt);
    m_visible = false;
    m_runningTime += dt;
}

void nEmitter::SortParticles(const nMatrix4& cameraWorld)
{
    if (m_pool.GetCount() == 0 || !m_visible)
        return;
    const nVector eye = cameraWorld.GetPosition();
    const nVector axis = cameraWorld.GetColumn(2).Normalize();
    uint32_t live = 0;
    for (uint32_t i = 0; i < m_pool.GetCount(); ++i)
    {
        if (m_pool[i].age < 0.0f)
            continue;
        m_drawOrder[live].key = nVector::Dot(m_pool[i].position - eye, axis);
        m_drawOrder[live].value = i;
        ++live;
    }
    m_liveCount = live;
    SortKeyValuePairs(m_drawOrder.GetData(), 0, int(live) - 1);
}

const nParticle* nEmitter::GetSortedParticle(uint32_t index) const
{
    if (index >= m_liveCount)
        return nullptr;
    return &m_pool[m_drawOrder[m_liveCount - 1 - index].value];
}

nRenderMaterial* nEmitter::GetParticleMaterial() const
{
    return m_model ? m_model->GetMaterial() : nullptr;
}

void nEmitter::GetBounds(nMinMax& out)
{
    const nVector origin = GetMatrix().GetPosition();
    out = nMinMax(origin, origin);
    for (uint32_t i = 0; i < m_liveCount; ++i)
    {
        const nParticle& p = m_pool[m_drawOrder[i].value];
        const float reach = std::fabs(p.size);
        out.Merge(nVector(p.position.x - reach, p.position.y - reach, p.position.z - reach));
        out.Merge(nVector(p.position.x + reach, p.position.y + reach, p.position.z + reach));
    }
}

int nEmitter::Submit(nIViewItem* camera, nIViewItem*, nPrimitiveStack& stack, bool shadowPass, bool cull)
{
    const nFrustum* frustum = camera ? camera->GetCullingFrustum() : nullptr;
    if (cull && frustum)
    {
        nMinMax bounds;
        GetBounds(bounds);
        if (frustum->ClassifyMinMax(bounds) == nFrustum::Outside)
            return 0;
    }
    // Shadow jobs submit side by side and only read; seeing is the camera's.
    if (!shadowPass)
        m_visible = true;
    PrepareForRenderer();
    nRenderablePrimitive* primitive = new (std::nothrow) nRenderablePrimitive(PrimitiveParticles);
    if (!primitive)
        return 0;
    primitive->item = this;
    if (!stack.Push(primitive))
    {
        delete primitive;
        return 0;
    }
    return 1;
}

bool nEmitter::FromMetaTag(const nMetaTag& tag)
{
    if (!tag.HasName("Emitter"))
    {
        Bv::Log::Out() << "[!] Could not parse emitter, incorrect root tag (" << tag.GetName() << ").\n";
        return false;
    }
    speedMin = speedMax = 1.0f;
    birthRate = 1.0f;
    m_poolSize = 100;
    type = Type::Spray;
    sprayAngle = kPi / 4.0f;
    m_modelPath = nString("");
    bool ok = true;
    for (const nMetaTag* child : tag.GetChildren())
    {
        if (!child)
            continue;
        const nString& name = child->GetName();
        if (name == "Item")
            ok = nItemForm::Read(*this, child) && ok;
        else if (name == "SpeedMin")
            nItemForm::ReadFloat(*child, speedMin);
        else if (name == "SpeedMax")
            nItemForm::ReadFloat(*child, speedMax);
        else if (name == "BirthRate")
            nItemForm::ReadFloat(*child, birthRate);
        else if (name == "SprayAngle")
            nItemForm::ReadFloat(*child, sprayAngle);
        else if (name == "PoolSize")
        {
            int size = 0;
            if (nItemForm::ReadInt(*child, size))
                SetPoolSize(size);
        }
        else if (name == "Type")
        {
            const char* text = nItemForm::ReadText(*child);
            if (text && std::string_view(text) == "Spray")
                type = Type::Spray;
        }
        else if (name == "ParticleModel")
            SetModelPath(nItemForm::ReadText(*child));
        else
            nItemForm::ReportUnknown(*child, "Emitter");
    }
    return ok;
}

nMetaTag* nEmitter::ToMetaTag()
{
    const char* const failure = "[!] Could not serialize emitter. Failed to create root tag.\n";
    nMetaTag* root = nItemForm::WriteKindRoot("Emitter", *this, failure);
    if (!root)
        return nullptr;
    bool ok = true;
    const struct
    {
        const char* name;
        float value;
    } floats[] = {{"SpeedMin", speedMin}, {"SpeedMax", speedMax}, {"BirthRate", birthRate}};
    for (const auto& entry : floats)
        if (ok && entry.value != 1.0f)
            ok = root->AddChild(entry.name, entry.value) != nullptr;
    if (ok && m_poolSize != 100)
        ok = root->AddChild("PoolSize", int(m_poolSize)) != nullptr;
    ok = ok && root->AddChild("SprayAngle", sprayAngle);
    if (ok && !m_modelPath.IsEmpty())
        ok = root->AddChild("ParticleModel", m_modelPath.GetText()) != nullptr;
    if (!ok)
    {
        delete root;
        Bv::Log::Out() << failure;
        return nullptr;
    }
    return root;
}
