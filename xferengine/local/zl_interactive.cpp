// Console prompts.
#include "local/zl_interactive.h"

#include <cctype>
#include <cstdio>

#include "frame/module_frame.h"

namespace {

struct InteractiveState {
    int prompts_off = 0;
};

ZL_MODULE_FRAME(zli, InteractiveState)

}  // namespace

namespace zl {

void zli_set_prompts_off(int value) {
    if (InteractiveState* s = zli_local_vars()) s->prompts_off = value;
}

int zli_prompts_off() {
    InteractiveState* s = zli_local_vars();
    return s != nullptr ? s->prompts_off : 0;
}

int zli_print(const char* text) {
    if (zli_prompts_off() || text == nullptr) return 1;
    std::printf("%s", text);
    std::fflush(stdout);
    return 1;
}

int zli_prompt(const char* question, char* answer, size_t size) {
    if (question != nullptr) zli_print(question);
    if (zli_prompts_off() || answer == nullptr || size == 0) return 1;
    int c = std::getchar();
    while (c != EOF && std::isspace(c)) c = std::getchar();
    size_t length = 0;
    while (c != EOF && !std::isspace(c)) {
        if (length + 1 < size) answer[length++] = static_cast<char>(c);
        c = std::getchar();
    }
    if (length > 0 || c != EOF) answer[length] = '\0';
    return 1;
}

}  // namespace zl
