#include "platform/CqdSystem.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/MvRegularFile.h"

namespace {

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::FILE* in = MvOpenRegularFileStream(path);
    if (!in) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) return std::nullopt;
    return text;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::uint64_t> CqdParseCgroupMemoryLimit(std::string_view text) {
    text = TrimBlanks(text);
    if (text.empty() || text == "max") return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // cgroup v1 reports "no limit" as a page-rounded LONG_MAX.
    if (value >= (std::uint64_t{1} << 60)) return std::nullopt;
    return value;
}

std::optional<std::string> CqdParseCgroupPath(std::string_view procSelfCgroup, std::string_view controller) {
    // Lines are "<id>:<controllers>:<path>"; the unified hierarchy is "0::<path>", a v1 hierarchy lists its
    // controllers separated by commas ("4:memory:/x", "5:cpu,cpuacct:/").
    while (!procSelfCgroup.empty()) {
        const std::size_t end = std::min(procSelfCgroup.find('\n'), procSelfCgroup.size());
        const std::string_view line = procSelfCgroup.substr(0, end);
        procSelfCgroup.remove_prefix(std::min(end + 1, procSelfCgroup.size()));
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        std::string_view controllers = line.substr(first + 1, second - first - 1);
        bool match = controller.empty() ? line.substr(0, first) == "0" && controllers.empty() : false;
        while (!controller.empty() && !controllers.empty()) {
            const std::size_t comma = std::min(controllers.find(','), controllers.size());
            if (controllers.substr(0, comma) == controller) match = true;
            controllers.remove_prefix(std::min(comma + 1, controllers.size()));
        }
        if (!match) continue;
        const std::string_view path = TrimBlanks(line.substr(second + 1));
        if (path.empty() || path.front() != '/') return std::nullopt;
        return std::string(path);
    }
    return std::nullopt;
}

namespace {

// The contents of a cgroup file: in the process's own folder of the hierarchy mounted at `mount`
// (v1 controller, or the unified hierarchy when the controller is empty), else in the hierarchy's
// root. Inside a container the process's own folder is often not visible; the root file then holds
// the container's limit.
std::optional<std::string> ReadCgroupFile(const std::string& self, const std::string& mount,
                                          std::string_view controller, const char* file) {
    if (auto path = CqdParseCgroupPath(self, controller); path && *path != "/")
        if (auto text = ReadWholeFile(mount + *path + "/" + file)) return text;
    return ReadWholeFile(mount + "/" + file);
}

template <typename T>
void KeepTightest(std::optional<T>& tightest, std::optional<T> limit) {
    if (limit && (!tightest || *limit < *tightest)) tightest = limit;
}

}  // namespace

std::optional<std::uint64_t> CqdGetCgroupMemoryLimit() {
    const std::string self = ReadWholeFile("/proc/self/cgroup").value_or(std::string());
    std::optional<std::uint64_t> tightest;
    if (auto text = ReadCgroupFile(self, "/sys/fs/cgroup", "", "memory.max"))
        KeepTightest(tightest, CqdParseCgroupMemoryLimit(*text));
    if (auto text = ReadCgroupFile(self, "/sys/fs/cgroup/memory", "memory", "memory.limit_in_bytes"))
        KeepTightest(tightest, CqdParseCgroupMemoryLimit(*text));
    return tightest;
}

std::optional<int> CqdParseCgroupCpuLimit(std::string_view text) {
    text = TrimBlanks(text);
    const std::size_t blank = text.find_first_of(" \t\n");
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view quotaText = text.substr(0, blank), periodText = TrimBlanks(text.substr(blank));
    std::uint64_t quota = 0, period = 0;
    auto [quotaEnd, quotaError] = std::from_chars(quotaText.data(), quotaText.data() + quotaText.size(), quota);
    auto [periodEnd, periodError] = std::from_chars(periodText.data(), periodText.data() + periodText.size(), period);
    // "max" (v2) and -1 (v1) are no limit, and fail to read as a count.
    if (quotaError != std::errc() || quotaEnd != quotaText.data() + quotaText.size() || quota == 0) return std::nullopt;
    if (periodError != std::errc() || periodEnd != periodText.data() + periodText.size() || period == 0)
        return std::nullopt;
    // A share of a core still needs a thread to run on; a quota of 2.5 periods keeps 3 threads busy.
    const std::uint64_t cores = quota / period + (quota % period != 0 ? 1 : 0);
    return int(std::min<std::uint64_t>(cores, 1u << 20));
}

std::optional<int> CqdGetCgroupCpuLimit() {
    const std::string self = ReadWholeFile("/proc/self/cgroup").value_or(std::string());
    std::optional<int> tightest;
    if (auto text = ReadCgroupFile(self, "/sys/fs/cgroup", "", "cpu.max"))
        KeepTightest(tightest, CqdParseCgroupCpuLimit(*text));
    for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
        auto quota = ReadCgroupFile(self, mount, "cpu", "cpu.cfs_quota_us");
        auto period = ReadCgroupFile(self, mount, "cpu", "cpu.cfs_period_us");
        if (quota && period) KeepTightest(tightest, CqdParseCgroupCpuLimit(*quota + " " + *period));
    }
    return tightest;
}

std::uint64_t CqdGetPhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    std::uint64_t physical = 0;
    if (pages > 0 && pageSize > 0) physical = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    if (auto limit = CqdGetCgroupMemoryLimit()) {
        if (physical == 0 || *limit < physical) physical = *limit;
    }
    return physical;
}

int CqdGetUsableCoreCount() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) cores = CPU_COUNT(&allowed);
    // The quota is read once: the solvers ask before every parallel run, thousands of times in a
    // stitch, and reading the cgroup's files took a twentieth of it. A quota changed while the
    // program runs takes effect at its next start; the affinity is asked afresh, it is one call.
    static const std::optional<int> limit = CqdGetCgroupCpuLimit();
    if (limit) cores = std::min(cores, *limit);
    return std::max(cores, 1);
}

std::string CqdGetExecutablePath() {
    // The link target can be of any length; grow the buffer until it fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::string();
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

void* CqdReserveAddressSpace(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return base == MAP_FAILED ? nullptr : base;
}

void CqdReleaseAddressSpace(void* base, std::size_t bytes) {
    if (base != nullptr && bytes != 0) munmap(base, bytes);
}
