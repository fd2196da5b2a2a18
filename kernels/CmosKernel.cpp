#include "kernels/CmosKernel.h"

#include "core/CqdDataControl.h"
#include "output/CmosOutputSettings.h"
#include "project/CqdDatabase.h"
#include "project/CqdMosaic.h"

CmosKernel::CmosKernel() = default;

CmosKernel::~CmosKernel() = default;

void CmosKernel::RegisterIds() { RegisterIdRanges(5000000, 5000002, 5000003, 5000032, 5000033, 5000055); }

void CmosKernel::SetData(CqdDataControl&) {}

void CmosKernel::GetData(CqdDataControl&) {}

void CmosKernel::RunCommand(CqdDataControl&) {}

void CmosKernel::UpdateCommand(CqdDataControl& control) {
    control.SetUnserved(false);
    control.SetEnabled(false);
}

CqdStitch* CmosKernel::GetSelectedStitch() { return nullptr; }

void CmosKernel::SaveRenderSettings(int32_t) {}

void CmosKernel::RestoreRenderSettings(int32_t) {}

CqdString CmosKernel::GetOutputFileName(const CqdMerivaneRenderParams& settings, int32_t kind, int32_t face) {
    return CmosOutput::GetOutputFileName(settings, kind, face);
}

void CmosKernel::NormalizeRenderSettings(CqdMerivaneRenderParams& settings) {
    CmosOutput::NormalizeRenderSettings(settings);
}

double CmosKernel::GetOutputAspect(const CqdMerivaneRenderParams& settings) {
    return CmosOutput::GetOutputAspect(settings);
}

void CmosKernel::SetOutputWidth(CqdMerivaneRenderParams& settings, int32_t width) {
    CmosOutput::SetOutputWidth(settings, width);
}

void CmosKernel::SetOutputHeight(CqdMerivaneRenderParams& settings, int32_t height) {
    CmosOutput::SetOutputHeight(settings, height);
}

int32_t CmosKernel::SizePercentToWidth(double percent) { return CmosOutput::SizePercentToWidth(percent); }

double CmosKernel::WidthToSizePercent(double width) { return CmosOutput::WidthToSizePercent(width); }

CqdMerivaneRenderParams CmosKernel::SetReferenceCamera(int32_t, int32_t, const CqdCameraParameters&) {
    return CqdMerivaneRenderParams();
}

void CmosKernel::ComputeRenderCosts(std::vector<int64_t>&) {}

void CmosKernel::FillOutputData(CqdDataControl&) {}

void CmosKernel::ApplyOutputData(CqdDataControl&) {}

void CmosKernel::AddShotToStitch(CqdStitch*, int32_t) {}
void CmosKernel::RemoveShotFromStitch(CqdStitch*, int32_t) {}
void CmosKernel::PrepareShotDeletion(CqdStitch*, int32_t) {}
void CmosKernel::StitchShot(CqdStitch*, int32_t) {}
void CmosKernel::UnstitchShot(CqdStitch*, int32_t, bool) {}
void CmosKernel::ChangeFocalDisto(CqdStitch*, const ShotValueMap&, const ShotValueMap&) {}
void CmosKernel::AutoAdjust(CqdStitch*) {}
void CmosKernel::ClosePanorama(CqdStitch*) {}
void CmosKernel::EqualizeStitch(CqdStitch*) {}
void CmosKernel::ResetStitchEqualization(CqdStitch*) {}

bool CmosKernel::ApplyAddShotToStitch(CqdStitch*, CqdShot*, int32_t) { return false; }
bool CmosKernel::ApplyRemoveShotFromStitch(CqdStitch*, int32_t) { return false; }
void CmosKernel::ApplyPrepareShotDeletion(int32_t) {}
bool CmosKernel::ComputeStitchShot(CqdStitch*, int32_t) { return false; }
bool CmosKernel::ComputeUnstitchShot(CqdStitch*, int32_t, bool) { return false; }
bool CmosKernel::ComputeFocalDisto(CqdStitch*, const ShotValueMap&, const ShotValueMap&) { return false; }
bool CmosKernel::ComputeAutoAdjust(CqdStitch*) { return false; }
bool CmosKernel::ComputeEqualization(CqdStitch*) { return false; }
bool CmosKernel::ComputeResetEqualization(CqdStitch*) { return true; }
void CmosKernel::SetShotEqualization(CqdShot*, std::unique_ptr<CqdEqualizationFunction>) {}
bool CmosKernel::UnlinkShots(int32_t, int32_t) { return false; }

void CmosKernel::PrepareShot(int32_t) {}
bool CmosKernel::PrepareShots() { return true; }
int32_t CmosKernel::AutoStitch(CqdStitch*) { return 0; }
int32_t CmosKernel::ComputeAutoStitch(CqdStitch*, bool) { return 0; }
int64_t CmosKernel::CountAutoStitchSteps(CqdStitch*, bool) { return 0; }
int64_t CmosKernel::CountEqualizeSteps(const CqdStitch*) const { return 0; }
void CmosKernel::StitchSelectedShots(CqdStitch*) {}
int32_t CmosKernel::GetStitchShotCount(const CqdStitch*) const { return 0; }
double CmosKernel::GetShotOverlap(int32_t, int32_t) { return 0.0; }
bool CmosKernel::ToggleRenderMethod() { return false; }
void CmosKernel::FillMosaic(CqdStitch*, CqdMosaic&) {}
void CmosKernel::ReadBackMosaic(CqdStitch*, CqdMosaic&) {}
void CmosKernel::GetShotPoints(int32_t, int32_t, ShotPointMap&) {}
void CmosKernel::GetStitchPoints(int32_t, ShotPointMap&) {}
bool CmosKernel::TestStitchShot(CqdStitch*, int32_t) { return false; }
int32_t CmosKernel::DumpMarkerMatches(int32_t, int32_t, const CqdString&, const CqdString&) { return 0; }

void CmosKernel::PrepareExport(bool) {}
void CmosKernel::RenderAndExport(bool) {}
void CmosKernel::ClearWorkingSet() { m_workingSet.Clear(); }
bool CmosKernel::ConfirmOverwrite(const CqdString& path, bool& asked) {
    return CmosOutput::ConfirmOverwrite(path, asked);
}
bool CmosKernel::PrepareRenderer(CqdStitch*, CqdMerivaneRenderParams&, RenderWorkingSet&) { return false; }
bool CmosKernel::RenderStitch(CqdStitch*, CqdMerivaneRenderParams&, RenderWorkingSet&, int64_t*) { return false; }
bool CmosKernel::SaveRenderedImage() { return false; }
bool CmosKernel::WriteVrml() { return false; }
