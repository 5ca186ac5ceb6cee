#pragma once
// The rotation of a motion as a whole: quaternion keys blended by spherical
// interpolation, with a cursor that follows the played time.

#include <cstdint>

#include "core/nAutoArrayList.h"
#include "core/nQuaternion.h"
#include "scene/nCurve.h"

class nMetaTag;

struct nQuaternionKey
{
    float time = 0.0f;
    nQuaternion rotation;
};

class nQuaternionChannel
{
public:
    nQuaternionChannel() = default;
    ~nQuaternionChannel();
    nQuaternionChannel(const nQuaternionChannel&) = delete;
    nQuaternionChannel& operator=(const nQuaternionChannel&) = delete;

    // The rotation at time; the identity without keys.
    nQuaternion Evaluate(nCurveLoopMode mode, float time, float rangeStart = nCurve::kRangeStart,
                         float rangeEnd = nCurve::kRangeEnd);
    // Takes ownership (a key that cannot be stored is deleted); inserted
    // before the first later key.
    bool AddKey(nQuaternionKey* key);
    void Clear();

    uint32_t GetKeyCount() const { return m_keys.GetCount(); }
    const nQuaternionKey& GetKey(uint32_t index) const { return *m_keys[index]; }
    int32_t GetCursor() const { return m_cursor; }

    bool FromMetaTag(const nMetaTag& tag);
    nMetaTag* ToMetaTag() const;

private:
    bool AppendKey(const nQuaternionKey& key);
    bool ReadBinaryKeys(const nMetaTag& tag);
    bool ReadTextKeys(const nMetaTag& tag);
    void SortKeys();
    // Moves the cursor to the key that starts the segment holding time.
    void SeekCursor(float time);

    nAutoArrayList<nQuaternionKey*> m_keys;
    int32_t m_cursor = -1;
};
