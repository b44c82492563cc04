#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Fault injection for tests only: this file's system call wrappers take the place of the C
// library's copy_file_range, sendfile, linkat, fallocate, ioctl, stat, lstat, fsync, syncfs,
// rename, renameat, renameat2, link, unlink, unlinkat and openat in the programs that link it, so
// a test can act in the middle of a copy at a chosen point. The product never contains them.
namespace faults {

// Called before a data transfer of the copy; `call` counts from 1.
using TransferHook = std::function<void(int call)>;
void setTransferHook(TransferHook hook);

// Transfers are cut to this many bytes, so that a copy takes several calls.
void setTransferLimit(std::size_t bytes);

// Data transfers made since the last setTransferHook().
int transferCalls();

// Where in the destination each of those transfers began.
std::vector<long long> transferStarts();

// Called with the path before every stat and lstat of a file that the programs linking this make.
using LookupHook = std::function<void(const char* path)>;
void setLookupHook(LookupHook hook);

// Called before fsync ("fsync", with the descriptor), syncfs ("syncfs", the same), the calls
// that name or remove a file ("link", "rename", "unlink", with the path of the name made or
// removed) and an exclusive create ("create", with its path), in the programs that link this;
// path is relative to fd's folder where fd is not -1 or AT_FDCWD.
using CallHook = std::function<void(const char* call, int fd, const char* path)>;
void setCallHook(CallHook hook);

// Makes linkat refuse to name a file by its descriptor alone, as kernels before 6.10 do for a
// caller without privileges; counts the links made through /proc/self/fd instead.
void setRefuseDescriptorLinks(bool refuse);
int procLinks();
int descriptorLinks();

// Makes every read of the file at this path that reaches `offset` end there, and the read from it
// fail with `err` (an empty path: the real reads).
void setReadError(const std::string& path, long long offset, int err);

// Makes the next `count` calls of linkat fail with this errno, whatever they name.
void setLinkFailures(int err, int count);
int linkFailuresLeft();

// Called before every read of the file at this path, on the thread that reads (an empty path:
// none).
void setReadHook(const std::string& path, std::function<void()> hook);

// Makes syncfs fail with this errno (0: the real call) after it has flushed; counts the calls
// either way.
void setSyncfsError(int err);
int syncfsCalls();

// Makes fsync of a folder fail with this errno (0: the real call) after it has flushed.
void setFolderFlushError(int err);

// Makes fallocate fail with this errno (0: the real call); counts the calls either way.
void setReserveError(int err);
int reserveCalls();

// Whether a file's clone (FICLONE) is refused as by a file system that does not share blocks:
// refused unless a test allows it, so that the copies on XFS go through their data as elsewhere.
// Counts the clones tried either way.
void setRefuseClones(bool refuse);
int cloneCalls();

} // namespace faults
