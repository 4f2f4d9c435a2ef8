// The list in which an operator sees and edits a job's include or exclude
// file specifications, in one of three layouts chosen by the list style:
// one column (include list, old form), a recursive check box and the
// specification (exclude list, old form), or the new form's Non-Recursive,
// Recursive and Includes columns. It fills itself from a job's lists and
// gives them back, and describes the row under the mouse in plain words.
#pragma once

#include <vector>

#include "controls/sort_listctrl.h"
#include "core/jobdef/file_spec_rows.h"
#include "core/shell/ml_lists.h"

class ADMINCONSOLE_API CFilesListCtrl : public CSortListCtrl {
  public:
    CFilesListCtrl();

    // Builds the columns for the current style; FALSE without a window.
    BOOL Init();

    // Old form: one row per non-empty specification (check box =
    // recursive in the check-box layout).
    BOOL AddData(const CStringArray& specifications, BOOL recursive);
    BOOL AddData(char* const* specifications, BOOL recursive);
    // New form: the parallel lists; TRUE with no rows when either is empty.
    BOOL AddData(char* const* nonRecursive, char* const* recursive);

    // Old form: the non-blank rows (in the check-box layout only those
    // whose check box equals `recursive`).
    BOOL GetData(CStringArray& specifications, BOOL recursive);
    // The same as a list the caller frees with Free_Ml.
    BOOL GetData(ml_list* specifications, BOOL recursive);
    // New form: the parallel lists, freed by the caller with ml_free;
    // separator 0 is the list's own. FALSE after an error box, with both
    // lists NULL, when they cannot be built.
    BOOL GetData(ml_list* nonRecursive, ml_list* recursive, char separator);

    // The new-form rows as shown.
    std::vector<FileSpecRow> GetRows() const;
    CString GetFileSpecTooltipFormat(int row) const;

    void SetFolderSeparator(wchar_t separator) { separator_ = separator; }
    wchar_t GetFolderSeparator() const { return separator_; }
    void SetBrowseRoot(const CString& root, BOOL browsable);
    const CString& GetBrowseRoot() const { return browseRoot_; }
    BOOL IsBrowsable() const { return browsable_; }

    bool HasCheckBoxColumn() const { return checkBoxColumn_; }
    bool HasTwoTextColumns() const { return twoTextColumns_; }
    bool HasComboColumn() const { return comboColumn_; }

    CStringArray m_columnHeadings;

  private:
    bool IsNewFormLayout() const { return twoTextColumns_ && comboColumn_; }
    BOOL AppendRow(const FileSpecRow& row);
    void OnRowsMotionFiles(wxMouseEvent& event);

    bool checkBoxColumn_ = false;
    bool twoTextColumns_ = false;
    bool comboColumn_ = false;
    bool initialised_ = false;
    wchar_t separator_ = L'\\';
    CString browseRoot_;
    BOOL browsable_ = FALSE;
};
