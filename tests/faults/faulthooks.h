#pragma once

#include <cstddef>
#include <functional>

// Fault injection for tests only: this file's system call wrappers take the place of the C
// library's copy_file_range and sendfile in the programs that link it, so a test can act in
// the middle of a copy at a chosen point. The product never contains them.
namespace faults {

// Called before a data transfer of the copy; `call` counts from 1.
using TransferHook = std::function<void(int call)>;
void setTransferHook(TransferHook hook);

// Transfers are cut to this many bytes, so that a copy takes several calls.
void setTransferLimit(std::size_t bytes);

// Data transfers made since the last setTransferHook().
int transferCalls();

} // namespace faults
