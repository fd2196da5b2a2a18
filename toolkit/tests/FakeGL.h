// A window system and OpenGL without a display, for the bookkeeping of the GL port, its list
// spaces and its texture registry: the driver records what it is asked to do, the platform hands
// out pixel formats, surfaces and contexts and remembers which contexts share lists.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/CqdString.h"
#include "toolkit/CoglDriver.h"
#include "toolkit/CqdglObject.h"
#include "toolkit/CqdglPlatform.h"

// Keeps the live texture and list names in sets and logs uploads, deletions, fonts and icons for
// tests to inspect. Nothing is drawn, and there is one set of names for the whole driver,
// whichever context is current.
class FakeDriver : public CoglDriver {
public:
    struct Upload {
        bool sub = false;
        int components = 0;
        int width = 0;
        int height = 0;
        int format = 0;
        // Whether a pixel pointer was passed; the pixels themselves are not kept.
        bool pixels = false;

        bool operator==(const Upload&) const = default;
        // GoogleTest finds this by name and uses it in failure messages: a full 64 by 32 upload
        // with 3 components, format 0x1907 and no pixels prints as "64x32 c3 f1907 undefined".
        friend void PrintTo(const Upload& u, std::ostream* os) {
            *os << (u.sub ? "sub " : "") << u.width << "x" << u.height << " c" << u.components << " f" << std::hex
                << u.format << std::dec << (u.pixels ? " pixels" : " undefined");
        }
    };

    // Names count up from 1 and are not reused after deletion, so a stale name can't pass for a
    // newer texture.
    std::uint32_t GenTexture() override { return ++lastTexture, textures.insert(lastTexture), lastTexture; }
    void BindTexture(std::uint32_t name) override { bound = name; }
    bool IsTexture(std::uint32_t name) override { return textures.count(name) != 0; }
    // Logged even if the name is not alive, so a repeated deletion shows up in deletedTextures.
    void DeleteTexture(std::uint32_t name) override {
        textures.erase(name);
        deletedTextures.push_back(name);
    }
    int GetMaxTextureSize() override { return maxTextureSize; }
    void TexImage2D(int components, int width, int height, int format, const void* pixels) override {
        uploads.push_back({false, components, width, height, format, pixels != nullptr});
    }
    // The two offsets are dropped and components stays 0, so an expected sub-upload must have 0
    // there.
    void TexSubImage2D(int, int, int width, int height, int format, const void* pixels) override {
        uploads.push_back({true, 0, width, height, format, pixels != nullptr});
    }
    void SetTextureParameters(int wrap_, int filter_) override {
        wrap = wrap_;
        filter = filter_;
    }
    void LoadTextureMatrix(double s, double t) override {
        sScale = s;
        tScale = t;
        ++matrixLoads;
    }
    void Finish() override {}

    // Hands out a run of consecutive names: GenLists(3) on a new driver returns 1 and makes 1, 2
    // and 3 alive, and the next call returns 4. Deleted names are not handed out again.
    std::uint32_t GenLists(int count) override {
        const std::uint32_t base = nextList;
        nextList += std::uint32_t(count);
        for (int i = 0; i < count; ++i) lists.insert(base + std::uint32_t(i));
        return base;
    }
    // The range need not match one GenLists call; names that aren't alive are skipped.
    void DeleteLists(std::uint32_t base, int count) override {
        for (int i = 0; i < count; ++i) lists.erase(base + std::uint32_t(i));
    }
    bool IsList(std::uint32_t name) override { return lists.count(name) != 0; }
    // The request is logged before the result is known, so fontsMade also holds attempts that
    // failed because fontsWork is false.
    bool UseFontBitmaps(int pointSize, const CqdString& face, int, int, std::uint32_t) override {
        fontsMade.push_back(std::to_string(pointSize) + " " + face.ToUtf8());
        return fontsWork;
    }
    bool LoadIconImage(int resourceId, int width, int height, CqdglIconImage& image) override {
        // Only ids a test has put in icons load; for others the image stays untouched and no size
        // is logged.
        auto it = icons.find(resourceId);
        if (it == icons.end()) return false;
        image = it->second;
        iconSizes.push_back({width, height});
        return true;
    }
    // Logs the colour key of each plane, in the order the icon holds them.
    void DrawIcon(const CqdglIcon& icon) override {
        for (const auto& [colour, plane] : icon.GetPlanes()) drawnPlanes.push_back(colour);
    }

