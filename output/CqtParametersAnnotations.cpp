/*
 * Copies the annotation texts between the record and the preferences, one field to one key, with
 * no check or change in either direction. Save overwrites all eight stored texts with whatever the
 * fields hold, so a record should be loaded first.
 */
#include "output/CqtParametersAnnotations.h"

#include "core/CqdPreferences.h"

void CqtParametersAnnotations::Load(const CqdPreferences& p) {
    artist = p.GetAnnotationArtist();
    author = p.GetAnnotationAuthor();
    copyright = p.GetAnnotationCopyright();
    creationDate = p.GetAnnotationCreationDate();
    description = p.GetAnnotationDescription();
    fullName = p.GetAnnotationFullName();
    software = p.GetAnnotationSoftware();
    webLink = p.GetAnnotationURLLink();
}

void CqtParametersAnnotations::Save(CqdPreferences& p) const {
    p.SetAnnotationArtist(artist);
    p.SetAnnotationAuthor(author);
    p.SetAnnotationCopyright(copyright);
    p.SetAnnotationCreationDate(creationDate);
    p.SetAnnotationDescription(description);
    p.SetAnnotationFullName(fullName);
    p.SetAnnotationSoftware(software);
    p.SetAnnotationURLLink(webLink);
}
