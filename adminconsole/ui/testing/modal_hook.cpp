#include "ui/testing/modal_hook.h"

#include <atomic>

#include "ui/dialog.h"

namespace ui {

namespace {

std::atomic<ModalHook*> g_activeHook{nullptr};

}  // namespace

ModalHook::ModalHook() : outer_(g_activeHook.exchange(this)) {}

ModalHook::~ModalHook() {
    g_activeHook.store(outer_);
}

ModalHook* ModalHook::Active() {
    return g_activeHook.load();
}

void ModalHook::AnswerDialog(int templateId, int result) {
    dialogAnswers_[templateId].push_back({result, nullptr});
}

void ModalHook::AnswerDialog(int templateId, std::function<int(Dialog&)> answer) {
    dialogAnswers_[templateId].push_back({0, std::move(answer)});
}

void ModalHook::AnswerMessageBox(int result) {
    std::lock_guard lock(messagesLock_);
    messageAnswers_.push_back(result);
}

std::vector<ModalHook::Message> ModalHook::messagesShown() const {
    std::lock_guard lock(messagesLock_);
    return messages_;
}

int ModalHook::AnswerDialog(int id, Dialog& dialog) {
    dialogs_.push_back(id);
    auto answers = dialogAnswers_.find(id);
    if (answers == dialogAnswers_.end() || answers->second.empty()) {
        unanswered_.push_back(id);
        return -1;
    }
    DialogAnswer next = std::move(answers->second.front());
    answers->second.pop_front();
    if (!next.answer) return next.result;
    if (!dialog.CreateFromTemplate()) return -1;
    if (dialog.IsEnded()) return dialog.GetResult();
    int result = next.answer(dialog);
    return dialog.IsEnded() ? dialog.GetResult() : result;
}

int ModalHook::AnswerMessageBox(const CString& text, const CString& caption, unsigned type,
                                int defaultAnswer) {
    std::lock_guard lock(messagesLock_);
    Message message{text, caption, type, defaultAnswer, false};
    if (!messageAnswers_.empty()) {
        message.answer = messageAnswers_.front();
        message.answered = true;
        messageAnswers_.pop_front();
    }
    messages_.push_back(message);
    return message.answer;
}

}  // namespace ui
