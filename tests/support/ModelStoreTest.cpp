/*
 * Builds a fresh store file with its coordinator and context for each test and tears them down
 * again. SetUp() registers transformers, entity classes and fake accounts before open();
 * TearDown() closes the store before it resets those registries. Objects and IDs belong to one
 * opening: after reopen(), tests reach their rows through sameRow() and refetch().
 */
#include "support/ModelStoreTest.h"

#include "platform/objectstore/ValueTransformer.h"
#include "support/FakeSyncAccount.h"

namespace km::test {

using namespace km::ostore;

void ModelStoreTest::SetUp()
{
    ContainerTest::SetUp();
    KMDataModel::registerValueTransformers();
    KMDataModel::registerEntityClasses();
    FakeSyncAccount::registerForAllAccountEntities();
    storePath = containerPath(QStringLiteral("kmdb.almanderdata"));
    open();
}

void ModelStoreTest::TearDown()
{
    close();
    EntityClassRegistry::reset();
    ValueTransformerRegistry::reset();
    ContainerTest::TearDown();
}

void ModelStoreTest::open(std::shared_ptr<const Model> model, std::shared_ptr<const ModelVersionSet> versions)
{
    ASSERT_TRUE(model) << "model not loaded";
    coordinator = std::make_shared<Coordinator>(model);
    StoreOptions options;
    options.versions = std::move(versions);
    km::Error error;
    ASSERT_TRUE(coordinator->addSqliteStore(storePath, options, &error)) << qPrintable(error.toString());
    context = std::make_unique<Context>(coordinator);
}

// The context goes before the stores it works on. Calling this again, as TearDown() does after a
// test's own close(), does nothing.
void ModelStoreTest::close()
{
    context.reset();
    if (coordinator)
        coordinator->removeStores();
    coordinator.reset();
}

void ModelStoreTest::save()
{
    km::Error error;
    ASSERT_TRUE(context->save(&error)) << qPrintable(error.toString());
}

void ModelStoreTest::reopen()
{
    save();
    // Kept here because close() drops the coordinator that answers it.
    const auto model = coordinator->model();
    close();
    open(model);
}

ObjectID ModelStoreTest::sameRow(const ObjectID &id) const
{
    // The entity is looked up by name in the current model; the primary key carries over.
    return coordinator->objectID(coordinator->model()->entity(id.entity()->name()), id.primaryKey());
}

ObjectRef<> ModelStoreTest::refetch(const ObjectID &id)
{
    km::Error error;
    ObjectRef<> o = context->existingObject(sameRow(id), &error);
    EXPECT_TRUE(o) << qPrintable(error.toString());
    return o;
}

} // namespace km::test
