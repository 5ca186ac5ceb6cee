#pragma once
// What the native tests share on top of the script harness: the case-table
// runner, references bound by their declared kind, and a world holding one
// live object of every kind natives take as reference parameters.

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <squirrel.h>

#include "PlainItem.h"
#include "ScriptHarness.h"
#include "audio/nNullMixer.h"
#include "audio/nSound.h"
#include "core/Clock.h"
#include "core/nMetaFile.h"
#include "physics/nPhysicShape.h"
#include "platform/input/nInputDevice.h"
#include "raytracer/nSoftRaytracer.h"
#include "scene/nAutomationSourceGroup.h"
#include "scene/nGroup.h"
#include "scene/nInstance.h"
#include "scene/nMCamera.h"
#include "scene/nMConstraint.h"
#include "scene/nMEmitter.h"
#include "scene/nMLight.h"
#include "scene/nMObject.h"
#include "scene/nMTrigger.h"
#include "scene/nMotion.h"
#include "scene/nMotionAutomationSource.h"
#include "scene/nParticleModel.h"
#include "scene/nProject.h"
#include "scene/nScene.h"
#include "resources/nPicture.h"
#include "ui/nContainerWidget.h"
#include "ui/nDrawableWidget.h"
#include "ui/nSizerWidget.h"
#include "ui/nTextWidget.h"
#include "ui/nUICursor.h"
#include "ui/nUIScene.h"
#include "ui/nUISprite.h"
#include "ui/nUIWindow.h"
#include "script/EngineKinds.h"
#include "script/api/ApiKinds.h"
#include "script/NativeKind.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"
#include "resources/nPicture.h"
#include "ui/nTextFont.h"
#include "video/nNullRenderer.h"
#include "video/nRasterFont.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nResourceFactories.h"

namespace zztest {

// One script expression and the text of its value, or "error: <message>".
struct ExprCase
{
    const char* expression;
    const char* expected;
};

inline void RunCases(ScriptHarness& h, const std::vector<ExprCase>& cases)
{
    for (const ExprCase& c : cases)
        EXPECT_EQ(h.Eval(c.expression), c.expected) << "expression: " << c.expression;
}

// Entries of a typemask: letters joined by "|" form one, blanks separate.
inline std::vector<std::string> TypemaskEntries(const std::string& mask)
{
    std::vector<std::string> entries;
    bool joined = false;
    for (char c : mask)
    {
        if (c == ' ')
            continue;
        if (c == '|')
        {
            joined = true;
            continue;
        }
        if (joined && !entries.empty())
            entries.back() += c;
        else
            entries.emplace_back(1, c);
        joined = false;
    }
    return entries;
}

// One native row of the reviewed manifest (tests/data/script/registrations.txt):
// its name and typemask entries, for tests that build calls from it.
struct ManifestRow
{
    std::string name;
    std::vector<std::string> entries;
};

// The manifest's native rows whose names start with prefix and not with
// excluded (when given), in registration order.
inline std::vector<ManifestRow> ManifestRows(const std::string& prefix, const std::string& excluded = "")
{
    std::ifstream file(ZZ_TEST_DATA_DIR "/script/registrations.txt");
    std::vector<ManifestRow> rows;
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream fields(line);
        std::string kind, name, mask;
        fields >> kind >> name >> mask;
        if (kind == "native" && name.rfind(prefix, 0) == 0 && (excluded.empty() || name.rfind(excluded, 0) != 0))
            rows.push_back({name, TypemaskEntries(mask)});
    }
    return rows;
}

// "Name(...)" with count - 1 arguments: valid(row, position) for each, value
// at position wrong, "1" past the typemask.
template <typename Valid>
std::string ManifestCall(const ManifestRow& row, size_t count, Valid valid, size_t wrong = 0,
                         const std::string& value = "")
{
    std::string text = row.name + "(";
    for (size_t i = 1; i < count; ++i)
    {
        text += i > 1 ? ", " : "";
        text += i == wrong ? value : i < row.entries.size() ? valid(row, i) : "1";
    }
    return text + ")";
}

