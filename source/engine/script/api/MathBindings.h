#pragma once

#include <squirrel.h>

// The conversions between directions, rotation matrices, Euler angles and
// composed transforms: "MatrixToEuler", "TransformationMatrix",
// "RotationMatrixFromDirection", "RotationMatrixFromDirectionAndUp",
// "EulerFromDirection", "EulerFromDirectionAndUp".
void RegisterMathBindings(HSQUIRRELVM vm);
