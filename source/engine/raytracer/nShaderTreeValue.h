#pragma once

#include <cstdint>

#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "core/nVector.h"

// The value of one shader-tree node as the raytracer evaluates it: a vector
// (scalars are (s, 0, 0, 1)), a 3 x 3 or 4 x 4 matrix, or a texture name.
// None marks a node that produced nothing. The numbers stay uninitialised
// until a kind is set: evaluation keeps one value per node on the stack.
struct nShaderTreeValue
{
    enum class Kind : uint8_t
    {
        None,
        Vector,
        Matrix3,
        Matrix4,
        TextureName,
    };

    Kind kind = Kind::None;
    // A vector's x, y, z, w; a matrix row by row.
    float data[16];
    // Borrowed from the texture block, which the shader tree owns.
    const char* name = nullptr;

    bool IsVector() const { return kind == Kind::Vector; }
    bool IsMatrix() const { return kind == Kind::Matrix3 || kind == Kind::Matrix4; }

    nVector GetVector() const { return nVector(data[0], data[1], data[2], data[3]); }
    void SetVector(const nVector& v)
    {
        kind = Kind::Vector;
        data[0] = v.x;
        data[1] = v.y;
        data[2] = v.z;
        data[3] = v.w;
    }
    void SetScalar(float s) { SetVector(nVector(s, 0.0f, 0.0f, 1.0f)); }

    nMatrix3 GetMatrix3() const
    {
        nMatrix3 m;
        for (int i = 0; i < 9; ++i)
            m.m[i] = data[i];
        return m;
    }
    void SetMatrix(const nMatrix3& m)
    {
        kind = Kind::Matrix3;
        for (int i = 0; i < 9; ++i)
            data[i] = m.m[i];
    }
    nMatrix4 GetMatrix4() const
    {
        nMatrix4 m;
        for (int i = 0; i < 16; ++i)
            m.m[i] = data[i];
        return m;
    }
    void SetMatrix(const nMatrix4& m)
    {
        kind = Kind::Matrix4;
        for (int i = 0; i < 16; ++i)
            data[i] = m.m[i];
    }
    void SetName(const char* text)
    {
        kind = Kind::TextureName;
        name = text ? text : "";
    }
    // The number of meaningful floats in data.
    int Size() const
    {
        switch (kind)
        {
        case Kind::Vector:
            return 4;
        case Kind::Matrix3:
            return 9;
        case Kind::Matrix4:
            return 16;
        default:
            return 0;
        }
    }
};