// A value each typemask entry accepts: an instance for "x", a number for
// "n" and "i", null for ".", and the plain value of every other class.
inline std::string ValidTypemaskArg(const ManifestRow& row, size_t i)
{
    const std::string& e = row.entries[i];
    if (e == "x")
        return "Vector()";
    if (e == "s")
        return "\"s\"";
    if (e == "b")
        return "true";
    if (e == "a")
        return "[]";
    if (e == "t")
        return "{}";
    if (e == ".")
        return "null";
    return "1";
}

// The VM refuses, before the native runs, a value of another kind at each
// typemask entry of the row and one argument too few or too many.
template <typename Valid>
void ExpectTypemaskRefusals(ScriptHarness& h, const ManifestRow& row, Valid valid)
{
    static const std::pair<const char*, char> kValues[] = {
        {"null", 'o'}, {"7", 'i'}, {"2.5", 'f'}, {"\"s\"", 's'}, {"true", 'b'}, {"[]", 'a'}, {"{}", 't'},
    };
    const size_t count = row.entries.size();
    for (size_t k = 1; k < count; ++k)
    {
        const std::string& entry = row.entries[k];
        for (const auto& [value, letter] : kValues)
        {
            const bool accepted = entry == "." || entry.find(letter) != std::string::npos ||
                                  (entry == "n" && (letter == 'i' || letter == 'f'));
            if (accepted)
                continue;
            const std::string call = ManifestCall(row, count, valid, k, value);
            const std::string expected = "error: parameter " + std::to_string(k) + " has an invalid type";
            EXPECT_EQ(h.Eval(call).substr(0, expected.size()), expected) << call;
        }
    }
    EXPECT_EQ(h.Eval(ManifestCall(row, count - 1, valid)), "error: wrong number of parameters") << row.name;
    EXPECT_EQ(h.Eval(ManifestCall(row, count + 1, valid)), "error: wrong number of parameters") << row.name;
}

// Moves the value a push left on the stack into a root-table slot; false,
// with the stack as it was, when nothing was pushed.
inline bool BindPushed(ScriptHarness& h, const char* slot, bool pushed)
{
    if (!pushed)
    {
        ADD_FAILURE() << "nothing pushed for " << slot;
        return false;
    }
    HSQUIRRELVM v = h.Sq();
    sq_pushroottable(v);
    sq_pushstring(v, slot, -1);
    sq_push(v, -3);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 2);
    return true;
}

// A new reference of the kind to the object (null gives a reference to
// null), carrying the address the kind declares.
template <int32_t Type>
bool BindReference(ScriptHarness& h, const char* slot, typename NativeKind<Type>::Object* object)
{
    return BindPushed(h, slot, PushNativeReference(h.Sq(), native_detail::StandOf<Type>(object), Type, false));
}

// The root-table slot of the world's object of a kind: "w_<Kind>".
inline std::string WorldSlot(int32_t type)
{
    return std::string("w_") + ObjectTypeName(type);
}

// A device that answers nothing, for natives that only need one to exist.
class PlainInputDevice : public nInputDevice
{
public:
    int32_t GetType() override { return nInputDeviceType_Game; }
    const char* GetName() override { return "w_device"; }
    void Update() override {}
};

