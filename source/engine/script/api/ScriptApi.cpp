#include "script/api/ScriptApi.h"

#include "script/EngineBindings.h"
#include "script/NativeValues.h"
#include "script/api/ItemBindings.h"
#include "script/api/MathBindings.h"
#include "script/api/MixerBindings.h"
#include "script/api/Matrix3Class.h"
#include "script/api/Matrix4Class.h"
#include "script/api/ProjectBindings.h"
#include "script/api/SceneBindings.h"
#include "script/api/ServiceNatives.h"
#include "script/api/UVClass.h"
#include "script/api/VectorClass.h"

void InstallScriptApi()
{
    InstallValueClass(nValueClass::Vector, &g_vectorScriptClass);
    InstallValueClass(nValueClass::UV, &g_uvScriptClass);
    InstallScriptBindingFamily(ScriptBindingFamily::Matrix3Class, DeclareMatrix3Class);
    InstallScriptBindingFamily(ScriptBindingFamily::Matrix4Class, DeclareMatrix4Class);
    InstallScriptBindingFamily(ScriptBindingFamily::ClockReset, RegisterClockReset);
    InstallScriptBindingFamily(ScriptBindingFamily::Math, RegisterMathBindings);
    InstallScriptBindingFamily(ScriptBindingFamily::Mixer, RegisterMixerBindings);
    InstallScriptBindingFamily(ScriptBindingFamily::Scene, RegisterSceneBindings);
    InstallScriptBindingFamily(ScriptBindingFamily::Item, RegisterItemBindings);
    InstallScriptBindingFamily(ScriptBindingFamily::Project, RegisterProjectBindings);
    InstallScriptBindingFamily(ScriptBindingFamily::SoundDuration, RegisterSoundDuration);
    InstallScriptBindingFamily(ScriptBindingFamily::Digests, RegisterDigests);
}
