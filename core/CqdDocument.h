// Interface of the interactive program's document, through which code outside the application
// reaches the application object and can save the project (the fatal-error path writes the rescue
// file with SaveTo).
#pragma once

class CqdString;
class CqdWidgetServer;

class CqdDocument {
public:
    virtual ~CqdDocument();

    // Saves the project to the path; the base saves nothing.
    virtual void SaveTo(const CqdString& path);
    // The application object, which is the process's widget server.
    virtual CqdWidgetServer* GetApplication() = 0;
};
