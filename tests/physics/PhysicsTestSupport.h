#pragma once
// Shared pieces of the physics tests: an item that owns a body, description
// builders, a recording tick listener and the fixture paths.

#include <string>
#include <vector>

#include "core/nSharedPtr.h"
#include "physics/nBulletPhysicItem.h"
#include "physics/nBulletWorld.h"
#include "physics/nIPhysicOwner.h"
#include "physics/nPhysicItemDesc.h"

#include "../support/CapturedLog.h"

// Fixtures are read through the platform's file system, as content is:
// the test folder is mounted as "@physics/" (PhysicsTestFiles.cpp).
inline std::string PhysicsFixture(const char* name)
{
    return std::string("@physics/") + name;
}

// A scene item as physics sees it: a world matrix and a body.
class TestOwner : public nIPhysicOwner
{
public:
    const nMatrix4& GetPhysicOwnerMatrix() override { return matrix; }
    nPhysicItem* GetPhysicItem() override { return body.Get(); }

    nMatrix4 matrix;
    nSharedPtr<nPhysicItem> body;
};

// Adds a shape of the given type and size at a position.
inline nPhysicShape& AddShape(nPhysicItemDesc& desc, nPhysicShapeType type, const nVector& dimensions,
                              const nVector& position = nVector(), float mass = 1.0f)
{
    auto* shape = new nPhysicShape();
    shape->SetPrimitive(dimensions, type);
    shape->position = position;
    shape->mass = mass;
    desc.shapes.InsertAfter(shape, nullptr);
    return *shape;
}

inline nPhysicShape& AddMesh(nPhysicItemDesc& desc, nPhysicShapeType type, const std::string& path,
                             float mass = 1.0f)
{
    auto* shape = new nPhysicShape();
    shape->SetMesh(type, path.c_str());
    shape->mass = mass;
    desc.shapes.InsertAfter(shape, nullptr);
    return *shape;
}

inline nMatrix4 At(float x, float y, float z)
{
    return nMatrix4::FromPosition(nVector(x, y, z));
}

// An open world with helpers to add owned items.
class PhysicsScene
{
public:
    PhysicsScene() { world.Open(); }

    // A new item at a place, its body built from the description.
    nSharedPtr<TestOwner> Add(const nPhysicItemDesc& desc, const nMatrix4& place, const nVector* scale = nullptr)
    {
        nSharedPtr<TestOwner> owner(new TestOwner());
        owner->matrix = place;
        owner->body = world.CreateItem();
        owner->body->owner = owner.Get();
        if (scale)
            owner->body->SetScale(*scale);
        owner->body->Create(desc, &world);
        owners.push_back(owner);
        return owner;
    }

    // A static box ground whose top is at y = 0.
    nSharedPtr<TestOwner> AddGround(float friction = 0.5f, float restitution = 0.5f)
    {
        nPhysicItemDesc desc;
        desc.mode = nPhysicMode::Static;
        nPhysicShape& shape = AddShape(desc, nPhysicShapeType::Box, nVector(100, 1, 100), nVector(0, -0.5f, 0));
        shape.staticFriction = friction;
        shape.restitution = restitution;
        return Add(desc, nMatrix4());
    }

    void Run(int frames, float dt = 1.0f / 60.0f)
    {
        for (int i = 0; i < frames; ++i)
            world.Step(dt);
    }

    static nBulletPhysicItem* Body(const nSharedPtr<TestOwner>& owner)
    {
        return static_cast<nBulletPhysicItem*>(owner->body.Get());
    }
    static nVector Where(const nSharedPtr<TestOwner>& owner)
    {
        nMatrix4 m;
        owner->body->GetMotionStateMatrix(m);
        return m.GetPosition();
    }

    nBulletWorld world;
    std::vector<nSharedPtr<TestOwner>> owners;
};

inline nPhysicItemDesc& Dynamic(nPhysicItemDesc& desc)
{
    desc.mode = nPhysicMode::Dynamic;
    return desc;
}
