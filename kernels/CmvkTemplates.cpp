#include "kernels/CmvkMerivaneKernel.h"

void CmvkMerivaneKernel::SetTemplateFile(const CqdString& path) {
    m_files.templateFile = m_filesWorking.templateFile = path;
}
void CmvkMerivaneKernel::SetProjectFile(const CqdString& path) {
    m_files.projectFile = m_filesWorking.projectFile = path;
}
void CmvkMerivaneKernel::SetImageFile(const CqdString& path) { m_files.imageFile = m_filesWorking.imageFile = path; }
bool CmvkMerivaneKernel::HasTemplateFiles() const { return false; }
bool CmvkMerivaneKernel::ApplyTemplate(const CqdString&, const CqdString&, const CqdString&) { return false; }
bool CmvkMerivaneKernel::SaveAsTemplate(const CqdString&) { return false; }
bool CmvkMerivaneKernel::CreateTemplate(const CqdString&) { return false; }
