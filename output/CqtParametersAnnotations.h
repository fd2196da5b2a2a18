// The eight texts a panorama movie carries in its user data (artist, author, copyright, creation
// date, description, full name, software, web link). A plain record that the movie maker loads
// from the preferences record ("QD-Annotation" keys); the settings kernel holds none.
#pragma once

#include "core/CqdString.h"

class CqdPreferences;

class CqtParametersAnnotations {
public:
    virtual ~CqtParametersAnnotations() = default;

    void Load(const CqdPreferences& preferences);
    void Save(CqdPreferences& preferences) const;

    CqdString artist;
    CqdString author;
    CqdString copyright;
    CqdString creationDate;
    CqdString description;
    CqdString fullName;
    CqdString software;
    CqdString webLink;
};
