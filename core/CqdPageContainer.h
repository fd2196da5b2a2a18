// Interfaces of property pages and property sheets, implemented by the toolkit's pages and sheets.
// Every property page is a CqdPage (and a CqdWidgetContainer); a sheet holds pages and activates
// one at a time.
#pragma once

class CqdPage {
public:
    virtual ~CqdPage() = default;
};

class CqdPageContainer {
public:
    virtual ~CqdPageContainer() = default;

    virtual int GetPageCount() const = 0;
    // The active page, or null.
    virtual CqdPage* GetActivePage() const = 0;
    virtual CqdPage* GetPage(int index) const = 0;
    virtual bool SetActivePage(CqdPage* page) = 0;
    virtual bool SetActivePage(int index) = 0;
    virtual void AddPage(CqdPage* page) = 0;
    virtual void RemovePage(int index) = 0;
    virtual void RemovePage(CqdPage* page) = 0;
};
