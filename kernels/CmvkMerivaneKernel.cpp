#include "kernels/CmvkMerivaneKernel.h"

#include "kernels/CmosKernel.h"
#include "kernels/CshotKernel.h"
#include "project/CqdKernel.h"

CmvkMerivaneKernel::CmvkMerivaneKernel() = default;

CmvkMerivaneKernel::~CmvkMerivaneKernel() = default;

void CmvkMerivaneKernel::SetKernels(CshotKernel* shotKernel, CmosKernel* mosaicKernel) {
    m_shotKernel = shotKernel;
    m_mosaicKernel = mosaicKernel;
}

void CmvkMerivaneKernel::RegisterIds() { RegisterIdRanges(6000000, 6000003, 6000004, 6000056, 6000057, 6000060); }

void CmvkMerivaneKernel::SetData(CqdDataControl&) {}
void CmvkMerivaneKernel::GetData(CqdDataControl&) {}
void CmvkMerivaneKernel::RunCommand(CqdDataControl&) {}
void CmvkMerivaneKernel::UpdateCommand(CqdDataControl&) {}
void CmvkMerivaneKernel::ApplyGroup(int32_t) {}
void CmvkMerivaneKernel::ResetGroup(int32_t) {}
bool CmvkMerivaneKernel::IsClosePanoramaMode() const { return m_mosaicKernel && m_mosaicKernel->IsClosePanoramaMode(); }
CqdStitch* CmvkMerivaneKernel::GetSelectedStitch() { return nullptr; }
int32_t CmvkMerivaneKernel::GetSelectedCameraDeviceId() { return -1; }
CqdCameraDevice* CmvkMerivaneKernel::GetSelectedCameraDevice() { return nullptr; }
void CmvkMerivaneKernel::SetViewSize(int32_t width, int32_t height) {
    m_viewWidth = width;
    m_viewHeight = height;
}
bool CmvkMerivaneKernel::Load(const CqdString&) { return false; }
void CmvkMerivaneKernel::NewProject() {}
void CmvkMerivaneKernel::UpdateViewData() {}
void CmvkMerivaneKernel::AddImageFiles(const std::vector<CqdString>&, int32_t, bool) {}
int32_t CmvkMerivaneKernel::AddImageFile(const CqdString&, int32_t, bool) { return 0; }
bool CmvkMerivaneKernel::OnShotLoaded(CqdShot*, const CqdString&, const CqdString&, const CqdString&) { return false; }
void CmvkMerivaneKernel::SetShotPixelFormats(CqdShot*) {}
int32_t CmvkMerivaneKernel::ComputeLevelCount(int32_t, int32_t) { return 1; }
void CmvkMerivaneKernel::ApplyEqualizationPreference() {}
CqdMatrix33 CmvkMerivaneKernel::GetImageRotationMatrix(int32_t) { return CqdMatrix33(); }
CqdKernel* CmvkMerivaneKernel::MainKernel() { return dynamic_cast<CqdKernel*>(GetOwner()); }
