#pragma once
// The script harness with the maths classes' readers: an expression's value
// read back as the engine record it holds, and "V(v)", a script helper that
// spells a vector "x,y,z,w", for compact case tables.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../support/ScriptHarness.h"
#include "../../support/NativeTestSupport.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "core/nVector.h"
#include "script/api/Matrix3Class.h"
#include "script/api/Matrix4Class.h"
#include "script/api/VectorClass.h"

namespace zztest {

class MathsHarness : public ScriptHarness
{
public:
    MathsHarness()
    {
        Run("function V(v) { return v.x + \",\" + v.y + \",\" + v.z + \",\" + v.w; }\n"
            "function M3(m) { local s = \"\"; foreach (k in [\"m00\",\"m01\",\"m02\",\"m10\",\"m11\",\"m12\",\"m20\",\"m21\",\"m22\"]) s += m[k] + \" \"; return s; }\n");
    }

    // A metamethod row of a class as a root-table function of the name, so
    // scripts can call it directly (metamethods are not members) with any
    // "this": cmp.call(a, b).
    void ExposeRow(const NativeClassDescriptor& cls, const char* row, const char* name)
    {
        for (const NativeMethod* m = cls.methods; m->name; ++m)
        {
            if (std::string(m->name) != row)
                continue;
            HSQUIRRELVM v = Sq();
            sq_pushroottable(v);
            sq_pushstring(v, name, -1);
            sq_newclosure(v, m->native, 0);
            sq_setparamscheck(v, m->paramCheck, m->typemask);
            sq_newslot(v, -3, SQFalse);
            sq_pop(v, 1);
        }
    }

    // The statements run as a function's body; its return value as text.
    std::string Do(const std::string& body) { return Eval("(function() { " + body + " })()"); }

    // The expression's value read as a record; false when it raised an error
    // or is not of the kind.
    bool Vector(const std::string& expression, nVector& out)
    {
        return Read(expression, [&](HSQUIRRELVM v) {
            const nVector* p = VectorPayloadAt(v, -1);
            if (p)
                out = *p;
            return p != nullptr;
        });
    }
    bool Matrix3(const std::string& expression, nMatrix3& out)
    {
        return Read(expression, [&](HSQUIRRELVM v) {
            const nMatrix3* p = Matrix3PayloadAt(v, -1);
            if (p)
                out = *p;
            return p != nullptr;
        });
    }
    bool Matrix4(const std::string& expression, nMatrix4& out)
    {
        return Read(expression, [&](HSQUIRRELVM v) {
            const nMatrix4* p = Matrix4PayloadAt(v, -1);
            if (p)
                out = *p;
            return p != nullptr;
        });
    }
    bool Float(const std::string& expression, float& out)
    {
        return Read(expression, [&](HSQUIRRELVM v) {
            SQFloat f = 0.0f;
            if (sq_gettype(v, -1) != OT_FLOAT || SQ_FAILED(sq_getfloat(v, -1, &f)))
                return false;
            out = f;
            return true;
        });
    }

private:
    template <typename Reader>
    bool Read(const std::string& expression, Reader reader)
    {
        HSQUIRRELVM v = Sq();
        const SQInteger top = sq_gettop(v);
        const std::string text = "return (" + expression + ");";
        bool read = false;
        if (SQ_SUCCEEDED(sq_compilebuffer(v, text.c_str(), SQInteger(text.size()), "eval", SQFalse)))
        {
            sq_pushroottable(v);
            if (SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)))
                read = reader(v);
        }
        sq_settop(v, top);
        return read;
    }
};

// Exact equality of records, so the script's floats are the core's.
inline void ExpectSame(const nVector& a, const nVector& b, const std::string& what)
{
    EXPECT_EQ(a.x, b.x) << what;
    EXPECT_EQ(a.y, b.y) << what;
    EXPECT_EQ(a.z, b.z) << what;
    EXPECT_EQ(a.w, b.w) << what;
}

template <typename M>
void ExpectSameMatrix(const M& a, const M& b, const std::string& what)
{
    for (size_t i = 0; i < sizeof(a.m) / sizeof(a.m[0]); ++i)
        EXPECT_EQ(a.m[i], b.m[i]) << what << " element " << i;
}

} // namespace zztest
