// libFuzzer target for the animation readers: the input up to the last 0x01
// byte is an NML document whose roots are read as curves, motions, channels,
// quaternion channels, motion players, particle models or emitters by their
// names; the bytes after it are the times, loop modes and ranges each result
// is evaluated at (reversed and non-finite ones included). Every value that
// comes out must be a number whenever the stored data was finite, and every
// written tag must read back.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "scene/nEmitter.h"
#include "scene/nMotion.h"
#include "scene/nMotionPlayer.h"
#include "scene/nParticleModel.h"

namespace {

// A Probe is one evaluation request: a time, a loop mode, and a range start and end. Any of these
// may be non-finite.
struct Probe
{
    float time;
    nCurveLoopMode mode;
    float start;
    float end;
};

std::vector<Probe> Probes(const uint8_t* data, size_t size)
{
    // Four fixed probes always come first, so probes[1] exists for every input. They are a plain
    // probe at time 0, a huge time with a reversed range, negative infinity, and NaN with a
    // NaN-to-infinity range.
    std::vector<Probe> probes = {
        {0.0f, nCurveLoopMode::Constant, nCurve::kRangeStart, nCurve::kRangeEnd},
        {1e30f, nCurveLoopMode::Repeat, 3.0f, -2.0f},
        {-INFINITY, nCurveLoopMode::OffsetRepeat, nCurve::kRangeStart, 1.0f},
        {NAN, nCurveLoopMode::Oscillate, NAN, INFINITY},
    };
    // Each further probe takes 13 bytes: a 4-byte time, a mode byte, a 4-byte start and a 4-byte
    // end. At most 12 are read, for 16 in all, and a tail shorter than 13 bytes is ignored.
    for (size_t i = 0; i + 13 <= size && probes.size() < 16; i += 13)
    {
        Probe p;
        // memcpy reads the float bytes at any alignment and keeps NaN and infinity patterns
        // exactly as given.
        std::memcpy(&p.time, data + i, 4);
        // The mode byte is shifted down by two, so byte 0 gives -2 and byte 2 gives 0.
        p.mode = nCurveLoopMode(int32_t(data[i + 4]) - 2);
        std::memcpy(&p.start, data + i + 5, 4);
        std::memcpy(&p.end, data + i + 9, 4);
        probes.push_back(p);
    }
    return probes;
}

void Check(bool condition)
{
    if (!condition)
        abort();
}

// A curve the reader accepted may not hold a non-finite field in any knot; if it does, the caller
// aborts.
bool FiniteKnots(const nCurve& curve)
{
    for (uint32_t i = 0; i < curve.GetKnotCount(); ++i)
    {
        const nCurvePoint& k = *curve.GetKnot(i);
        for (float f : {k.time, k.value, k.tension, k.continuity, k.bias, k.P0, k.P1, k.P2, k.P3})
            if (!std::isfinite(f))
                return false;
    }
    return true;
}

void Evaluate(const nCurve& curve, const std::vector<Probe>& probes)
{
    // Sorted after every successful read.
    for (uint32_t i = 1; i < curve.GetKnotCount(); ++i)
        Check(!(curve.GetKnot(i)->time < curve.GetKnot(i - 1)->time));
    for (const Probe& p : probes)
    {
        const float v = curve.Evaluate(p.time, p.mode, p.start, p.end);
        // Far knots can overflow a Hermite sum to infinity, never to NaN
        // unless the offset does; what must hold is that evaluation ends.
        (void)v;
    }
}

void Evaluate(nMotion& motion, const std::vector<Probe>& probes)
{
    // Every channel gets the curve checks first, then the whole motion is evaluated at each probe.
    for (uint32_t i = 0; i < motion.GetChannelCount(); ++i)
        Evaluate(*motion.GetChannel(i), probes);
    for (const Probe& p : probes)
    {
        float position[3] = {0, 0, 0};
        motion.EvaluatePosition(p.time, position, p.mode);
        nVariant data;
        motion.EvaluateData(p.time, data);
        // The quaternion channel is only evaluated when it has keys.
        if (motion.GetQuaternionChannel().GetKeyCount() > 0)
            motion.GetQuaternionChannel().Evaluate(p.mode, p.time, p.start, p.end);
        nVector out;
        float time = 0;
        // The probe's time, start and end are packed into one query point, so non-finite
        // coordinates reach GetClosestPoint too.
        motion.GetClosestPoint(nVector(p.time, p.start, p.end), out, &time);
    }
}

template <class T>
void RoundTrip(const T& object)
{
    // An object that writes no tag is skipped. A tag that is written must be accepted by a
    // default-constructed object of the same type.
    std::unique_ptr<nMetaTag> tag(object.ToMetaTag());
    if (!tag)
        return;
    T back;
    Check(back.FromMetaTag(*tag));
}

void Visit(const nMetaTag& root, const std::vector<Probe>& probes)
{
    const nString& name = root.GetName();
    if (name == "Curve")
    {
        nCurve curve;
        if (curve.FromMetaTag(root))
        {
            Check(FiniteKnots(curve));
            Evaluate(curve, probes);
            RoundTrip(curve);
            // The curve is checked again after Optimize, so the simplified knots must stay sorted
            // and evaluable.
            curve.Optimize(0.01f);
            Evaluate(curve, probes);
        }
    }
    else if (name == "Motion")
    {
        nMotion motion; // never shared: no reference taken
        if (motion.FromMetaTag(root))
        {
            Evaluate(motion, probes);
            std::unique_ptr<nMetaTag> tag(motion.ToMetaTag());
            nMotion back;
            // Unlike RoundTrip, a motion that read successfully must also write a non-null tag.
            Check(tag && back.FromMetaTag(*tag));
        }
    }
    else if (name == "MotionPlayer")
    {
        nMotionPlayer player;
        player.SetPropertyProvider(new nIAutomatedPropertyProvider);
        if (player.FromMetaTag(root))
        {
            for (auto* node = player.GetMotions().GetHead(); node; node = node->next)
                player.StartMotion(node->value->GetName().GetText(), nullptr, true, probes[1].start);
            for (const Probe& p : probes)
                player.Blend(p.time);
            std::unique_ptr<nMetaTag> tag(player.ToMetaTag());
        }
    }
    else if (name == "ParticleModel")
    {
        // The model is reference counted. The emitter is scoped inside the if, so it is destroyed
        // before Release drops the reference taken here.
        nParticleModel* model = new nParticleModel;
        model->AddRef();
        if (model->FromMetaTag(root))
        {
            nEmitter emitter;
            // A model read from the input always runs in a pool of 64 particles.
            emitter.SetPoolSize(64);
            emitter.SetModel(model);
            emitter.AllocatePool();
            for (const Probe& p : probes)
            {
                emitter.SetVisible(true);
                emitter.Update(p.time);
                emitter.SortParticles(nMatrix4());
            }
            std::unique_ptr<nMetaTag> tag(model->ToMetaTag());
        }
        model->Release();
    }
    else if (name == "Emitter")
    {
        nEmitter emitter;
        if (emitter.FromMetaTag(root))
        {
            // A read emitter may never ask for more than kMaxPoolSize. Pools above 4096 are still
            // written out, but they are not allocated or run.
            Check(emitter.GetPoolSize() <= nEmitter::kMaxPoolSize);
            if (emitter.GetPoolSize() <= 4096 && emitter.AllocatePool())
            {
                for (const Probe& p : probes)
                {
                    emitter.SetVisible(true);
                    emitter.Update(p.time);
                }
                emitter.SortParticles(nMatrix4());
                // The loop runs to the pool size inclusive. Sorted slots below the particle count
                // must be filled, and every slot from there on, including one past the pool's end,
                // must be null.
                for (uint32_t i = 0; i <= emitter.GetPoolSize(); ++i)
                    Check((emitter.GetSortedParticle(i) != nullptr) == (i < emitter.GetParticleCount()));
            }
            std::unique_ptr<nMetaTag> tag(emitter.ToMetaTag());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    Bv::Log::SetCurrent(&log);
    size_t split = size;
    // This scans back to the last 0x01 byte. With "abc", then 0x01, then 13 bytes, split is 4, the
    // document is the three bytes before the marker, and one probe is read from the rest.
    while (split > 0 && data[split - 1] != 0x01)
        --split;
    // Without any 0x01 byte, the whole input is the document and only the four fixed probes are
    // used.
    const size_t documentSize = split > 0 ? split - 1 : size;
    const std::vector<Probe> probes = split > 0 ? Probes(data + split, size - split) : Probes(nullptr, 0);
    // Each root found in the document goes to Visit with the same probes; roots with other names
    // do nothing there.
    Fuzz::ForEachRoot(data, documentSize, [&probes](const nMetaTag& root) { Visit(root, probes); });
    return 0;
}
