#include "kernels/CmvkKernel.h"

#include "core/CqdCacheManager.h"
#include "image/CqdImageSequence.h"
#include "project/CqdShot.h"

CmvkKernel::CmvkKernel(CqdPreferencesKernel* preferences) : m_preferences(preferences) {
    // One action handler for every kernel: actions find the part they need through it.
    SetActionOwner(this);

    CqdKernel* main = this;
    if (preferences) preferences->Attach(main, this, preferences);
    CqdKernel::Attach(main, this, preferences);
    CqdProgressKernel::Attach(main, this, preferences);
    CshotKernel::Attach(main, this, preferences);
    CmosKernel::Attach(main, this, preferences);
    CqtPrefsKernel::Attach(main, this, preferences);
    CmvkMerivaneKernel::Attach(main, this, preferences);

    SetMenuTexts(false);
    SetQtPrefsKernel(this);
    SetKernels(this, this);
    CqdKernel::GetDatabase()->SetCurrentFrame(0);
}

CmvkKernel::~CmvkKernel() {
    if (m_preferences && m_preferences->GetDataServer() == this) m_preferences->Attach(nullptr, nullptr, m_preferences);
}

bool CmvkKernel::Load(const CqdString& path) {
    SetRefined(false);
    ForgetUnreadableShots();
    return CmvkMerivaneKernel::Load(path);
}

void CmvkKernel::NewProject() {
    ForgetUnreadableShots();
    CmvkMerivaneKernel::NewProject();
    SetRefined(false);
    Set16Bit(false);
}

void CmvkKernel::PrepareNewShot(CqdShot* shot) { CmvkMerivaneKernel::SetShotPixelFormats(shot); }

void CmvkKernel::SetShotPixelFormats(CqdShot* shot) { CmvkMerivaneKernel::SetShotPixelFormats(shot); }

bool CmvkKernel::ShotLoaded(CqdShot* shot, const CqdString& projectFile, const CqdString& storedProjectPath,
                            const CqdString& storedImagePath) {
    return CmvkMerivaneKernel::OnShotLoaded(shot, projectFile, storedProjectPath, storedImagePath);
}

bool CmvkKernel::OnShotLoaded(CqdShot* shot, const CqdString& projectFile, const CqdString& storedProjectPath,
                              const CqdString& storedImagePath) {
    return CmvkMerivaneKernel::OnShotLoaded(shot, projectFile, storedProjectPath, storedImagePath);
}

bool CmvkKernel::Is16BitAllowed() { return CmvkMerivaneKernel::Is16Bit(); }

bool CmvkKernel::Is16Bit() { return CmvkMerivaneKernel::Is16Bit(); }

bool CmvkKernel::CheckContinue() { return CqdProgressKernel::Continue(); }

void CmvkKernel::Advance(int64_t n) { CqdProgressKernel::Advance(n); }

void CmvkKernel::NextStage(int64_t n) { CqdProgressKernel::NextStage(static_cast<int>(n)); }

void CmvkKernel::EndStage() { CqdProgressKernel::EndStage(); }

CqdImage* CmvkKernel::LockShotImage(int32_t shotId, int32_t) {
    CqdCacheManager& cache = CqdCacheManager::GetInstance();
    // The frame is loaded into the frame cache under the mutex, and the lock count raised before
    // it is let go, so that no other loader can evict the image between its fetch and its lock.
    // The shot is looked up without moving the database's lookup cache, which the interface's
    // thread moves while it paints during a computation.
    std::lock_guard<std::mutex> guard(m_shotImageMutex);
    CqdShot* shot = CqdKernel::GetDatabase()->PeekShot(shotId);
    if (!shot) return nullptr;
    CqdImageSequence* sequence = shot->GetImageSequence();
    const auto unreadable = [&](const std::string& why) -> CqdImage* {
        m_unreadableShots.emplace(shotId, why);
        m_imageProblems.insert_or_assign(shotId, why);
        return nullptr;
    };
    if (!sequence) return unreadable("the shot names no picture file");
    CqdCachePin<CqdImage> frame = sequence->PinFrame(sequence->GetFirstFrame());
    if (!frame) return unreadable(sequence->GetErrorMessage());
    m_imageProblems.erase(shotId);
    cache.Lock(frame.Get());
    return frame.Get();
}

std::map<int32_t, std::string> CmvkKernel::GetUnreadableShots() const {
    std::lock_guard<std::mutex> guard(m_shotImageMutex);
    return m_unreadableShots;
}

std::string CmvkKernel::ShotImageProblem(int32_t shotId) const {
    std::lock_guard<std::mutex> guard(m_shotImageMutex);
    const auto it = m_imageProblems.find(shotId);
    return it == m_imageProblems.end() ? std::string() : it->second;
}

void CmvkKernel::ForgetUnreadableShots() {
    std::lock_guard<std::mutex> guard(m_shotImageMutex);
    m_unreadableShots.clear();
    m_imageProblems.clear();
}

void CmvkKernel::ReleaseShotImage(CqdImage* image) {
    CqdCacheManager& cache = CqdCacheManager::GetInstance();
    const CqdCacheManager::Handle handle = cache.FindHandle(image);
    // Unlock leaves an image that is not locked alone.
    if (handle != CqdCacheManager::kNoHandle) cache.Unlock(handle);
}
