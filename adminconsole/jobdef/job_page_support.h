// Small things every job page of the transfer, trace, performance,
// on-exit and permission windows does to its items and its sheet.
#pragma once

#include <initializer_list>

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class wxWindow;
class CReplicationDoc;

// The job's configuration handle; null without a document or one.
ADMINCONSOLE_API conf_handle* JobHandleOf(const CReplicationDoc* document);
// Closes the sheet the page is on, as its Cancel button would.
ADMINCONSOLE_API void PostCancelToSheet(wxWindow* page);
ADMINCONSOLE_API void ShowItems(wxWindow* page, std::initializer_list<int> ids, bool show);
ADMINCONSOLE_API void EnableItems(wxWindow* page, std::initializer_list<int> ids, bool enable);
// Edit boxes become read-only (not disabled, so their text can be copied).
ADMINCONSOLE_API void SetItemsWritable(wxWindow* page, std::initializer_list<int> ids,
                                       bool writable);
ADMINCONSOLE_API bool IsItemShown(wxWindow* page, int id);
// Dialog units of the page as pixels, vertically.
ADMINCONSOLE_API int DialogUnitsToPixelsY(wxWindow* page, int units);
// A read or write failure of a page: the text with the error stack in a
// box, then the sheet closes without saving the rest.
ADMINCONSOLE_API void ReportPageFailure(wxWindow* page, const CString& text,
                                        const CString& caption);

// A label in the edition's words where its mnemonic splits one of them
// ("C&enter Command:" reads "Controll&er Command:" in the QMT edition): the
// words change on the plain text and the mnemonic goes back before the
// first place the new text has its letter (none when it has none). A label
// without such a word comes back as it is.
ADMINCONSOLE_API CString EditionLabelKeepingMnemonic(const CString& label);
// The same over the page's labels, in the editions whose words the page's
// labels take; after the page's usual replacement, which passes them by.
ADMINCONSOLE_API void ReplaceSplitEditionWords(wxWindow* page);
