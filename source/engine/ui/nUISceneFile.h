#pragma once

#include <vector>

class nMetaTag;
class nUIItem;
class nUIScene;

// Fills a fresh UI scene from its stored tag tree ("UIScene", or the older
// "Scene2d"). Stored parent links are not restored: items load flat.
bool LoadUISceneFromNml(nUIScene* scene, const nMetaTag* root);
// The scene's tag tree for the caller to delete; with a filter, only links
// between items of the filter are written.
nMetaTag* SaveUISceneToNml(const nUIScene* scene, const std::vector<const nUIItem*>* filter);
