#pragma once

class ModelContext;
class PersistentModel;

// What a record tells the context that holds it. `ModelContext` is the one implementation; a
// record holds this side only, so the records do not depend on the context that reads and
// writes every kind of them.
class ModelTracker {
public:
    // The context itself, which `PersistentModel::modelContext()` hands out.
    virtual ModelContext* context() = 0;
    // A record of the context really changed: the context's revision goes up.
    virtual void noteEdit() = 0;
    // A saved record changed for the first time since the last save: the next save writes it.
    virtual void noteChanged(PersistentModel* model) = 0;
    // Takes a detached record that a record of the context now refers to.
    virtual void insert(PersistentModel* model) = 0;

protected:
    ~ModelTracker() = default;
};
