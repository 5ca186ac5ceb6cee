#include "script/api/GeometryTemplateClass.h"

#include <new>

#include "core/nColor.h"
#include "core/nSharedObject.h"
#include "resources/nGeometry.h"
#include "resources/nGeometryTemplate.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/ValueClassArgs.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"
#include "video/nRenderData.h"
#include "video/nRenderResourceFactory.h"
#include "video/nResourceFactories.h"

namespace {

using Template = ValueSelf<nGeometryTemplate, g_geometryTemplateClass>;

SQInteger ReleaseTemplate(SQUserPointer payload, SQInteger)
{
    delete static_cast<nGeometryTemplate*>(payload);
    return 0;
}

// The resource-factory set instantiate takes: any "CObject", then checked
// by hand for its record, its type and its object, each with its own text.
struct FactoriesArg
{
    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, nullptr, NativeLetters::kInstance};

    nResourceFactories* factories = nullptr;

    static bool Read(NativeCallContext& ctx, int arg, FactoriesArg& out)
    {
        if (!ctx.HasArg(arg))
            return false;
        HSQUIRRELVM vm = ctx.GetVM();
        SQUserPointer pointer = nullptr;
        if (SQ_FAILED(sq_getinstanceup(vm, SQInteger(arg) + 1, &pointer,
                                       const_cast<NativeClassDescriptor*>(&g_cobjectClass))))
        {
            ctx.ThrowError(NativeTexts::kInvalidInstanceType);
            return false;
        }
        const nCObject* record = static_cast<const nCObject*>(pointer);
        const char* problem = !record ? "Internal failure"
                              : record->GetType() != objectTypeResourceFactories ? "Invalid type"
                              : !record->GetObject() ? NativeTexts::kObjectIsNull
                                                     : nullptr;
        if (problem)
        {
            ctx.ThrowError(problem);
            return false;
        }
        out.factories = NativeObjectOf<objectTypeResourceFactories>(record->GetObject());
        return true;
    }
};

const char* Typeof(NativeUnread)
{
    return g_geometryTemplateClass.name;
}

// Runs on "this" of any class: only a GeometryTemplate (or a class derived
// from it) takes the new template, which replaces the one it held.
NativeResult<void> Construct(NativeCallContext& ctx, NativeUnread)
{
    return AttachPayload(ctx, g_geometryTemplateClass, new (std::nothrow) nGeometryTemplate, ReleaseTemplate);
}

void BeginPolygon(Template t)
{
    t->BeginPolygon();
}

void PushVertex(Template t, const nVector& v)
{
    t->PushVertex(v);
}

void PushNormal(Template t, const nVector& v)
{
    t->PushNormal(v);
}

void PushColor(Template t, const nVector& v)
{
    t->PushColor(nColor(v.x, v.y, v.z, v.w));
}

NativeResult<void> PushUV(Template t, int32_t channel, const tVector2<float>& uv)
{
    if (channel < 0 || channel >= int32_t(nUVMapCount))
        return NativeFail("Invalid UV channel.");
    t->PushUV(uint32_t(channel), uv);
    return {};
}

// The index keeps its low 16 bits, signed: the builder reads a negative one
// as material 0.
void EndPolygon(Template t, int32_t material)
{
    t->EndPolygon(int16_t(material));
}

void Clear(Template t)
{
    t->Clear();
}

// A reference holding no object when the builder gives no geometry or the
// set has no renderer factory: nothing is set up from nothing.
NativeShared<objectTypeGeometry> Instantiate(Template t, FactoriesArg set, const char* name)
{
    nRenderGeometry* result = nullptr;
    nRenderResourceFactory* factory = set.factories->GetRendererFactory();
    if (nGeometry* geometry = factory ? t->Instantiate(name) : nullptr)
    {
        geometry->AddRef();
        result = factory->NewGeometry();
        if (result && !result->Setup(factory, *geometry))
        {
            delete result;
            result = nullptr;
        }
        geometry->Release();
    }
    // The reference takes the fresh geometry's count: a push that fails
    // frees it.
    if (result)
        result->AddRef();
    return {result, false};
}

void ClearMaterial(Template t)
{
    t->ClearMaterials();
}

void PushMaterial(Template t, const char* path)
{
    t->PushMaterial(path);
}

void SetVertexMergeThreshold(Template t, float distance)
{
    t->SetVertexMergeThreshold(distance);
}

const NativeMethod kMethods[] = {
    Method<Typeof>("_SCypeof", 1, nullptr),
    Method<Construct>("constructor", 1, "."),
    Method<BeginPolygon>("beginPolygon", 1, "."),
    Method<PushVertex>("pushVertex", 2, ".x"),
    Method<PushNormal>("pushNormal", 2, ".x"),
    Method<PushColor>("pushColor", 2, ".x"),
    Method<PushUV>("pushUV", 3, ".ix"),
    Method<EndPolygon>("endPolygon", 2, ".i"),
    Method<Clear>("clear", 1, "."),
    Method<Instantiate>("instantiate", 3, ".xs"),
    Method<ClearMaterial>("clearMaterial", 1, "."),
    Method<PushMaterial>("pushMaterial", 2, ".s"),
    Method<SetVertexMergeThreshold>("setVertexMergeThreshold", 2, ".n"),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

const NativeClassDescriptor g_geometryTemplateClass = {"GeometryTemplate", nullptr, kMethods};

void DeclareGeometryTemplateClass(HSQUIRRELVM vm)
{
    DeclareNativeClass(vm, g_geometryTemplateClass);
}
