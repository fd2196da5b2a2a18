// Queries about the machine and the running process that the rest of the system needs: how much memory the
// process may use, on how many cores it may run, where its executable lives, and address space for memory
// pools. Everything is 64-bit and works without fixed-size buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Physical memory of the machine (sysconf), lowered to the cgroup memory limit when one is set; this is the
// memory the process can really have. 0 when neither can be determined.
std::uint64_t CqdGetPhysicalMemory();

// The memory limit of the cgroup the process runs in (v2 "memory.max", else v1 "memory.limit_in_bytes");
// none when it is unlimited or cannot be read.
std::optional<std::uint64_t> CqdGetCgroupMemoryLimit();

// Reads the contents of a cgroup limit file: a byte count, or "max" for no limit. Limits of 2^60 bytes and more
// are how cgroup v1 says "unlimited" and give none too, as does anything that is not a plain number.
std::optional<std::uint64_t> CqdParseCgroupMemoryLimit(std::string_view text);

// From the contents of /proc/self/cgroup, the process's cgroup path ("/" for the root) in the hierarchy of a
// cgroup v1 controller ("memory"), or in the unified v2 hierarchy when controller is empty; none when the
// process has no such entry.
std::optional<std::string> CqdParseCgroupPath(std::string_view procSelfCgroup, std::string_view controller);

// The number of cores the calling thread may run on (its CPU affinity), lowered to the cgroup's CPU quota when
// one is set, at least 1. A run pinned to a few cores (taskset, a container's cpuset or CPU limit) would
// otherwise start a worker for every core of the machine: they only take turns, each holding its share of the
// work in memory. The quota is the one the process found at its first call.
int CqdGetUsableCoreCount();

// The CPU quota of the cgroup the process runs in, in whole cores (rounded up); none when there is none or it
// cannot be read. v2 "cpu.max", else v1 "cpu.cfs_quota_us" and "cpu.cfs_period_us"; the tightest wins.
std::optional<int> CqdGetCgroupCpuLimit();

// Reads a CPU quota as "<quota> <period>" (the contents of v2 "cpu.max", or of the two v1 files joined by a
// blank): the cores it amounts to, rounded up; none for no limit ("max", -1) and for anything that is not two
// plain numbers with a period above 0.
std::optional<int> CqdParseCgroupCpuLimit(std::string_view text);

// The absolute path of the running executable (UTF-8), empty when it cannot be read.
std::string CqdGetExecutablePath();

// Reserves address space for a memory pool. Pages are taken from the system only when first touched, so a
// large reservation costs nothing until it is used. Null when the reservation fails.
void* CqdReserveAddressSpace(std::size_t bytes);
void CqdReleaseAddressSpace(void* base, std::size_t bytes);