    int maxTextureSize = 2048;
    std::uint32_t lastTexture = 0;
    std::set<std::uint32_t> textures;
    std::vector<std::uint32_t> deletedTextures;
    std::uint32_t bound = 0;
    std::vector<Upload> uploads;
    int wrap = 0;
    int filter = 0;
    double sScale = 0;
    double tScale = 0;
    int matrixLoads = 0;

    std::uint32_t nextList = 1;
    std::set<std::uint32_t> lists;
    bool fontsWork = true;
    std::vector<std::string> fontsMade;
    std::map<int, CqdglIconImage> icons;
    std::vector<std::pair<int, int>> iconSizes;
    std::vector<std::uint32_t> drawnPlanes;
};

// Contexts are known by number, counting from 1, so 0 can mean that none is current. The two
// switches formatsAvailable and contextsWork let a test make format choice or context creation
// fail.
class FakePlatform : public CqdglPlatform {
public:
    // Format 0 means that none has been set yet.
    struct Surface : CqdglSurface {
        int format = 0;
    };
    struct Context : CqdglNativeContext {
        Context(FakePlatform& p, int n) : platform(p), id(n) {}
        // Leaving alive on destruction lets a test see which contexts still exist. The platform
        // must therefore outlive its contexts.
        ~Context() override { platform.alive.erase(id); }
        FakePlatform& platform;
        int id;
        // The contexts made to share lists, the first of them included.
        int shareGroup = 0;
    };

    // Format 1 is double-buffered with 24 depth bits; format 2 single-buffered.
    int ChoosePixelFormat(CqdglSurface&, const CqxPixelFormatDescriptor& wanted) override {
        // Counts failed attempts too.
        ++chosen;
        if (!formatsAvailable) return 0;
        return wanted.IsDoubleBuffered() ? 1 : 2;
    }
    bool DescribePixelFormat(CqdglSurface&, int index, CqxPixelFormatDescriptor& out) override {
        if (index != 1 && index != 2) return false;
        out = CqxPixelFormatDescriptor::Default();
        out.depthBits = 24;
        if (index == 2) out.flags &= ~CqxPixelFormatDescriptor::kDoubleBuffer;
        return true;
    }
    int GetPixelFormat(CqdglSurface& surface) override { return static_cast<Surface&>(surface).format; }
    bool SetPixelFormat(CqdglSurface& surface, int index, const CqxPixelFormatDescriptor&) override {
        Surface& s = static_cast<Surface&>(surface);
        // A surface keeps its first format: setting the same one again succeeds, a different one
        // is refused, as with a window on Windows.
        if (s.format != 0 && s.format != index) return false;
        s.format = index;
        return true;
    }
    std::unique_ptr<CqdglNativeContext> CreateContext(CqdglSurface&, CqdglNativeContext* partner) override {
        if (!contextsWork) return nullptr;
        auto context = std::make_unique<Context>(*this, ++lastContext);
        // The group is the id of the first context in the chain: if 2 is made with partner 1 and 3
        // with partner 2, all have group 1. The number is copied, so it holds after the partner is
        // gone.
        context->shareGroup = partner ? static_cast<Context*>(partner)->shareGroup : context->id;
        alive.insert(context->id);
        return context;
    }
    bool MakeCurrent(CqdglSurface* surface, CqdglNativeContext* context) override {
        ++makeCurrentCalls;
        currentSurface = surface;
        // A null context clears the current one, and the surface is stored as passed, null
        // included.
        current = context ? static_cast<Context*>(context)->id : 0;
        return true;
    }
    bool IsCurrentContext(const CqdglNativeContext& context) override {
        return current == static_cast<const Context&>(context).id;
    }
    bool IsCurrentSurface(const CqdglSurface& surface) override { return currentSurface == &surface; }
    bool SwapBuffers(CqdglSurface&) override { return ++swaps, true; }
    void Flush() override { ++flushes; }
    CoglDriver& GetDriver() override { return driver; }

    // Gives 0 for null, the same value current has when no context is current.
    static int IdOf(const CqdglNativeContext* context) {
        return context ? static_cast<const Context*>(context)->id : 0;
    }
    static int ShareGroupOf(const CqdglNativeContext* context) {
        return context ? static_cast<const Context*>(context)->shareGroup : 0;
    }

    // One driver serves all contexts, so its recorded state doesn't change with MakeCurrent.
    FakeDriver driver;
    bool formatsAvailable = true;
    bool contextsWork = true;
    int chosen = 0;
    int lastContext = 0;
    std::set<int> alive;
    int current = 0;
    const CqdglSurface* currentSurface = nullptr;
    // Counts every call, even one that repeats the current pair, so a test can tell whether
    // redundant switches are avoided.
    int makeCurrentCalls = 0;
    int swaps = 0;
    int flushes = 0;
};
