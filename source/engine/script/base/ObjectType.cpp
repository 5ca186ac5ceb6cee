/*
 * Maps an objectType value to its kind name, with "Undefined" for any value outside the table.
 */
#include "script/base/ObjectType.h"

namespace {

// Entries must stay in enum value order, one for each of the objectTypeCount values.
const char* const kNames[objectTypeCount] = {
    "Undefined", "Deleted", "Engine", "ScriptVM", "ResourceSet", "Project", "Renderer", "Raytracer", "Mixer",
    "Scene3d", "Clock", "Font", "RasterFont", "Scene2d", "UICursor", "Window", "Widget", "SizerWidget",
    "ContainerWidget", "SpacerWidget", "CanvasWidget", "TextWidget", "BitmapWidget", "CheckWidget", "Picture",
    "Group", "Item", "Camera", "Object", "Light", "Instance", "Emitter", "ParticleModel", "Motion", "Trigger",
    "Path", "Sound", "Texture", "Geometry", "GeometryTemplate", "Material", "ColShape", "Constraint", "Metafile",
    "Metatag", "FileHandle", "InputDevice", "EditorPlugin", "ProjectScene", "ProjectLayer", "AutomationSource",
    "AutomationSourceGroup", "ResourceFactories", "Peer",
};

} // namespace

const char* ObjectTypeName(int32_t type)
{
    // For example, -1 or 54 both give "Undefined".
    return type >= 0 && type < objectTypeCount ? kNames[type] : kNames[0];
}
