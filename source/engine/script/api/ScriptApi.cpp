#include "script/api/ScriptApi.h"

#include <iterator>

#include "script/EngineBindings.h"
#include "script/NativeValues.h"
#include "script/api/AnimationSourceBindings.h"
#include "script/api/CameraBindings.h"
#include "script/api/GroupBindings.h"
#include "script/api/ConstraintBindings.h"
#include "script/api/EmitterBindings.h"
#include "script/api/InstanceTriggerBindings.h"
#include "script/api/GeometryBindings.h"
#include "script/api/GeometryTemplateClass.h"
#include "script/api/HttpBindings.h"
#include "script/api/InputBindings.h"
#include "script/api/ItemBindings.h"
#include "script/api/LightBindings.h"
#include "script/api/MaterialBindings.h"
#include "script/api/MathBindings.h"
#include "script/api/MetafileBindings.h"
#include "script/api/MixerBindings.h"
#include "script/api/MotionBindings.h"
#include "script/api/Matrix3Class.h"
#include "script/api/Matrix4Class.h"
#include "script/api/ObjectBindings.h"
#include "script/api/PictureBindings.h"
#include "script/api/PlatformBindings.h"
#include "script/api/ProjectBindings.h"
#include "script/api/RendererBindings.h"
#include "script/api/ResourceFactoryBindings.h"
#include "script/api/RaytracerBindings.h"
#include "script/api/SceneBindings.h"
#include "script/api/ServiceNatives.h"
#include "script/api/ShapeBindings.h"
#include "script/api/TextureBindings.h"
#include "script/api/UIBindings.h"
#include "script/api/SystemBindings.h"
#include "script/api/UVClass.h"
#include "script/api/VectorClass.h"

namespace {

struct FamilyRow
{
    ScriptBindingFamily family;
    ScriptBindingRegistrar registrar;
};

// Every family slot, in registration order. A null registrar is a family not
// built yet: what scripts cannot call is listed here and nowhere else.
constexpr FamilyRow kFamilies[] = {
    {ScriptBindingFamily::GeometryTemplateClass, DeclareGeometryTemplateClass},
    {ScriptBindingFamily::Matrix3Class, DeclareMatrix3Class},
    {ScriptBindingFamily::Matrix4Class, DeclareMatrix4Class},
    {ScriptBindingFamily::ClockReset, RegisterClockReset},
    {ScriptBindingFamily::Math, RegisterMathBindings},
    {ScriptBindingFamily::AnimationSource, RegisterAnimationSourceBindings},
    {ScriptBindingFamily::System, RegisterSystemBindings},
    {ScriptBindingFamily::Renderer, RegisterRendererBindings},
    {ScriptBindingFamily::Mixer, RegisterMixerBindings},
    {ScriptBindingFamily::Scene, RegisterSceneBindings},
    {ScriptBindingFamily::InstanceItemList, RegisterInstanceBindings},
    {ScriptBindingFamily::Group, RegisterGroupBindings},
    {ScriptBindingFamily::Camera, RegisterCameraBindings},
    {ScriptBindingFamily::Object, RegisterObjectBindings},
    {ScriptBindingFamily::Material, RegisterMaterialBindings},
    {ScriptBindingFamily::Light, RegisterLightBindings},
    {ScriptBindingFamily::Item, RegisterItemBindings},
    {ScriptBindingFamily::Motion, RegisterMotionBindings},
    {ScriptBindingFamily::Shape, RegisterShapeBindings},
    {ScriptBindingFamily::Constraint, RegisterConstraintBindings},
    {ScriptBindingFamily::Picture, RegisterPictureBindings},
    {ScriptBindingFamily::Texture, RegisterTextureBindings},
    {ScriptBindingFamily::SoundDuration, RegisterSoundDuration},
    {ScriptBindingFamily::Geometry, RegisterGeometryBindings},
    {ScriptBindingFamily::FileInput, RegisterFileInputBindings},
    {ScriptBindingFamily::UI, RegisterUIBindings},
    {ScriptBindingFamily::Metafile, RegisterMetafileBindings},
    {ScriptBindingFamily::ResourceFactory, RegisterResourceFactoryBindings},
    {ScriptBindingFamily::Raytracer, RegisterRaytracerBindings},
    {ScriptBindingFamily::Project, RegisterProjectBindings},
    {ScriptBindingFamily::TriggerQueries, RegisterTriggerBindings},
    {ScriptBindingFamily::Emitter, RegisterEmitterBindings},
    {ScriptBindingFamily::Digests, RegisterDigests},
    {ScriptBindingFamily::Http, RegisterHttpBindings},
    {ScriptBindingFamily::Platform, RegisterPlatformBindings},
};

consteval bool ListsEveryFamilyInOrder()
{
    if (std::size(kFamilies) != size_t(ScriptBindingFamily::Count))
        return false;
    for (size_t i = 0; i < std::size(kFamilies); ++i)
    {
        if (kFamilies[i].family != ScriptBindingFamily(i))
            return false;
    }
    return true;
}
static_assert(ListsEveryFamilyInOrder(), "every family slot is listed once, in registration order");

} // namespace

void InstallScriptApi()
{
    InstallValueClass(nValueClass::Vector, &g_vectorScriptClass);
    InstallValueClass(nValueClass::UV, &g_uvScriptClass);
    for (const FamilyRow& row : kFamilies)
        InstallScriptBindingFamily(row.family, row.registrar);
}
