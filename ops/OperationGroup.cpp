#include "ops/OperationGroup.h"

#include "mpi/OperationScope.h"

OperationGroup::OperationGroup() : scope(std::make_unique<OperationScope>(OperationScope::Span::kGroup)) {}

OperationGroup::~OperationGroup() = default;

uint32_t OperationGroup::lockError() const { return scope->lockError(); }
