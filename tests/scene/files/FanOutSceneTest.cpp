#include <gtest/gtest.h>

#include <cmath>

#include <btBulletDynamicsCommon.h>
#include <optional>

#include "../../support/CapturedLog.h"
#include "../../support/InstalledFileAccess.h"
#include "core/nSharedPtr.h"
#include "physics/nBulletWorld.h"
#include "physics/nPhysicItem.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "scene/nItem.h"
#include "scene/nItemKinds.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"
#include "scene/SceneServices.h"

namespace {

// Five scene files of 1-2 KB, each holding ten instances of the next; the
// last holds ten dynamic boxes. Read the way content reads them: the folder
// is the root, templates are named relative to it.
// Under a sanitizer, which makes each allocation many times dearer, the
// fan-out from its second file: the same paths at 10,000 boxes, within the
// suite's time limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr const char* kTop = "fanout_2.nms";
constexpr int kBoxes = 10000;
constexpr int kInstances = 10 + 100 + 1000;
#else
constexpr const char* kTop = "fanout.nms";
constexpr int kBoxes = 100000;
constexpr int kInstances = 10 + 100 + 1000 + 10000;
#endif

struct FanOutStage
{
    FanOutStage()
    {
        folder = new Bv::IO::CFile(ZZ_TEST_DATA_DIR "/hostile");
        folder->AddRef();
        Bv::Platform::Get()->GetFileSystem()->Mount(folder, nullptr);
        fileAccess.emplace(zztest::kPlatformMounts);
        nItemKinds::Clear();
        InstallSceneServices(nullptr);
        scene = new nScene(nullptr);
        scene->AddRef();
        world = new nBulletWorld();
    }
    ~FanOutStage()
    {
        nSharedObject::Release(scene);
        InstallSceneServices(nullptr);
        fileAccess.reset();
        Bv::Platform::Get()->GetFileSystem()->Unmount(folder);
        folder->Release();
    }
    FanOutStage(const FanOutStage&) = delete;
    FanOutStage& operator=(const FanOutStage&) = delete;

    Bv::IO::CFile* folder = nullptr;
    nScene* scene = nullptr;
    nBulletWorld* world = nullptr; // the scene's once given
    std::optional<zztest::InstalledFileAccess> fileAccess;
};

} // namespace

// The fan-out loads whole, as the viewer loads a scene session: the file,
// its instances, the set-up. Every box gets its body where its instances put
// it, and closing the scene takes every body out of the world.
TEST(FanOutScene, InstancedBoxesLoadWholeAndClose)
{
    CapturedLog log;
    FanOutStage stage;
    ASSERT_TRUE(stage.scene->SetPhysicWorld(stage.world));
    ASSERT_TRUE(stage.scene->LoadFromFile(kTop, nullptr, SceneLoadAll));
    stage.scene->SetupInstances();
    stage.scene->Setup(SceneLoadRuntime);
    stage.scene->Reset();
    EXPECT_FALSE(log.Has("[!]"));

    int boxes = 0;
    int instances = 0;
    int misplaced = 0;
    for (auto* node = stage.scene->GetItems().GetHead(); node; node = node->next)
    {
        nMItem* item = node->value;
        if (item->GetItemType() == nMItem::ItemTypeInstance)
            ++instances;
        nPhysicItem* body = item->GetPhysicItem();
        if (item->GetItemType() != nMItem::ItemTypeObject || !body)
            continue;
        ++boxes;
        // The body stands where the item's instances placed it.
        nMatrix4 transform;
        const nVector at = item->GetItem()->GetMatrix().GetColumn(3);
        if (!body->GetTransform(transform) || std::fabs(transform(0, 3) - at.x) > 1e-3f ||
            std::fabs(transform(1, 3) - at.y) > 1e-3f || std::fabs(transform(2, 3) - at.z) > 1e-3f)
            ++misplaced;
    }
    EXPECT_EQ(instances, kInstances);
    EXPECT_EQ(boxes, kBoxes);
    EXPECT_EQ(misplaced, 0);
    btDiscreteDynamicsWorld* bullet = stage.world->GetBulletWorld();
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(bullet->getNumCollisionObjects(), kBoxes);
    // Apart from each other, no two boxes make a pair.
    EXPECT_EQ(bullet->getBroadphase()->getOverlappingPairCache()->getNumOverlappingPairs(), 0);

    stage.scene->DeleteContent(false);
    EXPECT_EQ(stage.scene->GetItemCount(), 0u);
    EXPECT_EQ(bullet->getNumCollisionObjects(), 0);
}
