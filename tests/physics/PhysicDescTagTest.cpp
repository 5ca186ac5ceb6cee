/*
 * Checks that physics item, shape, wheel and constraint descriptions read from and write to NML
 * meta tags. Parse wraps text with a version tag and keeps the root alive in a caller-owned
 * nMetaFile, and Write turns a tag back into text. Round-trip tests write a filled description,
 * reparse it and compare it field by field with ExpectSameItem. Table tests feed reader edge cases
 * while CapturedLog collects the exact warning lines. Further tests cover heightfield resampling,
 * defaults and summed mass.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "physics/nPhysicConstraintDesc.h"
#include "physics/nPhysicItemDesc.h"

#include "../support/CapturedLog.h"

namespace {

// The first root of an NML text; the file keeps it alive.
const nMetaTag* Parse(const std::string& text, nMetaFile& file)
{
    // The version tag goes in front of every text. nullptr comes back when parsing fails or no
    // root is found, and the returned tag is only valid while the file lives.
    const std::string whole = "<Version=1.0>" + text;
    if (!nMetaFile::Parse(whole.c_str(), int(whole.size()), file) || !file.GetRoots().GetHead())
        return nullptr;
    return file.GetRoots().GetHead()->value;
}

std::string Write(nMetaTag* tag)
{
    nMetaFile file;
    file.GetRoots().InsertAfter(tag, nullptr);
    std::string out;
    nMetaFile::Write(out, file);
    return out;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Follows next links from the head, so index must be below the shape count.
const nPhysicShape& Shape(const nPhysicItemDesc& desc, int index)
{
    auto* node = desc.shapes.GetHead();
    for (int i = 0; i < index; ++i)
        node = node->next;
    return *node->value;
}

// Floats are compared exactly, so a round trip must reproduce every value bit for bit. The ASSERT
// on counts stops the test before Shape could walk past the end of the shorter list.
void ExpectSameItem(const nPhysicItemDesc& a, const nPhysicItemDesc& b)
{
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.selfMask, b.selfMask);
    EXPECT_EQ(a.mask, b.mask);
    EXPECT_EQ(a.linearDamping, b.linearDamping);
    EXPECT_EQ(a.angularDamping, b.angularDamping);
    EXPECT_EQ(a.characterRadius, b.characterRadius);
    EXPECT_EQ(a.characterHeight, b.characterHeight);
    EXPECT_EQ(a.characterMaxStep, b.characterMaxStep);
    ASSERT_EQ(a.shapes.GetCount(), b.shapes.GetCount());
    for (int i = 0; i < int(a.shapes.GetCount()); ++i)
    {
        const nPhysicShape& x = Shape(a, i);
        const nPhysicShape& y = Shape(b, i);
        EXPECT_EQ(x.type, y.type) << i;
        EXPECT_EQ(x.position, y.position) << i;
        EXPECT_EQ(x.rotation, y.rotation) << i;
        EXPECT_EQ(x.scale, y.scale) << i;
        EXPECT_EQ(x.dimensions, y.dimensions) << i;
        EXPECT_EQ(x.meshPath, y.meshPath) << i;
        EXPECT_EQ(x.mass, y.mass) << i;
        EXPECT_EQ(x.restitution, y.restitution) << i;
        EXPECT_EQ(x.staticFriction, y.staticFriction) << i;
        EXPECT_EQ(x.dynamicFriction, y.dynamicFriction) << i;
    }
    ASSERT_EQ(a.wheels.GetCount(), b.wheels.GetCount());
    auto* wa = a.wheels.GetHead();
    auto* wb = b.wheels.GetHead();
    // Walks both wheel lists in step; the count check above makes them end together.
    for (; wa && wb; wa = wa->next, wb = wb->next)
    {
        EXPECT_EQ(wa->value->friction, wb->value->friction);
        EXPECT_EQ(wa->value->radius, wb->value->radius);
        EXPECT_EQ(wa->value->refMatrix, wb->value->refMatrix);
        EXPECT_EQ(wa->value->restLength, wb->value->restLength);
        EXPECT_EQ(wa->value->maxCompression, wb->value->maxCompression);
        EXPECT_EQ(wa->value->stiffness, wb->value->stiffness);
        EXPECT_EQ(wa->value->damping, wb->value->damping);
    }
}

// Every field away from its default.
void FillItem(nPhysicItemDesc& desc)
{
    desc.mode = nPhysicMode::Vehicle;
    desc.selfMask = 6;
    desc.mask = 0x30;
    desc.linearDamping = 0.75f;
    desc.angularDamping = 0.5f;
    desc.characterRadius = 0.4f;
    desc.characterHeight = 1.8f;
    desc.characterMaxStep = 0.35f;
    auto* box = new nPhysicShape();
    box->SetPrimitive(nVector(2, 0.5f, 4), nPhysicShapeType::Box);
    box->position = nVector(0, 0.25f, -1);
    box->rotation = nVector(0, 1.5f, 0);
    box->scale = nVector(1, 2, 1);
    box->mass = 800.0f;
    box->restitution = 0.1f;
    box->staticFriction = 0.9f;
    box->dynamicFriction = 0.7f;
    desc.shapes.InsertAfter(box, nullptr);
    auto* mesh = new nPhysicShape();
    mesh->SetMesh(nPhysicShapeType::Mesh, "@demo/ramp.nml");
    // Mass 1 here plus the box's 800 is the 801 that GetMass is expected to report.
    mesh->mass = 1.0f;
    desc.shapes.InsertAfter(mesh, nullptr);
    auto* wheel = new nPhysicWheel();
    wheel->friction = 900.0f;
    wheel->radius = 0.45f;
    wheel->refMatrix = nMatrix4::FromPosition(nVector(1, -0.2f, 1.5f));
    wheel->restLength = 0.6f;
    wheel->maxCompression = 1.5f;
    wheel->stiffness = 20.0f;
    wheel->damping = 2.3f;
    desc.wheels.InsertAfter(wheel, nullptr);
}

TEST(PhysicDescTag, ItemRoundTripAndGoldenText)
{
    nPhysicItemDesc desc;
    FillItem(desc);
    // The writer's text must match the stored golden file byte for byte, so any change to the
    // output format means updating that file.
    const std::string text = Write(desc.ToMetaTag());
    EXPECT_EQ(text, ReadFile(std::string(ZZ_TEST_DATA_DIR) + "/physics/item_golden.nml"));
    nMetaFile file;
    // Everything up to the first newline of the written text is cut, and Parse puts its own
    // version tag in front.
    const nMetaTag* tag = Parse(text.substr(text.find('\n') + 1), file);
    ASSERT_NE(tag, nullptr) << text;
    nPhysicItemDesc back;
    // Collects log lines while it lives; reading the writer's own output must log nothing.
    CapturedLog log;
    ASSERT_TRUE(back.FromMetaTag(tag));
    EXPECT_TRUE(log.lines.empty()) << log.All();
    ExpectSameItem(desc, back);
}

TEST(PhysicDescTag, ConstraintRoundTrip)
{
    for (nPhysicConstraintType type :
         {nPhysicConstraintType::None, nPhysicConstraintType::Point, nPhysicConstraintType::Hinge})
    {
        nPhysicConstraintDesc desc;
        desc.type = type;
        desc.pivotA = nMatrix4::FromPosition(nVector(1, 2, 3));
        // A quarter turn about x, exact in the written decimals.
        desc.pivotB = nMatrix4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 1);
        const std::string text = Write(desc.ToMetaTag());
        // Type is written only for a non-None constraint.
        EXPECT_EQ(text.find("Type") != std::string::npos, type != nPhysicConstraintType::None) << text;
        nMetaFile file;
        const nMetaTag* tag = Parse(text.substr(text.find('\n') + 1), file);
        ASSERT_NE(tag, nullptr);
        nPhysicConstraintDesc back;
        // Presetting Point shows that a text without Type reads back as None rather than keeping
        // the old value.
        back.type = nPhysicConstraintType::Point;
        ASSERT_TRUE(back.FromMetaTag(tag));
        EXPECT_EQ(back.type, type);
        EXPECT_EQ(back.pivotA, desc.pivotA);
        EXPECT_EQ(back.pivotB, desc.pivotB);
    }
}

struct ItemCase
{
    const char* name;
    const char* text;
    nPhysicMode mode;
    int32_t selfMask;
    float linearDamping;
    const char* shapes; // one letter per shape type: 0 None, B box, M mesh...
    const char* warning; // "" when none
};

std::string ShapeLetters(const nPhysicItemDesc& desc)
{
    std::string letters;
    for (const nPhysicShape* shape : desc.shapes)
        letters += "0BSXYNCMH"[int(shape->type)];
    return letters;
}

TEST(PhysicDescTag, ItemReaderCases)
{
    // As the expectations show, mode names are case sensitive, and the GColItem and TauItem roots
    // are read like PhysicItem. LinearDamping and LinearDamping_v2 both set linear damping, Flag
    // and Active are skipped silently, and numbers convert between int and float. Text in a number
    // tag, or a number in a text tag, warns and keeps the value. Cuboid and PolyMesh read as box
    // and mesh, while an unknown type or a wrong root still adds a None shape.
    const ItemCase cases[] = {
        {"only a mode", "<PhysicItem=<Mode=\"Dynamic\">>", nPhysicMode::Dynamic, 1, 0.3f, "", ""},
        {"lower case mode is no mode", "<PhysicItem=<Mode=\"dynamic\">>", nPhysicMode::Character, 1, 0.3f, "", ""},
        {"legacy root", "<GColItem=<Mode=\"Static\"><SelfMask=4>>", nPhysicMode::Static, 4, 0.3f, "", ""},
        {"oldest root", "<TauItem=<LinearDamping=0.5>>", nPhysicMode::Character, 1, 0.5f, "", ""},
        {"new damping name", "<PhysicItem=<LinearDamping_v2=0.25>>", nPhysicMode::Character, 1, 0.25f, "", ""},
        {"flags and active ignored", "<PhysicItem=<Flag=3><Active=True>>", nPhysicMode::Character, 1, 0.3f, "", ""},
        {"unknown child", "<PhysicItem=<Colour=1>>", nPhysicMode::Character, 1, 0.3f, "",
         "[*] Unknown tag 'Colour' in <nPhysicItem>."},
        {"integer damping converts", "<PhysicItem=<LinearDamping_v2=1>>", nPhysicMode::Character, 1, 1.0f, "", ""},
        {"float mask converts", "<PhysicItem=<SelfMask=3.0>>", nPhysicMode::Character, 3, 0.3f, "", ""},
        {"text damping kept", "<PhysicItem=<LinearDamping_v2=\"low\">>", nPhysicMode::Character, 1, 0.3f, "",
         "[*] Tag 'LinearDamping_v2' in <nPhysicItem> holds no number, value left unchanged."},
        {"integer mode kept", "<PhysicItem=<Mode=3>>", nPhysicMode::Character, 1, 0.3f, "",
         "[*] Tag 'Mode' in <nPhysicItem> holds no text, value left unchanged."},
        {"shapes with legacy names and a wrong root",
         "<PhysicItem=<Shapes=<PhysicShape=<Type=\"Cuboid\">><GColShape=<Type=\"PolyMesh\">><Box>"
         "<PhysicShape=<Type=\"Pyramid\">>>>",
         nPhysicMode::Character, 1, 0.3f, "BM00", "[!] Could not parse physic shape, incorrect root tag (Box)."},
    };
    for (const ItemCase& c : cases)
    {
        nMetaFile file;
        const nMetaTag* tag = Parse(c.text, file);
        ASSERT_NE(tag, nullptr) << c.name;
        nPhysicItemDesc desc;
        // These presets show what the reader resets: selfMask and mask fall back to 1 and the
        // preset shape is gone, while mode and damping keep 0.3 and Character when their tags are
        // missing.
        desc.mode = nPhysicMode::Character;
        desc.selfMask = 9;
        desc.mask = 9;
        desc.linearDamping = 0.3f;
        desc.shapes.InsertAfter(new nPhysicShape(), nullptr);
        CapturedLog log;
        EXPECT_TRUE(desc.FromMetaTag(tag)) << c.name;
        EXPECT_EQ(desc.mode, c.mode) << c.name;
        EXPECT_EQ(desc.selfMask, c.selfMask) << c.name;
        EXPECT_EQ(desc.mask, 1) << c.name;
        EXPECT_FLOAT_EQ(desc.linearDamping, c.linearDamping) << c.name;
        EXPECT_EQ(ShapeLetters(desc), c.shapes) << c.name;
        // A case with a warning expects exactly that one line, newline included.
        if (*c.warning)
            EXPECT_EQ(log.All(), std::string(c.warning) + "\n") << c.name;
        else
            EXPECT_TRUE(log.lines.empty()) << c.name << ": " << log.All();
    }
}

struct ShapeCase
{
    const char* name;
    const char* text;
    nPhysicShapeType type;
    float mass;
    nVector dimensions;
    const char* path;
    const char* warning;
};

TEST(PhysicDescTag, ShapeReaderCases)
{
    // With type preset to Capsule, each expectation shows a missing or unknown Type reads as None.
    // A missing Mass reads as 1, although a fresh shape holds 0. Radius sets only dimensions.x,
    // and whichever of Radius and Dimensions comes later wins. Polymesh is read as the mesh path,
    // and Damping is unknown for a shape.
    const ShapeCase cases[] = {
        {"no mass reads as one", "<PhysicShape=<Type=\"Sphere\">>", nPhysicShapeType::Sphere, 1.0f, nVector(1, 1, 1), "",
         ""},
        {"integer mass is its value", "<PhysicShape=<Type=\"Box\"><Mass=2>>", nPhysicShapeType::Box, 2.0f,
         nVector(1, 1, 1), "", ""},
        {"text mass keeps one", "<PhysicShape=<Mass=\"heavy\">>", nPhysicShapeType::None, 1.0f, nVector(1, 1, 1), "",
         "[*] Tag 'Mass' in <PhysicShape> holds no number, value left unchanged."},
        {"radius into x", "<GColShape=<Type=\"Sphere\"><Radius=0.75>>", nPhysicShapeType::Sphere, 1.0f,
         nVector(0.75f, 1, 1), "", ""},
        {"radius after dimensions wins x", "<PhysicShape=<Dimensions=<X=2.0><Y=3.0><Z=4.0>><Radius=0.5>>",
         nPhysicShapeType::None, 1.0f, nVector(0.5f, 3, 4), "", ""},
        {"dimensions after radius win", "<PhysicShape=<Radius=0.5><Dimensions=<X=2.0><Y=3.0><Z=4.0>>>",
         nPhysicShapeType::None, 1.0f, nVector(2, 3, 4), "", ""},
        {"text radius keeps x", "<PhysicShape=<Radius=\"wide\">>", nPhysicShapeType::None, 1.0f, nVector(1, 1, 1), "",
         "[*] Tag 'Radius' in <PhysicShape> holds no number, value left unchanged."},
        {"legacy path name", "<PhysicShape=<Type=\"Convex\"><Polymesh=\"a.nml\">>", nPhysicShapeType::Convex, 1.0f,
         nVector(1, 1, 1), "a.nml", ""},
        {"damping is unknown", "<PhysicShape=<Type=\"Cone\"><Damping=0.5>>", nPhysicShapeType::Cone, 1.0f,
         nVector(1, 1, 1), "", "[*] Unknown tag 'Damping' in <PhysicShape>."},
        {"unknown type", "<PhysicShape=<Type=\"Torus\">>", nPhysicShapeType::None, 1.0f, nVector(1, 1, 1), "", ""},
    };
    for (const ShapeCase& c : cases)
    {
        nMetaFile file;
        const nMetaTag* tag = Parse(c.text, file);
        ASSERT_NE(tag, nullptr) << c.name;
        nPhysicShape shape;
        shape.type = nPhysicShapeType::Capsule;
        CapturedLog log;
        EXPECT_TRUE(shape.FromMetaTag(tag)) << c.name;
        EXPECT_EQ(shape.type, c.type) << c.name;
        EXPECT_EQ(shape.mass, c.mass) << c.name;
        EXPECT_EQ(shape.dimensions, c.dimensions) << c.name;
        // An unset meshPath may give a null text, which is compared as "".
        EXPECT_STREQ(shape.meshPath.GetText() ? shape.meshPath.GetText() : "", c.path) << c.name;
        if (*c.warning)
            EXPECT_EQ(log.All(), std::string(c.warning) + "\n") << c.name;
        else
            EXPECT_TRUE(log.lines.empty()) << c.name << ": " << log.All();
    }
}

// The shape is read from a legacy type name. The writer should emit the Box name and leave out
// Mass, since reading set mass to 1. Mass 3 is written, and a None type is left out.
TEST(PhysicDescTag, ShapeWriterNamesAndMass)
{
    nPhysicShape fresh;
    EXPECT_EQ(fresh.mass, 0.0f);
    nMetaFile file;
    nPhysicShape shape;
    ASSERT_TRUE(shape.FromMetaTag(Parse("<PhysicShape=<Type=\"Cuboid\">>", file)));
    std::string text = Write(shape.ToMetaTag());
    EXPECT_NE(text.find("<Type=\"Box\">"), std::string::npos) << text;
    EXPECT_EQ(text.find("Mass"), std::string::npos) << text;
    shape.mass = 3.0f;
    shape.type = nPhysicShapeType::None;
    text = Write(shape.ToMetaTag());
    EXPECT_EQ(text.find("Type"), std::string::npos) << text;
    EXPECT_NE(text.find("<Mass=3"), std::string::npos) << text;
}

TEST(PhysicDescTag, OrientationBecomesEulerAngles)
{
    nMetaFile file;
    // Rows: (1, 0, 0), (0, cos 60, -sin 60), (0, sin 60, cos 60).
    const nMetaTag* tag = Parse("<PhysicShape=<Orientation=<R0=<X=1.0><Y=0.0><Z=0.0>>"
                                "<R1=<X=0.0><Y=0.5><Z=-0.8660254>><R2=<X=0.0><Y=0.8660254><Z=0.5>>>>",
                                file);
    ASSERT_NE(tag, nullptr);
    nPhysicShape shape;
    ASSERT_TRUE(shape.FromMetaTag(tag));
    // 0.8660254 is sin 60 to seven places, hence the loose tolerance on pi/3 radians about x.
    EXPECT_NEAR(shape.rotation.x, 3.14159265f / 3.0f, 1e-5f);
    EXPECT_NEAR(shape.rotation.y, 0.0f, 1e-6f);
    EXPECT_NEAR(shape.rotation.z, 0.0f, 1e-6f);
}

TEST(PhysicDescTag, WrongRootsAreRefusedWithTheirLine)
{
    struct Row
    {
        const char* text;
        const char* line;
    };
    nMetaFile file;
    const nMetaTag* tag = Parse("<Thing=<Mode=\"Dynamic\">>", file);
    ASSERT_NE(tag, nullptr);
    CapturedLog log;
    nPhysicItemDesc item;
    item.mode = nPhysicMode::Static;
    item.shapes.InsertAfter(new nPhysicShape(), nullptr);
    // A refused root returns false and leaves the description as it was: mode stays Static and the
    // one preset shape stays.
    EXPECT_FALSE(item.FromMetaTag(tag));
    EXPECT_EQ(item.mode, nPhysicMode::Static);
    EXPECT_EQ(item.shapes.GetCount(), 1u);
    nPhysicShape shape;
    EXPECT_FALSE(shape.FromMetaTag(tag));
    EXPECT_EQ(shape.mass, 0.0f);
    nPhysicWheel wheel;
    EXPECT_FALSE(wheel.FromMetaTag(tag));
    nPhysicConstraintDesc constraint;
    constraint.type = nPhysicConstraintType::Hinge;
    EXPECT_FALSE(constraint.FromMetaTag(tag));
    EXPECT_EQ(constraint.type, nPhysicConstraintType::Hinge);
    // A null tag is refused too, and its log line shows an empty tag name.
    EXPECT_FALSE(item.FromMetaTag(nullptr));
    const std::vector<std::string> expected = {
        "[!] Could not parse physic item, incorrect root tag (Thing).\n",
        "[!] Could not parse physic shape, incorrect root tag (Thing).\n",
        "[!] Could not parse physic wheel, incorrect root tag (Thing).\n",
        "[!] Could not parse physic constraint, incorrect root tag (Thing).\n",
        "[!] Could not parse physic item, incorrect root tag ().\n",
    };
    // One log spans all five calls, so the lines must come in call order.
    EXPECT_EQ(log.lines, expected);
}

TEST(PhysicDescTag, WheelAndConstraintChildren)
{
    nMetaFile file;
    const nMetaTag* tag = Parse("<PhysicWheel=<Radius=1><Stiffness=12.5><Spin=1>>", file);
    ASSERT_NE(tag, nullptr);
    nPhysicWheel wheel;
    CapturedLog log;
    ASSERT_TRUE(wheel.FromMetaTag(tag));
    EXPECT_EQ(wheel.radius, 1.0f);
    EXPECT_EQ(wheel.stiffness, 12.5f);
    // Friction and damping are not in the tag, so they keep the wheel's own values.
    EXPECT_EQ(wheel.friction, 50.0f);
    EXPECT_EQ(wheel.damping, 0.25f);
    nMetaFile other;
    const nMetaTag* constraintTag = Parse("<Constraint=<Type=\"Slider\"><Limit=1>>", other);
    nPhysicConstraintDesc constraint;
    constraint.type = nPhysicConstraintType::Point;
    constraint.pivotA = nMatrix4::FromPosition(nVector(5, 5, 5));
    ASSERT_TRUE(constraint.FromMetaTag(constraintTag));
    // The unknown type Slider reads as None, and pivotA drops its preset for the default matrix,
    // so the constraint reader starts from defaults.
    EXPECT_EQ(constraint.type, nPhysicConstraintType::None);
    EXPECT_EQ(constraint.pivotA, nMatrix4());
    const std::vector<std::string> expected = {"[*] Unknown tag 'Spin' in <PhysicWheel>.\n",
                                               "[*] Unknown tag 'Limit' in <PhysicConstraint>.\n"};
    EXPECT_EQ(log.lines, expected);
}

struct HeightCase
{
    const char* name;
    int32_t width;
    int32_t height;
    float scale;
    int32_t columns; // 0: no samples
    int32_t rows;
    std::vector<float> samples;
};

// Reading the expectations, the output is width * scale by height * scale samples. Column j reads
// source column floor(j / scale), and rows run from the last source row downward. For a 4 x 4
// source at 0.75, output rows read source rows 3, 1 and 0 and columns 0, 1 and 2. Indices past the
// source are held at its edge. Fewer than two columns or rows, or a scale that is not positive,
// give no samples at all.
TEST(PhysicDescTag, HeightfieldResampling)
{
    // Source sample (row r, column c) = 10 r + c.
    std::vector<float> source(16 * 16);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            source[size_t(r * 16 + c)] = float(r * 10 + c);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const HeightCase cases[] = {
        {"half of 4 x 4: rows 3 and 1, columns 0 and 2", 4, 4, 0.5f, 2, 2, {30, 32, 10, 12}},
        {"whole 2 x 3, rows flipped", 2, 3, 1.0f, 2, 3, {20, 21, 10, 11, 0, 1}},
        {"three quarters of 4 x 4", 4, 4, 0.75f, 3, 3, {30, 31, 32, 10, 11, 12, 0, 1, 2}},
        {"doubling stays inside the source", 2, 2, 2.0f, 4, 4, {10, 10, 11, 11, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}},
        {"one row is too few", 4, 1, 1.0f, 0, 0, {}},
        {"a quarter of 4 x 4 is one sample", 4, 4, 0.25f, 0, 0, {}},
        {"zero scale", 4, 4, 0.0f, 0, 0, {}},
        {"negative scale", 4, 4, -1.0f, 0, 0, {}},
        {"NaN scale", 4, 4, nan, 0, 0, {}},
        {"no width", 0, 4, 1.0f, 0, 0, {}},
        {"negative height", 4, -4, 1.0f, 0, 0, {}},
    };
    for (const HeightCase& c : cases)
    {
        // A 16-wide source read as width x height: fill a packed copy.
        std::vector<float> packed;
        // Clamping at zero gives an empty copy for a negative width or height.
        for (int r = 0; r < std::max(c.height, 0); ++r)
            for (int col = 0; col < std::max(c.width, 0); ++col)
                packed.push_back(source[size_t(r * 16 + col)]);
        nPhysicShape shape;
        shape.SetHeightfield(packed.data(), c.width, c.height, c.scale);
        EXPECT_EQ(shape.type, nPhysicShapeType::Heightmap) << c.name;
        // Heights are copied unscaled, so heightScale stays 1 whatever the resampling scale.
        EXPECT_EQ(shape.heightScale, 1.0f) << c.name;
        EXPECT_EQ(shape.heightfieldWidth, c.columns) << c.name;
        EXPECT_EQ(shape.heightfieldLength, c.rows) << c.name;
        std::vector<float> got(shape.heights.begin(), shape.heights.end());
        EXPECT_EQ(got, c.samples) << c.name;
    }
    nPhysicShape shape;
    shape.SetHeightfield(nullptr, 4, 4, 1.0f);
    EXPECT_EQ(shape.heights.GetCount(), 0u);
    shape.SetHeightfield(source.data(), 4, 4, 1.0f);
    // Turning the shape into a box clears the heights left by the earlier heightfield.
    shape.SetPrimitive(nVector(2, 2, 2), nPhysicShapeType::Box);
    EXPECT_EQ(shape.heights.GetCount(), 0u);
    EXPECT_EQ(shape.type, nPhysicShapeType::Box);
}

TEST(PhysicDescTag, DescriptionDefaultsAndMass)
{
    nPhysicItemDesc desc;
    EXPECT_EQ(desc.mode, nPhysicMode::None);
    EXPECT_EQ(desc.selfMask, 1);
    EXPECT_EQ(desc.mask, 1);
    EXPECT_EQ(desc.linearDamping, 1.0f);
    EXPECT_EQ(desc.angularDamping, 1.0f);
    EXPECT_EQ(desc.linearFactor, nVector(1, 1, 1, 1));
    EXPECT_EQ(desc.characterMaxStep, 0.2f);
    // With no shapes the mass is 0; after FillItem it is 800 + 1, the sum of the shape masses.
    EXPECT_EQ(desc.GetMass(), 0.0f);
    FillItem(desc);
    EXPECT_EQ(desc.GetMass(), 801.0f);
    nPhysicConstraintDesc constraint;
    EXPECT_EQ(constraint.type, nPhysicConstraintType::None);
    EXPECT_EQ(constraint.pivotA, nMatrix4());
    EXPECT_EQ(constraint.itemA.Get(), nullptr);
}

} // namespace
