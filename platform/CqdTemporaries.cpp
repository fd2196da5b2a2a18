#include "platform/CqdTemporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// The mark a temporary's name carries: ".mv", the owner's process number, "-" and this many hex
// digits.
constexpr char kMark[] = ".mv";
constexpr size_t kUniqueDigits = 12;

// One entry of the list. A slot is free, busy (its name being written or taken away) or listed;
// the state changes only by compare-and-swap, so that the signal handler, which may interrupt any
// of this, reads a name only while nobody writes it.
enum : int { kFree = 0, kBusy = 1, kListed = 2 };
constexpr size_t kSlots = 64;
constexpr size_t kPathBytes = 4096;
struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<size_t> hash{0};
    char path[kPathBytes];
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<size_t>::is_always_lock_free);
Slot g_slots[kSlots];

size_t HashOf(const std::string& path) { return std::hash<std::string>()(path); }

// The owner's process number in a temporary's file name; 0 when the name is not one of ours.
pid_t OwnerOf(const std::string& name) {
    if (name.empty() || name[0] != '.') return 0;
    pid_t owner = 0;
    for (size_t at = name.find(kMark); at != std::string::npos; at = name.find(kMark, at + 1)) {
        size_t p = at + std::strlen(kMark), digits = 0;
        long long pid = 0;
        while (p < name.size() && std::isdigit(static_cast<unsigned char>(name[p])) && digits < 10) {
            pid = pid * 10 + (name[p++] - '0');
            ++digits;
        }
        if (digits == 0 || pid <= 0 || pid > INT32_MAX || p >= name.size() || name[p] != '-') continue;
        size_t hex = 0;
        while (p + 1 + hex < name.size() && std::isxdigit(static_cast<unsigned char>(name[p + 1 + hex]))) ++hex;
        // The last mark is the owner of a temporary made beside another temporary.
        if (hex >= kUniqueDigits) owner = static_cast<pid_t>(pid);
    }
    return owner;
}

// When the process started, in seconds since the epoch; -1 when it cannot be told.
long long ProcessStart(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // The command name in parentheses may hold blanks: the fields are counted after its end.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    unsigned long long ticks = 0;
    // Field 22 of the line, the 20th after the name: the start in clock ticks since boot.
    for (int i = 0; i < 20 && fields >> field; ++i)
        if (i == 19) ticks = std::strtoull(field.c_str(), nullptr, 10);
    std::ifstream boot("/proc/stat");
    long long bootTime = -1;
    for (std::string key; boot >> key;) {
        if (key == "btime") {
            boot >> bootTime;
            break;
        }
        std::getline(boot, key);
    }
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (bootTime < 0 || perSecond <= 0 || ticks == 0) return -1;
    return bootTime + static_cast<long long>(ticks / static_cast<unsigned long long>(perSecond));
}

// Whether the process that made a temporary last written at `written` may still run.
bool OwnerRuns(pid_t pid, time_t written) {
    if (pid == getpid()) return true;
    if (kill(pid, 0) != 0 && errno == ESRCH) return false;
    // A process of that number that started after the file's last write is not its owner; the
    // second of slack covers the rounding of both times.
    const long long started = ProcessStart(pid);
    return started < 0 || started <= static_cast<long long>(written) + 1;
}

}  // namespace

std::string CqdMakeTemporaryName(const std::string& target, const std::string& suffix, uint64_t unique) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    char mark[48];
    std::snprintf(mark, sizeof mark, "%s%ld-%012llx", kMark, static_cast<long>(getpid()),
                  static_cast<unsigned long long>(unique & 0xFFFFFFFFFFFFull));
    return folder + "." + base + mark + suffix;
}

void CqdRegisterTemporary(const std::string& path) {
    if (path.size() >= kPathBytes) return;
    for (Slot& slot : g_slots) {
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kBusy)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.hash.store(HashOf(path));
        slot.state.store(kListed);
        return;
    }
}

void CqdUnregisterTemporary(const std::string& path) {
    const size_t hash = HashOf(path);
    for (Slot& slot : g_slots) {
        if (slot.hash.load() != hash) continue;
        int expected = kListed;
        if (!slot.state.compare_exchange_strong(expected, kBusy)) continue;
        if (path == slot.path) {
            slot.hash.store(0);
            slot.state.store(kFree);
            return;
        }
        slot.state.store(kListed);
    }
}

void CqdRemoveRegisteredTemporaries() noexcept {
    for (Slot& slot : g_slots) {
        // Taken for good: the program ends after this.
        int expected = kListed;
        if (slot.state.compare_exchange_strong(expected, kBusy)) ::unlink(slot.path);
    }
}

int CqdRemoveStaleTemporaries(const std::string& folder) {
    const std::string path = folder.empty() ? std::string(".") : folder;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t owner = OwnerOf(name);
        if (owner == 0) continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        if (OwnerRuns(owner, info.st_mtime)) continue;
        if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}
