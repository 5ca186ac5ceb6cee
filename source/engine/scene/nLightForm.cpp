// The "Light" form of lights: the reflected fields of the light's settings,
// then the colours and the item part.

#include <cmath>
#include <cstddef>

#include "core/Log.h"
#include "core/nMetaFieldDesc.h"
#include "core/nMetaTag.h"
#include "scene/nItemForm.h"
#include "scene/nLight.h"

namespace {

// Each table ends with a row whose name is null, and the loops stop at that row.
const nMetaEnumDesc kTypes[] = {{0, "None"}, {1, "Point"}, {2, "Parallel"}, {3, "Spot"}, {0, nullptr}};
const nMetaEnumDesc kFalloffs[] = {{0, "Linear"}, {1, "InvDist"}, {2, "InvDist2"}, {0, nullptr}};
const nMetaEnumDesc kShadows[] = {{0, "None"}, {1, "PMap"}, {2, "Map"}, {0, nullptr}};

// The offset of the member inside nLightParameters; FieldOf adds it to the structure's address.
#define LIGHT_FIELD(kind, name, field, names) \
    {nMetaFieldDesc::kind, name, uint32_t(offsetof(nLightParameters, field)), names}

// Before the projection map, then after it: the written order.
const nMetaFieldDesc kHeadFields[] = {
    LIGHT_FIELD(KindEnum, "Type", type, kTypes),
    LIGHT_FIELD(KindEnum, "Falloff", falloff, kFalloffs),
    LIGHT_FIELD(KindFloat, "Range", range, nullptr),
    LIGHT_FIELD(KindFloat, "VolumeRange", volumeRange, nullptr),
    LIGHT_FIELD(KindFloat, "ClipDistance", clipDistance, nullptr),
    {0, nullptr, 0, nullptr},
};

// Written after ProjectionMap. Reading matches children by name, so the order in a file does not
// matter.
const nMetaFieldDesc kTailFields[] = {
    LIGHT_FIELD(KindFloat, "DiffuseIntensity", diffuseIntensity, nullptr),
    LIGHT_FIELD(KindFloat, "SpecularIntensity", specularIntensity, nullptr),
    LIGHT_FIELD(KindFloat, "ConeAngle", coneAngle, nullptr),
    LIGHT_FIELD(KindFloat, "EdgeAngle", edgeAngle, nullptr),
    LIGHT_FIELD(KindFloat, "ZNear", nearDistance, nullptr),
    LIGHT_FIELD(KindEnum, "Shadow", shadow, kShadows),
    LIGHT_FIELD(KindFloat, "ShadowBias", shadowBias, nullptr),
    LIGHT_FIELD(KindFloat, "ShadowDistribution", shadowDistribution, nullptr),
    LIGHT_FIELD(KindFloat, "ShadowRange", shadowRange, nullptr),
    LIGHT_FIELD(KindBool, "ShadowCastAll", shadowCastAll, nullptr),
    LIGHT_FIELD(KindBool, "Volumetric", volumetric, nullptr),
    LIGHT_FIELD(KindFloat, "VolumetricSampleStep", volumetricSampleStep, nullptr),
    LIGHT_FIELD(KindFloat, "VolumetricThick", volumetricThickness, nullptr),
    LIGHT_FIELD(KindFloat, "VolumetricRange", volumetricRange, nullptr),
    {0, nullptr, 0, nullptr},
};

#undef LIGHT_FIELD

template <class T>
T& FieldOf(nLightParameters& p, const nMetaFieldDesc& row)
{
    // T must match the row kind: float for KindFloat rows and int32_t for KindEnum rows, as Repair
    // uses them.
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(&p) + row.offset);
}

template <class T>
const T& FieldOf(const nLightParameters& p, const nMetaFieldDesc& row)
{
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&p) + row.offset);
}

bool IsEnumValue(const nMetaEnumDesc* names, int value)
{
    // A value is valid when EnumToName finds a name for it in the table.
    return EnumToName(names, value) != nullptr;
}

