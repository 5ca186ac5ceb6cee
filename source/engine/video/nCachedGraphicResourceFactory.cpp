/*
 * Pictures, geometry, materials and shader programs load through one cache-first helper. A path
 * seen before returns its cached object. Otherwise a new object is named, filled from the file and
 * inserted, and it is deleted if either step fails. Particle models always come back null here.
 */
#include "video/nCachedGraphicResourceFactory.h"

#include "core/nMetaFile.h"
#include "resources/PictureCodec.h"

bool LoadShaderFromFile(const char* path, nShader& shader)
{
    if (!path)
        return false;
    nMetaFile file;
    if (!nMetaFile::Load(path, file, true))
        return false;
    // The program is the first root tag; a file with no roots, or a null first tag, fails.
    const nList<nMetaTag*>::Node* head = file.GetRoots().GetHead();
    return head && head->value && shader.FromMetaTag(*head->value);
}

namespace {

// Looks path up, else makes an object named after it and fills it; a failed
// fill caches nothing so the next request tries the file again.
template <class T, class Name, class Fill>
T* LoadCached(nResourceCache<T>& cache, const char* path, Name setName, Fill fill)
{
    if (!path)
        return nullptr;
    // An empty path skips the lookup, but it is still loaded and inserted.
    if (*path)
    {
        if (T* found = cache.Find(path))
            return found;
    }
    // nothrow: when memory runs out this returns null instead of throwing.
    T* object = new (std::nothrow) T();
    if (!object)
        return nullptr;
    setName(*object, path);
    // Filling fails or the insert fails: the object is deleted, so nothing half-made stays cached.
    if (!fill(path, *object) || !cache.Insert(object, path))
    {
        delete object;
        return nullptr;
    }
    return object;
}

} // namespace

nCachedGraphicResourceFactory::~nCachedGraphicResourceFactory()
{
    m_geometry.Clear();
    m_materials.Clear();
    m_shaders.Clear();
    m_pictures.Clear();
}

nPicture* nCachedGraphicResourceFactory::LoadPicture(const char* path)
{
    return LoadCached(
        m_pictures, path, [](nPicture& p, const char* name) { p.SetName(name); },
        [](const char* file, nPicture& p) { return LoadPictureFile(file, p); });
}

nGeometry* nCachedGraphicResourceFactory::LoadGeometry(const char* path)
{
    return LoadCached(
        m_geometry, path, [](nGeometry& g, const char* name) { g.name = name; },
        [](const char* file, nGeometry& g) {
            if (!LoadGeometryFromFile(file, g))
                return false;
            // Named again after loading, so the cached object carries the path whatever the loader
            // wrote to its name.
            g.name = file;
            return true;
        });
}

nMaterial* nCachedGraphicResourceFactory::LoadMaterial(const char* path)
{
    return LoadCached(
        m_materials, path, [](nMaterial& m, const char* name) { m.name = name; },
        [](const char* file, nMaterial& m) {
            if (!LoadMaterialFromFile(file, m))
                return false;
            m.name = file;
            return true;
        });
}

nShader* nCachedGraphicResourceFactory::LoadShader(const char* path)
{
    return LoadCached(
        m_shaders, path, [](nShader& s, const char* name) { s.SetName(name); },
        [](const char* file, nShader& s) {
            if (!LoadShaderFromFile(file, s))
                return false;
            s.SetName(file);
            return true;
        });
}

nParticleModel* nCachedGraphicResourceFactory::LoadParticleModel(const char* path)
{
    (void)path;
    return nullptr;
}

int32_t nCachedGraphicResourceFactory::GetCount()
{
    return m_geometry.GetCount() + m_materials.GetCount() + m_shaders.GetCount() + m_pictures.GetCount();
}

int32_t nCachedGraphicResourceFactory::Purge()
{
    return m_geometry.Purge() + m_materials.Purge() + m_shaders.Purge() + m_pictures.Purge();
}
