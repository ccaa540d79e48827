/*
 * Flattens an object tree into a list of bare pointers and narrows it by filters. Each apply sets
 * rejected entries to null and has repackResultSet close the gaps, so the next step can
 * dereference entries without a null test. An index taken before an apply may name another object
 * after it.
 */
#include "model/FilterCollection.h"

#include "lib/Trace.h"
#include "model/RaidObject.h"

FilterCollection::FilterCollection(RaidObject* rootObject) : root(rootObject) {
    trace(TraceBit::kConstruct, "Constructing FilterCollection\n");
    // During construction this virtual call runs the version here, even when a derived class
    // overrides it.
    resetFilters();
}

FilterCollection::~FilterCollection() { trace(TraceBit::kDestruct, "Destructing FilterCollection\n"); }

void FilterCollection::resetFilters() {
    trace(TraceBit::kFilter, "FilterCollection::resetFilters()\n");
    results.clear();
    results.push_back(root);
    // The list grows while it is walked, level by level: breadth-first order.
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The walk goes by index because push_back may move the vector's storage. For a root R
        // with children A and B, and C below A, the list becomes R, A, B, C.
        const RaidObject* object = results[i];
        for (int c = 0; c < object->getChildCount(); ++c) results.push_back(object->getChild(c));
    }
    repackResultSet();
}

FilterCollection* FilterCollection::apply(const char* className) {
    trace(TraceBit::kFilter, "FilterCollection::apply(%s)\n", className != nullptr ? className : "(null)");
    for (RaidObject*& entry : results) {
        if (!entry->isA(className))
            entry = nullptr;
    }
    repackResultSet();
    return this;
}

FilterCollection* FilterCollection::apply(RaidFilter* filter) {
    trace(TraceBit::kFilter, "FilterCollection::apply(RaidFilter*)\n");
    if (filter != nullptr) {
        for (RaidObject*& entry : results) {
            if (!filter->accept(entry))
                entry = nullptr;
        }
        // The collection takes over the filter, so it must come from new and the caller must not
        // use it again.
        delete filter;
    }
    repackResultSet();
    return this;
}

void FilterCollection::repackResultSet() {
    trace(TraceBit::kFilter, "FilterCollection::repackResultSet\n");
    scratch.clear();
    for (RaidObject* entry : results) {
        if (entry != nullptr)
            scratch.push_back(entry);
    }
    // The swap lets both vectors reuse their storage; [A, null, C] ends up as [A, C].
    results.swap(scratch);
    scratch.clear();
}

int FilterCollection::size() const {
    trace(TraceBit::kFilter, "FilterCollection::size\n");
    return static_cast<int>(results.size());
}

RaidObject* FilterCollection::elementAt(int index) const {
    trace(TraceBit::kFilter, "FilterCollection::elementAt(%d)\n", index);
    if (index < 0 || static_cast<std::size_t>(index) >= results.size())
        return nullptr;
    return results[static_cast<std::size_t>(index)];
}
