/*
 * Tests the GeometryTemplate script class: polygons, vertex attributes and materials are built
 * from script, and the template is instantiated into render geometry through a resource-factory
 * set over the recording renderer. TemplateStage binds that set as "rf", a null set as "rfnull", a
 * metafile as "mf", and the globals inf and nan. Its helpers read root-table slots back into C++:
 * TemplateIn gets the class payload, and GeometryIn gets the object behind a native reference.
 * Tests then compare the payload and the resulting geometry with the script's edits, the log
 * lines, and the error texts of refused calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "../../support/NativeTestSupport.h"
#include "../../support/ScriptHarness.h"
#include "resources/nGeometryTemplate.h"
#include "script/api/GeometryTemplateClass.h"
#include "script/api/ValueClassArgs.h"
#include "script/nCObject.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nRenderData.h"
#include "video/nRenderResourceFactory.h"
#include "video/nResourceFactories.h"

using zztest::ScriptHarness;

namespace {

// A resource-factory set over the recording renderer, bound as "rf"; a
// metafile as "mf" and a set reference without an object as "rfnull".
struct TemplateStage
{
    TemplateStage()
    {
        factories = new nResourceFactories;
        // The stage holds a count on the factory set and releases it only after the VM is closed.
        factories->AddRef();
        factories->SetRendererFactory(new nRendererResourceFactory(&renderer));
        zztest::BindReference<objectTypeResourceFactories>(h, "rf", factories);
        zztest::BindReference<objectTypeResourceFactories>(h, "rfnull", nullptr);
        zztest::BindReference<objectTypeMetafile>(h, "mf", &metafile);
        h.Run("inf <- 1e38 * 1e38; nan <- inf - inf;");
    }
    ~TemplateStage()
    {
        h.vm->Close();
        nSharedObject::Release(factories);
    }

    // The object of the reference held by a root-table slot.
    void* Referenced(const char* slot, int32_t type)
    {
        HSQUIRRELVM v = h.Sq();
        sq_pushroottable(v);
        sq_pushstring(v, slot, -1);
        void* object = nullptr;
        if (SQ_FAILED(sq_get(v, -2)) || !GetNativeReference(v, -1, type, &object))
            ADD_FAILURE() << slot << " holds no reference of the kind";
        sq_pop(v, 2);
        return object;
    }
    nGeometryTemplate* TemplateIn(const char* slot)
    {
        HSQUIRRELVM v = h.Sq();
        sq_pushroottable(v);
        sq_pushstring(v, slot, -1);
        nGeometryTemplate* t = nullptr;
        if (SQ_SUCCEEDED(sq_get(v, -2)))
            t = InstancePayloadAs<nGeometryTemplate>(v, -1, g_geometryTemplateClass);
        sq_pop(v, 2);
        return t;
    }
    nRenderGeometry* GeometryIn(const char* slot)
    {
        // The pointer is read as nSharedObject before the downcast, so any base-class offset of
        // nRenderGeometry is applied.
        return static_cast<nRenderGeometry*>(static_cast<nSharedObject*>(Referenced(slot, objectTypeGeometry)));
    }

    ScriptHarness h;
    nRecordingRenderer renderer;
    nResourceFactories* factories = nullptr;
    nMetaFile metafile;
};

// Three materials and two triangles. The first uses material 0 with colors and channel-0 UVs; the
// second uses material 2 and has positions only. The vertex (1, 1, 2) makes the bounds' max z
// equal 2.
const char* kTwoTriangles =
    "g <- GeometryTemplate();"
    "g.pushMaterial(\"a.mat\"); g.pushMaterial(\"b.mat\"); g.pushMaterial(\"c.mat\");"
    "g.beginPolygon(); g.pushVertex(Vector(0, 0, 0)); g.pushVertex(Vector(1, 0, 0)); g.pushVertex(Vector(0, 1, 0));"
    "g.pushColor(Vector(1, 0, 0, 1)); g.pushColor(Vector(0, 1, 0, 1)); g.pushColor(Vector(0, 0, 1, 1));"
    "g.pushUV(0, UV(0, 0)); g.pushUV(0, UV(1, 0)); g.pushUV(0, UV(0, 1)); g.endPolygon(0);"
    "g.beginPolygon(); g.pushVertex(Vector(1, 0, 0)); g.pushVertex(Vector(1, 1, 2)); g.pushVertex(Vector(0, 1, 0));"
    "g.endPolygon(2);";

TEST(GeometryTemplateClass, TwoTrianglesThreeMaterialsInstantiate)
{
    TemplateStage s;
    ASSERT_TRUE(s.h.Run(kTwoTriangles));
    nGeometryTemplate* t = s.TemplateIn("g");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetPolygonCount(), 2u);
    EXPECT_EQ(t->GetMaterialCount(), 3u);
    ASSERT_TRUE(s.h.Run("geo <- g.instantiate(rf, \"mesh\"); again <- g.instantiate(rf, \"mesh2\");"));
    EXPECT_EQ(s.h.Eval("geo.type()"), "38");
    nRenderGeometry* geometry = s.GeometryIn("geo");
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->materials.GetCount(), 3u);
    EXPECT_FLOAT_EQ(geometry->boundsMin.x, 0.0f);
    EXPECT_FLOAT_EQ(geometry->boundsMax.x, 1.0f);
    EXPECT_FLOAT_EQ(geometry->boundsMax.y, 1.0f);
    EXPECT_FLOAT_EQ(geometry->boundsMax.z, 2.0f);
    // The script holds the only count; instantiating again makes another.
    EXPECT_EQ(geometry->GetRefCount(), 1);
    EXPECT_NE(s.GeometryIn("again"), geometry);
    // The template is unchanged.
    EXPECT_EQ(t->GetPolygonCount(), 2u);
    EXPECT_FALSE(s.h.log.Has("outside of the material table"));
}

TEST(GeometryTemplateClass, EditsAndTheirLogLines)
{
    TemplateStage s;
    // Pushing a vertex or ending a polygon before any begin only logs a warning and adds no
    // polygon.
    ASSERT_TRUE(s.h.Run("g <- GeometryTemplate(); g.pushVertex(Vector(1, 2, 3)); g.endPolygon(0);"));
    EXPECT_TRUE(s.h.log.Has("[!] You must begin a polygon before pushing attributes."));
    EXPECT_TRUE(s.h.log.Has("[!] You must begin a polygon before ending it."));
    nGeometryTemplate* t = s.TemplateIn("g");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetPolygonCount(), 0u);
    // Two begins keep only the second, empty polygon.
    ASSERT_TRUE(s.h.Run("g.beginPolygon(); g.pushVertex(Vector(1, 2, 3)); g.beginPolygon(); g.endPolygon(1);"));
    EXPECT_EQ(t->GetPolygonCount(), 1u);
    // clear removes the polygons but keeps the materials; clearMaterial removes those separately.
    ASSERT_TRUE(s.h.Run("g.pushMaterial(\"m\"); g.clear();"));
    EXPECT_EQ(t->GetPolygonCount(), 0u);
    EXPECT_EQ(t->GetMaterialCount(), 1u);
    ASSERT_TRUE(s.h.Run("g.clearMaterial(); g.setVertexMergeThreshold(0.25);"));
    EXPECT_EQ(t->GetMaterialCount(), 0u);
    EXPECT_FLOAT_EQ(t->GetVertexMergeThreshold(), 0.25f);
    zztest::RunCases(s.h, {
        // The method's name is kept as registered: typeof does not reach it.
        {"typeof g", "instance"},
        {"g._SCypeof()", "GeometryTemplate"},
        {"g.pushUV(3, UV(0, 0))", "error: Invalid UV channel."},
        {"g.pushUV(-1, UV(0, 0))", "error: Invalid UV channel."},
        {"g.pushUV(0, Vector())", "error: Invalid instance type"},
        {"g.pushVertex(UV(0, 0))", "error: Invalid instance type"},
        {"g.pushNormal(1)", "error: parameter 1 has an invalid type 'integer' ; expected: 'instance'"},
        {"g.endPolygon(\"x\")", "error: parameter 1 has an invalid type 'string' ; expected: 'integer'"},
        {"g.beginPolygon(1)", "error: wrong number of parameters"},
        // No material list: the builder gives nothing, the reference holds nothing.
        {"g.instantiate(rf, \"empty\").isNull()", "true"},
    });
    EXPECT_TRUE(s.h.log.Has("Cannot instantiate a geometry with no material array."));
}

TEST(GeometryTemplateClass, MaterialIndicesKeepTheirLow16BitsSigned)
{
    TemplateStage s;
    // The loop makes exactly 4465 materials, so the truncated index 4464 lands on the last valid
    // slot.
    ASSERT_TRUE(s.h.Run("g <- GeometryTemplate(); for (local i = 0; i < 4465; ++i) g.pushMaterial(\"m\" + i);"
                        "g.beginPolygon(); g.pushVertex(Vector(0, 0, 0)); g.pushVertex(Vector(1, 0, 0));"
                        "g.pushVertex(Vector(0, 1, 0)); g.endPolygon(70000);"));
    // 70000 is 4464 in 16 bits: the last of 4465 materials.
    EXPECT_EQ(s.h.Eval("g.instantiate(rf, \"a\").isNull()"), "false");
    EXPECT_FALSE(s.h.log.Has("outside of the material table"));
    // 40000 is -25536: the builder falls back to material 0.
    ASSERT_TRUE(s.h.Run("g.clear(); g.beginPolygon(); g.pushVertex(Vector(0, 0, 0)); g.endPolygon(40000);"));
    EXPECT_EQ(s.h.Eval("g.instantiate(rf, \"b\").isNull()"), "false");
    EXPECT_TRUE(s.h.log.Has("[*] Polygon 0 is referencing a material outside of the material table."));
}

TEST(GeometryTemplateClass, NanPositionsDoNoHarm)
{
    TemplateStage s;
    // The NaN threshold and the NaN and infinite positions still give a geometry of the same type
    // as in the two-triangle test.
    ASSERT_TRUE(s.h.Run("g <- GeometryTemplate(); g.pushMaterial(\"m\"); g.setVertexMergeThreshold(nan);"
                        "g.beginPolygon(); g.pushVertex(Vector(nan, 0, 0)); g.pushVertex(Vector(1, nan, 0));"
                        "g.pushVertex(Vector(inf, 1, -inf)); g.pushNormal(Vector(nan, nan, nan)); g.endPolygon(0);"));
    EXPECT_EQ(s.h.Eval("g.instantiate(rf, \"nan\").type()"), "38");
}

TEST(GeometryTemplateClass, InstantiateChecksItsSetByHand)
{
    TemplateStage s;
    ASSERT_TRUE(s.h.Run(kTwoTriangles));
    zztest::RunCases(s.h, {
        {"g.instantiate(mf, \"x\")", "error: Invalid type"},
        {"g.instantiate(Vector(), \"x\")", "error: Invalid instance type"},
        {"g.instantiate(rfnull, \"x\")", "error: Object is null"},
        {"g.instantiate(CObject.instance(), \"x\")", "error: Internal failure"},
        {"g.instantiate(rf, 1)", "error: parameter 2 has an invalid type 'integer' ; expected: 'string'"},
    });
    // A set without a renderer factory: nothing to set up.
    s.factories->SetRendererFactory(nullptr);
    // Without a renderer factory the set has nothing to build with, so the reference is null
    // rather than an error.
    EXPECT_EQ(s.h.Eval("g.instantiate(rf, \"x\").isNull()"), "true");
}

TEST(GeometryTemplateClass, TheConstructorStoresOnlyIntoItsOwnClass)
{
    TemplateStage s;
    zztest::RunCases(s.h, {
        // Another class's instance is refused and keeps its own payload.
        {"(function() { local v = Vector(1, 2, 3); GeometryTemplate.constructor.call(v); return v.x; })()",
         "error: Invalid instance type"},
        {"(function() { local v = Vector(1, 2, 3); try { GeometryTemplate.constructor.call(v); } catch (e) {} return v.x; })()",
         "1"},
        // Made without the constructor: every method fails.
        {"GeometryTemplate.instance().beginPolygon()", "error: Internal failure"},
        {"GeometryTemplate.instance().pushMaterial(\"m\")", "error: Internal failure"},
        {"GeometryTemplate.beginPolygon.call(Vector())", "error: Invalid instance type"},
        // A derived class gets its template.
        {"(function() { local D = class extends GeometryTemplate {}; local d = D(); d.beginPolygon(); "
         "return d._SCypeof(); })()",
         "GeometryTemplate"},
    });
    // A second run replaces the payload (the old one freed: leaks show under asan).
    ASSERT_TRUE(s.h.Run("g <- GeometryTemplate(); g.pushMaterial(\"m\"); g.constructor();"));
    nGeometryTemplate* t = s.TemplateIn("g");
    ASSERT_NE(t, nullptr);
    // The count of 0 shows the second constructor call installed a fresh template in place of the
    // one holding "m".
    EXPECT_EQ(t->GetMaterialCount(), 0u);
}

} // namespace
