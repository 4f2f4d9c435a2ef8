// Splitting command-line parameters into words.
#include "api_cmdline.h"

#include "baselib/api_runner.h"
#include "baselib/errors.h"
#include "baselib/string_lists.h"

namespace vx::api {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool escapable_in_quotes(char c) {
    return c == '"' || c == '\\' || c == '\t' || c == '\n';
}

class Splitter {
  public:
    explicit Splitter(std::string_view text) : text_(text) {}

    bool run(std::vector<std::string>* words) {
        words->clear();
        while (at_ < text_.size()) {
            char c = text_[at_];
            if (is_blank(c)) {
                end_word(words);
                ++at_;
            } else if (c == '\\') {
                unquoted_escape();
            } else if (c == '"') {
                if (!double_quoted()) return false;
            } else if (c == '\'') {
                if (!single_quoted()) return false;
            } else {
                add(c);
                ++at_;
            }
        }
        end_word(words);
        return true;
    }

  private:
    void add(char c) {
        word_ += c;
        in_word_ = true;
    }

    void end_word(std::vector<std::string>* words) {
        if (in_word_) words->push_back(std::move(word_));
        word_.clear();
        in_word_ = false;
    }

    void unquoted_escape() {
        ++at_;
        add(at_ < text_.size() ? text_[at_++] : '\\');
    }

    bool double_quoted() {
        in_word_ = true;
        for (++at_; at_ < text_.size(); ++at_) {
            char c = text_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c == '\\' && at_ + 1 < text_.size() && escapable_in_quotes(text_[at_ + 1]))
                c = text_[++at_];
            word_ += c;
        }
        return false;
    }

    bool single_quoted() {
        in_word_ = true;
        size_t close = text_.find('\'', at_ + 1);
        if (close == std::string_view::npos) return false;
        word_.append(text_.substr(at_ + 1, close - at_ - 1));
        at_ = close + 1;
        return true;
    }

    std::string_view text_;
    size_t at_ = 0;
    std::string word_;
    bool in_word_ = false;
};

}  // namespace

bool split_command_line(std::string_view text, std::vector<std::string>* words) {
    return Splitter(text).run(words);
}

}  // namespace vx::api

int api_split_command_line(const char* text, ml_list* words) {
    if (words == nullptr || text == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "api_split_command_line", text == nullptr ? "text" : "words");
        return 0;
    }
    std::vector<std::string> parts;
    if (!vx::api::split_command_line(text, &parts)) {
        err_set_error(ERR_GEN_PARAMS, "api_split_command_line", text);
        return 0;
    }
    ml_list list = nullptr;
    if (!ml_init_list(0, &list)) return 0;
    for (const std::string& part : parts) {
        if (!ml_add_element(&list, part.c_str())) {
            ml_free(list);
            return 0;
        }
    }
    *words = list;
    return 1;
}
