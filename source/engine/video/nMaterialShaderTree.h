#pragma once
// The shader tree of a material: the default graph a material without a
// shader file gets from its texture stages, parameters and render flags, and
// the linking that makes a ShaderMap tree sample the textures the material
// binds instead of loading its own copies.

class nMaterial;
class nShaderBlock;
class nShaderTree;
struct nTextureStage;

// Fills the channels of an empty tree; true.
bool BuildMaterialShaderTree(const nMaterial& material, nShaderTree& tree);
// The blocks that sample one of the material's stages; `normal` (may be
// null) feeds the coordinates that depend on the surface normal. Null for a
// null stage or one that is not the material's own.
nShaderBlock* BuildTextureStageBlock(const nMaterial& material, const nTextureStage* stage, nShaderBlock* normal);
// Turns every Texture block below the channels whose path is one of the
// material's stage paths into a Material Texture block of that stage.
void LinkMaterialTextureBlocks(nShaderTree& tree, const nMaterial& material);
