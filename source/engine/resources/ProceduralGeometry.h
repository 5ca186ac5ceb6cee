#pragma once
// Shapes that exist without a file, addressed as "@sys/gen/plane",
// "@sys/gen/cube" and "@sys/gen/sphere".

class nGeometry;

// The material every generated shape uses.
extern const char* const kGeneratedGeometryMaterial;

bool IsGeneratedGeometryPath(const char* path);
// Fills geometry for a "@sys/gen/" path: positions, polygons, smoothed
// normals and one default material slot. False (geometry untouched) for a
// path that names no shape.
bool GenerateSystemGeometry(nGeometry& geometry, const char* path);
// Positions and polygons only.
bool GeneratePlane(nGeometry& geometry);
bool GenerateCube(nGeometry& geometry);
bool GenerateSphere(nGeometry& geometry);
