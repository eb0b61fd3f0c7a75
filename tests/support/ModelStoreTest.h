// Fixture of the model tests: the model kmdataCS with its transformers and entity classes (fake
// sync accounts), a store file in the test's container, and a context on it that reopen() replaces.
#pragma once

#include "model/KMDataModel.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "support/TestContainer.h"

#include <memory>

namespace km::test {

class ModelStoreTest : public ContainerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Saves (the test fails when the save does), closes and opens the store again: objects are
    // read back from the file.
    void reopen();
    // Saves, failing the test on an error.
    void save();
    void open(std::shared_ptr<const km::ostore::Model> model = KMDataModel::currentModel(),
              std::shared_ptr<const km::ostore::ModelVersionSet> versions = KMDataModel::versions());
    void close();

    km::ostore::ObjectRef<> insert(const QString &entity) { return context->insert(entity); }
    // The object of the same ID in the current context (after reopen()).
    km::ostore::ObjectRef<> refetch(const km::ostore::ObjectID &id);
    // A fresh ID for the same row in the current store (IDs refer to their model's entities).
    km::ostore::ObjectID sameRow(const km::ostore::ObjectID &id) const;

    QString storePath;
    std::shared_ptr<km::ostore::Coordinator> coordinator;
    std::unique_ptr<km::ostore::Context> context;
};

} // namespace km::test
