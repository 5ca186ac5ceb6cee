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

// The six shape curves as the particle loop reads them. A short curve of
// linear or stepped segments is copied side by side once per update and
// evaluated here with the same arithmetic as nCurve, held over its whole
// range; any other curve is evaluated by nCurve itself. Ages differ from
// particle to particle, so a curve's own last-segment hint rarely helps,
// and the copy spares the loop a pointer per knot read. Curves keyed at
// the same times (the usual way a model is authored) share one segment
// search per particle.
class ShapeCurves
{
public:
    static constexpr int kCount = nParticleModel::CurveCount;

    explicit ShapeCurves(const nParticleModel& model)
    {
        for (int c = 0; c < kCount; ++c)
            Copy(c, model.GetCurve(nParticleModel::CurveSlot(c)));
        m_shared = m_count[0] >= 2;
        for (int c = 0; m_shared && c < kCount; ++c)
        {
            m_shared = m_copied[c] && m_count[c] == m_count[0];
            for (uint32_t i = 0; m_shared && i < m_count[0]; ++i)
                m_shared = m_times[c][i] == m_times[0][i];
        }
    }

    // Every curve at time, in slot order.
    void Evaluate(float time, float (&out)[kCount]) const
    {
        if (!m_shared)
        {
            for (int c = 0; c < kCount; ++c)
                out[c] = EvaluateOne(c, time);
            return;
        }
        const float* times = m_times[0];
        uint32_t i;
        float t;
        Find(times, m_count[0], m_end[0], time, i, t);
        const float t0 = times[i - 1];
        const float t1 = times[i];
        const int edge = t == t0 ? 0 : (t == t1 ? 1 : -1);
        const float u = edge < 0 ? (t - t0) / (t1 - t0) : 0.0f;
        for (int c = 0; c < kCount; ++c)
        {
            const float* values = m_values[c];
            if (edge >= 0)
                out[c] = values[i - 1 + uint32_t(edge)];
            else if (m_stepped[c][i - 1])
                out[c] = values[i - 1];
            else
                out[c] = values[i - 1] + u * (values[i] - values[i - 1]);
        }
    }

private:
    static constexpr uint32_t kMaxKnots = 16;

    void Copy(int c, const nCurve& curve)
    {
        const uint32_t count = curve.GetKnotCount();
        m_curves[c] = &curve;
        m_count[c] = count;
        m_copied[c] = count <= kMaxKnots;
        for (uint32_t i = 0; m_copied[c] && i < count; ++i)
        {
            const nCurvePoint& knot = *curve.GetKnot(i);
            m_times[c][i] = knot.time;
            m_values[c][i] = knot.value;
            m_stepped[c][i] = knot.type == nKnotType::Stepped;
            // The segment's type is its first knot's; the last knot starts none.
            if (i + 1 < count && knot.type != nKnotType::Linear && knot.type != nKnotType::Stepped)
                m_copied[c] = false;
        }
        if (count == 0)
            m_values[c][0] = curve.GetDefaultValue();
        // Particles outlive the curves' range: the search at its end is
        // made once here.
        if (m_copied[c] && count >= 2)
            m_end[c] = Search(m_times[c], count, m_times[c][count - 1]);
    }

    // The first knot from index 1 whose time is not before t.
    static uint32_t Search(const float* times, uint32_t count, float t)
    {
        uint32_t i = 1;
        while (i < count - 1 && times[i] < t)
            ++i;
        return i;
    }

    // The time held into the knots' range, and its knot as Search gives it.
    static void Find(const float* times, uint32_t count, uint32_t end, float time, uint32_t& i, float& t)
    {
        const uint32_t last = count - 1;
        if (time >= times[last])
        {
            t = times[last];
            i = end;
            return;
        }
        t = time > times[0] ? time : times[0];
        i = Search(times, count, t);
    }