// What the reflection leaves unsound: a float that is not finite, or an
// enumeration given by an unknown name or by a number. Numbers convert by
// value; anything else keeps the default, with a line naming the tag.
void Repair(nLightParameters& p, const nMetaTag& tag, const nMetaFieldDesc* table)
{
    // Default-constructed parameters supply each row's fallback value.
    const nLightParameters defaults;
    for (const nMetaTag* child : tag.GetChildren())
    {
        if (!child)
            continue;
        // Each child is compared with every row by name; a child no row names is left to
        // FromMetaTag's own loop.
        for (const nMetaFieldDesc* row = table; row->name; ++row)
        {
            if (!(child->GetName() == row->name))
                continue;
            if (row->kind == nMetaFieldDesc::KindFloat)
            {
                float& field = FieldOf<float>(p, *row);
                // Checked after FieldsFromMetaTag has stored the file's value, so an infinite or
                // NaN value in the file goes back to the default. Only fields some child names are
                // checked.
                if (!std::isfinite(field))
                {
                    Bv::Log::Warning() << "Value of '" << row->name << "' is not a finite number, default kept.\n";
                    field = FieldOf<float>(defaults, *row);
                }
            }
            else if (row->kind == nMetaFieldDesc::KindEnum)
            {
                int32_t& field = FieldOf<int32_t>(p, *row);
                int number = 0;
                const int type = child->GetType();
                // An enumeration given as a number: Shadow 2 or 2.0 stores 2, the value named
                // "Map". A number no row lists, such as 7, falls through to the next test.
                if ((type == nVariant::TypeInt || type == nVariant::TypeFloat) && nItemForm::ReadInt(*child, number) &&
                    IsEnumValue(row->enumeration, number))
                {
                    field = number;
                }
                else if (!IsEnumValue(row->enumeration, field))
                {
                    Bv::Log::Warning() << "Unknown value of '" << row->name << "', default kept.\n";
                    field = FieldOf<int32_t>(defaults, *row);
                }
            }
        }
    }
}

} // namespace

bool nLight::FromMetaTag(const nMetaTag* tag)
{
    if (!tag || !(tag->GetName() == "Light"))
        return false;
    // Fields the tag does not give take a new light's defaults, not the values this light had
    // before.
    ResetLightFields();
    for (const nMetaFieldDesc* table : {kHeadFields, kTailFields})
    {
        // Each table is read first and then repaired, head table before tail table.
        FieldsFromMetaTag(*tag, &m_parameters, table);
        Repair(m_parameters, *tag, table);
    }
    bool ok = true;
    for (const nMetaTag* child : tag->GetChildren())
    {
        if (!child)
            continue;
        const nString& name = child->GetName();
        if (name == "Item")
            ok = nItemForm::Read(*this, child) && ok;
        else if (name == "Diffuse")
            nItemForm::ReadColor(*child, m_parameters.diffuse);
        else if (name == "Specular")
            nItemForm::ReadColor(*child, m_parameters.specular);
        else if (name == "ShadowColor")
            nItemForm::ReadColor(*child, m_parameters.shadowColor);
        else if (name == "ProjectionMap")
        {
            const char* text = nItemForm::ReadText(*child);
            // A ProjectionMap child that is not a string clears the path.
            m_projectionMap = text ? text : "";
        }
    }
    return ok;
}

nMetaTag* nLight::ToMetaTag()
{
    // The root it returns already holds the item's "Item" form.
    nMetaTag* tag =
        nItemForm::WriteKindRoot("Light", *this, "Could not serialize light. Failed to create root tag.\n");
    if (!tag)
        return nullptr;
    // Attach frees a colour tag the root cannot take.
    nItemForm::Attach(tag, nItemForm::ColorTag("Diffuse", m_parameters.diffuse));
    nItemForm::Attach(tag, nItemForm::ColorTag("Specular", m_parameters.specular));
    nItemForm::Attach(tag, nItemForm::ColorTag("ShadowColor", m_parameters.shadowColor));
    FieldsToMetaTag(tag, &m_parameters, kHeadFields);
    const char* path = m_projectionMap.GetText();
    // Written between the two field tables, which gives the order the tables are laid out for.
    tag->AddChild("ProjectionMap", path ? path : "");
    FieldsToMetaTag(tag, &m_parameters, kTailFields);
    return tag;
}
