// What every page of a host's property sheet offers the sheet: the node it
// works for, its help context, its save prompt at the sheet's end and its
// answer to the sheet's cancel. Pages that come later (virtual users,
// rules, e-mail, SSL, tools, internal processes, debug) plug in the same
// way; a page that does not exist yet is simply not added.
#pragma once

#include "controls/property_page_large.h"
#include "core/shell/console_api.h"

class CTreeNode;

class ADMINCONSOLE_API CAdminNodePage : public CPropertyPageLarge {
  public:
    explicit CAdminNodePage(const ui::DialogTemplate& dialogTemplate)
        : CPropertyPageLarge(dialogTemplate) {}

    virtual void SetNode(CTreeNode* node) { m_node = node; }
    CTreeNode* GetNode() const { return m_node; }
    void SetPropagateMode(int mode) { m_propagateMode = mode; }

    // The button pressed, or 1 (IDOK) when there is nothing to save.
    virtual int OnSavePrompt(unsigned style) { return 1; }
    // The sheet's cancel: FALSE keeps the sheet open (and the sheet keeps
    // the host connected).
    virtual BOOL OnQueryCancel();
    // The page's Help when its help context is -1 (F1 to its windows).
    virtual void OnHelpKey() {}

  protected:
    // A page's Yes/No/Cancel prompt while leaving the page: Cancel keeps it.
    BOOL KillActiveWithPrompt();

    CTreeNode* m_node = nullptr;
    int m_propagateMode = 0;
};
