/*
 * Exercises trees of nMetaTag owned by nMetaFile. It covers path lookup and its reports, typed
 * reads that refuse other kinds, value tags refusing children, bool conversion, deep and very deep
 * cloning, name storage across renames and moves, and root handling. Several checks compare Dump
 * text with expected strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "NmlTestSupport.h"
#include "core/nMetaFile.h"

namespace {

class MetaTagTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Builds A{B{C=3}, B=9}, Width=640 and E{ {Z=true} }, where the inner tag of E has an
        // empty name. The pointers b, c and empty point into the tree owned by file.
        nMetaTag* a = file.AddRoot("A");
        b = a->AddChild("B");
        c = b->AddChild("C", 3);
        a->AddChild("B", 9); // a second B: lookups find the first
        file.AddRoot("Width", 640);
        nMetaTag* e = file.AddRoot("E");
        empty = e->AddChild("");
        empty->AddChild("Z", true);
    }
    nMetaFile file;
    nMetaTag* b = nullptr;
    nMetaTag* c = nullptr;
    nMetaTag* empty = nullptr;
};

TEST_F(MetaTagTree, PathLookup)
{
    struct
    {
        const char* path;
        const nMetaTag* expected;
    } cases[] = {
        {"A:B:C;", c}, {"A::B;", b}, {":A:B;", b}, {"A:B;junk", b}, {"A:B", b}, {"A:B:C", c},
        {"A;B", file.GetRoots().GetHead()->value}, {";", nullptr}, {"", nullptr}, {nullptr, nullptr},
        {"Width:X;", nullptr}, {"A:Q;", nullptr}, {"E::Z;", nullptr},
    };
    // Empty segments are skipped, text after ';' is ignored, a path without ';' still resolves,
    // and "A;B" stops at A. "E::Z;" fails because the empty segment does not match the empty-named
    // tag.
    for (const auto& t : cases)
    {
        CapturedLog log;
        EXPECT_EQ(file.GetTag(t.path), t.expected) << (t.path ? t.path : "(null)");
        EXPECT_TRUE(log.lines.empty()) << "quiet lookup logged: " << log.All();
    }
}

TEST_F(MetaTagTree, LookupReportsOnlyWhenAsked)
{
    struct
    {
        const char* path;
        const char* line;
    } cases[] = {
        {"A:B", "[*] incomplete path 'A:B' (missing ';').\n"},
        {"A:B:", "[!] unexpected end of path'A:B:'.\n"},
        {"Width:X;", "[*] 'Width:X;' is deeper than lowest tree node.\n"},
        {"A:Q;", "!! Error 'Q' in 'A:Q;' not found.\n"},
    };
    for (const auto& t : cases)
    {
        CapturedLog log;
        // The same paths, now with ReportMissing. Has looks for the line among everything logged.
        file.GetTag(t.path, nTagReport::ReportMissing);
        EXPECT_TRUE(log.Has(t.line)) << t.path << ": " << log.All();
    }
}

TEST_F(MetaTagTree, TypedReadsDoNotConvert)
{
    nMetaTag* root = file.GetTag("A;");
    EXPECT_EQ(root->GetChildInt("B:C;", -1), 3);
    // The same int child yields the default 0.5 instead of a converted value.
    EXPECT_EQ(root->GetChildFloat("B:C;", nTagReport::Quiet, 0.5f), 0.5f);
    // Gives false because the path cannot reach the empty-named tag; starting from that tag
    // itself, Z is found.
    EXPECT_EQ(file.GetTag("E;")->GetChildBool(":Z;", nTagReport::Quiet, false), false);
    EXPECT_EQ(empty->GetChildBool("Z;", nTagReport::Quiet, false), true);
    EXPECT_EQ(root->GetTypedTag("B:C;", nVariant::TypeInt), c);
    EXPECT_EQ(root->GetTypedTag("B:C;", nVariant::TypeFloat), nullptr);
    // Searching down from A yields c's direct parent b. b searched from c, which lies below it,
    // yields null.
    EXPECT_EQ(c->FindParent(file.GetTag("A;")), b);
    EXPECT_EQ(b->FindParent(c), nullptr);
}

TEST(MetaTag, ValueTagsRefuseChildren)
{
    CapturedLog log;
    nMetaTag tag("F", 1.0f);
    nMetaTag* child = new nMetaTag("K");
    // On refusal AddChild returns null and the caller keeps the child, hence the delete.
    EXPECT_EQ(tag.AddChild(child), nullptr);
    delete child;
    EXPECT_TRUE(log.Has("[!] Cannot add child to tag 'F' as it is neither a pure tag or a node.\n"));
    EXPECT_EQ(tag.AddChild("X", 1), nullptr);
    EXPECT_FALSE(tag.HasChildren());

    nMetaTag pure("P");
    ASSERT_NE(pure.AddChild("X", 1), nullptr);
    EXPECT_TRUE(pure.HasChildren());
}

TEST(MetaTag, GetBoolOfEveryKind)
{
    struct
    {
        nMetaTag* tag;
        bool expected;
    } cases[] = {
        {new nMetaTag("f", NAN), true}, {new nMetaTag("f", -0.0f), false}, {new nMetaTag("f", 0.5f), true},
        {new nMetaTag("b", true), true}, {new nMetaTag("i", 0), false}, {new nMetaTag("i", -2), true},
        {new nMetaTag("s", "True"), false}, {new nMetaTag("p"), false},
    };
    for (auto& t : cases)
    {
        // Nonzero floats (NaN included) and nonzero ints read as true. -0 and 0 read as false,
        // text is not parsed so "True" gives false, and a pure tag gives false.
        EXPECT_EQ(t.tag->GetBool(), t.expected) << t.tag->GetName().GetText();
        delete t.tag;
    }
}

TEST(MetaTag, CloneIsDeepAndIndependent)
{
    nMetaFile file;
    nMetaTag* root = file.AddRoot("R");
    root->AddChild("A", 1)->GetName();
    nMetaTag* n = root->AddChild("N");
    n->AddChild("S", "text");
    n->AddDataChild("\x01\x02", 2);
    n->SetFloat(2.5f); // a float tag that keeps its children
    nMetaTag* copy = root->Clone();
    nMetaFile other;
    other.AddRoot(copy);
    EXPECT_EQ(Dump(other), Dump(file));
    // Changing the source leaves the copy alone.
    // N holds a value now, so the path lookup stops there: walk by name.
    file.GetTag("R;")->FindChild("N")->FindChild("S")->GetValue().SetString("changed");
    file.GetTag("R;")->DeleteChildren();
    // The copy keeps the old text and all its children after the source changed, so no nodes are
    // shared.
    EXPECT_EQ(Dump(other), "R{A=i1,N=f2.5{S=s\"text\",Data=x0102}}");

    nMetaFile* whole = other.Clone();
    EXPECT_EQ(Dump(*whole), Dump(other));
    nMetaFile::Delete(whole);
}

TEST(MetaTag, VeryDeepTreesCloneSearchAndDieWithoutRecursion)
{
    // Far deeper than any call stack would take recursively.
    const int depth = 200000;
    nMetaTag* root = new nMetaTag("R");
    nMetaTag* tag = root;
    for (int i = 0; i < depth; ++i)
        tag = tag->AddChild("D");
    // The leaf's parent is itself a "D", found by searching down through 200000 levels.
    EXPECT_EQ(tag->FindParent(root)->GetName(), "D");
    nMetaTag* copy = root->Clone();
    int copied = 0;
    // Follows the first child at each level, so the count equals depth only if every level was
    // copied.
    for (nMetaTag* t = copy; t->HasChildren(); t = t->GetChildren().GetHead()->value)
        ++copied;
    EXPECT_EQ(copied, depth);
    delete copy;
    nMetaFile file;
    // The file takes ownership of root, and Clear must free the whole chain.
    file.AddRoot(root);
    file.Clear();
    EXPECT_EQ(file.GetRoots().GetCount(), 0u);
}

// Short names live inside the tag, longer ones in a buffer of their own:
// both must survive renames, copies, moves between trees and teardown.
TEST(MetaTag, NamesOfEveryLengthSurviveRenamesCopiesAndMoves)
{
    const std::string names[] = {"X", "Position", "fourteen_chars", "fifteen_chars__", "sixteen_chars___", std::string(300, 'n')};
    nMetaFile source;
    nMetaTag* root = source.AddRoot("Root");
    for (const std::string& name : names)
        ASSERT_NE(root->AddChild(name.c_str(), 1), nullptr);
    // Renamed each way: short to long, long to short, to empty and back.
    nMetaTag* renamed = root->AddChild("Short");
    // Renames go short to long, long to short, to empty (a null name) and back by a begin/end
    // range.
    renamed->SetName(names[5].c_str());
    EXPECT_EQ(std::string(renamed->GetName().GetText()), names[5]);
    renamed->SetName("S");
    EXPECT_TRUE(renamed->HasName("S"));
    renamed->SetName("");
    EXPECT_TRUE(renamed->GetName().IsNull());
    const char* back = "Back";
    renamed->SetName(back, back + 4);
    EXPECT_TRUE(renamed->HasName("Back"));

    // Cloned before the move, so the copy holds all seven children in order.
    nMetaTag* copy = root->Clone();
    // Every child moved to another tree, the source torn down meanwhile.
    nMetaFile target;
    nMetaTag* moved = target.AddRoot("Moved");
    // Each node is unlinked before its tag is reattached under moved, so source.Clear frees none
    // of them. The moved children keep their order.
    while (auto* node = root->GetChildren().GetHead())
    {
        nMetaTag* child = node->value;
        root->GetChildren().RemoveNode(node);
        moved->AddChild(child);
    }
    source.Clear();
    for (const nMetaTag* tree : {static_cast<const nMetaTag*>(moved), static_cast<const nMetaTag*>(copy)})
    {
        auto* node = tree->GetChildren().GetHead();
        for (const std::string& name : names)
        {
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(std::string(node->value->GetName().GetText()), name);
            // The length is checked apart from the text.
            EXPECT_EQ(node->value->GetName().GetLength(), int(name.size()));
            EXPECT_TRUE(node->value->HasName(nString(name.c_str())));
            node = node->next;
        }
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->value->HasName("Back"));
    }
    delete copy;
}

TEST(MetaTag, DocumentRoots)
{
    nMetaFile file;
    nMetaTag* a = file.AddRoot("A", 1);
    nMetaTag* b = file.AddRoot("B");
    nMetaTag stray("S");
    // RemoveRoot refuses a tag that is not a root. A removed root is no longer the file's to free,
    // hence the delete below.
    EXPECT_FALSE(file.RemoveRoot(&stray));
    EXPECT_TRUE(file.RemoveRoot(a));
    EXPECT_EQ(file.GetRoots().GetCount(), 1u);
    EXPECT_EQ(file.GetRoots().GetHead()->value, b);
    delete a;
    file.CopyRootsFrom(file); // copying from itself must not destroy the source
    // B appears once: copying the roots from the file itself neither empties nor duplicates them.
    EXPECT_EQ(Dump(file), "B");
}

} // namespace