    float EvaluateOne(int c, float time) const
    {
        if (!m_copied[c])
            return m_curves[c]->Evaluate(time);
        if (m_count[c] < 2)
            return m_values[c][0];
        const float* times = m_times[c];
        const float* values = m_values[c];
        uint32_t i;
        float t;
        Find(times, m_count[c], m_end[c], time, i, t);
        if (t == times[i - 1])
            return values[i - 1];
        if (t == times[i])
            return values[i];
        if (m_stepped[c][i - 1])
            return values[i - 1];
        const float u = (t - times[i - 1]) / (times[i] - times[i - 1]);
        return values[i - 1] + u * (values[i] - values[i - 1]);
    }

    const nCurve* m_curves[kCount] = {};
    uint32_t m_count[kCount] = {};
    uint32_t m_end[kCount] = {};
    bool m_copied[kCount] = {};
    bool m_shared = false;
    float m_times[kCount][kMaxKnots] = {};
    float m_values[kCount][kMaxKnots] = {};
    bool m_stepped[kCount][kMaxKnots] = {};
};

} // namespace

nEmitter::nEmitter() : sprayAngle(kPi / 4.0f) {}

nEmitter::~nEmitter() = default;

void nEmitter::SetPoolSize(int64_t size)
{
    const int64_t clamped = std::clamp<int64_t>(size, 0, kMaxPoolSize);
    if (clamped != size)
        Bv::Log::Warning() << "Emitter pool size " << (long long)size << " clamped.\n";
    m_poolSize = uint32_t(clamped);
}

void nEmitter::RenderSetup(nResourceFactories* factories)
{
    m_renderSetUp = true;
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
        Bv::Log::Error() << "Failed to allocate emitter particle pool (size " << m_poolSize << ").\n";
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
    const ShapeCurves shapes(model);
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
        float shape[ShapeCurves::kCount];
        shapes.Evaluate(age, shape);
        p.angle = shape[nParticleModel::AngleCurve];
        p.size = shape[nParticleModel::SizeCurve] * p.sizeScale;
        p.red = shape[nParticleModel::RedCurve];
        p.green = shape[nParticleModel::GreenCurve];
        p.blue = shape[nParticleModel::BlueCurve];
        p.opacity = shape[nParticleModel::OpacityCurve] * p.opacityScale;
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
    // A NaN or infinite rate owes nothing: the fraction carried so far is
    // kept, and births go on where they were once the rate is sound again.
    const float owed = rate * dt;
    if (std::isfinite(owed))
        m_birthAccumulator += owed;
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
    BoundsAround(GetMatrix().GetPosition(), out);
}

void nEmitter::BoundsAround(const nVector& origin, nMinMax& out) const
{
    // The live records of the pool, not the draw order: the renderer sorts
    // the draw order on the main thread while shadow jobs take bounds.
    out = nMinMax(origin, origin);
    for (uint32_t i = 0; i < m_pool.GetCount(); ++i)
    {
        const nParticle& p = m_pool[i];
        if (p.age < 0.0f)
            continue;
        const float reach = std::fabs(p.size);
        out.Merge(nVector(p.position.x - reach, p.position.y - reach, p.position.z - reach));
        out.Merge(nVector(p.position.x + reach, p.position.y + reach, p.position.z + reach));
    }
}

int nEmitter::Submit(nIViewItem* camera, nIViewItem*, nPrimitiveStack& stack, bool shadowPass, bool cull)
{
    // Shadow jobs submit side by side and only read: the item's matrices
    // were settled before they started, and seeing is the camera's.
    if (!shadowPass)
        PrepareForRenderer();
    const nFrustum* frustum = camera ? camera->GetCullingFrustum() : nullptr;
    if (cull && frustum)
    {
        nMinMax bounds;
        BoundsAround(PeekMatrix().GetPosition(), bounds);
        if (frustum->ClassifyMinMax(bounds) == nFrustum::Outside)
            return 0;
    }
    if (!shadowPass)
        m_visible = true;
    nRenderablePrimitive* primitive = new (std::nothrow) nRenderablePrimitive(PrimitiveParticles);
    if (!primitive)
        return 0;
    primitive->item = this;
    primitive->particles = this;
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
        Bv::Log::Error() << "Could not parse emitter, incorrect root tag (" << tag.GetName() << ").\n";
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
    const char* const failure = "Could not serialize emitter. Failed to create root tag.\n";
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
        Bv::Log::Error() << failure;
        return nullptr;
    }
    return root;
}