// One live object of each kind natives take by reference, bound as
// "w_<Kind>" in the harness's VM. The project scene and layer stand beside
// the project rather than in it, and the emitter beside the scene: natives
// only have to read them.
class NativeWorld
{
public:
    // An observer sees what the VM's API registers as it opens.
    explicit NativeWorld(NativeRegistrationObserver* observer = nullptr) : h(SuiteScriptApi(), true, observer)
    {
        scene = new nScene(h.vm);
        scene->AddRef();
        item = new PlainItem("w_item");
        scene->AddItem(item, false);
        camera = new nMCamera;
        scene->AddItem(camera, false);
        object = new nMObject;
        scene->AddItem(object, false);
        light = new nMLight;
        scene->AddItem(light, false);
        constraint = new nMConstraint;
        scene->AddItem(constraint, false);
        instance = new nInstance;
        scene->AddItem(instance, false);
        trigger = new nMTrigger;
        scene->AddItem(trigger, false);
        // The scene's group list holds it.
        group = scene->AddGroup(new nGroup("w_group"));
        project = new nProject(h.vm, nullptr);
        projectScene = new nProjectSceneInstance(scene);
        layer.instance = projectScene;
        factories = new nResourceFactories;
        factories->AddRef();
        clock = new Bv::Clock;
        clock->AddRef();
        sound = new nSound(&mixer, "w_sound.wav", nullptr);
        sound->AddRef();
        emitter = new nMEmitter;
        emitter->AddRef();
        particleModel = new nParticleModel;
        particleModel->AddRef();
        texture = textureMaker.NewTexture("w_texture");
        texture->AddRef();
        motion = new nMotion;
        motion->AddRef();
        sourceGroup = new nAutomationSourceGroup;
        sourceGroup->AddRef();
        source = new nMotionAutomationSource(motion, sourceGroup);
        source->AddRef();
        // The item's description owns it, as every shape is owned.
        shape = new nPhysicShape;
        item->GetPhysicDesc().shapes.InsertAfter(shape, nullptr);
        geometry = textureMaker.NewGeometry("w_geometry");
        geometry->AddRef();
        picture = new nPicture(2, 2);
        picture->AddRef();
        material = textureMaker.NewMaterial("w_material");
        material->AddRef();
        rasterFont = new nRasterFont;
        font = new nTextFontEx(nullptr);
        font->AddRef();
        ui = new nUIScene(h.vm);
        ui->AddRef();
        window = new nUIWindow("w_window", nullptr, nullptr);
        ui->AddItem(window);
        cursor = new nUICursor(1);
        cursor->AddRef();
        widgets[0] = new nWidget(1);
        widgets[1] = new nHSizerWidget(2);
        widgets[2] = new nContainerWidget(3);
        widgets[3] = new nSpacerWidget(4);
        widgets[4] = new nCanvasWidget(5, 4, 4);
        widgets[5] = new nTextWidget(6, "w_text", nullptr);
        widgets[6] = new nBitmapWidget(7);
        widgets[7] = new nWidget(8);
        for (nWidget* widget : widgets)
            widget->AddRef();
        raytracer = new nSoftRaytracer(nullptr, nullptr);

        Bind<objectTypeScene3d>(scene);
        Bind<objectTypeItem>(item);
        Bind<objectTypeCamera>(camera);
        Bind<objectTypeObject>(object);
        Bind<objectTypeProject>(project);
        Bind<objectTypeProjectScene>(projectScene);
        Bind<objectTypeProjectLayer>(&layer);
        Bind<objectTypeResourceFactories>(factories);
        Bind<objectTypeRenderer>(&renderer);
        Bind<objectTypeClock>(clock);
        Bind<objectTypeMixer>(&mixer);
        Bind<objectTypeSound>(sound);
        Bind<objectTypeEmitter>(emitter);
        Bind<objectTypeParticleModel>(particleModel);
        Bind<objectTypeLight>(light);
        Bind<objectTypeTexture>(texture);
        Bind<objectTypeMotion>(motion);
        Bind<objectTypeAutomationSource>(source);
        Bind<objectTypeAutomationSourceGroup>(sourceGroup);
        Bind<objectTypeConstraint>(constraint);
        Bind<objectTypeColShape>(shape);
        Bind<objectTypeGroup>(group);
        Bind<objectTypeInstance>(instance);
        Bind<objectTypeTrigger>(trigger);
        Bind<objectTypePicture>(picture);
        Bind<objectTypeMaterial>(material);
        Bind<objectTypeRasterFont>(rasterFont);
        Bind<objectTypeFont>(font);
        Bind<objectTypeScene2d>(ui);
        Bind<objectTypeWindow>(window);
        Bind<objectTypeUICursor>(cursor);
        Bind<objectTypeWidget>(widgets[0]);
        Bind<objectTypeSizerWidget>(widgets[1]);
        Bind<objectTypeContainerWidget>(widgets[2]);
        Bind<objectTypeSpacerWidget>(widgets[3]);
        Bind<objectTypeCanvasWidget>(widgets[4]);
        Bind<objectTypeTextWidget>(widgets[5]);
        Bind<objectTypeBitmapWidget>(widgets[6]);
        Bind<objectTypeCheckWidget>(widgets[7]);
        metatag = metafile.AddRoot("w_metatag");
        Bind<objectTypeMetafile>(&metafile);
        Bind<objectTypeMetatag>(metatag);
        inputDevice = new PlainInputDevice;
        inputDevice->AddRef();
        Bind<objectTypeInputDevice>(inputDevice);
        Bind<objectTypeRaytracer>(raytracer);
        // Geometry references carry the renderer's geometry, which objects
        // draw, by its shared address.
        if (BindPushed(h, WorldSlot(objectTypeGeometry).c_str(),
                       PushNativeReference(h.Sq(), static_cast<nSharedObject*>(geometry), objectTypeGeometry, false)))
            stands[objectTypeGeometry] = static_cast<nSharedObject*>(geometry);
    }
    ~NativeWorld()
    {
        // Scenes and projects let go of their script objects while the VM
        // is open; the VM's last counts on the sound go before the mixer.
        delete projectScene;
        delete project;
        nSharedObject::Release(scene);
        nSharedObject::Release(factories);
        nSharedObject::Release(clock);
        nSharedObject::Release(sound);
        nSharedObject::Release(particleModel);
        nSharedObject::Release(texture);
        nSharedObject::Release(sourceGroup);
        nSharedObject::Release(source);
        nSharedObject::Release(motion);
        nSharedObject::Release(geometry);
        nSharedObject::Release(picture);
        nSharedObject::Release(material);
        nSharedObject::Release(font);
        nSharedObject::Release(ui);
        nSharedObject::Release(cursor);
        for (nWidget* widget : widgets)
            nSharedObject::Release(widget);
        nSharedObject::Release(inputDevice);
        h.vm->Close();
        delete rasterFont;
        // Sceneless: nothing invalidates its references, so it outlives them.
        nSharedObject::Release(emitter);
        delete raytracer;
    }
    NativeWorld(const NativeWorld&) = delete;
    NativeWorld& operator=(const NativeWorld&) = delete;

