/*
 * Reads and writes a physic material as a "PhysicMaterial" tag tree. FromMetaTag copies recognised
 * children into the fields, and ToMetaTag builds a new tree from them, leaving out some fields
 * that still hold their defaults.
 */
#include "resources/nPhysicMaterial.h"

#include <new>

#include "core/Log.h"
#include "core/nMetaTag.h"

// Returns false only for a wrongly named root; otherwise true, even when no child matched. Null
// and unknown children are skipped, and a repeated name overwrites the earlier value.
bool nPhysicMaterial::FromMetaTag(const nMetaTag& tag)
{
    if (!(tag.GetName() == "PhysicMaterial"))
    {
        Bv::Log::Error() << "Could not parse physic material, incorrect root tag (" << tag.GetName() << ").\n";
        return false;
    }
    struct Field
    {
        const char* name;
        float* value;
    };
    const Field fields[] = {
        {"Mass", &mass},
        {"StaticFriction", &staticFriction},
        {"DynamicFriction", &dynamicFriction},
        {"Restitution", &restitution},
        {"Damping", &damping},
        {"Stiffness", &stiffness},
    };
    for (const nMetaTag* child : tag.GetChildren())
    {
        if (!child)
            continue;
        if (child->GetName() == "Torsion")
        {
            // A true boolean stores 1 and anything else 0, so a torsion read here is exactly 0 or
            // 1.
            torsion = child->GetBool() ? 1.0f : 0.0f;
            continue;
        }
        for (const Field& f : fields)
            if (child->GetName() == f.name)
            {
                // Converted by the value's own kind: an int 200 is 200.0.
                float v;
                if (child->GetValue().GetFloat(v))
                    *f.value = v;
                break;
            }
    }
    return true;
}

nMetaTag* nPhysicMaterial::ToMetaTag() const
{
    nMetaTag* root = new (std::nothrow) nMetaTag("PhysicMaterial");
    if (!root)
    {
        Bv::Log::Error() << "Could not serialize physic material. Failed to create root tag.\n";
        return nullptr;
    }
    // Mass, damping, stiffness and torsion are written only when they differ from 1, 0.99, 1 and
    // 1; a reader keeps its own value when the child is absent.
    if (mass != 1.0f)
        root->AddChild("Mass", mass);
    root->AddChild("StaticFriction", staticFriction);
    root->AddChild("DynamicFriction", dynamicFriction);
    root->AddChild("Restitution", restitution);
    if (damping != 0.99f)
        root->AddChild("Damping", damping);
    if (stiffness != 1.0f)
        root->AddChild("Stiffness", stiffness);
    if (torsion != 1.0f)
        root->AddChild("Torsion", torsion);
    return root;
}
