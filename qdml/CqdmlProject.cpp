#include "qdml/CqdmlProject.h"

CqdmlProject::CqdmlProject() : CqdmlElementT(kTag) { ResetAttributes(); }

const QdmlAttributeTable<CqdmlProject>& CqdmlProject::Attributes() {
    using A = QdmlAttribute<CqdmlProject>;
    static const QdmlAttributeTable<CqdmlProject> table{
        A::String("v", &CqdmlProject::m_version, "1.1.1", QdmlWritten::Always),
        A::String("app", &CqdmlProject::m_application, "Quandor", QdmlWritten::Always),
        A::String("path", &CqdmlProject::m_path, "", QdmlWritten::WhenNotDefault),
        A::Unsigned("wrs", &CqdmlProject::m_referenceSystemId, 0, QdmlWritten::WhenNotDefault),
    };
    return table;
}

// Creators of the child kinds whose classes exist; each needs its class's header above.
