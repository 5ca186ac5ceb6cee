#pragma once
// A UI scene, resource factories with a recording renderer, a real font and
// a picture, bound to root-table names for the interface natives' tests,
// with script helpers that print vectors and rectangles.

#include <optional>
#include <string>

#include "../../support/InstalledFileAccess.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/ScriptHarness.h"
#include "../../ui/UITestFonts.h"
#include "core/nSharedPtr.h"
#include "platform/io/FileSystemAccess.h"
#include "resources/nPicture.h"
#include "script/api/ApiKinds.h"
#include "ui/nUIFontCache.h"
#include "ui/nUIScene.h"
#include "ui/nUIWindow.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nRenderResourceFactory.h"
#include "video/nResourceFactories.h"

namespace zztest {

class UIStage
{
public:
    UIStage()
    {
        ui = new nUIScene(h.vm);
        ui->AddRef();
        factories = new nResourceFactories;
        factories->AddRef();
        factories->SetRendererFactory(new nRendererResourceFactory(&renderer));
        // The font is read by its absolute path, not through the mounts.
        fileAccess.emplace(nullptr);
        cache = new nUIFontCache;
        cache->AddRef();
        font = cache->LoadFont(kSansPath, "sans");
        EXPECT_NE(font, nullptr);
        picture = new nPicture(8, 4);
        picture->AddRef();
        BindReference<objectTypeScene2d>(h, "ui", ui);
        BindReference<objectTypeScene2d>(h, "uinull", nullptr);
        BindReference<objectTypeResourceFactories>(h, "rf", factories);
        BindReference<objectTypeResourceFactories>(h, "rfnull", nullptr);
        BindReference<objectTypeFont>(h, "font", font);
        BindReference<objectTypeFont>(h, "fontnull", nullptr);
        BindReference<objectTypePicture>(h, "pic", picture);
        BindReference<objectTypePicture>(h, "picnull", nullptr);
        h.Run("function V(v) { return v.x + \",\" + v.y + \",\" + v.z + \",\" + v.w; }\n"
              "function R(r) { return r.sx + \",\" + r.sy + \",\" + r.ex + \",\" + r.ey; }\n"
              "function T(r) { return typeof r == \"instance\" ? r.type() + (r.isNull() ? \" null\" : \"\") : typeof r; }\n"
              "inf <- 1e38 * 1e38; nan <- inf - inf;\n");
    }
    ~UIStage()
    {
        // Handlers hold script handles: they go while the VM is open.
        ui->Clear();
        nSharedObject::Release(ui);
        nSharedObject::Release(factories);
        nSharedObject::Release(picture);
        h.vm->Close();
        nSharedObject::Release(cache);
        fileAccess.reset();
    }
    UIStage(const UIStage&) = delete;
    UIStage& operator=(const UIStage&) = delete;
    std::optional<zztest::InstalledFileAccess> fileAccess;

    // The engine object a root-table reference carries.
    template <int32_t Type>
    typename NativeKind<Type>::Object* Object(const std::string& slot)
    {
        HSQUIRRELVM v = h.Sq();
        const SQInteger top = sq_gettop(v);
        sq_pushroottable(v);
        sq_pushstring(v, slot.c_str(), -1);
        void* stand = nullptr;
        if (SQ_SUCCEEDED(sq_get(v, -2)))
            GetNativeReference(v, -1, Type, &stand);
        sq_settop(v, top);
        return stand ? NativeObjectOf<Type>(stand) : nullptr;
    }
    nUISprite* Sprite(const std::string& slot)
    {
        return dynamic_cast<nUISprite*>(Object<objectTypeWindow>(slot));
    }
    nUIWindow* Window(const std::string& slot)
    {
        return dynamic_cast<nUIWindow*>(Object<objectTypeWindow>(slot));
    }

    ScriptHarness h;
    nUIScene* ui = nullptr;
    nRecordingRenderer renderer;
    nResourceFactories* factories = nullptr;
    nUIFontCache* cache = nullptr;
    nTextFontEx* font = nullptr;
    nPicture* picture = nullptr;
};

// A value of each typemask letter, for calls whose values the VM checks
// before the native runs.
inline std::string AnyOfLetter(const ManifestRow& row, size_t i)
{
    switch (row.entries[i][0])
    {
    case 'x': return "ui";
    case 's': return "\"s\"";
    case 'n':
    case 'i': return "1";
    case 'b': return "true";
    case 't': return "{}";
    case 'c': return "function() {}";
    default: return "null";
    }
}

} // namespace zztest
