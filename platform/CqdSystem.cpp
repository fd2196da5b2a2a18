#include "platform/CqdSystem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace {

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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

std::optional<std::string> CqdParseCgroupV2Path(std::string_view procSelfCgroup) {
    while (!procSelfCgroup.empty()) {
        const std::size_t end = std::min(procSelfCgroup.find('\n'), procSelfCgroup.size());
        std::string_view line = procSelfCgroup.substr(0, end);
        procSelfCgroup.remove_prefix(std::min(end + 1, procSelfCgroup.size()));
        // The unified hierarchy is the line "0::<path>".
        if (line.substr(0, 3) == "0::") {
            std::string_view path = TrimBlanks(line.substr(3));
            if (path.empty() || path.front() != '/') return std::nullopt;
            return std::string(path);
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> CqdGetCgroupMemoryLimit() {
    if (auto self = ReadWholeFile("/proc/self/cgroup")) {
        if (auto path = CqdParseCgroupV2Path(*self)) {
            std::string dir = "/sys/fs/cgroup" + (*path == "/" ? std::string() : *path);
            // Inside a container the process's own path is often not visible; the root file then holds the
            // container's limit.
            for (const std::string& candidate : {dir + "/memory.max", std::string("/sys/fs/cgroup/memory.max")}) {
                if (auto text = ReadWholeFile(candidate)) return CqdParseCgroupMemoryLimit(*text);
            }
        }
    }
    if (auto text = ReadWholeFile("/sys/fs/cgroup/memory/memory.limit_in_bytes"))
        return CqdParseCgroupMemoryLimit(*text);
    return std::nullopt;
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
