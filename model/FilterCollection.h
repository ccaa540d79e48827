// FilterCollection: a flat list of every object below a root, in breadth-first order,
// narrowed step by step by class name or by a filter object and read by index. It never
// owns the objects it lists, so it must not outlive the tree nor survive a change of it.
#pragma once

#include <vector>

class RaidObject;

// Decides which objects stay in a collection.
class RaidFilter {
public:
    virtual ~RaidFilter() = default;
    virtual bool accept(RaidObject* object) = 0;
};

class FilterCollection {
public:
    // root must not be null. A new collection lists the root's whole subtree.
    explicit FilterCollection(RaidObject* root);
    virtual ~FilterCollection();
    FilterCollection(const FilterCollection&) = delete;
    FilterCollection& operator=(const FilterCollection&) = delete;

    // Keeps the objects whose isA(className) holds; filters narrow cumulatively.
    virtual FilterCollection* apply(const char* className);
    // Keeps the objects the filter accepts, then destroys the filter. A null filter keeps all.
    virtual FilterCollection* apply(RaidFilter* filter);
    // Lists the root's whole subtree again, undoing every filter.
    virtual void resetFilters();

    // Drops the entries that a filter rejected, keeping the order of the rest.
    void repackResultSet();
    int size() const;
    // Null when index is negative or not below size().
    RaidObject* elementAt(int index) const;

private:
    RaidObject* root;
    std::vector<RaidObject*> results;
    std::vector<RaidObject*> scratch;
};
