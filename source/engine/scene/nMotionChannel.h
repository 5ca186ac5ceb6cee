#pragma once
// A curve that drives one animatable property of an item, named by its
// channel id.

#include <cstdint>

#include "scene/nCurve.h"

// The properties a motion channel can drive. The codes are stored in files
// and passed to property providers.
enum class nChannelId : int32_t
{
    None = 0,
    PositionX = 1,
    PositionY,
    PositionZ,
    RotationX,
    RotationY,
    RotationZ,
    ScaleX,
    ScaleY,
    ScaleZ,
    PivotX,
    PivotY,
    PivotZ,
    DiffuseR,
    DiffuseG,
    DiffuseB,
    SpecularR,
    SpecularG,
    SpecularB,
    DiffuseI,
    SpecularI,
    ConeAngle,
    EdgeAngle,
    Alpha,
    Zoom,
    Range,
    FogStart,
    FogEnd,
    FogR,
    FogG,
    FogB,
};

class nMotionChannel : public nCurve
{
public:
    static constexpr int32_t kIdCount = 31;

    uint64_t GetMemorySize() const override;

    nChannelId GetId() const { return m_id; }
    void SetId(nChannelId id) { m_id = id; }

    // The "Id" text of a channel id, null outside 1..30.
    static const char* GetIdName(nChannelId id);
    // The id of an "Id" text; false for an unknown text.
    static bool FindId(const char* name, nChannelId& id);

    bool FromMetaTag(const nMetaTag& tag);
    nMetaTag* ToMetaTag() const;

private:
    nChannelId m_id = nChannelId::None;
};