    bool Has(int32_t type) const { return stands.count(type) != 0; }
    // The address the world's reference of the kind carries.
    void* StandOf(int32_t type) const
    {
        auto found = stands.find(type);
        return found == stands.end() ? nullptr : found->second;
    }

    ScriptHarness h;
    nScene* scene = nullptr;
    PlainItem* item = nullptr;
    nMCamera* camera = nullptr;
    nMObject* object = nullptr;
    nMLight* light = nullptr;
    nMConstraint* constraint = nullptr;
    nInstance* instance = nullptr;
    nMTrigger* trigger = nullptr;
    nGroup* group = nullptr;
    nProject* project = nullptr;
    nProjectSceneInstance* projectScene = nullptr;
    nProjectLayer layer;
    nResourceFactories* factories = nullptr;
    nSoftRaytracer* raytracer = nullptr;
    nNullRenderer renderer;
    nNullMixer mixer;
    nSound* sound = nullptr;
    Bv::Clock* clock = nullptr;
    nMEmitter* emitter = nullptr;
    nParticleModel* particleModel = nullptr;
    nRecordingRenderer textureMaker;
    nRenderTexture* texture = nullptr;
    nMotion* motion = nullptr;
    // Joined to the group, which holds a count on it.
    nMotionAutomationSource* source = nullptr;
    nAutomationSourceGroup* sourceGroup = nullptr;
    nPhysicShape* shape = nullptr;
    nRenderGeometry* geometry = nullptr;
    nPicture* picture = nullptr;
    nRenderMaterial* material = nullptr;
    nRasterFont* rasterFont = nullptr;
    nTextFontEx* font = nullptr;
    nUIScene* ui = nullptr;
    // The UI scene's: a window, which every sprite native also takes.
    nUIWindow* window = nullptr;
    nUICursor* cursor = nullptr;
    // One of each widget kind, in kind order (the check widget a plain one).
    nWidget* widgets[8] = {};
    nMetaFile metafile;
    nMetaTag* metatag = nullptr;
    PlainInputDevice* inputDevice = nullptr;
    std::map<int32_t, void*> stands;

private:
    template <int32_t Type>
    void Bind(typename NativeKind<Type>::Object* object)
    {
        if (BindReference<Type>(h, WorldSlot(Type).c_str(), object))
            stands[Type] = native_detail::StandOf<Type>(object);
    }
};

} // namespace zztest
