#pragma once

#include <squirrel.h>

// The interface natives (UI scenes, sprites, windows, widgets, text),
// "NullWindow" and the interface constants.
void RegisterUIBindings(HSQUIRRELVM vm);

// Each interface file registers its own rows; RegisterUIBindings runs them.
namespace ui_natives {
void RegisterUISceneNatives(HSQUIRRELVM vm);
void RegisterUISpriteNatives(HSQUIRRELVM vm);
void RegisterUIWindowNatives(HSQUIRRELVM vm);
void RegisterUIWidgetNatives(HSQUIRRELVM vm);
void RegisterUITextNatives(HSQUIRRELVM vm);
} // namespace ui_natives
