// Test hook for modal windows: while a ModalHook lives, dialogs and message
// boxes are answered from it instead of waiting for a person. Dialogs are
// answered by their template id; message boxes in the order they come. Every
// window asked for is recorded, so a test can check what the code showed.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

namespace ui {

class Dialog;

class ADMINCONSOLE_API ModalHook {
  public:
    struct Message {
        CString text;
        CString caption;
        unsigned type;
        int answer;
        bool answered;  // false: nobody gave an answer, the default button was taken
    };

    ModalHook();
    ~ModalHook();
    ModalHook(const ModalHook&) = delete;
    ModalHook& operator=(const ModalHook&) = delete;

    // The next dialog of this template id returns `result` without being
    // made (nothing of it runs).
    void AnswerDialog(int templateId, int result);
    // The next dialog of this template id is made (its OnInitDialog runs)
    // without being shown and handed to `answer`, which may set its controls
    // and press its buttons; DoModal returns what EndDialog was given, or
    // the answer's own result when the dialog did not end.
    void AnswerDialog(int templateId, std::function<int(Dialog&)> answer);
    // The next message box returns `result`.
    void AnswerMessageBox(int result);

    const std::vector<int>& dialogsShown() const { return dialogs_; }
    std::vector<Message> messagesShown() const;
    // Dialogs asked for without an answer (DoModal gave -1 for them).
    const std::vector<int>& unansweredDialogs() const { return unanswered_; }

    // The innermost hook alive; null outside tests.
    static ModalHook* Active();
    // Called by Dialog::DoModal and MessageBox while a hook lives.
    int AnswerDialog(int templateId, Dialog& dialog);
    int AnswerMessageBox(const CString& text, const CString& caption, unsigned type,
                         int defaultAnswer);

  private:
    struct DialogAnswer {
        int result;
        std::function<int(Dialog&)> answer;
    };
    std::map<int, std::deque<DialogAnswer>> dialogAnswers_;
    std::deque<int> messageAnswers_;
    std::vector<int> dialogs_;
    std::vector<int> unanswered_;
    mutable std::mutex messagesLock_;  // message boxes may come from other threads
    std::vector<Message> messages_;
    ModalHook* outer_;
};

}  // namespace ui
