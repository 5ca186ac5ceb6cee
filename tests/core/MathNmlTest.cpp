/*
 * Tests how the math types convert to and from nMetaTag trees. It covers the tag names and child
 * layout each ToMetaTag writes, round trips through NML text via Write and Parse, and how readers
 * take children by position and fail when some are missing. It also covers how non-float children
 * are converted or logged. TagPtr owns each tag and frees it through nMetaTag::Delete. ChildNames
 * and Child walk the linked child list, and ReadVector reads into a sentinel-filled vector so that
 * unread components stay visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MathTestUtil.h"
#include "core/Log.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "core/nMetaTag.h"
#include "core/nMinMax.h"
#include "core/nOBB.h"
#include "core/nQuaternion.h"
#include "core/nVector.h"

#include "../support/CapturedLog.h"

using namespace mathtest;

namespace {

struct TagDeleter
{
    void operator()(nMetaTag* t) const { nMetaTag::Delete(t); }
};
using TagPtr = std::unique_ptr<nMetaTag, TagDeleter>;

// Writes the tag as NML text and parses it back, as a file would.
TagPtr ThroughText(nMetaTag* tag)
{
    // Takes ownership of tag, which is freed when the function returns; only the reparsed tree is
    // handed back.
    TagPtr original(tag);
    std::string text;
    EXPECT_TRUE(nMetaTag::Write(text, *original, 1, 0));
    TagPtr parsed(new nMetaTag());
    const char* cursor = text.c_str();
    // On failure the written text is printed, and the possibly incomplete tree is still returned.
    EXPECT_TRUE(nMetaTag::Parse(*parsed, cursor, text.c_str() + text.size())) << text;
    return parsed;
}

std::vector<std::string> ChildNames(const nMetaTag* tag)
{
    std::vector<std::string> names;
    for (auto* n = tag->GetChildren().GetHead(); n; n = n->next)
        names.push_back(n->value->GetName().GetText() ? n->value->GetName().GetText() : "");
    return names;
}

const nMetaTag* Child(const nMetaTag* tag, int index)
{
    auto* n = tag->GetChildren().GetHead();
    // Steps index links along the list; an index past the end gives nullptr.
    for (; n && index; --index)
        n = n->next;
    return n ? n->value : nullptr;
}

nVector ReadVector(const nMetaTag* tag)
{
    nVector v(-9, -9, -9, -9);
    nVector::FromMetaTag(tag, v);
    return v;
}

} // namespace

TEST(MathNml, TagLayouts)
{
    nMatrix4 m = nMatrix4::FromPosition(nVector(1, 2, 3));
    TagPtr tag(nMatrix4::ToMetaTag(nullptr, m));
    ASSERT_TRUE(tag);
    EXPECT_STREQ(tag->GetName().GetText(), "Mtx4");
    // Four children, R0 to R3, each with X, Y, Z and W.
    EXPECT_EQ(ChildNames(tag.get()), (std::vector<std::string>{"R0", "R1", "R2", "R3"}));
    EXPECT_EQ(ChildNames(Child(tag.get(), 0)), (std::vector<std::string>{"X", "Y", "Z", "W"}));
    // Child R3 of a pure translation reads (1, 2, 3, 1), so the R children hold columns, not rows.
    EXPECT_EQ(ReadVector(Child(tag.get(), 3)), nVector(1, 2, 3, 1));
    EXPECT_EQ(ReadVector(Child(tag.get(), 0)), nVector(1, 0, 0, 0));

    TagPtr m3(nMatrix3::ToMetaTag(nMatrix3()));
    EXPECT_STREQ(m3->GetName().GetText(), "Matrix");
    EXPECT_EQ(ChildNames(Child(m3.get(), 1)), (std::vector<std::string>{"X", "Y", "Z"}));
    // false leaves out W, giving three float children.
    TagPtr v(nVector::ToMetaTag(nullptr, nVector(1, 2, 3, 4), false));
    EXPECT_STREQ(v->GetName().GetText(), "Vector");
    EXPECT_EQ(ChildNames(v.get()), (std::vector<std::string>{"X", "Y", "Z"}));
    EXPECT_EQ(Child(v.get(), 0)->GetType(), nVariant::TypeFloat);
    TagPtr q(nQuaternion::ToMetaTag(nullptr, nQuaternion()));
    EXPECT_STREQ(q->GetName().GetText(), "Quaternion");
    TagPtr box(nMinMax::ToMetaTag(nMinMax()));
    EXPECT_EQ(ChildNames(box.get()), (std::vector<std::string>{"Min", "Max"}));
    TagPtr obb(nOBB::ToMetaTag(nOBB()));
    EXPECT_STREQ(obb->GetName().GetText(), "OBB");
    EXPECT_EQ(ChildNames(obb.get()), (std::vector<std::string>{"Position", "Scale", "Matrix"}));
    const float pos[2] = {1.5f, -2};
    // A null name gives the default name Vector2.
    TagPtr v2(Vector2ToMetaTag(nullptr, pos));
    EXPECT_STREQ(v2->GetName().GetText(), "Vector2");
    EXPECT_EQ(ChildNames(v2.get()), (std::vector<std::string>{"X", "Y"}));
    TagPtr named(Vector2ToMetaTag("Pos", pos));
    EXPECT_STREQ(named->GetName().GetText(), "Pos");
}

TEST(MathNml, EveryFormRoundTripsThroughText)
{
    for (int i = 0; i < 20; ++i)
    {
        const nVector v(Uniform(-100, 100), Uniform(-100, 100), Uniform(-100, 100), Uniform(-1, 1));
        nVector vb;
        // true adds the W child, so w takes part in the round trip.
        ASSERT_TRUE(nVector::FromMetaTag(ThroughText(nVector::ToMetaTag("P", v, true)).get(), vb));
        EXPECT_TRUE(Near(vb, v, 1e-4f));

        const nQuaternion q = nQuaternion::FromEuler(RandomVector(-3, 3), 4);
        // Starts from zero, not identity, so a read that writes nothing cannot pass the distance
        // check.
        nQuaternion qb(0, 0, 0, 0);
        ASSERT_TRUE(nQuaternion::FromMetaTag(ThroughText(nQuaternion::ToMetaTag(nullptr, q)).get(), qb));
        EXPECT_LT(nQuaternion::Distance(q, qb), 2e-6f);

        const nMatrix4 m = RandomMatrix4(-10, 10);
        nMatrix4 mb;
        ASSERT_TRUE(nMatrix4::FromMetaTag(ThroughText(nMatrix4::ToMetaTag("World", m)).get(), mb));
        EXPECT_TRUE(Near(mb, m, 1e-5f));

        const nMatrix3 r = RandomMatrix3();
        nMatrix3 rb(0, 0, 0, 0, 0, 0, 0, 0, 0);
        ASSERT_TRUE(nMatrix3::FromMetaTag(ThroughText(nMatrix3::ToMetaTag(r)).get(), rb));
        EXPECT_TRUE(Near(rb, r, 1e-5f));

        nOBB o;
        o.Set(RandomVector(-5, 5), RandomVector(0, 5), &r);
        nOBB ob;
        ASSERT_TRUE(nOBB::FromMetaTag(ThroughText(nOBB::ToMetaTag(o)).get(), ob));
        EXPECT_TRUE(Near(ob.position, o.position, 1e-5f));
        EXPECT_TRUE(Near(ob.size, o.size, 1e-5f));
        EXPECT_TRUE(Near(ob.rotation, o.rotation, 1e-5f));

        const nMinMax box(RandomVector(-9, 0), RandomVector(0, 9));
        nMinMax bb;
        ASSERT_TRUE(nMinMax::FromMetaTag(ThroughText(nMinMax::ToMetaTag(box)).get(), bb));
        EXPECT_TRUE(Near(bb.min, box.min, 1e-5f));
        EXPECT_TRUE(Near(bb.max, box.max, 1e-5f));

        const nMatrix4 t = nMatrix4::ComposeEuler(RandomVector(-5, 5), RandomVector(-3, 3), nVector(1, 2, 3));
        nMatrix4WithInverse wi(t), wb;
        // Reading restores the matrix and must also recompute the inverse, which the next check
        // confirms.
        ASSERT_TRUE(wb.FromMetaTag(ThroughText(wi.ToMetaTag("M")).get()));
        EXPECT_TRUE(Near(wb.GetMatrix(), t, 1e-5f));
        EXPECT_TRUE(Near(wb.GetInverse() * t, nMatrix4(), 1e-4f));

        const float pair[2] = {Uniform(-5, 5), Uniform(-5, 5)};
        float back[2] = {0, 0};
        ASSERT_TRUE(Vector2FromMetaTag(ThroughText(Vector2ToMetaTag(nullptr, pair)).get(), back));
        EXPECT_NEAR(back[0], pair[0], 1e-5f);
        EXPECT_NEAR(back[1], pair[1], 1e-5f);
    }
}

TEST(MathNml, ReadersTakeChildrenByPosition)
{
    TagPtr abc(new nMetaTag("Vector"));
    abc->AddChild("A", 1.0f);
    abc->AddChild("B", 2.0f);
    abc->AddChild("C", 3.0f);
    nVector v(0, 0, 0, 7);
    // Names are not checked: A, B and C fill x, y and z in order, and with no fourth child w stays
    // 7.
    EXPECT_TRUE(nVector::FromMetaTag(abc.get(), v));
    EXPECT_EQ(v, nVector(1, 2, 3, 7)); // w left as it was

    TagPtr two(new nMetaTag("Vector"));
    two->AddChild("X", 4.0f);
    two->AddChild("Y", 5.0f);
    nVector partial(0, 0, 9, 8);
    // Too few children make the read fail, yet those present are still written: x and y become 4
    // and 5.
    EXPECT_FALSE(nVector::FromMetaTag(two.get(), partial));
    EXPECT_EQ(partial, nVector(4, 5, 9, 8));
    float pair[2] = {0, 0};
    TagPtr one(new nMetaTag("Vector2"));
    one->AddChild("X", 6.0f);
    EXPECT_FALSE(Vector2FromMetaTag(one.get(), pair));
    EXPECT_EQ(pair[0], 6.0f);
    EXPECT_FALSE(Vector2FromMetaTag(nullptr, pair));

    // A "Matrix" whose first column is (0, 1, 0) maps the X axis to +Y.
    TagPtr matrix(new nMetaTag("Matrix"));
    const nVector cols[3] = {nVector(0, 1, 0), nVector(-1, 0, 0), nVector(0, 0, 1)};
    for (int i = 0; i < 3; ++i)
        matrix->AddChild(nVector::ToMetaTag("R", cols[i], false));
    nMatrix3 m;
    ASSERT_TRUE(nMatrix3::FromMetaTag(matrix.get(), m));
    EXPECT_EQ(m * nVector(1, 0, 0), nVector(0, 1, 0));

    // Missing rows fail; a row without "W" inherits the previous row's w.
    TagPtr rows(new nMetaTag("Mtx4"));
    rows->AddChild(nVector::ToMetaTag("R0", nVector(1, 0, 0, 0.5f), true));
    rows->AddChild(nVector::ToMetaTag("R1", nVector(0, 1, 0), false));
    rows->AddChild(nVector::ToMetaTag("R2", nVector(0, 0, 1), false));
    nMatrix4 m4;
    // Only three of the four column children are present, so the read fails.
    EXPECT_FALSE(nMatrix4::FromMetaTag(rows.get(), m4));
    rows->AddChild(nVector::ToMetaTag("R3", nVector(4, 5, 6), false));
    ASSERT_TRUE(nMatrix4::FromMetaTag(rows.get(), m4));
    // R1, R2 and R3 all lack W, so the 0.5 from R0 carries through each of them.
    EXPECT_EQ(m4.GetColumn(1), nVector(0, 1, 0, 0.5f));
    EXPECT_EQ(m4.GetColumn(3), nVector(4, 5, 6, 0.5f));

    TagPtr quat(new nMetaTag("Quaternion"));
    quat->AddChild("X", 1.0f);
    quat->AddChild("Y", 1.0f);
    quat->AddChild("Z", 1.0f);
    nQuaternion q;
    // A quaternion needs all four children.
    EXPECT_FALSE(nQuaternion::FromMetaTag(quat.get(), q));
    TagPtr half(new nMetaTag("MinMax"));
    half->AddChild(nVector::ToMetaTag("Min", nVector(1, 1, 1), false));
    nMinMax box;
    EXPECT_FALSE(nMinMax::FromMetaTag(half.get(), box));
    // The failed read still kept Min.
    EXPECT_EQ(box.min, nVector(1, 1, 1));
    TagPtr obb(new nMetaTag("OBB"));
    obb->AddChild(nVector::ToMetaTag("Position", nVector(1, 1, 1), false));
    obb->AddChild(nVector::ToMetaTag("Scale", nVector(2, 2, 2), false));
    nOBB o;
    // An OBB without its Matrix child fails.
    EXPECT_FALSE(nOBB::FromMetaTag(obb.get(), o));
    nMatrix4WithInverse wi(nMatrix4::FromPosition(nVector(3, 3, 3)));
    // A failed read leaves both the matrix and its inverse as they were; the inverse of a move by
    // 3 is a move by -3.
    EXPECT_FALSE(wi.FromMetaTag(half.get()));
    EXPECT_EQ(wi.GetInverse(), nMatrix4::FromPosition(nVector(-3, -3, -3)));
}

TEST(MathNml, NonFloatChildrenAreConvertedOrReported)
{
    // Captures the log lines written during the test.
    CapturedLog log;
    TagPtr mixed(new nMetaTag("Vector"));
    mixed->AddChild("X", 2);        // int: its value, not its bits
    mixed->AddChild("Y", true);     // bool: 1
    mixed->AddChild("Z", "three");  // text: left alone and reported
    mixed->AddChild("W", -4);
    nVector v(0, 0, 9, 0);
    EXPECT_TRUE(nVector::FromMetaTag(mixed.get(), v));
    // The read succeeds despite the text child: z keeps its 9 while the others take the converted
    // numbers.
    EXPECT_EQ(v, nVector(2, 1, 9, -4));
    ASSERT_EQ(log.lines.size(), 1u);
    // rfind from position 0 checks that the line starts with the prefix.
    EXPECT_EQ(log.lines[0].rfind("[*] ", 0), 0u);
    EXPECT_NE(log.lines[0].find("'Z'"), std::string::npos);
}
