/*
 * Holds the script error texts that several natives raise, as named string constants in one
 * namespace, so every family reports the same failure in the same words.
 */
#pragma once

// Script error texts that several natives raise, named once so each family
// says them the same way.
namespace NativeTexts {

// Each constant points to a string literal, so the pointer stays valid for the program's whole run
// and can be handed to the VM's error call at any time.
constexpr const char* kCouldNotAllocateReference = "Could not allocate native reference.";
constexpr const char* kObjectIsNull = "Object is null";
constexpr const char* kInvalidInstanceType = "Invalid instance type";
constexpr const char* kItemHasNoTransform = "Item has no transform.";
constexpr const char* kScriptUnitNotOpen = "Script unit is not open";
constexpr const char* kNoSceneScriptSystem = "No script system in scene!";
constexpr const char* kFailedVector = "Failed to create Vector instance.";
constexpr const char* kFailedMatrix3 = "Failed to create Matrix3 instance.";
constexpr const char* kFailedMatrix4 = "Failed to create Matrix4 instance.";
constexpr const char* kInvalidSceneOrInstance = "Invalid object, expected scene or instance.";
constexpr const char* kExpectedSceneOrInstance = "Expected scene or instance.";
constexpr const char* kNullSceneOrInstance = "Scene/instance object is null.";
constexpr const char* kIndexOutOfRange = "Index out of range.";

} // namespace NativeTexts
